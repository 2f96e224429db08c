#pragma once

// Every text the tool shows its user, in UTF-8, in one place. Header only and
// free of any other project header, so that every layer may read it.

namespace texts {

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

} // namespace texts
