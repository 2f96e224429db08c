#pragma once

#include <cstddef>
#include <string>

namespace tq::bench {

// The physical limit of one exchange: a plain blocking SOCK_SEQPACKET
// connection that sends the command and takes two packets, with no library,
// no checks and no history.
class RawClient {
public:
  RawClient() = default;
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connect(const std::string& path);
  void Close();
  // Sends the command, receives the acknowledge and the response.
  bool Exchange(const void* command, std::size_t length);

private:
  int fd_ = -1;
  char buffer_[1024];
};

} // namespace tq::bench
