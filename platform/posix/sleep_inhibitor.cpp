/*
 * Takes a logind lock against sleep, shutdown and idling with one D-Bus call in the constructor.
 * The reply carries a file descriptor, and the lock holds until that descriptor's last copy is
 * closed, which the destructor does. A step that fails leaves its reason in failure_ and ends the
 * constructor early, without throwing for it.
 */
#include "platform/sleep_inhibitor.h"

#include <cstring>
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kService[] = "org.freedesktop.login1";
constexpr char kObject[] = "/org/freedesktop/login1";
constexpr char kInterface[] = "org.freedesktop.login1.Manager";
constexpr char kWhat[] = "sleep:shutdown:idle";
constexpr char kMode[] = "block";
// A bus that does not answer must not hold up the update for long.
constexpr std::uint64_t kCallTimeoutUs = 5'000'000;

// This and the two owners below release on every early return. Their release calls accept the
// empty state, so a step that failed before filling one in needs no special case.
struct BusRef {
  sd_bus* bus = nullptr;
  ~BusRef() { sd_bus_flush_close_unref(bus); }
};
struct MessageRef {
  sd_bus_message* message = nullptr;
  ~MessageRef() { sd_bus_message_unref(message); }
};
struct ErrorRef {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~ErrorRef() { sd_bus_error_free(&error); }
};

std::string Describe(const char* step, int r, const sd_bus_error* error = nullptr) {
  std::string text = step;
  text += ": ";
  // The bus's own error name says more than the errno text, so it goes first when set.
  if (error != nullptr && sd_bus_error_is_set(error)) {
    text += error->name;
    if (error->message != nullptr) {
      text += " (";
      text += error->message;
      text += ")";
    }
  } else {
    // sd-bus returns errors as negative errno values while fcntl leaves a positive one in errno;
    // both signs give the same text.
    text += std::strerror(r < 0 ? -r : r);
  }
  return text;
}

} // namespace

SleepInhibitor::SleepInhibitor(const std::string& who, const std::string& why) {
  BusRef bus;
  int r = sd_bus_open_system(&bus.bus);
  if (r < 0) {
    failure_ = Describe("no system bus", r);
    return;
  }
  MessageRef call;
  r = sd_bus_message_new_method_call(bus.bus, &call.message, kService, kObject, kInterface, "Inhibit");
  if (r >= 0) {
    r = sd_bus_message_append(call.message, "ssss", kWhat, who.c_str(), why.c_str(), kMode);
  }
  if (r < 0) {
    failure_ = Describe("Inhibit", r);
    return;
  }
  ErrorRef error;
  MessageRef reply;
  r = sd_bus_call(bus.bus, call.message, kCallTimeoutUs, &error.error, &reply.message);
  if (r < 0) {
    failure_ = Describe("Inhibit", r, &error.error);
    return;
  }
  int fd = -1;
  r = sd_bus_message_read(reply.message, "h", &fd);
  if (r < 0) {
    failure_ = Describe("Inhibit reply", r);
    return;
  }
  // The reply owns its descriptor; the lock lives as long as our copy.
  handle_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (handle_ < 0) {
    failure_ = Describe("Inhibit reply", errno);
  }
}

SleepInhibitor::~SleepInhibitor() {
  // A negative handle means no descriptor was obtained, so there is nothing to close.
  if (handle_ >= 0) {
    ::close(static_cast<int>(handle_));
  }
}

} // namespace platform
