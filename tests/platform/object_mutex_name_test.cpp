/*
 * Checks how a mutex name becomes the name of a Windows object. Backslash and percent sign are
 * escaped and the rest is kept, a runtime folder adds a prefix of its own, and a name that grows
 * too long ends in a hash.
 */
#include "platform/named_mutex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::ObjectMutexName;

TEST(ObjectMutexName, KeepsTheNameButForBackslashAndPercent) {
  struct Case {
    std::string name;
    const char* object;
  };
  // Escaping the percent sign keeps names apart: a\b becomes a%5Cb, while a name already spelled
  // a%5Cb becomes a%255Cb.
  const Case cases[] = {
      {"VistoriaLX-PD7 Download tool", "VistoriaLX-PD7 Download tool"},
      {"TqIoComm[RV-38T/LM]", "TqIoComm[RV-38T/LM]"},
      {"TqIoComm[\\\\.\\UsbTqOmr0]", "TqIoComm[%5C%5C.%5CUsbTqOmr0]"},
      {"100%", "100%25"},
      {"a%5Cb", "a%255Cb"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    EXPECT_EQ(ObjectMutexName(c.name, ""), c.object);
  }
}

TEST(ObjectMutexName, ARuntimeFolderPutsItsOwnPrefixFirst) {
  const std::string a = ObjectMutexName("TqIoComm[x]", "Z:\\tmp\\a");
  const std::string b = ObjectMutexName("TqIoComm[x]", "Z:\\tmp\\b");
  ASSERT_EQ(a.size(), std::string("tq-0123456789ABCDEF-TqIoComm[x]").size());
  EXPECT_EQ(a.substr(0, 3), "tq-");
  // The prefix is "tq-" and sixteen digits, 3 + 16 = 19 characters, before the second hyphen.
  EXPECT_EQ(a.substr(19), "-TqIoComm[x]");
  EXPECT_NE(a, b);
  EXPECT_EQ(a, ObjectMutexName("TqIoComm[x]", "Z:\\tmp\\a"));
}

TEST(ObjectMutexName, ALongNameIsShortenedByAHashOfTheWholeName) {
  const std::string fits(259, 'x');
  EXPECT_EQ(ObjectMutexName(fits, ""), fits);
  const std::string name = "TqIoComm[" + std::string(300, 'y') + "]";
  const std::string object = ObjectMutexName(name, "");
  EXPECT_EQ(object.size(), 259u);
  EXPECT_EQ(object.substr(0, 9), "TqIoComm[");
  // 242 kept characters, the tilde and sixteen of hash make 259.
  EXPECT_EQ(object[242], '~');
  EXPECT_NE(ObjectMutexName(name + "z", ""), object);
  // Never inside an escape.
  const std::string escaped = ObjectMutexName(std::string(240, 'x') + std::string(40, '\\'), "");
  EXPECT_EQ(escaped.size() <= 259u, true);
  const std::size_t tilde = escaped.find('~');
  ASSERT_NE(tilde, std::string::npos);
  EXPECT_EQ(escaped.compare(tilde - 3, 3, "%5C") == 0 || escaped[tilde - 1] == 'x', true);
}

} // namespace
