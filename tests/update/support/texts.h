#pragma once

#include <string>

// What the user is shown during an update, as the tests expect it.
namespace tq::test::texts {

inline constexpr char kCaption[] = "Vistoria W ファームウェア アップデートツール";
inline constexpr char kWarning[] =
    "スキャナとパソコンをUSBケーブルで直接接続し、\n"
    "アップデート中はスキャナの電源を切ったり、カバーを閉じたりしないでください。\n"
    "また、ACアダプタやUSBケーブルを抜かないでください。\n"
    "\n"
    "アップデート中に他のアプリケーションを起動したり操作したりしないでください。\n"
    "また、パソコンをシャットダウン/スタンバイ/休止状態にしないでください。\n"
    "\n"
    "アップデートが失敗し、スキャナが起動しなくなります。";
inline constexpr char kDownloading1[] = "ファームウェア１をダウンロード中";
inline constexpr char kDownloading2[] = "ファームウェア２をダウンロード中";
inline constexpr char kFailed1[] = "ファームウェア１のアップデートを行うことが出来ませんでした。";
inline constexpr char kFailed2[] = "ファームウェア２のアップデートを行うことが出来ませんでした。";
inline constexpr char kRestarting1[] = "スキャナの再起動中（ファームウェア１）";
inline constexpr char kRestarting2[] = "スキャナの再起動中（ファームウェア２）";
inline constexpr char kNotBack1[] =
    "ファームウェア１をダウンロード後に\nスキャナの再起動を確認できませんでした。";
inline constexpr char kNotBack2[] =
    "ファームウェア２をダウンロード後に\nスキャナの再起動を確認できませんでした。";
inline constexpr char kVerifyFailed1[] = "ファームウェア１のアップデートに失敗しました。";
inline constexpr char kVerifyFailed2[] = "ファームウェア２のアップデートに失敗しました。";
inline constexpr char kReadBackFailed[] = "アップデート後のバージョン情報取得を行うことが出来ませんでした。";
inline constexpr char kIdentityUncheckedStatus[] =
    "再起動後のスキャナを確認できなかったため、アップデートを中止しました。";
inline constexpr char kUnrecordedStatus[] =
    "アップデートの記録を書き込めないため、アップデートを行うことが出来ません。";
inline constexpr char kUnrecorded[] = "アップデートの記録を書き込めませんでした。\n"
                                      "スキャナには何も書き込まずに、アップデートを中止しました。\n"
                                      "\n"
                                      "ディスクの空きと、記録のフォルダに書き込めることを確認してから、"
                                      "もう一度アップデートしてください。";
// The box when the scanner that came back after the restart of firmware
// `just` could not be asked who it is; `states`: what became of both.
inline std::string IdentityUnchecked(const char* just, const char* states) {
  return std::string("ファームウェア") + just +
         "を書き込んだ後の再起動で、スキャナの情報を読み取れませんでした。\n"
         "スキャナにはそれ以上何も書き込まずに、アップデートを中止しました。\n\n" +
         states +
         "\n\n"
         "スキャナの電源を入れ直し、すぐにアップデートをもう一度実行してください。";
}
inline constexpr char kSucceeded[] =
    "アップデートは正常に終了しました。「終了」ボタンでアップデートツールを終了します。";
inline constexpr char kGroupBefore[] = "アップデート前のバージョン";
inline constexpr char kGroupAfter[] = "アップデート後のバージョン";

// The general error box's text with its code.
inline std::string GeneralError(const char* code) {
  return std::string("異常が発生しました。\r\n"
                     "スキャナの電源を入れ直し、アプリケーションを再起動してください。\r\n"
                     "\r\n"
                     "  コード（") +
         code + "）";
}

// Boxes of ShowStatusMessage for category 3, and the procedure's own error boxes.
inline constexpr unsigned kStatusErrorBox = 0x42010;
inline constexpr unsigned kErrorBox = 0x10;
inline constexpr unsigned kWarningBox = 0x1 | 0x30 | 0x100;

} // namespace tq::test::texts
