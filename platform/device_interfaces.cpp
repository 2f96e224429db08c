/*
 * Hands out two interface class GUIDs that are fixed by build-time macros.
 */
#include "platform/device_interfaces.h"

namespace platform {

std::string_view PrivateInterfaceClass1() noexcept {
  return TQ_PRIVATE_CLASS1_GUID;
}
std::string_view PrivateInterfaceClass2() noexcept {
  return TQ_PRIVATE_CLASS2_GUID;
}

} // namespace platform
