/*
 * Windows archives are zip: PackZip does the packing and error is left untouched.
 */
#include "platform/archive.h"

namespace platform {

const char* ArchiveSuffix() noexcept {
  return ".zip";
}

std::optional<std::string> PackArchive(const std::vector<ArchiveMember>& members, std::string* error) {
  (void)error;
  return PackZip(members);
}

} // namespace platform
