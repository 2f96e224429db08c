#include "framework/console/outcome.h"

#include <cstdio>

namespace console {

namespace {

struct OutcomeRow {
  Outcome outcome;
  const char* reason;
  int exitStatus;
  const char* said; // what the last line says
};

constexpr OutcomeRow kOutcomes[] = {
    {Outcome::Updated, "updated", 0, "アップデートが完了しました"},
    {Outcome::NothingToDo, "nothing-to-do", 0, "アップデートの必要はありません"},
    {Outcome::Cancelled, "cancelled", 1, "キャンセルしました。スキャナには何も送っていません"},
    {Outcome::Failed, "failed", 1, "アップデートできませんでした"},
    {Outcome::NoScanner, "no-scanner", 1, "スキャナが見つかりませんでした"},
    {Outcome::ScannerInUse, "scanner-in-use", 1, "スキャナは他のアプリケーションが使用中です"},
    {Outcome::WrongModel, "wrong-model", 1, "対応していない製品です"},
    {Outcome::AlreadyRunning, "already-running", 2, "アップデートツールはすでに実行中です"},
    {Outcome::SiblingRunning, "sibling-running", 2, "同じスキャナを使う他のツールが実行中です"},
    {Outcome::TermsDeclined, "terms-declined", 2, "使用許諾に同意しなかったため終了しました"},
    {Outcome::Usage, "usage", 2, "コマンドラインが正しくありません"},
};

const OutcomeRow& RowOf(Outcome outcome) noexcept {
  for (const OutcomeRow& row : kOutcomes) {
    if (row.outcome == outcome) {
      return row;
    }
  }
  return kOutcomes[3]; // failed
}

} // namespace

const char* ReasonWord(Outcome outcome) noexcept {
  return RowOf(outcome).reason;
}

int ExitStatusOf(Outcome outcome) noexcept {
  return RowOf(outcome).exitStatus;
}

std::string EndingLine(const Ending& ending) {
  const OutcomeRow& row = RowOf(ending.outcome);
  std::string line = std::string("結果: ") + row.said + "（";
  if (ending.status) {
    char status[32];
    std::snprintf(status, sizeof status, "状態 0x%08x、", static_cast<unsigned>(*ending.status));
    line += status;
  }
  line += "終了ステータス " + std::to_string(row.exitStatus) + "）。";
  if (!ending.logPath.empty()) {
    line += "エラーログ: " + ending.logPath;
  }
  return line;
}

} // namespace console
