// One long piece of work split over a few threads that live only as long as the call (a large
// household's rows, read or checked in runs). Not the worker pool: its threads answer commands.
#pragma once

#include <cstddef>
#include <functional>

namespace qelvo::platform {

// How many runs to split into: this machine's hardware threads, at most `most`, at least one.
std::size_t parallel_runs(std::size_t most);

// Runs work(0) … work(runs - 1): work(0) on the caller's thread, each other on a thread of its
// own; when no thread can be had, the caller's thread runs the rest. Returns once every run has
// ended, then throws again the exception of the first run (in run order) that threw.
void run_in_parallel(std::size_t runs, const std::function<void(std::size_t)>& work);

}  // namespace qelvo::platform
