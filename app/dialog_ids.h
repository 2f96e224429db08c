#pragma once

// Template and control ids of the tool's dialogs.

inline constexpr unsigned IDD_DOWNLOADER_DIALOG = 102;
inline constexpr unsigned IDD_LICENSE_DIALOG = 131;

// Main dialog (template 102).
inline constexpr int IDC_START = 1001; // "アップデート開始"
inline constexpr int IDC_PROGRESS = 1002;
inline constexpr int IDC_STATUS = 1003; // status line
inline constexpr int IDC_EXIT = 1004;   // "終了"
inline constexpr int IDC_FW1_LABEL_BEFORE = 1005;
inline constexpr int IDC_FW1_VERSION_BEFORE = 1006;
inline constexpr int IDC_FW1_SUM_BEFORE = 1008;
inline constexpr int IDC_FW2_LABEL_BEFORE = 1009;
inline constexpr int IDC_FW2_VERSION_BEFORE = 1010;
inline constexpr int IDC_FW2_SUM_BEFORE = 1012;
inline constexpr int IDC_INFO_ICON = 1013;
inline constexpr int IDC_INSTRUCTIONS = 1014;
inline constexpr int IDC_GROUP_BEFORE = 1015;
inline constexpr int IDC_GROUP_AFTER = 1016;
inline constexpr int IDC_FW1_LABEL_AFTER = 1023;
inline constexpr int IDC_FW1_VERSION_AFTER = 1024;
inline constexpr int IDC_FW1_SUM_AFTER = 1025;
inline constexpr int IDC_FW2_LABEL_AFTER = 1026;
inline constexpr int IDC_FW2_VERSION_AFTER = 1027;
inline constexpr int IDC_FW2_SUM_AFTER = 1028;
inline constexpr int IDC_SCANNER = 1029; // the scanner opened, and whether others are attached

// The main dialog's own system-menu item: saves the support bundle.
inline constexpr unsigned IDM_SAVE_REPORT = 0x0100;

// Agreement dialog (template 131).
inline constexpr int IDC_AGREEMENT_TEXT = 1022;
inline constexpr int IDC_AGREEMENT_HINT = 1023;
