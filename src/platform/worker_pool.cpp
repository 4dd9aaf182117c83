/*
 * Implements WorkerPool with one mutex and one condition variable shared by submit,
 * run_when_quiet, the destructor and every worker loop. submit adds a thread when queued items
 * outnumber idle workers, up to the cap. A worker counts itself idle while waiting and prefers
 * queued work, running quiet work only once all threads are idle and the quiet time has passed.
 */
#include "platform/worker_pool.h"

#include <algorithm>

namespace qelvo {

WorkerPool::WorkerPool(std::size_t initial_threads, std::size_t max_threads)
    : max_threads_(std::max<std::size_t>(max_threads, 1)) {
  std::lock_guard<std::mutex> hold(mutex_);
  // A request for 0 still starts one thread; (8, 4) starts 4.
  const std::size_t count = std::clamp<std::size_t>(initial_threads, 1, max_threads_);
  for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
    // The threads are moved out so the joins below run without the lock, which the workers still
    // need to drain the queue.
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& thread : threads) thread.join();
}

void WorkerPool::submit(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    queue_.push_back(std::move(work));
    // Two idle workers with three items queued: one more thread.
    if (idle_ < queue_.size() && threads_.size() < max_threads_) {
      threads_.emplace_back([this] { run(); });
    }
  }
  wake_.notify_one();
}

void WorkerPool::run_when_quiet(std::chrono::milliseconds quiet, std::function<void()> work) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    quiet_work_ = std::move(work);
    quiet_ = quiet;
    last_busy_ = std::chrono::steady_clock::now();
  }
  wake_.notify_one();
}

std::size_t WorkerPool::thread_count() {
  std::lock_guard<std::mutex> hold(mutex_);
  return threads_.size();
}

void WorkerPool::run() {
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    ++idle_;
    std::function<void()> work;
    while (!stopping_ && queue_.empty()) {
      // Every worker idle: the quiet time runs.
      if (quiet_work_ && idle_ == threads_.size()) {
        const auto due = last_busy_ + quiet_;
        if (std::chrono::steady_clock::now() >= due) {
          work = std::move(quiet_work_);
          quiet_work_ = nullptr;
          break;
        }
        // A submit wakes this wait for queued work, and run_when_quiet's notify restarts the check
        // against the new due time.
        wake_.wait_until(hold, due);
      } else {
        wake_.wait(hold);
      }
    }
    --idle_;
    if (!work) {
      if (queue_.empty()) return;  // stopping and drained
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    hold.unlock();
    work();
    hold.lock();
    // Stamping each end restarts the quiet time, so quiet work waits `quiet` after the last work
    // finished.
    last_busy_ = std::chrono::steady_clock::now();
  }
}

}  // namespace qelvo
