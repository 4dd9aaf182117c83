#include "platform/child_reaper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace qelvo::platform {
namespace {

using namespace std::chrono_literals;

// Far above any real wait: reached only when the reaper is broken.
constexpr auto kBound = 30s;

// A child of this test process running `script` under /bin/sh. With `held`, its standard input
// is a pipe whose writing end the test holds: a script that reads it waits until `release`.
struct Child {
  pid_t pid = -1;
  int held_fd = -1;

  void release() {
    if (held_fd >= 0) ::close(held_fd);
    held_fd = -1;
  }
};

Child start_child(const std::string& script, bool held = false) {
  Child child;
  int fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (held) {
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  }
  std::string shell = "/bin/sh", flag = "-c", text = script;
  char* argv[] = {shell.data(), flag.data(), text.data(), nullptr};
  EXPECT_EQ(posix_spawn(&child.pid, shell.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  if (held) {
    ::close(fds[0]);
    child.held_fd = fds[1];
  }
  return child;
}

// The state letter of /proc/<pid>/stat ('S' sleeping, 'Z' ended but not reaped, ...), or
// nothing once the process is gone (reaped).
std::optional<char> state_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return std::nullopt;
  return line[close + 2];
}

// Whether `pid` is there and has not ended.
bool is_running(pid_t pid) {
  const std::optional<char> state = state_of(pid);
  return state.has_value() && *state != 'Z';
}

// Blocks until `pid` has ended, leaving it unreaped (a zombie).
void wait_until_ended(pid_t pid) {
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
}

// Whether this process has no child left at all, ended or running.
bool no_children_left() {
  return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

class ChildReaperTest : public ::testing::TestWithParam<ChildReaper::Wakeups> {};

INSTANTIATE_TEST_SUITE_P(BothWakeups, ChildReaperTest,
                         ::testing::Values(ChildReaper::Wakeups::kHandles,
                                           ChildReaper::Wakeups::kEverySecond),
                         [](const auto& info) {
                           return info.param == ChildReaper::Wakeups::kHandles ? "Handles"
                                                                               : "EverySecond";
                         });

TEST_P(ChildReaperTest, ReapsEveryChildWhenItEndsAndNotBefore) {
  ChildReaper reaper(GetParam());
  std::vector<Child> waiting;
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(start_child("read line", true));
    reaper.adopt(waiting.back().pid);
  }
  // One that ended before it was handed over, and one that ends at once.
  Child ended = start_child("exit 3");
  wait_until_ended(ended.pid);
  reaper.adopt(ended.pid);
  reaper.adopt(start_child("exit 0").pid);

  // The waiting children are running and still held: nothing has reaped them early.
  EXPECT_FALSE(reaper.wait_until_all_reaped(0ms));
  for (const Child& child : waiting) EXPECT_TRUE(is_running(child.pid)) << child.pid;

  for (Child& child : waiting) child.release();
  ASSERT_TRUE(reaper.wait_until_all_reaped(kBound));
  EXPECT_EQ(reaper.unreaped(), 0u);
  for (const Child& child : waiting) EXPECT_EQ(state_of(child.pid), std::nullopt) << child.pid;
  EXPECT_TRUE(no_children_left());
}

TEST_P(ChildReaperTest, WaitsOnlyForTheChildrenHandedOver) {
  Child other = start_child("exit 0");
  {
    ChildReaper reaper(GetParam());
    Child adopted = start_child("exit 0");
    reaper.adopt(adopted.pid);
    ASSERT_TRUE(reaper.wait_until_all_reaped(kBound));
  }
  // The other child is still there for whoever started it.
  wait_until_ended(other.pid);
  EXPECT_EQ(state_of(other.pid), 'Z');
  int status = 0;
  EXPECT_EQ(::waitpid(other.pid, &status, 0), other.pid);
  EXPECT_TRUE(no_children_left());
}

TEST_P(ChildReaperTest, GoingAwayDoesNotWaitForChildrenStillRunning) {
  Child running = start_child("read line", true);
  {
    ChildReaper reaper(GetParam());
    reaper.adopt(running.pid);
  }
  // The reaper is gone and the child runs on; it is this process's to reap again.
  EXPECT_TRUE(is_running(running.pid));
  running.release();
  int status = 0;
  EXPECT_EQ(::waitpid(running.pid, &status, 0), running.pid);
  EXPECT_TRUE(no_children_left());
}

TEST(ChildReaper, AChildOfSomeoneElseIsDroppedNotWaitedFor) {
  // A pid that is no child of ours (our parent's, here) cannot be waited for: the reaper drops it
  // instead of keeping it forever.
  ChildReaper reaper;
  reaper.adopt(::getppid());
  EXPECT_TRUE(reaper.wait_until_all_reaped(kBound));
}

}  // namespace
}  // namespace qelvo::platform
