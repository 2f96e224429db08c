#include "diag/log_trim.h"
#include "tests/diag/support/text_mode_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

using errlog::kRetainedTail;
using errlog::kTrimWindow;
using tq::test::KeptByTheTextModeRule;

// The same from the file's last bytes only.
std::string KeptFromTheTail(const std::string& file) {
  const std::size_t window = file.size() < kTrimWindow ? file.size() : kTrimWindow;
  const std::string tail = file.substr(file.size() - window);
  const std::uint64_t start = errlog::RetainedStart(file.size(), tail);
  return file.substr(start);
}

// Lines of the given lengths (the LF included), filled with a byte that is not a LF.
std::string Lines(std::initializer_list<std::pair<std::size_t, std::size_t>> runs) {
  std::string out;
  for (const auto& [count, length] : runs) {
    for (std::size_t i = 0; i < count; ++i) {
      out += std::string(length - 1, static_cast<char>('a' + out.size() % 26));
      out += '\n';
    }
  }
  return out;
}

// The same with CR LF line ends (both bytes included in the length), as the
// log writes them.
std::string CrLfLines(std::initializer_list<std::pair<std::size_t, std::size_t>> runs) {
  std::string out;
  for (const auto& [count, length] : runs) {
    for (std::size_t i = 0; i < count; ++i) {
      out += std::string(length - 2, static_cast<char>('a' + out.size() % 26));
      out += "\r\n";
    }
  }
  return out;
}

TEST(LogTrim, TheTailGivesWhatThePieceRuleKeeps) {
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"100-byte lines, one byte over", Lines({{1, 101}, {1023, 100}})},
      {"100-byte lines, far over", Lines({{5000, 100}})},
      {"CR LF lines of the log",
       [] {
         std::string s;
         while (s.size() < 300000) {
           s += "[#2024/05/06 07:08:09.010]TqCommIo_RecvData               :Status=0x2021000f\r\n";
         }
         return s;
       }()},
      {"a 1000-byte line across the cut", Lines({{200, 100}, {1, 1001}, {814, 100}})},
      {"a 20,000-byte line across the cut", Lines({{500, 100}, {1, 20000}, {900, 100}})},
      {"lines of exactly 255 and 256 bytes", Lines({{300, 255}, {300, 256}, {300, 254}})},
      {"a line end right at the cut", Lines({{1, 20481}, {819, 100}, {1, 20}})},
      {"NUL bytes in lines",
       [] {
         std::string s;
         while (s.size() < 120000) {
           s += std::string(3000, '\0') + "\n";
         }
         return s;
       }()},
      // 254 characters and CR LF: one piece when read as text, where 255
      // bytes would end between the CR and the LF.
      {"CR LF lines of 256 bytes", CrLfLines({{900, 256}})},
      {"CR LF lines of 255, 256 and 257 bytes", CrLfLines({{300, 255}, {300, 256}, {300, 257}})},
      {"CR LF lines of 511 bytes (two pieces, the pair in the second)", CrLfLines({{600, 511}})},
      // The cut falls on the LF of a 256-byte line: 81,919 bytes follow it.
      {"the cut on the LF of a CR LF", CrLfLines({{1, 20000}, {101, 256}, {319, 256}, {1, 255}})},
      {"lone CRs inside lines",
       [] {
         std::string s;
         while (s.size() < 200000) {
           s += std::string(253, 'q') + "\r" + std::string(40, 'r') + "\r\n";
         }
         return s;
       }()},
      {"no line end at all, file within the window", std::string(102401, 'x')},
      {"no final line end", Lines({{2000, 77}}) + "tail without end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.file.size(), 102400u);
    EXPECT_EQ(KeptFromTheTail(c.file), KeptByTheTextModeRule(c.file));
  }
}

TEST(LogTrim, RandomFilesOfManySizesMatchThePieceRule) {
  std::mt19937 random(20240506);
  for (int round = 0; round < 300; ++round) {
    const std::size_t size = 102401 + random() % 400000;
    // Line ends from dense to absent over stretches longer than a reading unit.
    const unsigned meanLine = 1u + random() % 3000;
    std::string file(size, 'x');
    for (std::size_t i = 0; i < size; ++i) {
      if (random() % meanLine == 0) {
        file[i] = '\n';
        // Mostly CR LF, as the log writes; now and then a bare LF.
        if (i > 0 && random() % 4 != 0) {
          file[i - 1] = '\r';
        }
      } else if (random() % 5000 == 0) {
        file[i] = '\r';
      }
    }
    SCOPED_TRACE(::testing::Message() << "size " << size << ", mean line " << meanLine);
    ASSERT_EQ(KeptFromTheTail(file), KeptByTheTextModeRule(file));
  }
}

TEST(LogTrim, ALineStartedBeforeTheWindowKeepsExactlyTheRetainedTail) {
  // No line end in the 20,481 bytes before the cut of a file larger than the
  // window: where the rule's pieces fall is unknown without reading the
  // whole line, and the kept text is the last 81,920 bytes.
  const std::string file = std::string(300000, 'y') + "\n" + std::string(100, 'z') + "\n";
  const std::string kept = KeptFromTheTail(file);
  EXPECT_EQ(kept.size(), kRetainedTail);
  EXPECT_EQ(kept, file.substr(file.size() - kRetainedTail));
  // The rule keeps a piece start at most one reading unit earlier.
  const std::string rule = KeptByTheTextModeRule(file);
  EXPECT_GE(rule.size(), kept.size());
  EXPECT_LT(rule.size(), kept.size() + 255);
}

} // namespace
