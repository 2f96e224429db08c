/*
 * Checks that a knock on a name reaches a listener of the same name in the same runtime folder,
 * and that it reports false when nobody listens. The listener gets a callback from Knocks, which
 * counts under a lock and wakes the waiting test. The last test, on systems with Unix sockets,
 * lays down a dead socket file by hand and expects a new listener to replace it.
 */
#include "platform/knock.h"
#include "platform/named_mutex.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace tq::test {
namespace {

// Counts knocks; waits for them on a condition, never on the clock.
class Knocks {
public:
  // The callback keeps a bare pointer to this object, so the Knocks must outlive the listener. The
  // tests declare it first, and it is therefore destroyed last.
  std::function<void()> Hear() {
    return [this] {
      const std::lock_guard<std::mutex> hold(lock_);
      ++count_;
      changed_.notify_all();
    };
  }
  bool WaitFor(int count) {
    std::unique_lock<std::mutex> wait(lock_);
    // Twenty seconds is only the ceiling for a knock that does not come. The predicate is tested
    // before sleeping, so a knock that arrived before this call counts too.
    return changed_.wait_for(wait, std::chrono::seconds(20), [&] { return count_ >= count; });
  }
  int count() {
    const std::lock_guard<std::mutex> hold(lock_);
    return count_;
  }

private:
  std::mutex lock_;
  std::condition_variable changed_;
  int count_ = 0;
};

using KnockTest = RuntimeDirTest;

TEST_F(KnockTest, EachKnockIsHeardByTheListenerOfThatName) {
  Knocks knocks;
  const platform::KnockListener listener("VistoriaLX-PD7 Download tool", knocks.Hear());
  ASSERT_TRUE(listener.listening());
  EXPECT_FALSE(platform::Knock("VistoriaLX-PD7 CounterApp"));
  EXPECT_TRUE(platform::Knock("VistoriaLX-PD7 Download tool"));
  EXPECT_TRUE(knocks.WaitFor(1));
  EXPECT_TRUE(platform::Knock("VistoriaLX-PD7 Download tool"));
  // The count is not set back between knocks, so the second one is awaited as a total of two.
  EXPECT_TRUE(knocks.WaitFor(2));
}

TEST_F(KnockTest, NobodyHearsWithoutAListener) {
  EXPECT_FALSE(platform::Knock("VistoriaLX-PD7 Download tool"));
  Knocks knocks;
  { const platform::KnockListener gone("VistoriaLX-PD7 Download tool", knocks.Hear()); }
  EXPECT_FALSE(platform::Knock("VistoriaLX-PD7 Download tool"));
  EXPECT_EQ(knocks.count(), 0);
}

// Tests with runtime folders of their own never reach each other's programs.
TEST_F(KnockTest, AnotherRuntimeFolderIsAnotherPlace) {
  Knocks knocks;
  const platform::KnockListener listener("tool", knocks.Hear());
  ASSERT_TRUE(listener.listening());
  const std::string other = dir_ / "other";
  std::filesystem::create_directory(other);
  // create_directory leaves the mode to the umask. A folder its group can write is refused, and
  // Knock would then fail for that reason and not because the place is empty.
  std::filesystem::permissions(other, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  // The listener above was started under the first folder; the variable changes only afterwards,
  // so just the knock looks elsewhere.
  const ScopedEnv elsewhere("TQ_RUNTIME_DIR", other);
  EXPECT_FALSE(platform::Knock("tool"));
}

#ifndef _WIN32
// A copy that died left its socket behind: the next first copy takes over.
TEST_F(KnockTest, ASocketLeftByADeadCopyIsTakenOver) {
  const std::string folder = runtimeDir() + "/knock";
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path has to be the one the listener will use: the knock folder and the encoded name.
  const std::string path = folder + "/" + platform::EncodeMutexName("tool");
  // copy writes no terminating zero; the zeroed address supplies it.
  path.copy(address.sun_path, path.size());
  // bind creates the socket file, and without a listen call nobody answers there.
  ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(dead); // without unlinking, as a killed program leaves it

  Knocks knocks;
  const platform::KnockListener listener("tool", knocks.Hear());
  ASSERT_TRUE(listener.listening());
  EXPECT_TRUE(platform::Knock("tool"));
  EXPECT_TRUE(knocks.WaitFor(1));
}
#endif

} // namespace
} // namespace tq::test
