/*
 * Checks how the USB endpoint models cut messages into 8-byte packets. On the IN side, Send queues
 * messages and Fill completes a transfer from that queue; on the OUT side, Receive joins chunks
 * until a message is complete. In both directions a packet shorter than 8 bytes ends a message, so
 * one whose length is a multiple of 8 needs a zero-length packet after it. A table covers the
 * splits by transfer capacity, and separate tests cover waiting, stalls, overflow and reset.
 */
#include "sim/usb/endpoints.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

// The wire's packet rules as the emulated scanner applies them.
namespace {

using sim::usb::InEndpoint;
using sim::usb::InTransfer;
using sim::usb::OutEndpoint;

std::string Text(const InTransfer& t) {
  return std::string(t.data.begin(), t.data.end());
}

struct InCase {
  const char* name;
  std::vector<std::size_t> messages; // lengths, sent in order
  std::size_t capacity;
  // With capacity 64, a 16-byte message and its zero-length packet end in one transfer of 16. With
  // capacity 16 the buffer is full first, so the zero-length packet completes the next transfer
  // with 0 bytes.
  std::vector<std::size_t> reads; // what successive transfers of that capacity get
};

// Packets of 8 bytes.
const InCase kInCases[] = {
    {"short_message", {3}, 64, {3}},
    {"two_messages_two_transfers", {3, 5}, 64, {3, 5}},
    {"full_last_packet_then_zero_length", {16, 2}, 64, {16, 2}},
    {"empty_message_is_zero_length", {0, 4}, 64, {0, 4}},
    {"longer_than_buffer_leaves_rest", {20}, 16, {16, 4}},
    {"exactly_buffer_leaves_zero_length", {16, 3}, 16, {16, 0, 3}},
};

class InEndpointCases : public ::testing::TestWithParam<InCase> {};

TEST_P(InEndpointCases, TransfersEndAtShortPacketsOrFullBuffers) {
  const InCase& c = GetParam();
  InEndpoint in(8);
  char fill = 'a';
  for (std::size_t n : c.messages) {
    in.Send(std::string(n, fill++));
  }
  for (std::size_t expected : c.reads) {
    InTransfer t;
    t.capacity = c.capacity;
    ASSERT_TRUE(in.Fill(t)) << c.name;
    EXPECT_EQ(t.status, 0) << c.name;
    EXPECT_EQ(t.data.size(), expected) << c.name;
  }
  // The listed reads must use up the queue, so a surplus packet fails here.
  EXPECT_EQ(in.pending(), 0u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Packets, InEndpointCases, ::testing::ValuesIn(kInCases),
                         [](const ::testing::TestParamInfo<InCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(InEndpoint, TransferWaitsForTheShortPacket) {
  InEndpoint in(8);
  InTransfer t;
  t.capacity = 64;
  // Nothing is queued yet, so Fill leaves the transfer open and the same one is offered again
  // after Send.
  EXPECT_FALSE(in.Fill(t));
  in.Send("late");
  ASSERT_TRUE(in.Fill(t));
  EXPECT_EQ(Text(t), "late");
}

TEST(InEndpoint, StallHaltsAfterWhatCameBeforeUntilCleared) {
  InEndpoint in(8);
  in.Send("ack");
  in.Stall();
  // Queued behind the stall, this must survive the halt and come out only after ClearHalt.
  in.Send("after");
  InTransfer first;
  first.capacity = 64;
  ASSERT_TRUE(in.Fill(first));
  EXPECT_EQ(Text(first), "ack");
  // Two rounds, because reporting -EPIPE once must not lift the halt.
  for (int i = 0; i < 2; ++i) {
    InTransfer halted;
    halted.capacity = 64;
    ASSERT_TRUE(in.Fill(halted));
    EXPECT_EQ(halted.status, -EPIPE);
    EXPECT_TRUE(halted.data.empty());
  }
  in.ClearHalt();
  InTransfer next;
  next.capacity = 64;
  ASSERT_TRUE(in.Fill(next));
  EXPECT_EQ(Text(next), "after");
}

TEST(InEndpoint, PacketLargerThanTheRoomLeftOverflows) {
  InEndpoint in(8);
  in.Send("0123456789");
  InTransfer t;
  // Half a packet: the first packet carries 8 bytes, of which 4 fit and are kept beside the error.
  t.capacity = 4;
  ASSERT_TRUE(in.Fill(t));
  EXPECT_EQ(t.status, -EOVERFLOW);
  EXPECT_EQ(Text(t), "0123");
}

TEST(InEndpoint, ResetDropsEverything) {
  InEndpoint in(8);
  in.Send("left over");
  in.Stall();
  in.Reset();
  EXPECT_EQ(in.pending(), 0u);
  EXPECT_FALSE(in.halted());
}

TEST(OutEndpoint, MessagesEndAtShortPackets) {
  OutEndpoint out(8);
  EXPECT_EQ(out.Receive("ID", false), std::vector<std::string>{"ID"});
  // A full packet of 8 and a short one of 2, so the message ends by itself.
  EXPECT_EQ(out.Receive("0123456789", false), std::vector<std::string>{"0123456789"});
}

TEST(OutEndpoint, FullLastPacketNeedsTheZeroLengthPacket) {
  OutEndpoint out(8);
  // Without it the scanner waits for more and takes the next command as the rest.
  EXPECT_TRUE(out.Receive("01234567", false).empty());
  // The 8 bytes are held back as the start of an unfinished message.
  EXPECT_EQ(out.partial(), 8u);
  EXPECT_EQ(out.Receive("ID", false), std::vector<std::string>{"01234567ID"});
  EXPECT_EQ(out.Receive("01234567", true), std::vector<std::string>{"01234567"});
  EXPECT_EQ(out.partial(), 0u);
}

} // namespace
