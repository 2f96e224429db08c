/*
 * Gathers text about the machine for a report: the system and its user, where a udev rule file is
 * installed, and the USB device nodes of one vendor with their access rights. Each of the three
 * public functions reads the live system when called and keeps nothing for the next call. What
 * can't be read is left out or described in words, so a missing file or device node doesn't end
 * the gathering. Attribute files go through one reader that returns trimmed text, which lets
 * callers compare or convert it directly.
 */
#include "platform/system_facts.h"

#include "platform/own_file.h"

#include <libusb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kSysUsb[] = "/sys/bus/usb/devices";
constexpr std::size_t kSmallFile = 4096;

// A small system file's text (sysfs attributes, os-release); empty when missing.
std::string SmallFile(const std::string& path) {
  OwnFile file = OwnFile::OpenSettingsForReading(path);
  if (!file) {
    return {};
  }
  // One read of at most 4096 bytes; anything beyond that is cut off. A failed read gives empty
  // text, the same as a missing file.
  std::string text(kSmallFile, '\0');
  const long n = file.Read(text.data(), text.size());
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// PRETTY_NAME of os-release, its quotes taken off.
std::string Distribution() {
  std::string text = SmallFile("/etc/os-release");
  if (text.empty()) {
    text = SmallFile("/usr/lib/os-release");
  }
  for (std::size_t at = 0; at < text.size();) {
    // The last line may lack a newline: find then gives npos, and the minimum turns that into the
    // text's size. Setting the position to end + 1 afterwards ends the loop.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (line.starts_with("PRETTY_NAME=")) {
      std::string value = line.substr(12);
      // Only the first character is tested, and the last one is dropped with it: "Name 1" in
      // quotes becomes Name 1.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
        value = value.substr(1, value.size() - 2);
      }
      return value;
    }
    at = end + 1;
  }
  return {};
}

std::string ModeText(mode_t mode) {
  std::string text = S_ISCHR(mode) ? "c" : S_ISREG(mode) ? "-" : "?";
  const char* letters = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i) {
    // The mask starts at the owner's read bit and moves right once per letter, so a character
    // device with mode 0660 gives crw-rw----.
    text += (mode & (0400u >> i)) != 0 ? letters[i] : '-';
  }
  return text;
}

std::string UserName(uid_t uid) {
  const passwd* pw = ::getpwuid(uid);
  // An id without an account entry, such as one left by a deleted user, is shown as its number.
  return pw != nullptr ? pw->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* gr = ::getgrgid(gid);
  return gr != nullptr ? gr->gr_name : std::to_string(gid);
}

struct DirClose {
  void operator()(DIR* d) const noexcept { ::closedir(d); }
};

} // namespace

std::vector<Fact> SystemFacts() {
  std::vector<Fact> facts;
  utsname u{};
  if (::uname(&u) == 0) {
    facts.emplace_back("system",
                       std::string(u.sysname) + " " + u.release + " " + u.version + " " + u.machine);
  }
  const std::string distribution = Distribution();
  if (!distribution.empty()) {
    facts.emplace_back("distribution", distribution);
  }
  // This is the version of the library loaded at run time, which can differ from the headers used
  // for the build.
  const libusb_version* v = libusb_get_version();
  char usb[64];
  std::snprintf(usb, sizeof usb, "%u.%u.%u.%u%s", v->major, v->minor, v->micro, v->nano,
                v->rc != nullptr ? v->rc : "");
  facts.emplace_back("libusb", usb);
  facts.emplace_back("user", std::to_string(::getuid()) + " (" + UserName(::getuid()) + ")");
  return facts;
}

std::vector<Fact> UdevRulePlaces(const std::string& ruleFile) {
  // udev's own rule folders, the packaged one first; /usr/local for a build
  // installed from source.
  static constexpr const char* kFolders[] = {"/usr/lib/udev/rules.d", "/lib/udev/rules.d",
                                             "/etc/udev/rules.d", "/run/udev/rules.d",
                                             "/usr/local/lib/udev/rules.d"};
  std::vector<Fact> places;
  for (const char* folder : kFolders) {
    const std::string path = std::string(folder) + "/" + ruleFile;
    struct stat st {};
    std::string state = "missing";
    // lstat doesn't follow links, so a symbolic link is reported as one instead of as the file it
    // points to.
    if (::lstat(path.c_str(), &st) == 0) {
      state = S_ISREG(st.st_mode)   ? "installed (" + std::to_string(st.st_size) + " bytes)"
              : S_ISLNK(st.st_mode) ? "symbolic link"
                                    : "not a regular file";
    }
    places.emplace_back(path, state);
  }
  return places;
}

std::vector<std::string> UsbNodesOfVendor(std::uint16_t vendorId) {
  std::vector<std::string> lines;
  const std::unique_ptr<DIR, DirClose> dir(::opendir(kSysUsb));
  if (!dir) {
    return lines;
  }
  char wanted[8];
  // sysfs writes the vendor id as four lower-case hex digits, so 0x1a has to become "001a" for the
  // text comparison to match.
  std::snprintf(wanted, sizeof wanted, "%04x", static_cast<unsigned>(vendorId));
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string device = std::string(kSysUsb) + "/" + e->d_name;
    // Interface entries such as 1-2:1.0 have no idVendor file; their empty text doesn't match and
    // they are passed over.
    if (e->d_name[0] == '.' || SmallFile(device + "/idVendor") != wanted) {
      continue;
    }
    const std::string product = SmallFile(device + "/idProduct");
    const int bus = std::atoi(SmallFile(device + "/busnum").c_str());
    const int number = std::atoi(SmallFile(device + "/devnum").c_str());
    char node[64];
    // Node names are padded to three digits: bus 1, device 7 is /dev/bus/usb/001/007.
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus, number);
    std::string line = std::string(node) + "  " + wanted + ":" + product + "  " + e->d_name;
    struct stat st {};
    if (::stat(node, &st) != 0) {
      line += "  (no device node)";
    } else {
      line += "  " + ModeText(st.st_mode) + " " + UserName(st.st_uid) + ":" + GroupName(st.st_gid);
      // access() checks with the real user id, the one reported as the user above, and also takes
      // ACLs into account, which the mode letters alone don't show.
      line += std::string("  this user may ") + (::access(node, R_OK) == 0 ? "read" : "not read") + ", " +
              (::access(node, W_OK) == 0 ? "write" : "not write");
    }
    lines.push_back(line);
  }
  // readdir gives no fixed order. The padded numbers make sorting by text the same as sorting by
  // bus and device.
  std::sort(lines.begin(), lines.end());
  return lines;
}

} // namespace platform
