/*
 * Reads the terms text and the icon images out of the program's own resources. Both functions find
 * the resource, take its size, load it and lock it; the text is then copied into a string, while
 * an icon comes back as a view of the resource's memory, not a copy.
 */
#include "app/own_resources.h"

#include "platform/types.h"
#include "resources/resources.h"

std::optional<std::string> LoadAgreementText() {
  HRSRC resource = FindResourceA(platform::kSelfModule, IDR_LICENSE, RT_HTML);
  if (resource == nullptr) {
    return std::nullopt;
  }
  const platform::DWORD size = SizeofResource(platform::kSelfModule, resource);
  if (size == 0) {
    return std::nullopt;
  }
  HGLOBAL loaded = LoadResource(platform::kSelfModule, resource);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) {
    return std::nullopt;
  }
  // The explicit length ends the copy at the resource's last byte instead of at a NUL.
  return std::string(static_cast<const char*>(bytes), size);
}

std::span<const std::uint8_t> IconResourceBytes(int id) {
  if (id < 0) {
    return {};
  }
  HRSRC resource = FindResourceA(platform::kSelfModule, static_cast<unsigned>(id), RT_GROUP_ICON);
  const platform::DWORD size = SizeofResource(platform::kSelfModule, resource);
  HGLOBAL loaded = size != 0 ? LoadResource(platform::kSelfModule, resource) : nullptr;
  if (loaded == nullptr) {
    return {};
  }
  return {static_cast<const std::uint8_t*>(LockResource(loaded)), size};
}
