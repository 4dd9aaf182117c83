/*
 * Checks run_in_parallel and parallel_runs. Each run index is called exactly once, on a thread of
 * its own, with run 0 on the caller's thread. Every run ends before the call returns or throws,
 * and the lowest-numbered failing run's exception is the one that comes out.
 */
#include "platform/parallel_runs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qelvo::platform {
namespace {

TEST(ParallelRuns, EveryRunOnceTheFirstOnTheCallersThreadAndAllEndedOnReturn) {
  for (std::size_t runs : {0u, 1u, 3u, 8u}) {
    SCOPED_TRACE(runs);
    std::vector<std::atomic<int>> done(runs);
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::thread::id first;
    run_in_parallel(runs, [&](std::size_t r) {
      done[r] += 1;
      std::scoped_lock held(lock);
      threads.insert(std::this_thread::get_id());
      if (r == 0) first = std::this_thread::get_id();
    });
    for (const auto& count : done) EXPECT_EQ(count, 1);
    // Distinct thread ids matching the run count means no two runs shared a thread; with zero runs
    // the set stays empty.
    EXPECT_EQ(threads.size(), runs);
    if (runs > 0) {
      EXPECT_EQ(first, std::this_thread::get_id());
    }
  }
}

TEST(ParallelRuns, ThrowsTheFirstRunsExceptionAfterEveryRunHasEnded) {
  std::atomic<int> ended = 0;
  try {
    run_in_parallel(4, [&](std::size_t r) {
      ended += 1;
      if (r >= 2) throw std::runtime_error("run " + std::to_string(r));
    });
    FAIL() << "nothing thrown";
  } catch (const std::runtime_error& error) {
    // Runs 2 and 3 both throw, so expecting "run 2" ties the rethrown exception to the lowest
    // index rather than to whichever failed first in time.
    EXPECT_STREQ(error.what(), "run 2");
  }
  EXPECT_EQ(ended, 4);
}

TEST(ParallelRuns, SplitsIntoAtLeastOneAndAtMostTheGivenRuns) {
  EXPECT_EQ(parallel_runs(0), 1u);
  EXPECT_EQ(parallel_runs(1), 1u);
  EXPECT_GE(parallel_runs(4), 1u);
  EXPECT_LE(parallel_runs(4), 4u);
}

}  // namespace
}  // namespace qelvo::platform
