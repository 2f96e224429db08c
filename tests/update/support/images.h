#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tq::test {

// Firmware images of the test's choosing in place of the carried ones for
// the object's lifetime (nothing: that image is missing). The agreement text
// and the icon stay as built.
class InstalledImages {
public:
  InstalledImages(std::optional<std::string> image1, std::optional<std::string> image2);
  ~InstalledImages();
  InstalledImages(const InstalledImages&) = delete;
  InstalledImages& operator=(const InstalledImages&) = delete;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One S-record line without CR LF: "S", the type, count, address (2 bytes
// for S1 and S9, 3 for S2 and S8), data, checksum, upper-case hex.
std::string SRecordLine(int type, std::uint32_t address, const std::vector<std::uint8_t>& data = {});

} // namespace tq::test
