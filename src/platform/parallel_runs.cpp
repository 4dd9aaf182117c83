/*
 * Splits work over short-lived std::jthread threads, one for each run after the first. Each run's
 * exception is caught into its own slot and thrown again once all threads have joined.
 */
#include "platform/parallel_runs.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace qelvo::platform {

std::size_t parallel_runs(std::size_t most) {
  const std::size_t threads = std::thread::hardware_concurrency();
  // hardware_concurrency may give 0; the max keeps at least one run, so 0 threads and most 8 give
  // 1.
  return std::max<std::size_t>(1, std::min(threads, most));
}

void run_in_parallel(std::size_t runs, const std::function<void(std::size_t)>& work) {
  std::vector<std::exception_ptr> failures(runs);
  const auto run = [&](std::size_t r) {
    try {
      work(r);
    } catch (...) {
      failures[r] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> threads;
    std::size_t started = 1;
    for (; started < runs; ++started) {
      try {
        threads.emplace_back(run, started);
      } catch (const std::system_error&) {
        break;  // no thread to be had: this one runs the rest
      }
    }
    if (runs > 0) run(0);
    // When creating a thread failed at run k, runs k to runs - 1 follow run 0 here.
    for (std::size_t r = started; r < runs; ++r) run(r);
  }  // every thread has ended
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace qelvo::platform
