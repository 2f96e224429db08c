#pragma once

#include "app/support_bundle.h"

#include <ostream>

// rv38-update-cli --report: how writing the bundle is told, for a person
// (where it went and what it holds, or why it could not be written) and for
// scripts (a "report-member" event a member, then the result).

// The result's reason words and the exit status of each ending.
inline constexpr char kReportedReason[] = "reported";
inline constexpr char kReportUnwritableReason[] = "report-unwritable";
inline constexpr int kReportUnwritableExit = 1;

// Success: the path, then each member with what it is, then what it reveals.
void WriteReportText(const BundleWritten& written, std::ostream& out);
// The same as events.
void WriteReportEvents(const BundleWritten& written, std::ostream& out);
// Failure: the line for standard error (without the program's name).
std::string ReportFailureLine(const BundleWritten& written);
// Failure as the result event.
void WriteReportFailureEvent(const BundleWritten& written, std::ostream& out);
