#include "platform/child_reaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace qelvo::platform {
namespace {

constexpr int kFallbackWakeMs = 1000;

// A descriptor that becomes readable when the process ends (close-on-exec, as every pidfd is),
// or -1.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

}  // namespace

ChildReaper::ChildReaper(Wakeups wakeups) : wakeups_(wakeups) {
  if (wakeups_ == Wakeups::kHandles) wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { run(); });
}

ChildReaper::~ChildReaper() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  thread_.join();
  for (const Child& child : children_) {
    if (child.pidfd >= 0) ::close(child.pidfd);
  }
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void ChildReaper::adopt(pid_t pid) {
  const int pidfd = wakeups_ == Wakeups::kHandles ? open_pidfd(pid) : -1;
  {
    std::lock_guard lock(mutex_);
    children_.push_back({pid, pidfd});
  }
  wake();
}

std::size_t ChildReaper::unreaped() {
  std::lock_guard lock(mutex_);
  return children_.size();
}

bool ChildReaper::wait_until_all_reaped(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return all_reaped_.wait_for(lock, bound, [this] { return children_.empty(); });
}

void ChildReaper::wake() {
  if (wake_fd_ < 0) return;
  const std::uint64_t one = 1;
  // A full counter (never reached) still leaves the descriptor readable: nothing is lost.
  (void)!::write(wake_fd_, &one, sizeof one);
}

void ChildReaper::reap_ended() {
  std::erase_if(children_, [](const Child& child) {
    const pid_t reaped = ::waitpid(child.pid, nullptr, WNOHANG);
    if (reaped == 0) return false;  // still running
    // Reaped now, or not ours to wait for any more (ECHILD: the system reaped it, as it does
    // when SIGCHLD is ignored); an interrupted look is repeated on the next wake-up.
    if (reaped < 0 && errno == EINTR) return false;
    if (child.pidfd >= 0) ::close(child.pidfd);
    return true;
  });
  if (children_.empty()) all_reaped_.notify_all();
}

void ChildReaper::run() {
  std::vector<pollfd> watched;
  for (;;) {
    bool every_second = wake_fd_ < 0;
    watched.clear();
    if (wake_fd_ >= 0) watched.push_back({wake_fd_, POLLIN, 0});
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      reap_ended();
      for (const Child& child : children_) {
        if (child.pidfd >= 0) {
          watched.push_back({child.pidfd, POLLIN, 0});
        } else {
          every_second = true;
        }
      }
    }
    // An interrupted wait ends early; the loop looks again either way.
    const int ready = ::poll(watched.data(), watched.size(), every_second ? kFallbackWakeMs : -1);
    if (ready < 0 && errno != EINTR) {
      // Not a wait that ended early but one that could not start: wait the fallback's second
      // instead, rather than spin.
      ::poll(nullptr, 0, kFallbackWakeMs);
      continue;
    }
    if (ready > 0 && wake_fd_ >= 0 && (watched.front().revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      (void)!::read(wake_fd_, &count, sizeof count);
    }
  }
}

}  // namespace qelvo::platform
