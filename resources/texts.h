#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// Every text the tool shows its user, in UTF-8, in one place. Header only and
// free of any other project header, so that every layer may read it.

namespace texts {

// The text with each "{1}" to "{9}" replaced by that value; the values are
// not searched again. A number without a value stays as it is.
inline std::string Fill(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string filled;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}' && text[i + 1] >= '1' &&
        text[i + 1] <= '9') {
      const auto n = static_cast<std::size_t>(text[i + 1] - '1');
      if (n < values.size()) {
        filled += values.begin()[n];
        i += 2;
        continue;
      }
    }
    filled += text[i];
  }
  return filled;
}

// The tool's caption: both dialogs and every message box.
inline constexpr char kToolCaption[] = "Vistoria W ファームウェア アップデートツール";

// Message boxes of status codes: CR LF between lines, at most one "%08x" (the
// code). Shown in Shift-JIS, so every formatted text must fit 256 bytes there.
namespace status {
inline constexpr char kGeneral[] = "異常が発生しました。\r\n"
                                   "スキャナの電源を入れ直し、アプリケーションを再起動してください。\r\n"
                                   "\r\n"
                                   "  コード（0x%08x）";
inline constexpr char kNoScanner[] =
    "スキャナが接続されていません。\r\n"
    "スキャナの電源がONであることと、ＵＳＢケーブルが接続されていることを確認してください。";
inline constexpr char kScannerInUse[] = "スキャナは使用中です。\r\n"
                                        "他のアプリケーションで使用していないか確認してください。";
inline constexpr char kPaperJam[] = "原稿がスキャナ内で詰まりました。\r\n"
                                    "前面カバーを開き原稿を取り除いてください。\r\n"
                                    "\r\n"
                                    "  コード（0x%08x）";
inline constexpr char kWrongLength[] = "原稿の長さが指定されたサイズと異なります。\r\n"
                                       "前面カバーを開き原稿を取り除いてください。";
inline constexpr char kNotFed[] = "原稿を搬送できませんでした。\r\n"
                                  "原稿を正しくセットしてください。\r\n"
                                  "\r\n"
                                  "  コード（0x%08x）";
inline constexpr char kPulledOut[] = "原稿が引き抜かれました。\r\n"
                                     "原稿を正しくセットし、読み取り中に引き抜かないでください。\r\n"
                                     "\r\n"
                                     "  コード（0x%08x）";
inline constexpr char kTooShort[] =
    "原稿が短すぎます。\r\n"
    "前面カバーを開き原稿を抜き取ってから、正しいサイズの原稿をセットてください。\r\n"
    "\r\n"
    "  コード（0x%08x）";
inline constexpr char kNotCalibrationSheet[] = "キャリブレーションシートではありません。\r\n"
                                               "キャリブレーションシートを使用してください。\r\n"
                                               "\r\n"
                                               "  コード（0x%08x）";
inline constexpr char kCoverOpen[] = "前面カバーが開いています。\r\n"
                                     "原稿が挟まっていないことを確認し前面カバーを閉じてください。";
inline constexpr char kNoPaper[] = "原稿がありません。\r\n"
                                   "原稿を正しくセットしてください。\r\n"
                                   "\r\n"
                                   "  コード（0x%08x）";
inline constexpr char kPaperLeft[] = "原稿がスキャナ内部に残っています。\r\n"
                                     "前面カバーを開き原稿を取り除いてください。\r\n"
                                     "\r\n"
                                     "  コード（0x%08x）";
} // namespace status

// Start-up: another of the scanner's programs is running. Formats take that
// program's name first and the tool's caption second.
namespace startup {
inline constexpr char kQuitResident[] = "常駐の%sを終了してから、\n%sを実行してください。";
inline constexpr char kQuitOther[] = "%sを終了してから、\n%sを実行してください。";
inline constexpr char kAssistant[] = "Vistoria W Assistant";
inline constexpr char kCalibrationTool[] = "Vistoria W キャリブレーションツール";
inline constexpr char kCounterTool[] = "Vistoria W カウントツール";
} // namespace startup

// The agreement dialog.
namespace agreement {
inline constexpr char kAgree[] = "同意する";
inline constexpr char kDecline[] = "同意しない";
// The template's own texts; the dialog puts the two above on its buttons.
inline constexpr char kTemplateCancel[] = "キャンセル";
inline constexpr char kHint[] = "※ 最後までお読みいただくと、ボタンが有効になります。";
} // namespace agreement

// The main dialog, before a run.
namespace dialog {
// The template's texts; the dialog replaces those marked as the template's.
inline constexpr char kTemplateCaption[] = "Vistoria W アップデートツール";
inline constexpr char kStart[] = "アップデート開始";
inline constexpr char kExit[] = "終了";
inline constexpr char kTemplateInstructions[] = "*スキャナとパソコンをUSBケーブルで直接接続し、\n"
                                                "ダウンロード中はパソコンやスキャナを操作しないでください。\n"
                                                "ダウンロードは約２分で完了します。";
inline constexpr char kInformation[] = "情報";
inline constexpr char kTemplateGroupBefore[] = "ダウンロード前のバージョン";
inline constexpr char kTemplateGroupAfter[] = "ダウンロード後のバージョン";
inline constexpr char kFirmware1Label[] = "ファームウェア１：";
inline constexpr char kFirmware2Label[] = "ファームウェア２：";

inline constexpr char kInstructions[] = "スキャナとパソコンをUSBケーブルで直接接続し、\n"
                                        "アップデート中はパソコンやスキャナを操作しないでください。\n"
                                        "アップデートは約２分で完了します。（環境により時間が異なります。）";
inline constexpr char kCurrentVersion[] = "現在のバージョン";
inline constexpr char kVersionToInstall[] = "アップデートするバージョン";
inline constexpr char kNotConnected[] =
    "スキャナが接続されていません。正しく接続し、アップデートツールを再起動してください。";
inline constexpr char kInfoFailed[] = "アップデート前のバージョン情報取得を行うことが出来ませんでした。";
inline constexpr char kOtherModel[] = "製品が異なります。アップデートを行うことは出来ません。";
inline constexpr char kReady[] = "「アップデート開始」ボタンでアップデートを開始できます。";
inline constexpr char kNothingToDo[] =
    "アップデートの必要はありません。「終了」ボタンでアップデートツールを終了します。";
} // namespace dialog

// What a screen reader calls the controls whose text does not say it.
namespace access {
// "{1}": the row's label without kLabelEnd, "{2}": the column's caption.
inline constexpr char kVersionBox[] = "{1} {2}";
inline constexpr char kSumBox[] = "{1} {2}のサム";
inline constexpr char kLabelEnd[] = "：";
inline constexpr char kProgress[] = "進行状況";
// The terms of use, as their text calls itself.
inline constexpr char kTerms[] = "ご使用条件";
} // namespace access

// The update run.
namespace run {
inline constexpr char kWarning[] =
    "スキャナとパソコンをUSBケーブルで直接接続し、\n"
    "アップデート中はスキャナの電源を切ったり、カバーを閉じたりしないでください。\n"
    "また、ACアダプタやUSBケーブルを抜かないでください。\n"
    "\n"
    "アップデート中に他のアプリケーションを起動したり操作したりしないでください。\n"
    "また、パソコンをシャットダウン/スタンバイ/休止状態にしないでください。\n"
    "\n"
    "アップデートが失敗し、スキャナが起動しなくなります。";
inline constexpr char kReadBackFailed[] = "アップデート後のバージョン情報取得を行うことが出来ませんでした。";
inline constexpr char kGroupBefore[] = "アップデート前のバージョン";
inline constexpr char kGroupAfter[] = "アップデート後のバージョン";
inline constexpr char kSucceeded[] =
    "アップデートは正常に終了しました。「終了」ボタンでアップデートツールを終了します。";

inline constexpr char kFirmware1Downloading[] = "ファームウェア１をダウンロード中";
inline constexpr char kFirmware1Failed[] = "ファームウェア１のアップデートを行うことが出来ませんでした。";
inline constexpr char kFirmware1Restarting[] = "スキャナの再起動中（ファームウェア１）";
inline constexpr char kFirmware1NotBack[] =
    "ファームウェア１をダウンロード後に\nスキャナの再起動を確認できませんでした。";
inline constexpr char kFirmware1VerifyFailed[] = "ファームウェア１のアップデートに失敗しました。";

inline constexpr char kFirmware2Downloading[] = "ファームウェア２をダウンロード中";
inline constexpr char kFirmware2Failed[] = "ファームウェア２のアップデートを行うことが出来ませんでした。";
inline constexpr char kFirmware2Restarting[] = "スキャナの再起動中（ファームウェア２）";
inline constexpr char kFirmware2NotBack[] =
    "ファームウェア２をダウンロード後に\nスキャナの再起動を確認できませんでした。";
inline constexpr char kFirmware2VerifyFailed[] = "ファームウェア２のアップデートに失敗しました。";
} // namespace run

// The console tool's own texts.
namespace console {
inline constexpr char kUsage[] =
    "使い方: rv38-update-cli [--accept-terms] [--yes] [--json] [/Sum] [/ErrLog]\n";
inline constexpr char kHelp[] =
    "接続した RV-38T/LM のファームウェアを端末からアップデートします。\n"
    "\n"
    "      --accept-terms  使用許諾を表示せずに同意する\n"
    "      --yes           アップデート前の確認に OK と答える\n"
    "      --json          ダイアログの出来事を JSON 行で標準出力に書く\n"
    "      --history       アップデートの記録を新しい順に表示して終了する\n"
    "  -h, --help          この説明を表示して終了する\n"
    "  -V, --version       ツールと搭載ファームウェアのバージョンを表示して終了する\n"
    "  /Sum                ファームウェアのサムも表示する\n"
    "  /ErrLog             エラーログを書く\n"
    "\n"
    "使用許諾は、標準出力が端末なら $PAGER（なければ less）で表示します。\n"
    "標準入力が端末でなければ、使用許諾には同意せず、確認はキャンセルします。\n"
    "\n"
    "終了ステータス: 0 アップデート完了またはアップデート不要、1 失敗またはキャンセル、\n"
    "2 開始前に終了（二重起動、他のツールが実行中、使用許諾に同意しない、\n"
    "コマンドラインの誤り）。\n";
// The program, the problem, the usage line, the program.
inline constexpr char kRefused[] = "%s: %s\n%s詳しくは '%s --help' を見てください。\n";
// "{1}": the option as typed.
inline constexpr char kUnknownOption[] = "不明なオプション '--{1}'";
inline constexpr char kAmbiguousOption[] = "オプション '--{1}' はあいまいです";
inline constexpr char kOptionTakesNoValue[] = "オプション '--{1}' は引数を取りません";
inline constexpr char kInvalidOption[] = "不正なオプション -- '{1}'";
// The version and the sum of a carried image.
inline constexpr char kFirmware1Version[] = "ファームウェア１: %s（サム %s）\n";
inline constexpr char kFirmware2Version[] = "ファームウェア２: %s（サム %s）\n";
// The program and the held signal's name.
inline constexpr char kHeld[] =
    "\n%s: アップデート中は中断できません（%s はアップデートの終了後に処理します）\n";
// What the terminal says for the main dialog's texts that speak of its buttons.
inline constexpr char kReady[] = "アップデートを開始できます。確認に OK と答えると始まります。";
inline constexpr char kNothingToDo[] = "アップデートの必要はありません。";
inline constexpr char kUpdated[] = "アップデートは正常に終了しました。";

// Answers given without the user; "{1}": the agreement's refusal.
inline constexpr char kAnsweredByOption[] = "（--yes）";
inline constexpr char kNoTerminalToConfirm[] = "（答える端末がありません。--yes で OK と答えます）";
inline constexpr char kNoTerminalForTerms[] = "-> {1}（答える端末がありません。--accept-terms で同意します）";
// "{1}": the agreement's button, "{2}": the refusal's.
inline constexpr char kChooseTerms[] =
    "「{1}」は 1、「{2}」は 2 を入力してください（Enter だけなら「{2}」）。";
inline constexpr char kConfirmOk[] = "OK / キャンセル [ok]: ";
inline constexpr char kConfirmCancel[] = "OK / キャンセル [キャンセル]: ";

// The last line: what became of the run, the status if any, the exit status
// and the log if one was written.
inline constexpr char kResultUpdated[] = "アップデートが完了しました";
inline constexpr char kResultNothingToDo[] = "アップデートの必要はありません";
inline constexpr char kResultCancelled[] = "キャンセルしました。スキャナには何も送っていません";
inline constexpr char kResultFailed[] = "アップデートできませんでした";
inline constexpr char kResultNoScanner[] = "スキャナが見つかりませんでした";
inline constexpr char kResultScannerInUse[] = "スキャナは他のアプリケーションが使用中です";
inline constexpr char kResultWrongModel[] = "対応していない製品です";
inline constexpr char kResultAlreadyRunning[] = "アップデートツールはすでに実行中です";
inline constexpr char kResultSiblingRunning[] = "同じスキャナを使う他のツールが実行中です";
inline constexpr char kResultTermsDeclined[] = "使用許諾に同意しなかったため終了しました";
inline constexpr char kResultUsage[] = "コマンドラインが正しくありません";
inline constexpr char kResultStart[] = "結果: ";
inline constexpr char kResultOpen[] = "（";
inline constexpr char kResultStatus[] = "状態 0x%08x、";
inline constexpr char kResultExitStatus[] = "終了ステータス ";
inline constexpr char kResultClose[] = "）。";
inline constexpr char kResultLog[] = "エラーログ: ";
} // namespace console

// The windowed tool on its command line, and what it says when the desktop
// lacks what its windows need (in English: without a Japanese font nothing
// else could be read).
namespace windowed {
inline constexpr char kUsage[] = "使い方: rv38-update [/Sum] [/ErrLog]\n";
inline constexpr char kHelp[] =
    "接続した RV-38T/LM のファームウェアをアップデートするウィンドウを開きます。\n"
    "\n"
    "  -h, --help     この説明を表示して終了する\n"
    "  -V, --version  ツールと搭載ファームウェアのバージョンを表示して終了する\n"
    "  /Sum           ファームウェアのサムも表示する\n"
    "  /ErrLog        エラーログを書く\n"
    "\n"
    "ほかの引数は無視します。端末では rv38-update-cli で同じアップデートができます。\n"
    "アップデートの記録は rv38-update-cli --history で表示できます。\n";
inline constexpr char kNoWindowSystem[] = "rv38-update: no window system could be reached (see above). "
                                          "On a terminal, rv38-update-cli runs the same update.\n";
inline constexpr char kFontCaption[] = "RV-38T/LM Firmware Update";
inline constexpr char kNoJapaneseFont[] =
    "No Japanese font is installed, so the windows of this tool cannot show their texts.\n"
    "\n"
    "Install one, for example with:\n"
    "    sudo apt install fonts-noto-cjk\n"
    "(or fonts-ipafont-gothic), then start the tool again.\n"
    "On a terminal, rv38-update-cli runs the same update.";
} // namespace windowed

// The update history as the console tool prints it.
namespace history {
inline constexpr char kNone[] = "アップデートの記録はありません。";
// "{1}": the history file, "{2}": what is wrong with it.
inline constexpr char kUnusable[] = "アップデートの記録 {1} を読めません: {2}";
inline constexpr char kNotRegular[] = "通常のファイルではありません";
inline constexpr char kNoHome[] = "ホームフォルダがありません";
// "{1}": when, "{2}": the program, "{3}": what became of it.
inline constexpr char kHeading[] = "{1}  {2}  {3}";
// "{1}": when the writing ended.
inline constexpr char kUntil[] = "{1} まで";
// "{1}": the status code as 8 hex digits.
inline constexpr char kStatus[] = "（状態 0x{1}）";
inline constexpr char kInterrupted[] =
    "書き込みの途中で終了しました。スキャナの電源を入れ直し、すぐにもう一度アップデートしてください";
inline constexpr char kWriting[] = "書き込み中です";
// "{1}": the model, "{2}": the serial number, "{3}": the device path.
inline constexpr char kScanner[] = "    スキャナ: {1}  シリアル番号 {2}  {3}";
// "{1}": firmware 1 or 2, "{2}": before, "{3}": after (or nothing).
inline constexpr char kFirmware[] = "    {1}: {2}{3}";
inline constexpr char kFirmware1[] = "ファームウェア１";
inline constexpr char kFirmware2[] = "ファームウェア２";
// "{1}": the version, "{2}": the sum.
inline constexpr char kVersion[] = "{1}（サム {2}）";
inline constexpr char kArrow[] = " → ";
inline constexpr char kLog[] = "    エラーログ: {1}";
} // namespace history

// Message boxes: the Cancel button and the header that names a box's icon on a
// terminal.
namespace box {
inline constexpr char kCancel[] = "キャンセル";
inline constexpr char kInformation[] = "情報";
inline constexpr char kWarning[] = "警告";
inline constexpr char kError[] = "エラー";
} // namespace box

} // namespace texts
