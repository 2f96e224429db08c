#pragma once

#include "device/info.h"
#include "resources/run_account.h"

#include <cstdint>
#include <string>

// A scanner as front ends are told of it: its path, its ids and, once it
// answered, its record's texts.
tq::ScannerFacts ScannerFactsOf(const std::string& path, std::uint16_t vendorId, std::uint16_t productId,
                                const TQ_DV_INFO* info);
// The same with the ids its path names; a path that names none (the dummy
// device's pipe) has the vendor id in effect and the scanner's product.
tq::ScannerFacts ScannerFactsOf(const std::string& path, const TQ_DV_INFO* info);
