#pragma once

#include "app/dialog_ids.h"
#include "framework/dialog_template.h"
#include "framework/message_box.h"
#include "resources/texts.h"

// The tool's two dialog templates: the main update dialog (102) and the
// agreement dialog (131). Positions and sizes in dialog units, controls in
// template order, which is also the tab and drawing order.

namespace dialogs {

// Edits of the version boxes: bordered, read-only, centred, scrolling sideways.
inline constexpr unsigned kVersionEdit = ctl::kBorder | ctl::kReadOnly | ctl::kCentre | ctl::kAutoHScroll;
// The labels beside them.
inline constexpr unsigned kVersionLabel = ctl::kRight | ctl::kCentreVertical;

inline constexpr DlgItemTemplate kDownloaderItems[] = {
    {IDC_START, CtlKind::PushButton, {79, 148, 74, 14}, texts::dialog::kStart, ctl::kTabStop},
    {IDC_EXIT, CtlKind::PushButton, {166, 148, 74, 14}, texts::dialog::kExit, ctl::kTabStop},
    {IDC_PROGRESS, CtlKind::ProgressBar, {7, 111, 305, 14}, nullptr, ctl::kSmooth},
    {IDC_STATUS, CtlKind::StaticText, {7, 127, 305, 17}, "XXXX", 0},
    {IDC_INFO_ICON, CtlKind::StaticIcon, {7, 7, 20, 20}, nullptr, 0},
    {IDC_INSTRUCTIONS, CtlKind::StaticText, {35, 7, 277, 25}, texts::dialog::kTemplateInstructions, 0},
    {-1, CtlKind::GroupBox, {7, 34, 305, 71}, texts::dialog::kInformation, 0},
    {IDC_GROUP_BEFORE, CtlKind::GroupBox, {14, 48, 140, 49}, texts::dialog::kTemplateGroupBefore, 0},
    {IDC_FW1_LABEL_BEFORE,
     CtlKind::StaticText,
     {28, 64, 59, 12},
     texts::dialog::kFirmware1Label,
     kVersionLabel},
    {IDC_FW1_VERSION_BEFORE, CtlKind::Edit, {89, 64, 30, 12}, nullptr, kVersionEdit},
    {IDC_FW1_SUM_BEFORE, CtlKind::Edit, {121, 64, 22, 12}, nullptr, kVersionEdit},
    {IDC_FW2_LABEL_BEFORE,
     CtlKind::StaticText,
     {28, 77, 59, 12},
     texts::dialog::kFirmware2Label,
     kVersionLabel},
    {IDC_FW2_VERSION_BEFORE, CtlKind::Edit, {89, 78, 30, 12}, nullptr, kVersionEdit},
    {IDC_FW2_SUM_BEFORE, CtlKind::Edit, {121, 78, 22, 12}, nullptr, kVersionEdit},
    {IDC_GROUP_AFTER, CtlKind::GroupBox, {165, 48, 140, 49}, texts::dialog::kTemplateGroupAfter, 0},
    {IDC_FW1_LABEL_AFTER,
     CtlKind::StaticText,
     {179, 64, 59, 12},
     texts::dialog::kFirmware1Label,
     kVersionLabel},
    {IDC_FW1_VERSION_AFTER, CtlKind::Edit, {240, 64, 30, 12}, nullptr, kVersionEdit},
    {IDC_FW1_SUM_AFTER, CtlKind::Edit, {272, 64, 22, 12}, nullptr, kVersionEdit},
    {IDC_FW2_LABEL_AFTER,
     CtlKind::StaticText,
     {179, 77, 59, 12},
     texts::dialog::kFirmware2Label,
     kVersionLabel},
    {IDC_FW2_VERSION_AFTER, CtlKind::Edit, {240, 78, 30, 12}, nullptr, kVersionEdit},
    {IDC_FW2_SUM_AFTER, CtlKind::Edit, {272, 78, 22, 12}, nullptr, kVersionEdit},
    // Below the buttons, so that every other control keeps its place.
    // Three lines: a long path wraps, and whether others are attached.
    {IDC_SCANNER, CtlKind::StaticText, {7, 167, 305, 26}, "", 0},
};

inline constexpr DlgTemplate kDownloaderDialog{IDD_DOWNLOADER_DIALOG,
                                               319,
                                               198,
                                               "MS UI Gothic",
                                               9,
                                               texts::dialog::kTemplateCaption,
                                               dlgstyle::kCaption | dlgstyle::kSysMenu |
                                                   dlgstyle::kModalFrame | dlgstyle::kVisible |
                                                   dlgstyle::kAppWindow,
                                               kDownloaderItems};

inline constexpr DlgItemTemplate kLicenseItems[] = {
    {IDCANCEL, CtlKind::DefPushButton, {167, 173, 50, 14}, texts::agreement::kTemplateCancel, ctl::kTabStop},
    {IDOK, CtlKind::PushButton, {101, 173, 50, 14}, "OK", ctl::kTabStop},
    {IDC_AGREEMENT_TEXT,
     CtlKind::Edit,
     {7, 7, 305, 152},
     nullptr,
     ctl::kMultiline | ctl::kReadOnly | ctl::kBorder | ctl::kVScroll | ctl::kTabStop},
    {IDC_AGREEMENT_HINT, CtlKind::StaticText, {7, 160, 305, 9}, texts::agreement::kHint, 0},
};

// Made visible by the framework when it runs, so no kVisible here.
inline constexpr DlgTemplate kLicenseDialog{IDD_LICENSE_DIALOG,
                                            319,
                                            194,
                                            "MS Shell Dlg",
                                            8,
                                            "Dialog",
                                            dlgstyle::kCaption | dlgstyle::kSysMenu | dlgstyle::kModalFrame,
                                            kLicenseItems};

} // namespace dialogs

// The template with this resource id, or nullptr.
const DlgTemplate* FindDialogTemplate(unsigned id) noexcept;
