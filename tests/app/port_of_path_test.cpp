// What --device=PORT and /Device:PORT are matched against.
#include "app/scanner_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PortCase {
  const char* path;
  const char* port;
};

class PortOfPathTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortOfPathTest, IsWhatFollowsTheLastHash) {
  EXPECT_EQ(PortOfPath(GetParam().path), GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PortOfPathTest,
    ::testing::Values(
        PortCase{"usb#vid_1a2b&pid_3005#1-2", "1-2"}, PortCase{"usb#vid_1a2b&pid_3005#3-1.4.2", "3-1.4.2"},
        PortCase{"/run/user/1000/tq/devices/usb#vid_1a2b&pid_3005#sim", "sim"},
        // Windows: the instance before the interface class's GUID, which all share.
        PortCase{R"(\\?\usb#vid_1a2b&pid_3005#5&2a3b4c5d&0&2#{6bdd1fc6-810f-11d0-bec7-08002be2092f})",
                 "5&2a3b4c5d&0&2"},
        PortCase{"no-hash-at-all", ""}, PortCase{"usb#vid_1a2b&pid_3005#", ""}));

} // namespace
