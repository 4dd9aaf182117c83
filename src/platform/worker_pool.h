// The pool of worker threads for the commands' blocking work (database, files, processes). It
// starts small and adds a thread whenever work arrives while every thread is busy, up to a
// limit, so that a command waiting on a slow program never holds up the others. The work
// answers the main thread through a poster of its own; the pool knows nothing of it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qelvo {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t initial_threads, std::size_t max_threads = 64);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Runs what is still queued, then joins: work that was accepted is never dropped half-way.
  ~WorkerPool();

  // Queues `work`; a free worker runs it. `work` must not throw (callers catch their own).
  void submit(std::function<void()> work);

  // Runs `work` on a worker once the pool has had nothing to do for `quiet`: no work queued or
  // running since the last ended (or since this call). A later call before it ran replaces it.
  // Work that is still waiting when the pool goes is dropped. For housekeeping that would slow
  // down the work that follows it.
  void run_when_quiet(std::chrono::milliseconds quiet, std::function<void()> work);

  std::size_t thread_count();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;          // guarded by mutex_
  std::size_t idle_ = 0;                             // guarded by mutex_
  std::function<void()> quiet_work_;                 // guarded by mutex_
  std::chrono::milliseconds quiet_{};                // guarded by mutex_
  std::chrono::steady_clock::time_point last_busy_;  // guarded by mutex_
  bool stopping_ = false;                            // guarded by mutex_
  std::vector<std::thread> threads_;                 // guarded by mutex_
  const std::size_t max_threads_;
};

}  // namespace qelvo
