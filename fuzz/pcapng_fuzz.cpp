// The simulator's recording reader and replay with any bytes: it must stop
// cleanly wherever the file goes wrong, and what it read must hold together.
#include "sim/device.h"
#include "sim/replay.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const sim::PcapngFile file = sim::ReadPcapng(bytes);
  std::size_t carried = 0;
  for (const sim::PcapngPacket& p : file.packets) {
    if (p.interface >= file.interfaces.size() || p.offset >= size) {
      std::abort();
    }
    carried += p.data.size();
  }
  if (carried > size) {
    std::abort();
  }
  auto recording = std::make_shared<sim::Recording>(sim::RecordingOf(file));
  sim::ReplayDevice device(recording, 3.5);
  // Every command that reached the scanner in turn, then one more.
  for (const sim::RecordedCommand& c : recording->commands) {
    if (c.undelivered) {
      continue;
    }
    const sim::Reply reply = device.Handle(c.bytes);
    if (reply.delayBefore > reply.packets.size() || reply.delay.count() < 0 ||
        reply.comeBackDelay.count() < 0 || reply.packets.size() > c.answers.size()) {
      std::abort();
    }
  }
  const sim::Reply last = device.Handle(std::string_view("\xFFpast the end"));
  if (!last.packets.empty() || last.problem.empty() || !device.Diverged()) {
    std::abort();
  }
  return 0;
}
