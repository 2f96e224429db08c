/*
 * Gathers name and value pairs about the Windows system the process runs on. Facts are appended in
 * a fixed order, and one that cannot be had is left out rather than reported as an error. The udev
 * and USB node queries look nothing up here and return empty lists.
 */
#include "platform/system_facts.h"

#include <cstdio>

#include <windows.h>

namespace platform {

std::vector<Fact> SystemFacts() {
  std::vector<Fact> facts;
  // GetVersionEx answers what the manifest allows; ntdll tells the truth.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info{};
  // RtlGetVersion expects the structure's size to be filled in before the call.
  info.dwOSVersionInfoSize = sizeof info;
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const auto get = ntdll != nullptr ? reinterpret_cast<RtlGetVersionFn>(
                                          reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
                                    : nullptr;
  if (get != nullptr && get(&info) == 0) {
    char text[64];
    // The prefix, three numbers of up to ten digits, two dots and the NUL take at most 41 bytes,
    // so the text is never cut.
    std::snprintf(text, sizeof text, "Windows %lu.%lu.%lu", static_cast<unsigned long>(info.dwMajorVersion),
                  static_cast<unsigned long>(info.dwMinorVersion),
                  static_cast<unsigned long>(info.dwBuildNumber));
    facts.emplace_back("system", text);
  }
  // To a 32-bit process under WOW64, GetSystemInfo would describe the emulated x86 processor
  // instead.
  SYSTEM_INFO system{};
  ::GetNativeSystemInfo(&system);
  facts.emplace_back("machine", system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64   ? "x64"
                                : system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64 ? "arm64"
                                                                                                : "other");
  // Wine's own marker: the tests run the Windows build under it.
  if (ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr) {
    using WineVersionFn = const char*(CDECL*)();
    const auto wine =
        reinterpret_cast<WineVersionFn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "wine_get_version")));
    facts.emplace_back("wine", wine());
  }
  return facts;
}

std::vector<Fact> UdevRulePlaces(const std::string& ruleFile) {
  (void)ruleFile;
  return {};
}

std::vector<std::string> UsbNodesOfVendor(std::uint16_t vendorId) {
  (void)vendorId;
  return {};
}

} // namespace platform
