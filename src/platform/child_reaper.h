// Reaping helper processes in the background: a caller that started a child (the link opener)
// hands its pid over and goes on at once; one thread waits for every child it was given and
// reaps each when it ends, so that no caller waits for a slow child and no ended child stays a
// zombie.
//
// - One thread for all children. It sleeps in poll() on a process descriptor (pidfd) per child
//   and on an eventfd that `adopt` and the destructor signal. Where such a handle cannot be made
//   (the wake-up eventfd, or the pidfd of one child), the thread also wakes every second and
//   looks, so that nothing depends on the handle.
// - Only the pids handed over are waited for, each by its own pid, never "any child": other
//   parts of the program (the toolkit) have children of their own.
// - How a child ended is not reported to anyone.
// - The destructor stops the thread without waiting for children still running (at most a
//   second's wait when the thread runs without its wake-up handle); those are left to the
//   system, which reaps them once this process has ended.
// - Thread-safe: `adopt` may be called from any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace qelvo::platform {

class ChildReaper {
 public:
  // kHandles: the eventfd and a pidfd per child, falling back to waking every second for what
  // could not be made. kEverySecond: no handles at all (what happens when none can be made),
  // for tests of that fallback.
  enum class Wakeups { kHandles, kEverySecond };

  explicit ChildReaper(Wakeups wakeups = Wakeups::kHandles);
  ~ChildReaper();
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;

  // Takes over `pid`, a child of this process that nobody else waits for.
  void adopt(pid_t pid);

  // Children taken over and not reaped yet.
  std::size_t unreaped();

  // Waits until every child taken over has been reaped, or `bound` has passed; answers whether
  // they all were. The explicit completion tests wait for.
  bool wait_until_all_reaped(std::chrono::milliseconds bound);

 private:
  struct Child {
    pid_t pid;
    int pidfd;  // -1 when none could be made
  };

  void run();
  void wake();
  // Reaps every child that has ended; called with the lock held.
  void reap_ended();

  const Wakeups wakeups_;
  int wake_fd_ = -1;  // the eventfd, or -1
  std::mutex mutex_;
  std::condition_variable all_reaped_;
  std::vector<Child> children_;  // guarded by mutex_
  bool stopping_ = false;        // guarded by mutex_
  std::thread thread_;
};

}  // namespace qelvo::platform
