#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Present device interfaces of an interface class, in enumeration order.
//
// The still-image class lists every USB device that has an interface of USB
// class 6 ("usb#vid_XXXX&pid_YYYY#<bus>-<port path>", port numbers joined by
// '.'), then the user-space devices: every listening SOCK_SEQPACKET socket in
// <runtime dir>/devices, by file name sorted bytewise, each as its full path.
// Any other class lists only user-space devices, the listening sockets in
// <runtime dir>/devices/<class GUID>.
// On Windows the system's interfaces come from SetupAPI, and the user-space
// devices are the pipes of live entries in the same folders (device_pipe.h),
// each as its pipe name.
namespace platform {

// Interface classes, written as the braced upper-case GUID text.
inline constexpr std::string_view kStillImageInterfaceClass = "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";
// The maker's two private interface classes (build settings).
std::string_view PrivateInterfaceClass1() noexcept;
std::string_view PrivateInterfaceClass2() noexcept;

// The device paths of the present interfaces; nothing, with the last-error
// value set, when no list can be made at all.
std::optional<std::vector<std::string>> EnumeratePresentInterfaces(std::string_view interfaceClass);

// Parts of it, for tests and for the device files.

// The user-space devices of the class (see above), or nothing when the
// runtime folder cannot be used.
std::optional<std::vector<std::string>> EnumerateVirtualInterfaces(std::string_view interfaceClass);
#if !defined(_WIN32)
// Whether a Unix-domain socket of type SOCK_SEQPACKET listens at the path.
bool IsListeningSeqpacketSocket(const std::string& path);
#endif

} // namespace platform
