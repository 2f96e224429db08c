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
// The runtime folder (TQ_RUNTIME_DIR, XDG_RUNTIME_DIR) cannot be used, so no
// mutex can keep a second copy or a sibling program off the scanner. "{1}":
// what is wrong with it, as the error stream told it.
inline constexpr char kRuntimeFolder[] =
    "アップデートツールの実行時フォルダが使えないため、アップデートを行うことが出来ません。\n"
    "{1}\n"
    "\n"
    "実行時フォルダ（TQ_RUNTIME_DIR、なければ "
    "XDG_RUNTIME_DIR）を、このユーザーだけが書き込めるフォルダにしてから、"
    "もう一度実行してください。";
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
// In place of kNotConnected when the scanner is there but cannot be opened.
inline constexpr char kNoAccess[] = "スキャナを開く権限がないため、アップデートを行うことが出来ません。";
inline constexpr char kHeldElsewhere[] =
    "スキャナをほかのプログラムかドライバが使用中のため、アップデートを行うことが出来ません。";
// Another copy of the tool (another user, another runtime folder) holds the
// scanner's lock.
inline constexpr char kBeingUpdated[] =
    "スキャナはほかのアップデートツールがアップデート中のため、アップデートを行うことが出来ません。";
inline constexpr char kOtherModel[] = "製品が異なります。アップデートを行うことは出来ません。";
inline constexpr char kReady[] = "「アップデート開始」ボタンでアップデートを開始できます。";
inline constexpr char kNothingToDo[] =
    "アップデートの必要はありません。「終了」ボタンでアップデートツールを終了します。";
// The scanner the dialog opened. "{1}": the model, "{2}": the serial number,
// "{3}": its path.
inline constexpr char kScanner[] = "スキャナ: {1}  シリアル番号 {2}（{3}）";
// Before its model and serial number are known.
inline constexpr char kScannerAt[] = "スキャナ: {1}";
// "{1}": how many more are attached.
inline constexpr char kOthersAttached[] = "ほかに {1} 台のスキャナが接続されています。";
// /Device: found nothing, or several with that serial number. "{1}": as asked.
inline constexpr char kDeviceNotFound[] = "/Device: で指定されたスキャナ {1} が見つかりません。";
// The scanner's newest write did not end well. "{1}": its serial number,
// "{2}": when that write began, "{3}": what became of it (below).
inline constexpr char kEarlierWrite[] =
    "このスキャナ（シリアル番号 {1}）の前回のアップデート（{2}）は、{3}。\n"
    "ファームウェアが途中までしか書き込まれていない可能性があります。\n"
    "このまま、すぐにアップデートを実行することをお勧めします。";
inline constexpr char kEarlierInterrupted[] = "書き込みの途中で終了しました";
inline constexpr char kEarlierFailed[] = "書き込みを始めた後に失敗しました";
inline constexpr char kDeviceAmbiguous[] =
    "シリアル番号 {1} のスキャナが複数接続されています。/Device: にパスかポートを指定してください。";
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
// The read-back came from a scanner with another serial number.
inline constexpr char kReadBackOtherScanner[] =
    "別のスキャナが応答したため、アップデートを確認できませんでした。";
inline constexpr char kReadBackOtherScannerBox[] =
    "アップデート後に応答したスキャナは、アップデートしたスキャナとシリアル番号が異なります。\n"
    "別のスキャナのため、アップデートできたかどうかを確認できませんでした。";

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

// After a restart another scanner answered at the port: nothing is sent to
// it. "{1}": the port (device path), "{2}" and "{3}": the model and serial
// number found, "{4}": the first scanner's serial number, "{5}": what became
// of its two firmwares.
inline constexpr char kOtherScannerStatus[] = "別のスキャナが接続されたため、アップデートを中止しました。";
inline constexpr char kOtherScanner[] =
    "スキャナの再起動の後、同じポート（{1}）に別のスキャナ（{2}、シリアル番号 {3}）が見つかりました。\n"
    "このスキャナには何も書き込まずに、アップデートを中止しました。\n"
    "\n"
    "最初のスキャナ（シリアル番号 {4}）: {5}\n"
    "\n"
    "最初のスキャナを接続し直して、アップデートをもう一度実行してください。";
inline constexpr char kFirmware1Written[] = "ファームウェア１は書き込み済み、";
inline constexpr char kFirmware1NotWritten[] = "ファームウェア１は書き込んでいません、";
inline constexpr char kFirmware1NotNeeded[] = "ファームウェア１は書き込む必要がありません、";
inline constexpr char kFirmware2Written[] = "ファームウェア２は書き込み済みです。";
inline constexpr char kFirmware2NotWritten[] = "ファームウェア２は書き込んでいません。";
inline constexpr char kFirmware2NotNeeded[] = "ファームウェア２は書き込む必要がありません。";
// After a restart the scanner that came back could not be asked who it is:
// nothing more is sent. "{1}": the firmware just written (１ or ２), "{2}":
// what became of the two firmwares.
inline constexpr char kIdentityUncheckedStatus[] =
    "再起動後のスキャナを確認できなかったため、アップデートを中止しました。";
inline constexpr char kIdentityUnchecked[] =
    "ファームウェア{1}を書き込んだ後の再起動で、スキャナの情報を読み取れませんでした。\n"
    "スキャナにはそれ以上何も書き込まずに、アップデートを中止しました。\n"
    "\n"
    "{2}\n"
    "\n"
    "スキャナの電源を入れ直し、すぐにアップデートをもう一度実行してください。";
// The start of the write could not be put in the update history (a full
// disk, a folder that cannot be written): nothing is sent.
inline constexpr char kUnrecordedStatus[] =
    "アップデートの記録を書き込めないため、アップデートを行うことが出来ません。";
inline constexpr char kUnrecorded[] =
    "アップデートの記録を書き込めませんでした。\n"
    "スキャナには何も書き込まずに、アップデートを中止しました。\n"
    "\n"
    "ディスクの空きと、記録のフォルダに書き込めることを確認してから、もう一度アップデートしてください。";
// What the system's list of programs that keep it from shutting down says
// for the tool while the scanner is written.
inline constexpr char kSessionEndHeld[] =
    "スキャナのファームウェアをアップデートしています。中断するとスキャナが起動しなくなります。";
} // namespace run

// A carried firmware image found damaged, at start-up or before it is sent:
// nothing of it goes to the scanner. "{1}": the firmware's number (１ or ２).
namespace image {
inline constexpr char kDamaged[] = "アップデートツールに含まれるファームウェア{1}のデータが壊れています。\n"
                                   "このファームウェアはスキャナに送っていません。\n"
                                   "アップデートツールを入手し直してから、もう一度アップデートしてください。";
inline constexpr char kDamagedLine[] =
    "アップデートツールのデータが壊れているため、アップデートを行うことが出来ません。";
inline constexpr const char* kNumber[] = {"１", "２"};
} // namespace image

// The console tool's own texts.
namespace console {
inline constexpr char kUsage[] =
    "使い方: rv38-update-cli [--accept-terms] [--yes] [--json] [--vendor-id=HEX4] [--device=PATH|SERIAL]\n"
    "                        [--wait[=SECONDS]] [/Sum] [/ErrLog]\n"
    "   または: rv38-update-cli --list [--json] [--vendor-id=HEX4] [/ErrLog]\n"
    "   または: rv38-update-cli --history [--json]\n"
    "   または: rv38-update-cli --report[=FILE] [--json] [--vendor-id=HEX4]\n";
inline constexpr char kHelp[] =
    "接続した RV-38T/LM のファームウェアを端末からアップデートします。\n"
    "\n"
    "      --accept-terms  使用許諾を表示せずに同意する\n"
    "  -y, --yes           アップデート前の確認に OK と答える\n"
    "      --json          ダイアログの出来事を JSON 行で標準出力に書く\n"
    "      --vendor-id=HEX4\n"
    "                      スキャナの USB ベンダー ID（16 進数 4 桁）。設定ファイルより優先する\n"
    "      --list          接続されている製品 3005 の USB 機器を一覧にして終了する（書き込みはしない）\n"
    "      --device=PATH|SERIAL\n"
    "                      アップデートするスキャナをパス（--list の表示）かシリアル番号で選ぶ。\n"
    "                      ポート（パスの最後の # の後、1-2 など）でもよい。\n"
    "                      スキャナが複数接続されているときは必ず指定する\n"
    "      --wait[=SECONDS]\n"
    "                      スキャナが接続されるまで待つ（秒数を省くと無期限、Ctrl-C で中止）\n"
    "      --history       アップデートの記録を新しい順に表示して終了する\n"
    "      --report[=FILE] 問い合わせ用に、記録・エラーログ・設定・システムの情報を 1 "
    "つのファイルに保存する\n"
    "                      （FILE "
    "がないときは今のフォルダに日時入りの名前で。既存のファイルは上書きしない）\n"
    "  -h, --help          この説明を表示して終了する\n"
    "  -V, --version       ツールと搭載ファームウェアのバージョン、USB ベンダー ID を表示して終了する\n"
    "  /Sum                ファームウェアのサムも表示する\n"
    "  /ErrLog             エラーログを書く\n"
    "  /VendorId:HEX4      --vendor-id と同じ\n"
    "  /Device:VALUE       --device と同じ（--device が優先する）\n"
    "\n"
    "USB ベンダー ID は --vendor-id、なければ利用者の設定、なければマシン全体の設定\n"
    "（設定フォルダの rv38-update/scanner.ini の [Usb] VendorId）、なければビルド時の値です。\n"
    "使われる値とその出所は --version で分かります。\n"
    "\n"
    "使用許諾は、標準出力が端末なら $PAGER（なければ less）で表示します。\n"
    "標準出力が端末でなければ、使用許諾と確認は端末（なければ標準エラー出力）に表示します。\n"
    "標準入力が端末でなければ、使用許諾には同意せず、確認はキャンセルします。\n"
    "\n"
    "終了ステータス: 0 アップデート完了またはアップデート不要、1 失敗またはキャンセル、\n"
    "2 開始前に終了（二重起動、他のツールが実行中、使用許諾に同意しない、\n"
    "コマンドラインや設定の誤り、実行時フォルダが使えない、スキャナが複数あり --device がない）。\n"
    "アップデート中に Ctrl+C などで終了を求められたときは、\n"
    "アップデートと結果の表示が終わってから終了します。\n";
// The same in Windows words: the folders as Explorer names them, no pager.
inline constexpr char kHelpWindows[] =
    "接続した RV-38T/LM のファームウェアをコンソールからアップデートします。\n"
    "\n"
    "      --accept-terms  使用許諾を表示せずに同意する\n"
    "  -y, --yes           アップデート前の確認に OK と答える\n"
    "      --json          ダイアログの出来事を JSON 行で標準出力に書く\n"
    "      --vendor-id=HEX4\n"
    "                      スキャナの USB ベンダー ID（16 進数 4 桁）。設定ファイルより優先する\n"
    "      --list          接続されている製品 3005 の USB 機器を一覧にして終了する（書き込みはしない）\n"
    "      --device=PATH|SERIAL\n"
    "                      アップデートするスキャナをパス（--list の表示）かシリアル番号で選ぶ。\n"
    "                      ポート（パスの最後の # の後、1-2 など）でもよい。\n"
    "                      スキャナが複数接続されているときは必ず指定する\n"
    "      --wait[=SECONDS]\n"
    "                      スキャナが接続されるまで待つ（秒数を省くと無期限、Ctrl-C で中止）\n"
    "      --history       アップデートの記録を新しい順に表示して終了する\n"
    "  -h, --help, /?      この説明を表示して終了する\n"
    "  -V, --version       ツールと搭載ファームウェアのバージョン、USB ベンダー ID を表示して終了する\n"
    "  /Sum                ファームウェアのサムも表示する\n"
    "  /ErrLog             エラーログを書く（プログラムのフォルダ、書けなければ\n"
    "                      %LOCALAPPDATA%\\rv38-update の rv38-update-cli.log）\n"
    "  /VendorId:HEX4      --vendor-id と同じ\n"
    "  /Device:VALUE       --device と同じ（--device が優先する）\n"
    "\n"
    "USB ベンダー ID は --vendor-id、なければ利用者の設定（%APPDATA%\\rv38-update\\scanner.ini）、\n"
    "なければマシン全体の設定（%ProgramData%\\rv38-update\\scanner.ini）の [Usb] VendorId、\n"
    "なければビルド時の値です。\n"
    "使われる値とその出所は --version で分かります。\n"
    "\n"
    "使用許諾は、標準出力がコンソールならそこに表示します。\n"
    "標準出力がコンソールでなければ、使用許諾と確認はコンソール（なければ標準エラー出力）に表示します。\n"
    "標準入力がコンソールでなければ、使用許諾には同意せず、確認はキャンセルします。\n"
    "\n"
    "終了ステータス: 0 アップデート完了またはアップデート不要、1 失敗またはキャンセル、\n"
    "2 開始前に終了（二重起動、他のツールが実行中、使用許諾に同意しない、\n"
    "コマンドラインや設定の誤り、実行時フォルダが使えない、スキャナが複数あり --device がない）。\n"
    "アップデート中に Ctrl+C などで終了を求められたときは、\n"
    "アップデートと結果の表示が終わってから終了します（終了コード 0xC000013A）。\n";
// The program, the problem, the usage line, the program.
inline constexpr char kRefused[] = "%s: %s\n%s詳しくは '%s --help' を見てください。\n";
// "{1}": the option as typed.
inline constexpr char kUnknownOption[] = "不明なオプション '--{1}'";
inline constexpr char kAmbiguousOption[] = "オプション '--{1}' はあいまいです";
inline constexpr char kOptionTakesNoValue[] = "オプション '--{1}' は引数を取りません";
inline constexpr char kInvalidOption[] = "不正なオプション -- '{1}'";
inline constexpr char kOptionNeedsValue[] = "オプション '--{1}' には値が必要です";
// "{1}": the option that asks for something else than the bundle.
inline constexpr char kNotWithReport[] = "--report は {1} と一緒に使えません";
inline constexpr char kBadWaitSeconds[] = "--wait の秒数 '{1}' は使えません（0 から 4000000 までの整数）";
// The version and the sum of a carried image.
inline constexpr char kFirmware1Version[] = "ファームウェア１: %s（サム %s）\n";
inline constexpr char kFirmware2Version[] = "ファームウェア２: %s（サム %s）\n";
// --version, after the vendor id: each carried image's SHA-256 as carried now
// and whether it is whole. "{1}": １ or ２, "{2}": 64 hex digits, "{3}": below.
inline constexpr char kImageDigest[] = "ファームウェア{1}のイメージ: SHA-256 {2}（{3}）\n";
inline constexpr char kImageWhole[] = "正常";
// "{1}": what is wrong, in the error log's words.
inline constexpr char kImageDamaged[] = "壊れています: {1}";
// Told once when a signal comes while the scanner is written. "{1}": the
// program, "{2}": what happened, in a person's words (below).
inline constexpr char kHeld[] =
    "\n{1}: アップデート中は中断できません。{2}。アップデートが終わってから終了します。\n";
inline constexpr char kHeldIgnored[] = "\n{1}: アップデート中は中断できません。{2}が、無視します。\n";
// Job control: the program stops once the update has ended.
inline constexpr char kHeldStop[] =
    "\n{1}: アップデート中は中断できません。{2}。アップデートが終わってから一時停止します。\n";
inline constexpr char kHeldCtrlZ[] = "Ctrl+Z が押されました";
inline constexpr char kHeldCtrlC[] = "Ctrl+C が押されました";
inline constexpr char kHeldCtrlBreak[] = "Ctrl+Break が押されました";
inline constexpr char kHeldCtrlBackslash[] = "Ctrl+\\ が押されました";
inline constexpr char kHeldHangup[] = "端末が閉じられました";
inline constexpr char kHeldTerminate[] = "終了が要求されました";
// "{1}": the signal's name.
inline constexpr char kHeldOther[] = "シグナル {1} を受け取りました";
// The same in the last line, once the run has ended.
inline constexpr char kEndedCtrlC[] = "Ctrl+C で終了";
inline constexpr char kEndedCtrlBreak[] = "Ctrl+Break で終了";
inline constexpr char kEndedHangup[] = "端末が閉じられたため終了";
inline constexpr char kEndedTerminate[] = "終了の要求により終了";
inline constexpr char kEndedOther[] = "シグナル {1} で終了";

// --list: the devices of the scanner's product. "{1}": a number, a path...
inline constexpr char kListCount[] = "製品 3005 の USB 機器: {1} 台";
inline constexpr char kListNone[] = "製品 3005 の USB 機器は接続されていません。";
// "{1}": the number in the list, "{2}": the path, "{3}": vendor id, "{4}": product id.
inline constexpr char kListDevice[] = "[{1}] {2}（{3}:{4}）";
// "{1}": the model, "{2}": the serial number.
inline constexpr char kListIdentity[] = "{1}  シリアル番号 {2}";
// "{1}": the version, "{2}": the sum.
inline constexpr char kListFirmware1[] = "ファームウェア１: {1}（サム {2}）";
inline constexpr char kListFirmware2[] = "ファームウェア２: {1}（サム {2}）";
inline constexpr char kListUpdateNeeded[] = "アップデートが必要です";
inline constexpr char kListUpToDate[] = "アップデートの必要はありません";
// "{1}": the vendor id in effect, "{2}": the device's.
inline constexpr char kListOtherVendor[] =
    "ベンダー ID が設定の {1} と違うため使いません（--vendor-id={2} で使えます）";
// "{1}": the device node.
inline constexpr char kListNoAccess[] = "デバイス {1} を開く権限がありません";
inline constexpr char kListInUse[] = "使用中です（ほかのプログラムかドライバが使っています）";
inline constexpr char kListWriting[] = "アップデート中です（ほかのアップデートツールが書き込んでいます）";
// "{1}": the model it reports.
inline constexpr char kListOtherModel[] = "対応していない製品です（{1}）";
// "{1}": the status, 8 hex digits.
inline constexpr char kListNoAnswer[] = "情報を読めませんでした（状態 0x{1}）";

// --wait: "{1}": how long at most.
inline constexpr char kWaiting[] = "スキャナの接続を待っています（{1}、Ctrl-C で中止）…";
inline constexpr char kWaitForever[] = "時間の制限なし";
inline constexpr char kWaitSeconds[] = "最長 {1} 秒";
inline constexpr char kWaitFound[] = "スキャナが接続されました: {1}";
inline constexpr char kWaitOver[] = "待ち時間が過ぎました。";

// Several scanners and no choice among them: nothing is written to any.
// "{1}": how many.
inline constexpr char kSeveralScanners[] =
    "スキャナが {1} 台接続されています。アップデートするスキャナを --device=PATH（パス）か "
    "--device=SERIAL（シリアル番号）で選んでください。";
// "{1}": the serial number asked for, "{2}": how many carry it.
inline constexpr char kSameSerial[] =
    "シリアル番号 {1} のスキャナが {2} 台接続されています。アップデートするスキャナを --device=PATH（パス）で"
    "選んでください。";

// What the terminal says for the main dialog's texts that speak of its buttons.
inline constexpr char kReady[] = "アップデートを開始できます。確認に OK と答えると始まります。";
inline constexpr char kNothingToDo[] = "アップデートの必要はありません。";
inline constexpr char kUpdated[] = "アップデートは正常に終了しました。";
// The phase of a run that the dialog's status line leaves unsaid.
inline constexpr char kReadingBack[] = "アップデート後のバージョンを確認中";

// Answers given without the user; "{1}": the agreement's refusal.
inline constexpr char kAnsweredByOption[] = "（--yes）";
inline constexpr char kNoTerminalToConfirm[] = "（答える端末がありません。--yes で OK と答えます）";
inline constexpr char kNoTerminalForTerms[] = "-> {1}（答える端末がありません。--accept-terms で同意します）";
// "{1}": the agreement's button, "{2}": the refusal's.
inline constexpr char kChooseTerms[] =
    "「{1}」は 1、「{2}」は 2 を入力してください（Enter だけなら「{2}」）。";
inline constexpr char kConfirmOk[] = "OK / キャンセル [ok]: ";
inline constexpr char kConfirmCancel[] = "OK / キャンセル [キャンセル]: ";
// Before a console made for the tool alone closes with it.
inline constexpr char kPressAnyKey[] = "何かキーを押すと閉じます。";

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
inline constexpr char kResultOtherScanner[] = "再起動後に別のスキャナが接続されたため中止しました";
inline constexpr char kResultListed[] = "一覧を表示しました";
inline constexpr char kResultBadSetting[] = "設定が正しくありません";
inline constexpr char kResultDamagedImage[] = "アップデートツールのファームウェアのデータが壊れています";
inline constexpr char kResultSeveralScanners[] =
    "スキャナが複数あり、どれをアップデートするか指定されていません";
inline constexpr char kResultUnrecorded[] =
    "アップデートの記録を書き込めないため、スキャナには何も書き込んでいません";
inline constexpr char kResultRuntimeFolder[] = "実行時フォルダが使えないため終了しました";
inline constexpr char kResultSignalled[] = "中断しました。スキャナには何も書き込んでいません";
inline constexpr char kResultStart[] = "結果: ";
inline constexpr char kResultOpen[] = "（";
inline constexpr char kResultStatus[] = "状態 0x%08x、";
inline constexpr char kResultSeparator[] = "、";
inline constexpr char kResultExitStatus[] = "終了ステータス ";
inline constexpr char kResultClose[] = "）。";
inline constexpr char kResultLog[] = "エラーログ: ";
// Notes on standard error. "{1}": the program; "{2}": the log file and why.
inline constexpr char kErrorLogUnwritable[] = "{1}: エラーログを書けません: {2}\n";
// "{1}": the program, "{2}": the history file, "{3}": why.
inline constexpr char kHistoryUnwritable[] = "{1}: アップデートの記録 {2} を書けません（{3}）\n";
// The runtime folder that cannot be used: "{1}" the folder, "{2}" why.
inline constexpr char kRuntimeDirUnusable[] = "実行時フォルダ {1} を使えません: {2}";
inline constexpr char kRuntimeDirCannotCreate[] = "作れません（{1}）";
inline constexpr char kRuntimeDirCannotExamine[] = "調べられません（{1}）";
inline constexpr char kRuntimeDirSymbolicLink[] = "シンボリックリンクです";
inline constexpr char kRuntimeDirNotFolder[] = "フォルダではありません";
inline constexpr char kRuntimeDirOtherOwner[] = "ユーザー {1} のもので、ユーザー {2} のものではありません";
inline constexpr char kRuntimeDirOthersWrite[] = "グループか他のユーザーが書き込めます（モード {1}）";
inline constexpr char kRuntimeDirUnresolvable[] = "パスをたどれません（{1}）";
// Why the update history could not be written (the note above, the error log).
inline constexpr char kHistoryNoHome[] = "ホームフォルダがありません";
inline constexpr char kHistoryNoFolder[] = "フォルダを作れません";
inline constexpr char kHistoryNoPermission[] = "書き込む権限がありません";
inline constexpr char kHistoryNotRegular[] = "このユーザーの通常のファイルではありません";
inline constexpr char kHistoryNotOpened[] = "開けません";
inline constexpr char kHistoryNotWritten[] = "書き込みに失敗しました";
// The recording of the exchange with the scanner that cannot be kept: "{1}"
// the program, "{2}" the file (or its folder), "{3}" why. The update goes on.
inline constexpr char kRecordingOff[] =
    "{1}: スキャナとのやり取りの記録 {2} を書けません（{3}）。アップデートは続けます\n";
inline constexpr char kRecordingNoFolder[] = "フォルダを使えません";
inline constexpr char kRecordingNoSpace[] = "ディスクに空きがありません";
inline constexpr char kRecordingFailed[] = "書き込みに失敗しました";
// After a run that failed once it had begun writing to the scanner.
inline constexpr char kNextStepAfterFailedWrite[] =
    "書き込みが途中で終わった可能性があります。スキャナの電源を入れ直し、すぐにアップデートをもう一度実行して"
    "ください。";
} // namespace console

// The scanner maker's USB vendor id: a setting ("{1}" the id, "{2}" where it
// came from) and what is said when it is malformed.
namespace vendor {
inline constexpr char kInEffect[] = "USB ベンダー ID: {1}（{2}）";
// --version when a settings file holds no usable vendor id. "{1}": what is
// wrong with it.
inline constexpr char kRefused[] = "USB ベンダー ID: 設定が正しくありません: {1}";
inline constexpr char kFromOption[] = "コマンドラインで指定";
inline constexpr char kFromBuild[] = "ビルド時の既定値";
// "{1}": the value as given.
inline constexpr char kBadOption[] =
    "ベンダー ID '{1}' は使えません。16 進数 4 桁で指定してください（例: --vendor-id=1a2b）";
// "{1}": the settings file, "{2}": the value in it.
inline constexpr char kBadFile[] =
    "{1} の VendorId '{2}' は使えません。16 進数 4 桁で指定してください（例: VendorId=1a2b）";
// A settings file that leaves the vendor id in doubt: never passed over, as the
// next source might name another maker's device. "{1}": the settings file.
inline constexpr char kUnreadableFile[] =
    "{1} を読み取れません。読み取れる通常のファイルにするか、削除してください";
// "{2}", "{3}": the two values, "{4}": the line of the second.
inline constexpr char kKeyTwice[] =
    "{1} に VendorId が 2 回あり、値が異なります（'{2}' と {4} 行目の '{3}'）。1 つにしてください";
// "{2}": the line.
inline constexpr char kUnclosedSection[] =
    "{1} の {2} 行目のセクション名に ] がありません。[Usb] のように閉じてください";
inline constexpr char kUtf16File[] = "{1} は UTF-16 で保存されています。UTF-8 で保存し直してください";
// "{1}", "{2}": the two arguments as given.
inline constexpr char kOptionsDisagree[] =
    "{1} と {2} が異なるベンダー ID を指定しています。どちらか 1 つにしてください";
} // namespace vendor

// Why a scanner could not be used, beyond the status's box: shown in a box of
// its own after it. "{1}": the device's path.
namespace hint {
// "{2}": the vendor id found, "{3}": the vendor id in effect.
inline constexpr char kOtherVendor[] =
    "製品 3005 の USB 機器 {1} がありますが、ベンダー ID が {2} で、設定の {3} と違うため使っていません。\n"
    "この機器がスキャナなら、ベンダー ID {2} を設定してください（rv38-update-cli --vendor-id={2}、"
    "rv38-update /VendorId:{2}、または設定ファイル rv38-update/scanner.ini の [Usb] に VendorId={2}）。";
// "{2}": the device node; as a udev rule grants access, and as an
// administrator does.
inline constexpr char kNoAccessUdev[] =
    "スキャナ {1} のデバイス {2} を開く権限がありません。\n"
    "パッケージの udev ルール（60-rv38-update.rules）を入れ、"
    "sudo udevadm control --reload と sudo udevadm trigger を実行するか、スキャナを接続し直してください。";
inline constexpr char kNoAccessAdministrator[] =
    "スキャナ {1} を開く権限がありません（{2}）。\n"
    "管理者に、このユーザーがスキャナを使えるようにしてもらってください。";
inline constexpr char kClaimed[] = "スキャナ {1} は、ほかのプログラムかドライバが使用中です。\n"
                                   "そのプログラムを終了してから、もう一度実行してください。";
// After kClaimed, where the system tells who: "{1}" the processes
// ("name (pid N)", ...) and the driver.
inline constexpr char kClaimedBy[] = "\n使用中のもの: {1}";
inline constexpr char kHolderDriver[] = "ドライバ {1}";
inline constexpr char kHolderSeparator[] = "、";
inline constexpr char kBeingUpdated[] =
    "スキャナ {1} は、ほかのアップデートツール（別のユーザーか別の画面のもの）がアップデート中です。\n"
    "そのアップデートが終わるまで、スキャナの電源を切ったりケーブルを抜いたりしないでください。";
// "{1}": the scanner asked for with --device.
inline constexpr char kUnknownDevice[] = "指定されたスキャナ {1} が見つかりません。--list "
                                         "で、接続されているスキャナのパスとシリアル番号が分かります。";
} // namespace hint
// The windowed tool on its command line, and what it says when the desktop
// lacks what its windows need (in English: without a Japanese font nothing
// else could be read).
namespace windowed {
inline constexpr char kUsage[] = "使い方: rv38-update [/Sum] [/ErrLog] [/VendorId:HEX4]\n";
inline constexpr char kHelp[] =
    "接続した RV-38T/LM のファームウェアをアップデートするウィンドウを開きます。\n"
    "\n"
    "  -h, --help     この説明を表示して終了する\n"
    "  -V, --version  ツールと搭載ファームウェアのバージョンを表示して終了する\n"
    "  /Sum           ファームウェアのサムも表示する\n"
    "  /ErrLog        エラーログを書く\n"
    "  /VendorId:HEX4 スキャナの USB ベンダー ID（16 進数 4 桁）。設定ファイルより優先する\n"
    "  /Device:PATH|SERIAL|PORT\n"
    "                 開くスキャナをパス、シリアル番号かポート（パスの最後の # の後、1-2 など）で選ぶ。\n"
    "                 ないときは最初に見つかったスキャナを開く\n"
    "\n"
    "ほかの引数は無視します。端末では rv38-update-cli で同じアップデートができます。\n"
    "アップデートの記録は rv38-update-cli --history で表示できます。\n"
    "問い合わせ用の情報は、ウィンドウのメニュー（右クリック）の「サポート用の情報を保存…」か\n"
    "rv38-update-cli --report で保存できます。\n";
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
inline constexpr char kNotPermitted[] = "読み取る権限がありません";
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
// A write stopped after a restart whose scanner could not be asked who it is.
// "{1}": what became of the two firmwares.
inline constexpr char kIdentityUnchecked[] = "    再起動後のスキャナを確認できませんでした。{1}";
} // namespace history

// The support bundle: what rv38-update-cli --report and the windowed tool's
// system menu write, for whoever helps with a problem.
namespace report {
// The windowed tool's system-menu item and its file dialog's title.
inline constexpr char kMenuItem[] = "サポート用の情報を保存…";
inline constexpr char kSaveTitle[] = "サポート用の情報を保存";
// The file dialog's filter: its name; the pattern comes with the system's format.
inline constexpr char kFilterName[] = "サポート用の情報";
// "{1}": the file.
inline constexpr char kSaved[] = "サポート用の情報を {1} に保存しました。";
inline constexpr char kHolds[] = "内容:";
// "{1}": the member's name in the bundle, "{2}": what it is, below.
inline constexpr char kMember[] = "  {1}  {2}";
// "{1}": what it is, "{2}": its whole size, "{3}": the bytes kept.
inline constexpr char kMemberCut[] = "{1}（{2} バイトのうち {3} バイトだけ）";
inline constexpr char kPrivacy[] =
    "この情報には、スキャナのシリアル番号、アップデートの記録、エラーログ、通信の記録、"
    "パソコンのユーザー名とファイルのパスが含まれます。"
    "送る前に内容を確かめてください。";
// "{1}": the file, "{2}": why, below.
inline constexpr char kNotSaved[] = "サポート用の情報を {1} に保存できませんでした: {2}";
inline constexpr char kExists[] = "同じ名前のファイルがすでにあります（上書きはしません）";
inline constexpr char kNotPermitted[] = "このフォルダに書き込む権限がありません";
inline constexpr char kNoFolder[] = "フォルダがありません";
inline constexpr char kNoRoom[] = "書き込めませんでした（ディスクの空きがないなど）";
inline constexpr char kNoArchive[] = "アーカイブを作れませんでした";
// What each member is.
inline constexpr char kWhatContents[] = "この一覧";
inline constexpr char kWhatVersion[] = "バージョン（--version の表示）";
inline constexpr char kWhatList[] = "接続されている機器（--list の表示）";
inline constexpr char kWhatSettings[] = "使われている設定とその出所";
inline constexpr char kWhatSystem[] = "システムの情報（OS、USB ライブラリ、udev ルール、デバイスファイル）";
inline constexpr char kWhatHistory[] = "アップデートの記録";
inline constexpr char kWhatLog[] = "エラーログ";
inline constexpr char kWhatLogSettings[] = "エラーログの設定ファイル";
inline constexpr char kWhatVendorSettings[] = "ベンダー ID の設定ファイル";
inline constexpr char kWhatRecording[] = "スキャナとの通信の記録";
} // namespace report

// Message boxes: the Cancel button and the header that names a box's icon on a
// terminal.
namespace box {
inline constexpr char kCancel[] = "キャンセル";
inline constexpr char kInformation[] = "情報";
inline constexpr char kWarning[] = "警告";
inline constexpr char kError[] = "エラー";
} // namespace box

} // namespace texts
