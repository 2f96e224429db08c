#pragma once

#include <cstddef>
#include <iterator>

// The versions and sums that the carried images bring, as the scanner reports
// them once an image is installed: four characters and a NUL each. A firmware
// is current when its version and sum both equal those of any one row; after
// an update it must report the first row. Other images need another row.
struct TargetVersion {
  char firmware1Version[5];
  char firmware1Sum[5];
  char firmware2Version[5];
  char firmware2Sum[5];
};

static_assert(sizeof(TargetVersion) == 20);

inline constexpr TargetVersion TargetVersionTable[] = {
    {"V16 ", "E397", "V13 ", "B073"},
};

inline constexpr std::size_t kTargetVersionCount = std::size(TargetVersionTable);
