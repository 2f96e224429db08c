/*
 * Tells how writing a bundle went, as text or as JSON lines, from a BundleWritten that the caller
 * has already filled. The caller picks the success or the failure functions; nothing here checks
 * the result to choose between them.
 */
#include "app/cli/report_command.h"

#include "framework/console/text.h"
#include "platform/json.h"
#include "resources/texts.h"

#include <string>

namespace {

// A member kept whole is described by its kind alone; a cut one also gets its two sizes, size
// before bytes.
std::string WhatItIs(const BundleEntry& entry) {
  const char* what = BundleKindText(entry.kind);
  if (!entry.cut()) {
    return what;
  }
  return texts::Fill(texts::report::kMemberCut,
                     {what, std::to_string(entry.size), std::to_string(entry.bytes)});
}

} // namespace

void WriteReportText(const BundleWritten& written, std::ostream& out) {
  out << console::TerminalText(texts::Fill(texts::report::kSaved, {written.path})) << '\n';
  out << texts::report::kHolds << '\n';
  for (const BundleEntry& entry : written.entries) {
    // The filled line is cleaned as a whole, which covers the member's name as well.
    out << console::TerminalText(texts::Fill(texts::report::kMember, {entry.name, WhatItIs(entry)})) << '\n';
  }
  out << texts::report::kPrivacy << '\n';
}

void WriteReportEvents(const BundleWritten& written, std::ostream& out) {
  for (const BundleEntry& entry : written.entries) {
    // The name may hold characters that need escaping and goes through JsonString; the kind's word
    // is placed between literal quotes and must need none.
    out << "{\"event\":\"report-member\",\"name\":" << platform::JsonString(entry.name) << ",\"what\":\""
        << BundleKindWord(entry.kind) << "\",\"bytes\":" << entry.bytes << ",\"size\":" << entry.size
        << ",\"cut\":" << (entry.cut() ? "true" : "false") << "}\n";
  }
  out << "{\"event\":\"result\",\"reason\":\"" << kReportedReason
      << "\",\"exit\":0,\"file\":" << platform::JsonString(written.path) << "}\n";
}

std::string ReportFailureLine(const BundleWritten& written) {
  return texts::Fill(texts::report::kNotSaved, {written.path, BundleFailureText(written.result)});
}

void WriteReportFailureEvent(const BundleWritten& written, std::ostream& out) {
  // The message repeats the line meant for standard error, so both readers get the same
  // explanation.
  out << "{\"event\":\"result\",\"reason\":\"" << kReportUnwritableReason
      << "\",\"exit\":" << kReportUnwritableExit << ",\"file\":" << platform::JsonString(written.path)
      << ",\"message\":" << platform::JsonString(ReportFailureLine(written)) << "}\n";
}
