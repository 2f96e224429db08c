#include "framework/console/outcome.h"
#include "platform/named_mutex.h"
#include "tests/console/cli_process.h"
#include "tests/console/patched_program.h"
#include "update/image_check.h"
#include "update/images.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// docs/json-events.md and the program held together: every event the program
// writes has the shape of an example in the document (the same members, in
// the same order, of the same types), every example's shape is written by
// some run, and the document names every control and reason word in use.
namespace {

using namespace cli_test;

constexpr std::size_t kInquiries = 7;

// The commands of a carried image's download: PD, one FD a line, DD.
std::size_t DownloadCommands(int firmware) {
  const std::string_view image = FindFirmwareImage(firmware).text();
  std::size_t lines = 0;
  for (std::size_t at = image.find("\r\n"); at != std::string_view::npos; at = image.find("\r\n", at + 2)) {
    ++lines;
  }
  return 1 + lines + 1;
}

enum class Kind { String, Number, Boolean };

struct Member {
  std::string key;
  Kind kind;
  std::string value; // strings unescaped, numbers and booleans as written
  bool operator==(const Member& o) const { return key == o.key && kind == o.kind; }
};

using Object = std::vector<Member>;

// A flat JSON object of strings, numbers and booleans, as the tool writes
// them; nothing on failure.
class FlatJson {
public:
  explicit FlatJson(const std::string& text) : s_(text) {}

  std::optional<Object> Parse() {
    Object object;
    Skip();
    if (!Eat('{')) {
      return std::nullopt;
    }
    Skip();
    if (Eat('}')) {
      return End(object);
    }
    for (;;) {
      Member member;
      Skip();
      if (!String(member.key)) {
        return std::nullopt;
      }
      Skip();
      if (!Eat(':')) {
        return std::nullopt;
      }
      Skip();
      if (!Value(member)) {
        return std::nullopt;
      }
      object.push_back(member);
      Skip();
      if (Eat('}')) {
        return End(object);
      }
      if (!Eat(',')) {
        return std::nullopt;
      }
    }
  }

private:
  std::optional<Object> End(const Object& object) {
    Skip();
    return i_ == s_.size() ? std::optional<Object>(object) : std::nullopt;
  }
  void Skip() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) {
      ++i_;
    }
  }
  bool Eat(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool String(std::string& out) {
    if (!Eat('"')) {
      return false;
    }
    while (i_ < s_.size()) {
      const char c = s_[i_++];
      if (c == '"') {
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        return false; // raw control characters are not JSON
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) {
        return false;
      }
      const char e = s_[i_++];
      switch (e) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '"':
      case '\\':
      case '/':
        out += e;
        break;
      case 'u':
        if (i_ + 4 > s_.size()) {
          return false;
        }
        out += "\\u" + s_.substr(i_, 4); // kept escaped: only its presence matters here
        i_ += 4;
        break;
      default:
        return false;
      }
    }
    return false;
  }
  bool Value(Member& member) {
    if (i_ < s_.size() && s_[i_] == '"') {
      member.kind = Kind::String;
      return String(member.value);
    }
    for (const char* word : {"true", "false"}) {
      const std::string w(word);
      if (s_.compare(i_, w.size(), w) == 0) {
        member.kind = Kind::Boolean;
        member.value = w;
        i_ += w.size();
        return true;
      }
    }
    const std::size_t start = i_;
    Eat('-');
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
      ++i_;
    }
    member.kind = Kind::Number;
    member.value = s_.substr(start, i_ - start);
    return !member.value.empty() && member.value != "-";
  }

  const std::string s_;
  std::size_t i_ = 0;
};

std::string Get(const Object& object, const std::string& key) {
  for (const Member& m : object) {
    if (m.key == key) {
      return m.value;
    }
  }
  return {};
}

// The event kind and its members' keys and types, in order.
std::string ShapeOf(const Object& object) {
  std::string shape = Get(object, "event") + ":";
  for (const Member& m : object) {
    shape += " " + m.key + (m.kind == Kind::String ? "/s" : m.kind == Kind::Number ? "/n" : "/b");
  }
  return shape;
}

struct Document {
  std::string text;
  std::vector<Object> examples;
};

Document ReadDocument() {
  Document doc;
  doc.text = tq::test::ReadFile(TQ_DOCS_DIR "/json-events.md");
  EXPECT_FALSE(doc.text.empty()) << TQ_DOCS_DIR "/json-events.md";
  std::istringstream lines(doc.text);
  bool inJson = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "```json") {
      inJson = true;
    } else if (line == "```") {
      inJson = false;
    } else if (inJson) {
      std::optional<Object> object = FlatJson(line).Parse();
      EXPECT_TRUE(object.has_value()) << "not a flat JSON object: " << line;
      if (object) {
        doc.examples.push_back(*object);
      }
    }
  }
  return doc;
}

class JsonDocument : public CliProcess {
protected:
  // Every event of a run, each checked to be one flat JSON object.
  void Collect(const CliRun& run) {
    ASSERT_FALSE(run.lines.empty()) << Dump(run);
    int results = 0;
    for (const std::string& line : run.lines) {
      std::optional<Object> object = FlatJson(line).Parse();
      ASSERT_TRUE(object.has_value()) << "not a flat JSON object: " << line;
      EXPECT_EQ(object->front().key, "event") << line;
      EXPECT_EQ(line.find("\\r"), std::string::npos) << "LF line ends only: " << line;
      results += Get(*object, "event") == "result" ? 1 : 0;
      events_.push_back(*object);
    }
    // Exactly one result, the last line, and it tells the exit status.
    EXPECT_EQ(results, 1) << Dump(run);
    const std::optional<Object> last = FlatJson(run.lines.back()).Parse();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(Get(*last, "event"), "result") << Dump(run);
    EXPECT_EQ(Get(*last, "exit"), std::to_string(run.status)) << Dump(run);
    reasons_.insert(Get(*last, "reason"));
  }

  std::vector<Object> events_;
  std::set<std::string> reasons_;
};

TEST_F(JsonDocument, DescribesEveryEventTheProgramWritesAndNoOther) {
  const Document doc = ReadDocument();
  ASSERT_FALSE(doc.examples.empty());

  // The runs: no scanner with and without the error log, a refused command
  // line, a cancelled confirmation, declined terms, a sibling program, a
  // second copy, an update, then nothing to do; then the history they left;
  // two scanners and none chosen.
  const fs::path program = dir_ / "bin/rv38-update-cli";
  fs::create_directories(program.parent_path());
  fs::copy_file(Bin("rv38-update-cli"), program);
  Collect(RunProgram(program, {"--accept-terms", "--json", "/ErrLog"}));
  Collect(RunCli({"--accept-terms", "--json"}));
  Collect(RunCli({"--json", "--bogus"}));
  StartSimulator();
  Collect(RunCli({"--accept-terms", "--json"}));
  Collect(RunCli({"--json"}));
  {
    platform::NamedMutex sibling = platform::NamedMutex::Create("VistoriaLX-PD7 CounterApp");
    Collect(RunCli({"--accept-terms", "--json"}));
  }
  {
    platform::NamedMutex tool = platform::NamedMutex::Create("VistoriaLX-PD7 Download tool");
    Collect(RunCli({"--accept-terms", "--json"}));
  }
  Collect(RunCli({"--accept-terms", "--yes", "--json", "/Sum"}));
  Collect(RunCli({"--accept-terms", "--json"})); // the scanner has the carried firmware now
  Collect(RunCli({"--history", "--json"}));      // what those sessions left
  // A recordings folder that cannot be used: told, and the session goes on.
  const std::string recordings = stateHome() + "/rv38-update/recordings";
  const std::string kept = stateHome() + "/rv38-update/recordings-kept";
  fs::rename(recordings, kept);
  tq::test::WriteFile(recordings, "not a folder");
  Collect(RunCli({"--accept-terms", "--json"}));
  fs::remove(recordings);
  fs::rename(kept, recordings);
  // Two scanners and none chosen; then a serial number both carry.
  {
    tq::test::SimProcess second(dir_ / "second-commands.log");
    ASSERT_TRUE(second.Start({"--socket-suffix=second", "--serial=SIM000002"}));
    Collect(RunCli({"--accept-terms", "--yes", "--json"}));
  }
  {
    tq::test::SimProcess second(dir_ / "second-commands.log");
    ASSERT_TRUE(second.Start({"--socket-suffix=second", "--serial=SIM000001"}));
    Collect(RunCli({"--accept-terms", "--yes", "--json", "--device=SIM000001"}));
  }
  // A write that fails: the scanner refuses a line of the image. The next
  // start tells of it before the update.
  sim_.reset();
  StartSimulator({"--fault=error:J1@line:7"});
  Collect(RunCli({"--accept-terms", "--yes", "--json"}));
  Collect(RunCli({"--accept-terms", "--json"}));
  // After the restart of firmware 1 the scanner does not say who it is; the
  // history keeps what became of each firmware.
  sim_.reset();
  StartSimulator({"--fault=nak:1@cmd:" + std::to_string(kInquiries + DownloadCommands(1) + 1)});
  Collect(RunCli({"--accept-terms", "--yes", "--json"}));
  Collect(RunCli({"--history", "--json"}));
  // A copy whose carried image is not the one it was built with.
  {
    const std::string digest(update::BuiltImageDigest(1));
    std::string changed = digest;
    changed[0] = changed[0] == 'a' ? 'b' : 'a';
    const fs::path damaged = dir_ / "damaged/rv38-update-cli";
    ASSERT_TRUE(CopyWithReplaced(Bin("rv38-update-cli"), damaged, digest, changed));
    Collect(RunProgram(damaged, {"--accept-terms", "--yes", "--json", "/ErrLog"}));
  }
  // The list, with the vendor id from the user's settings file.
  fs::create_directories(configHome() + "/rv38-update");
  tq::test::WriteFile(configHome() + "/rv38-update/scanner.ini", "[Usb]\nVendorId=" TQ_USB_VENDOR_ID "\n");
  Collect(RunCli({"--list", "--json"}));
  // A settings file that leaves the vendor id in doubt is refused.
  tq::test::WriteFile(configHome() + "/rv38-update/scanner.ini", "[Usb]\nVendorId=1a2b\nVendorId=3c4d\n");
  Collect(RunCli({"--accept-terms", "--json"}));
  fs::remove_all(configHome() + "/rv38-update");
  // A scanner of another vendor id: not used, and said so; listed as such.
  const std::string other = std::string(TQ_USB_VENDOR_ID) == "abcd" ? "abce" : "abcd";
  sim_.reset();
  StartSimulator({"--vendor-id=" + other});
  Collect(RunCli({"--accept-terms", "--json"}));
  Collect(RunCli({"--list", "--json", "--vendor-id=" TQ_USB_VENDOR_ID}));
  // The support bundle, then one at the same name, which is never written over.
  Collect(RunCli({"--report=" + (dir_ / "bundle.tar.gz"), "--json"}));
  Collect(RunCli({"--report=" + (dir_ / "bundle.tar.gz"), "--json"}));
  EXPECT_EQ(reasons_, (std::set<std::string>{"updated", "nothing-to-do", "cancelled", "no-scanner", "usage",
                                             "sibling-running", "already-running", "terms-declined", "listed",
                                             "history", "failed", "bad-setting", "damaged-image",
                                             "several-scanners", "reported", "report-unwritable"}));

  std::set<std::string> documented;
  for (const Object& example : doc.examples) {
    documented.insert(ShapeOf(example));
  }
  std::set<std::string> written;
  std::map<std::string, std::string> namesOf; // control -> name
  for (const Object& event : events_) {
    const std::string shape = ShapeOf(event);
    written.insert(shape);
    EXPECT_TRUE(documented.count(shape) == 1) << "not in docs/json-events.md: " << shape;
    const std::string control = Get(event, "control");
    if (!control.empty()) {
      namesOf[control] = Get(event, "name");
    }
  }
  // An example of an earlier version's shape stays documented: it is written
  // when some event carries its members first, in order, and only adds after
  // them (a consumer ignores members it does not know).
  const auto writtenOrExtended = [&written](const std::string& shape) {
    return std::any_of(written.begin(), written.end(),
                       [&shape](const std::string& w) { return w == shape || w.starts_with(shape + " "); });
  };
  for (const std::string& shape : documented) {
    EXPECT_TRUE(writtenOrExtended(shape)) << "documented but never written: " << shape;
  }

  // Each control in use has a name, which the document's table gives it; the
  // examples use the same pairs.
  for (const auto& [control, name] : namesOf) {
    EXPECT_FALSE(name.empty()) << "control " << control << " has no name";
    EXPECT_NE(doc.text.find("| " + control + " | `" + name + "` |"), std::string::npos)
        << "control " << control << " `" << name << "` is not in the table";
  }
  for (const Object& example : doc.examples) {
    const std::string control = Get(example, "control");
    if (!control.empty()) {
      EXPECT_EQ(namesOf[control], Get(example, "name")) << "example of control " << control;
    }
  }
}

TEST(JsonDocumentReasons, NamesEveryReasonWithItsExitStatus) {
  const Document doc = ReadDocument();
  for (int i = 0; i <= static_cast<int>(tq::kLastOutcome); ++i) {
    const auto outcome = static_cast<console::Outcome>(i);
    // A signal's ending always ends by it: its status is the signal's.
    const std::string exit = outcome == console::Outcome::Signalled
                                 ? std::string("128 + the signal")
                                 : std::to_string(console::ExitStatusOf(outcome));
    const std::string row = std::string("| `") + console::ReasonWord(outcome) + "` | " + exit + " |";
    EXPECT_NE(doc.text.find(row), std::string::npos) << row;
  }
}

} // namespace
