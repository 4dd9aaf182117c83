#include "platform/worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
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

}  // namespace
}  // namespace qelvo
