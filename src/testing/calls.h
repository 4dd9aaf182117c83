// Calls of host commands in tests: an outcome that prints readably when a comparison fails, the
// main thread of a test, and the replies a test collects.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "commands/router.h"

namespace qelvo::testing {

// A call's outcome: the answer's JSON text or the failure text.
struct Result {
  Result(CallResult r) : outcome(std::move(r)) {}
  Result(const char* answer) : outcome(std::string(answer)) {}
  Result(std::string answer) : outcome(std::move(answer)) {}
  Result(std::unexpect_t, std::string failure) : outcome(std::unexpect, std::move(failure)) {}
  explicit operator bool() const { return outcome.has_value(); }
  const std::string& operator*() const { return *outcome; }
  const std::string& error() const { return outcome.error(); }
  friend bool operator==(const Result&, const Result&) = default;
  friend void PrintTo(const Result& r, std::ostream* out) {
    *out << (r ? "answer " + *r : "failure " + r.error());
  }
  CallResult outcome;
};

// The main thread of a test: work posted by the workers queues here until the test pumps it.
class MainLoop {
 public:
  MainThreadPoster poster() {
    return [this](std::function<void()> work) {
      {
        std::lock_guard<std::mutex> hold(mutex_);
        queue_.push_back(std::move(work));
      }
      wake_.notify_all();
    };
  }
  // Runs posted work on this thread until `done` holds.
  void pump_until(const std::function<bool()>& done) {
    while (!done()) {
      std::function<void()> work;
      {
        std::unique_lock<std::mutex> hold(mutex_);
        wake_.wait(hold, [this] { return !queue_.empty(); });
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
};

// Replies of one test, with the thread each arrived on.
struct Replies {
  std::vector<CallResult> results;
  std::vector<std::thread::id> threads;
  Reply reply() {
    return [this](CallResult result) {
      results.push_back(std::move(result));
      threads.push_back(std::this_thread::get_id());
    };
  }
};

// A router with three workers and a main loop of its own. When it goes, it waits for the tasks
// still running (a save's follow-up may run after its answer): declare it after everything its
// commands use, so that it goes first.
class Router {
 public:
  // Runs one call to completion on this thread and answers its outcome.
  Result call(std::string_view name, std::string args) {
    return call(name, CallText(std::move(args)));
  }
  Result call(std::string_view name, CallText args) {
    Replies replies;
    EXPECT_TRUE(router.dispatch_command(name, std::move(args), replies.reply())) << name;
    loop.pump_until([&] { return !replies.results.empty(); });
    EXPECT_EQ(replies.results.size(), 1u);
    EXPECT_EQ(replies.threads.front(), std::this_thread::get_id());
    return replies.results.front();
  }

  MainLoop loop;
  WorkerPool pool{3};
  CommandRouter router{pool, loop.poster()};
};

}  // namespace qelvo::testing
