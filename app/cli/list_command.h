#pragma once

#include "app/scanner_list.h"
#include "app/vendor_setting.h"
#include "framework/console/outcome.h"

#include <ostream>
#include <string>
#include <vector>

// rv38-update-cli --list: the vendor id in effect and every device of the
// scanner's product, as text for a person or as `scanner` events for scripts.
// How the listing ended: listed, or no-scanner when there is no such device;
// its result carries the vendor id in effect and where it came from.
console::Ending ListEnding(const std::vector<ListedScanner>& list, const VendorSetting& setting);

// The list as text (the vendor id's line, then each device), without the
// ending's line.
void WriteListText(const std::vector<ListedScanner>& list, const VendorSetting& setting, std::ostream& out);

// Each device as the list shows it: its heading, then what is known of it.
std::vector<std::string> ListLines(const std::vector<ListedScanner>& list);

// One `scanner` event a device, without the result.
void WriteListEvents(const std::vector<ListedScanner>& list, std::ostream& out);
