#include "commands/router.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "commands/arguments.h"
#include "host/host_commands.h"

namespace qelvo {
namespace {

// A call's outcome that prints readably when a comparison fails.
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

class RouterTest : public ::testing::Test {
 protected:
  // Runs one call to completion and answers its outcome.
  Result call(std::string_view name, std::string args) {
    Replies replies;
    EXPECT_TRUE(router_.dispatch_command(name, std::move(args), replies.reply())) << name;
    loop_.pump_until([&] { return !replies.results.empty(); });
    EXPECT_EQ(replies.results.size(), 1u);
    EXPECT_EQ(replies.threads.front(), std::this_thread::get_id());
    return replies.results.front();
  }

  MainLoop loop_;
  WorkerPool pool_{3};
  CommandRouter router_{pool_, loop_.poster()};
};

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

TEST_F(RouterTest, TakesOnlyNamesThatMatchByteForByte) {
  std::atomic<int> runs = 0;
  router_.add("load_snapshot", Runs::kTask, [&](const json::Value&) -> Answer {
    ++runs;
    return json::Value();
  });
  Replies replies;
  for (std::string_view name :
       {"Load_snapshot", "LOAD_SNAPSHOT", "load_snapshot ", " load_snapshot", "load-snapshot",
        "load_snapshots", "", "save_document"}) {
    EXPECT_FALSE(router_.dispatch_command(name, "{}", replies.reply())) << name;
  }
  EXPECT_TRUE(replies.results.empty());
  EXPECT_EQ(call("load_snapshot", "{}"), Result("null"));
  EXPECT_EQ(runs, 1);
}

TEST_F(RouterTest, QuickCommandsAnswerOnTheCallingThreadBeforeReturning) {
  router_.add("get_is_portable", Runs::kQuick,
              [](const json::Value&) -> Answer { return json::Value::boolean(true); });
  Replies replies;
  ASSERT_TRUE(router_.dispatch_command("get_is_portable", "{}", replies.reply()));
  ASSERT_EQ(replies.results.size(), 1u);
  EXPECT_EQ(Result(replies.results[0]), Result("true"));
  EXPECT_EQ(replies.threads[0], std::this_thread::get_id());
}

TEST_F(RouterTest, TaskCommandsRunOnAWorkerAndAnswerOnTheMainThread) {
  std::thread::id body_thread;
  router_.add("load_snapshot", Runs::kTask, [&](const json::Value&) -> Answer {
    body_thread = std::this_thread::get_id();
    return json::Value::object({{"revision", json::Value::integer(4)}});
  });
  EXPECT_EQ(call("load_snapshot", "{}"), Result(R"({"revision":4})"));
  EXPECT_NE(body_thread, std::this_thread::get_id());
}

TEST_F(RouterTest, ATasksFollowUpRunsOnItsWorkerOnceTheAnswerIsOnItsWay) {
  std::promise<void> answered;
  std::shared_future<void> answer_seen = answered.get_future().share();
  std::promise<bool> follow_up;
  std::thread::id body_thread, follow_up_thread;
  router_.add(
      "save_snapshot", Runs::kTask,
      [&](const json::Value&) -> Answer {
        body_thread = std::this_thread::get_id();
        return json::Value::integer(2);
      },
      [&] {
        follow_up_thread = std::this_thread::get_id();
        // Waits for the main thread to have the answer: a follow-up that ran first would wait
        // in vain, since the answer would not have been posted yet.
        follow_up.set_value(answer_seen.wait_for(std::chrono::seconds(10)) ==
                            std::future_status::ready);
      });
  Replies replies;
  ASSERT_TRUE(router_.dispatch_command("save_snapshot", "{}", replies.reply()));
  loop_.pump_until([&] { return !replies.results.empty(); });
  answered.set_value();
  EXPECT_TRUE(follow_up.get_future().get());
  EXPECT_EQ(Result(replies.results[0]), Result("2"));
  EXPECT_EQ(follow_up_thread, body_thread);
  EXPECT_NE(follow_up_thread, std::this_thread::get_id());
}

TEST_F(RouterTest, AThrowingBodyGivesATextNotAHang) {
  router_.add("load_snapshot", Runs::kTask,
              [](const json::Value&) -> Answer { throw std::runtime_error("disk on fire"); });
  router_.add("save_snapshot", Runs::kTask, [](const json::Value&) -> Answer { throw 42; });
  router_.add("get_data_paths", Runs::kQuick,
              [](const json::Value&) -> Answer { throw std::logic_error("bad state"); });
  EXPECT_EQ(call("load_snapshot", "{}"),
            Result(std::unexpect, "command `load_snapshot` ended abnormally: disk on fire"));
  EXPECT_EQ(call("save_snapshot", "{}"),
            Result(std::unexpect, "command `save_snapshot` ended abnormally"));
  EXPECT_EQ(call("get_data_paths", "{}"),
            Result(std::unexpect, "command `get_data_paths` ended abnormally: bad state"));
}

TEST_F(RouterTest, TheMainThreadStaysResponsiveWhileASlowTaskRuns) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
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
  EXPECT_EQ(call("get_is_portable", "{}"), Result("false"));
  EXPECT_EQ(call("load_channel_cache", "{}"), Result(R"("fast")"));
  EXPECT_TRUE(slow.results.empty());
  release.set_value();
  loop_.pump_until([&] { return !slow.results.empty(); });
  EXPECT_EQ(Result(slow.results[0]), Result(R"("slow")"));
}

TEST_F(RouterTest, ArgumentsThatAreNotAnObjectFailTheCall) {
  router_.add("open_help", Runs::kQuick,
              [](const json::Value&) -> Answer { return json::Value(); });
  EXPECT_EQ(call("open_help", "[]"),
            Result(std::unexpect,
                   "invalid args for command `open_help`: expected a JSON object of arguments"));
  EXPECT_EQ(call("open_help", "{"), Result(std::unexpect, "invalid args for command `open_help`: " +
                                                              json::parse("{").error()));
}

// Decoding as the store's and the backups' commands do it; the bodies record what they got.
class DecodingTest : public RouterTest {
 protected:
  void SetUp() override {
    router_.add("save_snapshot", Runs::kTask, [this](const json::Value& json) -> Answer {
      CommandArgs args("save_snapshot", json);
      auto data = args.any("data");
      if (!data) return std::unexpected(data.error());
      auto expected = args.int64("expectedRevision");
      if (!expected) return std::unexpected(expected.error());
      stored_ = json::write(**data) + " at " + std::to_string(*expected);
      return json::Value::integer(*expected + 1);
    });
    router_.add("save_auto_backup", Runs::kTask, [this](const json::Value& json) -> Answer {
      CommandArgs args("save_auto_backup", json);
      auto content = args.text("content");
      if (!content) return std::unexpected(content.error());
      auto keep = args.optional_uint64("keep");
      if (!keep) return std::unexpected(keep.error());
      stored_ = *content + " keeping " + std::to_string(keep->value_or(7));
      return json::Value::string("/backups/auto.json");
    });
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
    Result result;
    const char* stored;  // nullptr: the body did no work
  };
  const auto failed = [](std::string text) { return Result(std::unexpect, std::move(text)); };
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
    stored_.reset();
    EXPECT_EQ(call(c.command, c.args), c.result) << c.command << " " << c.args;
    if (c.stored) {
      EXPECT_EQ(stored_, std::optional<std::string>(c.stored)) << c.args;
    } else {
      EXPECT_FALSE(stored_) << c.args << " stored " << *stored_;
    }
  }
}

// The host's commands through the router, on a real data folder of their own.
class HostCommandsOnDiskTest : public RouterTest {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qelvo-router-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    auto db = storage::open_snapshot_database(folder_ + "/Data", folder_ + "/legacy.json");
    ASSERT_TRUE(db) << db.error();
    AppState state;
    state.database = db->database_path();
    state.backups = db->backups_path();
    state.cache = db->cache_path();
    state.store = storage::make_database_lock(std::move(*db));
    state.backup_lock = documents::make_backup_lock();
    registry_.publish(std::move(state));

    // A help page beside a pretend executable, opened by an opener that succeeds at once.
    std::filesystem::create_directories(folder_ + "/app/resources/help");
    std::ofstream(folder_ + "/app/resources/help/ledger.html") << "<p>help</p>";
    add_host_commands(router_,
                      {registry_, [] {}, "/bin/true", {folder_ + "/app", folder_ + "/app"}});

    snapshot_ = json::write(*json::parse(fixture("snapshot-minimal.json")));
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  static std::string fixture(const std::string& name) {
    const char* source = std::getenv("QELVO_SOURCE_DIR");
    EXPECT_NE(source, nullptr);
    std::ifstream file(std::string(source ? source : ".") + "/tests/fixtures/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::string folder_;
  AppStateRegistry registry_;
  std::string snapshot_;
};

TEST_F(HostCommandsOnDiskTest, SavesAreDecodedBeforeAnythingIsStoredAndStaleOnesRefused) {
  EXPECT_EQ(call("load_snapshot", "{}"), Result(R"({"data":null,"revision":0})"));
  EXPECT_EQ(call("save_snapshot", R"({"data":)" + snapshot_ + R"(,"expectedRevision":"3"})"),
            Result(std::unexpect,
                   "invalid args `expectedRevision` for command `save_snapshot`: invalid "
                   "type: string \"3\", expected i64"));
  EXPECT_EQ(call("load_snapshot", "{}"), Result(R"({"data":null,"revision":0})"));

  EXPECT_EQ(
      call("save_snapshot", R"({"note":"x","data":)" + snapshot_ + R"(,"expectedRevision":0})"),
      Result("1"));
  EXPECT_EQ(
      call("save_snapshot", R"({"data":)" + snapshot_ + R"(,"expectedRevision":0})"),
      Result(std::unexpect, "REVISION_CONFLICT: expected 0, current 1; reload before saving"));
  // The store answers the members in its own order; the values are the ones saved.
  Result loaded = call("load_snapshot", R"({"unused":true})");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*json::parse(*loaded), *json::parse(R"({"data":)" + snapshot_ + R"(,"revision":1})"));
}

TEST_F(HostCommandsOnDiskTest, ChannelCacheBackupsAndLinks) {
  EXPECT_EQ(call("load_channel_cache", R"({"name":"news"})"), Result("null"));
  EXPECT_EQ(call("save_channel_cache", R"({"name":"news","json":"{\"items\":[]}"})"),
            Result("null"));
  EXPECT_EQ(call("load_channel_cache", R"({"name":"news"})"), Result(R"("{\"items\":[]}")"));
  EXPECT_EQ(call("load_channel_cache", R"({"name":"../news"})"),
            Result(std::unexpect, "Unknown cache channel"));
  EXPECT_EQ(call("save_channel_cache", R"({"name":"news"})"),
            Result(std::unexpect,
                   "invalid args `json` for command `save_channel_cache`: command "
                   "save_channel_cache missing required key json"));

  EXPECT_EQ(call("save_auto_backup", R"({"content":"{}","keep":"7"})"),
            Result(std::unexpect,
                   "invalid args `keep` for command `save_auto_backup`: invalid type: string "
                   "\"7\", expected u64"));
  EXPECT_TRUE(std::filesystem::is_empty(folder_ + "/Data/Backups"));
  const std::string content = fixture("backup-valid.json");
  Result saved = call("save_auto_backup", "{\"content\":" + json::quote(content) + "}");
  ASSERT_TRUE(saved) << saved.error();
  const std::string path = json::parse(*saved)->as_string();
  EXPECT_EQ(std::filesystem::path(path).parent_path(), folder_ + "/Data/Backups");
  EXPECT_TRUE(std::filesystem::path(path).filename().string().starts_with("qelvo_backup_"));

  EXPECT_EQ(call("open_help", R"({"page":"ledger"})"),
            Result(json::quote(folder_ + "/app/resources/help/ledger.html")));
  EXPECT_EQ(call("open_help", R"({"page":"../x"})"),
            Result(std::unexpect, "Unknown help page: ../x"));
  EXPECT_EQ(call("open_external", R"({"url":"https://www.trevanholm.com/"})"), Result("null"));
  EXPECT_EQ(call("open_external", R"({"url":"file:///etc/passwd"})"),
            Result(std::unexpect, "External URL scheme must be http, https, mailto or tel"));
}

TEST(HostCommands, DataPathsAndThePortableFlagComeFromTheState) {
  MainLoop loop;
  WorkerPool pool(1);
  CommandRouter router(pool, loop.poster());
  AppStateRegistry registry;
  int restarts = 0;
  add_host_commands(router, {registry, [&] { ++restarts; }, "/bin/true", {}});

  Replies replies;
  // Before setup has published the state.
  ASSERT_TRUE(router.dispatch_command("get_data_paths", "{}", replies.reply()));
  EXPECT_EQ(
      Result(replies.results.back()),
      Result(std::unexpect, "the application state is not available to command `get_data_paths`"));

  AppState state;
  state.database = "/home/أمل/Data/qelvo.sqlite";
  state.backups = "/home/أمل/Data/Backups";
  state.cache = "/home/a\"b\\c/Data/cache";
  state.portable = true;
  registry.publish(std::move(state));
  ASSERT_TRUE(router.dispatch_command("get_data_paths", R"({"ignored":1})", replies.reply()));
  EXPECT_EQ(replies.results.back(),
            Result(R"({"database":"/home/أمل/Data/qelvo.sqlite",)"
                   R"("backups":"/home/أمل/Data/Backups","cache":"/home/a\"b\\c/Data/cache"})"));
  ASSERT_TRUE(router.dispatch_command("get_is_portable", "{}", replies.reply()));
  EXPECT_EQ(Result(replies.results.back()), Result("true"));
  ASSERT_TRUE(router.dispatch_command("restart_app", "{}", replies.reply()));
  EXPECT_EQ(restarts, 1);
}

TEST(HostCommands, APathThatIsNotUtf8CannotBeAnswered) {
  AppState state;
  state.database = "/data/qelvo.sqlite";
  state.backups = "/data/Backups";
  state.cache = "/data/\xff\xfe/cache";
  EXPECT_EQ(get_data_paths(state), Answer(std::unexpect, "path contains invalid UTF-8 characters"));
  state.cache = "/data/cache";
  EXPECT_TRUE(get_data_paths(state));
  EXPECT_EQ(get_is_portable(state), Answer(json::Value::boolean(false)));
}

}  // namespace
}  // namespace qelvo
