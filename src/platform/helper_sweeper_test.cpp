// The helper sweeper: helpers noted by a process that is killed are killed after it, even when
// they ignore SIGTERM; what was not noted is left alone.
#include "platform/helper_sweeper.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/test_folder.h"

extern char** environ;

namespace qelvo::platform {
namespace {

// A process named after the last part of `path` (a link to sleep) that waits for ever. The name
// is set when posix_spawn returns, since it returns once the program runs.
pid_t spawn_named(const std::string& path) {
  std::error_code ignored;
  std::filesystem::create_symlink("/bin/sleep", path, ignored);
  const char* argv[] = {path.c_str(), "1000", nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    return -1;
  }
  return pid;
}

// Blocks until `pid` (any process of this user) has ended; false when it could not be watched or
// did not end within half a minute (far beyond the sweeper's grace period).
bool wait_for_end(pid_t pid) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return errno == ESRCH;
  pollfd entry{pidfd, POLLIN, 0};
  int ready = 0;
  do {
    ready = poll(&entry, 1, 30000);
  } while (ready < 0 && errno == EINTR);
  close(pidfd);
  return ready == 1;
}

// Whether `pid` runs: it exists and is no zombie (an orphan that nobody has reaped yet).
bool runs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' &&
         stat[close + 2] != 'X';
}

// The "host" of one case: starts a sweeper and two helpers that ignore SIGTERM, notes the ones the
// case asks for, reports the three pids on `report` and kills itself.
[[noreturn]] void host(int report, bool note_by_name, const std::string& folder) {
  auto sweeper = HelperSweeper::start();
  if (!sweeper) _exit(10);
  // Its helpers inherit the ignored SIGTERM, as a stuck web process ignores it.
  signal(SIGTERM, SIG_IGN);
  const pid_t helper = spawn_named(folder + "/WebKitWebProcess");
  const pid_t other = spawn_named(folder + "/unrelated");
  if (helper < 0 || other < 0) _exit(11);
  if (note_by_name) {
    if (sweeper->note_children("WebKit") != 1) _exit(12);
    if (sweeper->note_children("WebKit") != 0) _exit(13);  // noted once
  } else if (!sweeper->note(helper)) {
    _exit(14);
  }
  const std::array<std::int32_t, 3> pids = {helper, other, sweeper->watcher()};
  if (write(report, pids.data(), sizeof(pids)) != sizeof(pids)) _exit(15);
  raise(SIGKILL);
  _exit(16);
}

TEST(HelperSweeperTest, HelpersOfAKilledProcessAreKilledAfterItAndOthersAreLeftAlone) {
  for (bool by_name : {true, false}) {
    SCOPED_TRACE(by_name ? "noted by name" : "noted by pid");
    testing::TestFolder dir;
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_fds[0]);
      host(pipe_fds[1], by_name, dir.path());
    }
    close(pipe_fds[1]);
    std::array<std::int32_t, 3> pids{};
    const ssize_t got = read(pipe_fds[0], pids.data(), sizeof(pids));
    close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof(pids))) << "host status " << status;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const auto [helper, other, watcher] = pids;

    ASSERT_TRUE(wait_for_end(helper));
    ASSERT_TRUE(wait_for_end(watcher));
    EXPECT_FALSE(runs(helper));
    EXPECT_TRUE(runs(other)) << "a process that was not noted is not the sweeper's";
    kill(other, SIGKILL);
    wait_for_end(other);
  }
}

TEST(HelperSweeperTest, ANoteOfAnEndedProcessIsRefusedAndTheSweeperGoingEndsTheNotedOnes) {
  testing::TestFolder dir;
  pid_t helper = -1;
  pid_t watcher = -1;
  {
    auto sweeper = HelperSweeper::start();
    ASSERT_TRUE(sweeper) << sweeper.error();
    const pid_t ended = spawn_named(dir / "ended");
    ASSERT_GT(ended, 0);
    kill(ended, SIGKILL);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    EXPECT_FALSE(sweeper->note(ended));

    helper = spawn_named(dir / "helper");
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(sweeper->note(helper));
    watcher = sweeper->watcher();
  }  // the sweeper goes, as at the end of the program
  ASSERT_TRUE(wait_for_end(helper));
  EXPECT_EQ(waitpid(helper, nullptr, 0), helper);
  // The watcher is this process's child too: it ends once it has swept, and is reaped here.
  EXPECT_EQ(waitpid(watcher, nullptr, 0), watcher);
}

}  // namespace
}  // namespace qelvo::platform
