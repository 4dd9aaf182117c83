/*
 * Tests the command router, the host commands, the UTF-8 check and the poisonable lock. RouterTest
 * wires a CommandRouter to a three-worker pool and to a MainLoop that plays the main thread. Its
 * call helper dispatches one command, pumps posted work until the reply arrives, and checks that
 * exactly one reply came on the test's own thread. DecodingTest adds bodies that decode their
 * arguments with CommandArgs and record what they stored, so a table of argument texts can check
 * both the reply and whether a body got past decoding.
 */
#include "lib/router.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "lib/command_args.h"
#include "lib/host_commands.h"

namespace qelvo {
namespace {

// The main thread of a test: work posted by the workers queues here until the test pumps it.
class MainLoop {
 public:
  // Each posted closure is queued under the mutex and the pump is woken, but nothing runs until
  // pump_until takes it. The poster captures this, so the loop must outlive any router holding it.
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
    // done is checked before each wait, so a reply that arrived during dispatch makes the pump
    // return without blocking. If done never holds and nothing more is posted, the wait blocks
    // forever.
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
  // Results are appended without a lock, because replies arrive either during a quick dispatch or
  // from work run by the pump, both on the test thread.
  Reply reply() {
    return [this](CallResult result) {
      results.push_back(std::move(result));
      threads.push_back(std::this_thread::get_id());
    };
  }
};

class RouterTest : public ::testing::Test {
 protected:
  // Runs one call to completion and answers its outcome.
  CallResult call(std::string_view name, std::string args) {
    Replies replies;
    EXPECT_TRUE(router_.dispatch_command(name, std::move(args), replies.reply())) << name;
    loop_.pump_until([&] { return !replies.results.empty(); });
    EXPECT_EQ(replies.results.size(), 1u);
    // A quick reply came during dispatch and a task's reply came through the pump, so either way
    // it must be this thread.
    EXPECT_EQ(replies.threads.front(), std::this_thread::get_id());
    return replies.results.front();
  }

  MainLoop loop_;
  WorkerPool pool_{3};
  // Declared after loop_ and pool_, so both exist when it is built and outlive it when members are
  // destroyed in reverse order.
  CommandRouter router_{pool_, loop_.poster()};
};

TEST_F(RouterTest, TakesOnlyNamesThatMatchByteForByte) {
  std::atomic<int> runs = 0;
  router_.add("load_snapshot", Runs::kTask, [&](const json::Value&) -> Answer {
    ++runs;
    return json::Value();
  });
  Replies replies;
  // Each near miss must be refused without running the body or replying: a change of case, a
  // surrounding space, a hyphen, a plural, the empty name or another name.
  for (std::string_view name :
       {"Load_snapshot", "LOAD_SNAPSHOT", "load_snapshot ", " load_snapshot", "load-snapshot",
        "load_snapshots", "", "save_document"}) {
    EXPECT_FALSE(router_.dispatch_command(name, "{}", replies.reply())) << name;
  }
  EXPECT_TRUE(replies.results.empty());
  // A body that answers an empty json::Value is written as null.
  EXPECT_EQ(call("load_snapshot", "{}"), CallResult("null"));
  EXPECT_EQ(runs, 1);
}

TEST_F(RouterTest, QuickCommandsAnswerOnTheCallingThreadBeforeReturning) {
  router_.add("get_is_portable", Runs::kQuick,
              [](const json::Value&) -> Answer { return json::Value::boolean(true); });
  Replies replies;
  ASSERT_TRUE(router_.dispatch_command("get_is_portable", "{}", replies.reply()));
  // Checked without pumping, since the quick reply was already in place when dispatch returned.
  ASSERT_EQ(replies.results.size(), 1u);
  EXPECT_EQ(replies.results[0], CallResult("true"));
  EXPECT_EQ(replies.threads[0], std::this_thread::get_id());
}

TEST_F(RouterTest, TaskCommandsRunOnAWorkerAndAnswerOnTheMainThread) {
  std::thread::id body_thread;
  router_.add("load_snapshot", Runs::kTask, [&](const json::Value&) -> Answer {
    body_thread = std::this_thread::get_id();
    return json::Value::object({{"revision", json::Value::integer(4)}});
  });
  EXPECT_EQ(call("load_snapshot", "{}"), CallResult(R"({"revision":4})"));
  // The body ran on a worker thread, while call has already checked that the reply did not.
  EXPECT_NE(body_thread, std::this_thread::get_id());
}

TEST_F(RouterTest, AThrowingBodyGivesATextNotAHang) {
  router_.add("load_snapshot", Runs::kTask,
              [](const json::Value&) -> Answer { throw std::runtime_error("disk on fire"); });
  // throw 42 is not a std::exception, so its text ends at "ended abnormally" with no detail.
  router_.add("save_snapshot", Runs::kTask, [](const json::Value&) -> Answer { throw 42; });
  // A throwing quick body is caught the same way, on the calling thread.
  router_.add("get_data_paths", Runs::kQuick,
              [](const json::Value&) -> Answer { throw std::logic_error("bad state"); });
  EXPECT_EQ(call("load_snapshot", "{}"),
            CallResult(std::unexpect, "command `load_snapshot` ended abnormally: disk on fire"));
  EXPECT_EQ(call("save_snapshot", "{}"),
            CallResult(std::unexpect, "command `save_snapshot` ended abnormally"));
  EXPECT_EQ(call("get_data_paths", "{}"),
            CallResult(std::unexpect, "command `get_data_paths` ended abnormally: bad state"));
}

TEST_F(RouterTest, TheMainThreadStaysResponsiveWhileASlowTaskRuns) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The slow body holds its worker until released, and with three workers the other task still
  // finds one.
  router_.add("load_snapshot", Runs::kTask, [released](const json::Value&) -> Answer {
    released.wait();
    return json::Value::string("slow");
  });
  router_.add("load_channel_cache", Runs::kTask,
              [](const json::Value&) -> Answer { return json::Value::string("fast"); });
  router_.add("get_is_portable", Runs::kQuick,
              [](const json::Value&) -> Answer { return json::Value::boolean(false); });

  Replies slow;
  ASSERT_TRUE(router_.dispatch_command("load_snapshot", "{}", slow.reply()));
  // While the slow task holds its worker, a quick command answers at once and another task
  // finishes first: answers arrive in any order.
  EXPECT_EQ(call("get_is_portable", "{}"), CallResult("false"));
  EXPECT_EQ(call("load_channel_cache", "{}"), CallResult(R"("fast")"));
  // The slow reply is still absent even though both later calls pumped the loop.
  EXPECT_TRUE(slow.results.empty());
  release.set_value();
  // Only after the release is the slow reply posted and run by the pump.
  loop_.pump_until([&] { return !slow.results.empty(); });
  EXPECT_EQ(slow.results[0], CallResult(R"("slow")"));
}

TEST_F(RouterTest, ArgumentsThatAreNotAnObjectFailTheCall) {
  router_.add("open_help", Runs::kQuick,
              [](const json::Value&) -> Answer { return json::Value(); });
  EXPECT_EQ(
      call("open_help", "[]"),
      CallResult(std::unexpect,
                 "invalid args for command `open_help`: expected a JSON object of arguments"));
  // The expected text takes the parser's own error for the same input rather than spelling it out.
  EXPECT_EQ(call("open_help", "{"),
            CallResult(std::unexpect,
                       "invalid args for command `open_help`: " + json::parse("{").error()));
}

// Decoding as the store's and the backups' commands do it; the bodies record what they got.
class DecodingTest : public RouterTest {
 protected:
  // Each body decodes its keys in a fixed order and returns at the first failure before touching
  // stored_, so stored_ is set only when every key decoded.
  void SetUp() override {
    router_.add("save_snapshot", Runs::kTask, [this](const json::Value& json) -> Answer {
      CommandArgs args("save_snapshot", json);
      auto data = args.any("data");
      if (!data) return std::unexpected(data.error());
      auto expected = args.int64("expectedRevision");
      if (!expected) return std::unexpected(expected.error());
      // Example: data {"a":1} with expectedRevision 3 stores {"a":1} at 3 and answers 4.
      stored_ = json::write(**data) + " at " + std::to_string(*expected);
      return json::Value::integer(*expected + 1);
    });
    router_.add("save_auto_backup", Runs::kTask, [this](const json::Value& json) -> Answer {
      CommandArgs args("save_auto_backup", json);
      auto content = args.text("content");
      if (!content) return std::unexpected(content.error());
      auto keep = args.optional_uint64("keep");
      if (!keep) return std::unexpected(keep.error());
      // An absent or null keep becomes 7 here in the body, not in the decoder.
      stored_ = *content + " keeping " + std::to_string(keep->value_or(7));
      return json::Value::string("/backups/auto.json");
    });
    // This body never writes stored_, so its cases expect nullptr even when they succeed.
    router_.add("open_help", Runs::kQuick, [](const json::Value& json) -> Answer {
      auto page = CommandArgs("open_help", json).text("page");
      if (!page) return std::unexpected(page.error());
      return json::Value::string("/help/" + *page);
    });
  }
  std::optional<std::string> stored_;
};

TEST_F(DecodingTest, ArgumentTable) {
  struct Case {
    const char* command;
    const char* args;
    CallResult result;
    const char* stored;  // nullptr: the body did no work
  };
  const auto failed = [](std::string text) { return CallResult(std::unexpect, std::move(text)); };
  // A plain string result is the JSON text of a success, and failed builds an error. At the i64
  // edges, 9223372036854775808 is one past the largest i64 and is refused as a value, while
  // -9223372036854775807 is accepted and answered plus one.
  const Case cases[] = {
      {"save_snapshot", R"({"data":{"a":1},"expectedRevision":3})", "4", R"({"a":1} at 3)"},
      // `data` takes any value, null included; only an absent key fails.
      {"save_snapshot", R"({"data":null,"expectedRevision":0})", "1", "null at 0"},
      {"save_snapshot", R"({"expectedRevision":3})",
       failed("invalid args `data` for command `save_snapshot`: command save_snapshot missing "
              "required key data"),
       nullptr},
      // The first bad key in the table's order is the one named.
      {"save_snapshot", R"({"expectedRevision":"3"})",
       failed("invalid args `data` for command `save_snapshot`: command save_snapshot missing "
              "required key data"),
       nullptr},
      {"save_snapshot", R"({"data":{},"expectedRevision":"3"})",
       failed("invalid args `expectedRevision` for command `save_snapshot`: invalid type: "
              "string \"3\", expected i64"),
       nullptr},
      {"save_snapshot", R"({"data":{}})",
       failed("invalid args `expectedRevision` for command `save_snapshot`: command "
              "save_snapshot missing required key expectedRevision"),
       nullptr},
      {"save_snapshot", R"({"data":{},"expectedRevision":null})",
       failed("invalid args `expectedRevision` for command `save_snapshot`: invalid type: null, "
              "expected i64"),
       nullptr},
      {"save_snapshot", R"({"data":{},"expectedRevision":3.0})",
       failed("invalid args `expectedRevision` for command `save_snapshot`: invalid type: "
              "floating point `3.0`, expected i64"),
       nullptr},
      {"save_snapshot", R"({"data":{},"expectedRevision":1e2})",
       failed("invalid args `expectedRevision` for command `save_snapshot`: invalid type: "
              "floating point `1e2`, expected i64"),
       nullptr},
      {"save_snapshot", R"({"data":{},"expectedRevision":9223372036854775808})",
       failed("invalid args `expectedRevision` for command `save_snapshot`: invalid value: "
              "integer `9223372036854775808`, expected i64"),
       nullptr},
      {"save_snapshot", R"({"data":{},"expectedRevision":true})",
       failed("invalid args `expectedRevision` for command `save_snapshot`: invalid type: "
              "boolean `true`, expected i64"),
       nullptr},
      {"save_snapshot", R"({"data":{},"expectedRevision":[3]})",
       failed("invalid args `expectedRevision` for command `save_snapshot`: invalid type: "
              "sequence, expected i64"),
       nullptr},
      {"save_snapshot", R"({"data":[],"expectedRevision":-9223372036854775807})",
       "-9223372036854775806", "[] at -9223372036854775807"},
      // Keys a command does not name are ignored.
      {"save_snapshot", R"({"note":"x","data":1,"expectedRevision":5,"Data":2})", "6", "1 at 5"},
      // `keep` may be absent or null.
      {"save_auto_backup", R"({"content":"c"})", R"("/backups/auto.json")", "c keeping 7"},
      {"save_auto_backup", R"({"content":"c","keep":null})", R"("/backups/auto.json")",
       "c keeping 7"},
      {"save_auto_backup", R"({"content":"c","keep":3})", R"("/backups/auto.json")", "c keeping 3"},
      {"save_auto_backup", R"({"content":"c","keep":-1})",
       failed("invalid args `keep` for command `save_auto_backup`: invalid value: integer `-1`, "
              "expected u64"),
       nullptr},
      {"save_auto_backup", R"({"content":"c","keep":"7"})",
       failed("invalid args `keep` for command `save_auto_backup`: invalid type: string \"7\", "
              "expected u64"),
       nullptr},
      {"save_auto_backup", R"({"content":"c","keep":{}})",
       failed("invalid args `keep` for command `save_auto_backup`: invalid type: map, expected "
              "u64"),
       nullptr},
      {"save_auto_backup", R"({"content":5,"keep":"7"})",
       failed("invalid args `content` for command `save_auto_backup`: invalid type: integer "
              "`5`, expected a string"),
       nullptr},
      {"save_auto_backup", R"({"content":null})",
       failed("invalid args `content` for command `save_auto_backup`: invalid type: null, "
              "expected a string"),
       nullptr},
      {"open_help", R"({})",
       failed("invalid args `page` for command `open_help`: command open_help missing required "
              "key page"),
       nullptr},
      {"open_help", R"({"page":"ledger"})", R"("/help/ledger")", nullptr},
  };
  for (const auto& c : cases) {
    // Cleared before each case, so a value left by an earlier case cannot satisfy this one.
    stored_.reset();
    // call's own checks on reply count and thread run for every case as well.
    EXPECT_EQ(call(c.command, c.args), c.result) << c.command << " " << c.args;
    if (c.stored) {
      EXPECT_EQ(stored_, std::optional<std::string>(c.stored)) << c.args;
    } else {
      // gtest evaluates the streamed message only when the check fails, that is when stored_ holds
      // a value, so the dereference is reached only then.
      EXPECT_FALSE(stored_) << c.args << " stored " << *stored_;
    }
  }
}

TEST(HostCommands, DataPathsArePortableFlagAreAnsweredFromTheState) {
  MainLoop loop;
  // One worker is enough because every host command is quick, so this loop is never pumped.
  WorkerPool pool(1);
  CommandRouter router(pool, loop.poster());
  AppStateRegistry registry;
  int restarts = 0;
  add_host_commands(router, {registry, [&] { ++restarts; }});

  Replies replies;
  // Before setup has published the state.
  ASSERT_TRUE(router.dispatch_command("get_data_paths", "{}", replies.reply()));
  // Quick replies are read straight after dispatch, and the registry's text names the asking
  // command.
  EXPECT_EQ(replies.results.back(),
            CallResult(std::unexpect,
                       "the application state is not available to command `get_data_paths`"));

  AppState state;
  state.database = "/home/أمل/Data/qelvo.sqlite";
  state.backups = "/home/أمل/Data/Backups";
  // The quote and backslash test escaping in the JSON text, while the non-ASCII paths show that
  // valid multi-byte text passes through unescaped.
  state.cache = "/home/a\"b\\c/Data/cache";
  state.portable = true;
  registry.publish(std::move(state));
  // Keys these commands do not use are ignored.
  ASSERT_TRUE(router.dispatch_command("get_data_paths", R"({"ignored":1})", replies.reply()));
  EXPECT_EQ(
      replies.results.back(),
      CallResult(R"({"database":"/home/أمل/Data/qelvo.sqlite",)"
                 R"("backups":"/home/أمل/Data/Backups","cache":"/home/a\"b\\c/Data/cache"})"));
  ASSERT_TRUE(router.dispatch_command("get_is_portable", "{}", replies.reply()));
  EXPECT_EQ(replies.results.back(), CallResult("true"));
  // restart_app calls the injected restart, which here only counts, and its null answer is not
  // checked.
  ASSERT_TRUE(router.dispatch_command("restart_app", "{}", replies.reply()));
  EXPECT_EQ(restarts, 1);
}

TEST(HostCommands, APathThatIsNotUtf8CannotBeAnswered) {
  AppState state;
  state.database = "/data/qelvo.sqlite";
  state.backups = "/data/Backups";
  // 0xff cannot lead any sequence, so the whole answer fails rather than leaving this one path
  // out.
  state.cache = "/data/\xff\xfe/cache";
  EXPECT_EQ(get_data_paths(state), Answer(std::unexpect, "path contains invalid UTF-8 characters"));
  state.cache = "/data/cache";
  EXPECT_TRUE(get_data_paths(state));
  EXPECT_EQ(get_is_portable(state), Answer(json::Value::boolean(false)));
}

TEST(IsValidUtf8, RefusesMalformedSequences) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain"));
  EXPECT_TRUE(is_valid_utf8("قلفورا"));
  // A four-byte sequence inside the allowed range passes.
  EXPECT_TRUE(is_valid_utf8("\xf0\x9f\x92\xb0"));
  // In order: a lone continuation byte, a two-byte form from the refused lead c0, an overlong
  // three-byte form, a surrogate, a code point above 0x10ffff, a truncated sequence, and an
  // invalid lead after ASCII.
  for (std::string_view bad : {"\x80", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80",
                               "\xf4\x90\x80\x80", "\xe2\x82", "ab\xff"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << json::quote(std::string(bad));
  }
}

TEST(PoisonableLock, AHolderThatEndsAbnormallyPoisonsTheLockForGood) {
  PoisonableLock<int> lock("Database lock is poisoned", 5);
  {
    auto guard = lock.lock();
    ASSERT_TRUE(guard);
    **guard = 6;
  }
  // A guard that leaves its scope normally does not poison the lock.
  EXPECT_FALSE(lock.is_poisoned());
  std::thread worker([&] {
    try {
      auto guard = lock.lock();
      **guard = 7;
      // The exception unwinds past the guard, whose destructor sees more uncaught exceptions than
      // at construction and poisons the lock.
      throw std::runtime_error("write failed half-way");
    } catch (const std::exception&) {
    }
  });
  worker.join();
  EXPECT_TRUE(lock.is_poisoned());
  // Two attempts show that the poison persists after it has been reported once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // lock still takes the mutex before checking the flag, and the refused guard is then dropped
    // without further effect.
    auto again = lock.lock();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "Database lock is poisoned");
  }
}

}  // namespace
}  // namespace qelvo
