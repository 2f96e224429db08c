#pragma once

#include "app/support_bundle.h"

#include <optional>
#include <string>

class CDialog;

// The windowed tool's "サポート用の情報を保存…": asks where to save the
// support bundle (the default name proposed), writes it and says in a box
// where it went or why not. Nothing happens when the user cancels. The
// scanners are not asked (--list is the console tool's): the dialog holds
// one of them.
void SaveSupportBundle(CDialog& owner, const std::optional<VendorSetting>& vendor, const char* program);

// The bundle's sources as the windowed tool has them.
BundleSources WindowedBundleSources(const std::optional<VendorSetting>& vendor, const char* program);
