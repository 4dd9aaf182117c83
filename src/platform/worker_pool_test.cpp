#include "platform/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace qelvo {
namespace {

TEST(WorkerPool, GrowsSoThatBlockedWorkNeverHoldsUpNewWork) {
  // Eight tasks that each wait until all eight run: only a pool that grows past its first two
  // threads lets them all finish.
  constexpr int kTasks = 8;
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  int finished = 0;
  bool all_met = true;
  {
    WorkerPool pool(2, 16);
    for (int i = 0; i < kTasks; ++i) {
      pool.submit([&] {
        std::unique_lock<std::mutex> hold(mutex);
        ++running;
        changed.notify_all();
        if (!changed.wait_for(hold, std::chrono::seconds(10), [&] { return running == kTasks; })) {
          all_met = false;
        }
        ++finished;
      });
    }
  }  // joins
  EXPECT_TRUE(all_met);
  EXPECT_EQ(finished, kTasks);
}

// Housekeeping waits for the pool to have nothing to do; the last request replaces the earlier
// ones, and what still waits when the pool goes is dropped.
TEST(WorkerPool, QuietWorkRunsOnceThePoolIsIdleAndOnlyTheLastRequest) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> task_done = false;
  std::atomic<int> first_runs = 0;
  std::promise<bool> second;
  {
    WorkerPool pool(1, 1);
    pool.submit([&] {
      released.wait();
      task_done = true;
    });
    pool.run_when_quiet(std::chrono::milliseconds(0), [&] { ++first_runs; });
    pool.run_when_quiet(std::chrono::milliseconds(0), [&] { second.set_value(task_done.load()); });
    release.set_value();
    auto ran = second.get_future();
    ASSERT_EQ(ran.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(ran.get());  // after the task, never beside it
  }
  EXPECT_EQ(first_runs, 0);

  std::atomic<bool> dropped_ran = false;
  {
    WorkerPool pool(2);
    pool.run_when_quiet(std::chrono::hours(1), [&] { dropped_ran = true; });
  }  // does not wait the hour
  EXPECT_FALSE(dropped_ran);
}

}  // namespace
}  // namespace qelvo
