/*
 * Carries the dialog's save command through to the bundle writer. The local time gives a proposed
 * file name, the front end asks for the path, and only once there is one are the sources gathered
 * and the bundle written, so a cancel costs nothing. Success and failure both end in one message
 * box that names the path.
 */
#include "app/support_save.h"

#include "app/version_text.h"
#include "framework/backend.h"
#include "framework/cdialog.h"
#include "framework/message_box.h"
#include "platform/app_files.h"
#include "platform/archive.h"
#include "platform/clock.h"
#include "resources/texts.h"
#include "update/history_file.h"

#include <string>

namespace {

std::string Saved(const BundleWritten& written) {
  std::string text = texts::Fill(texts::report::kSaved, {written.path});
  text += "\n\n";
  text += texts::report::kPrivacy;
  return text;
}

} // namespace

BundleSources WindowedBundleSources(const std::optional<VendorSetting>& vendor, const char* program) {
  BundleSources sources;
  sources.versionText = VersionText(program);
  if (vendor) {
    sources.versionText += DescribeVendorSetting(*vendor) + "\n";
  }
  sources.versionText += ImageDigestText();
  // listText stays unset, so this note is what stands in the bundle for the list.
  sources.listNote = "the windowed tool does not ask the scanners while its dialog holds one "
                     "(rv38-update-cli --report lists them)";
  sources.vendor = vendor;
  if (!vendor) {
    // The caller hands over only the optional, not why resolving failed, so nothing closer can be
    // said.
    sources.vendorError = "not resolved";
  }
  if (const UiBackend* backend = CurrentBackend()) {
    sources.facts = backend->Facts();
  }
  sources.programFile = OwnProgramFile();
  sources.historyPath = update::HistoryPath();
  sources.recordingsFolder =
      platform::UserAppFilePath("recordings", platform::AppFileKind::kState, "rv38-update");
  return sources;
}

void SaveSupportBundle(CDialog& owner, const std::optional<VendorSetting>& vendor, const char* program) {
  UiBackend* backend = CurrentBackend();
  if (backend == nullptr) {
    return;
  }
  platform::SYSTEMTIME now{};
  platform::GetLocalTime(&now);
  const std::string suffix = platform::ArchiveSuffix();
  // One suffix ends the proposed name and forms the filter's pattern, so the two agree.
  const SaveFileAsk ask{
      texts::report::kSaveTitle, {}, BundleBaseName(now) + suffix, texts::report::kFilterName, "*" + suffix};
  const std::optional<std::string> path = backend->AskSaveFile(owner, ask);
  if (!path) {
    return;
  }
  // The folder stays empty because it counts only when no file is named.
  const BundleWritten written = WriteBundle(WindowedBundleSources(vendor, program), *path, {});
  const std::string text =
      written.ok() ? Saved(written)
                   : texts::Fill(texts::report::kNotSaved, {written.path, BundleFailureText(written.result)});
  MessageBoxA(&owner, text.c_str(), texts::kToolCaption, written.ok() ? MB_ICONINFORMATION : MB_ICONERROR);
}
