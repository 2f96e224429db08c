#pragma once

#include "device/tqdv.h"

#include <string>

class CWnd;

// The main dialog's version columns: the left one (1006, 1008, 1010, 1012)
// and the right one (1024, 1025, 1027, 1028), each firmware 1 version and
// sum, firmware 2 version and sum. A record's fields are shown unchanged.
void ShowCurrentVersions(CWnd& dialog, const TQ_DV_INFO& info);
void ShowVersionsAfter(CWnd& dialog, const TQ_DV_INFO& info);

// The right column emptied, then each present image's target version and sum.
void ShowTargetVersions(CWnd& dialog);

// What a screen reader calls a version or sum box: its row's label and its
// column's caption as the dialog shows them now ("ファームウェア１ 現在のバージョン",
// "... のサム"); empty for any other control.
std::string VersionBoxName(const CWnd& dialog, int id);
