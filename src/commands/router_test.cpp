/*
 * Tests CommandRouter through a testing harness that owns a router and a main loop to pump. Each
 * test registers bodies with add, add_text or add_call, dispatches by name, and then checks
 * several things: the answer or error text, which thread ran the body, and when a follow-up ran
 * compared with the answer. Quick commands answer before dispatch returns. Task commands run on a
 * worker and reach the reply only through the main loop, so tests that dispatch directly pump the
 * loop until a reply arrives. A decoding table checks how declared Arguments turn JSON keys into
 * typed parameters, and which key an error names.
 */
#include "commands/router.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

#include "testing/calls.h"

namespace qelvo {
namespace {

using testing::MainLoop;
using testing::Replies;
using testing::Result;

// Gives each test a fresh router and loop. router_ and loop_ are references into calls_, bound in
// declaration order, so they must stay declared after calls_.
class RouterTest : public ::testing::Test {
 protected:
  // Dispatches through the harness and returns the outcome as a Result. Task answers are already
  // there when it returns, which the tests below rely on.
  Result call(std::string_view name, std::string args) { return calls_.call(name, args); }

  testing::Router calls_;
  CommandRouter& router_ = calls_.router;
  MainLoop& loop_ = calls_.loop;
};

// Lookup is exact. A different case, a surrounding space, a hyphen, an extra letter and the empty
// name are all refused.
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
    // A refused name returns false and never calls the reply, which the empty results check below
    // confirms.
    EXPECT_FALSE(router_.dispatch_command(name, "{}", replies.reply())) << name;
  }
  EXPECT_TRUE(replies.results.empty());
  // A body that returns an empty json::Value answers the text null. runs == 1 shows that none of
  // the refused names reached the body.
  EXPECT_EQ(call("load_snapshot", "{}"), Result("null"));
  EXPECT_EQ(runs, 1);
}

// A quick command's reply is recorded before dispatch_command returns, on the test's own thread,
// so no pumping is needed.
TEST_F(RouterTest, QuickCommandsAnswerOnTheCallingThreadBeforeReturning) {
  router_.add("get_is_portable", Runs::kQuick,
              [](const json::Value&) -> Answer { return json::Value::boolean(true); });
  Replies replies;
  ASSERT_TRUE(router_.dispatch_command("get_is_portable", "{}", replies.reply()));
  ASSERT_EQ(replies.results.size(), 1u);
  EXPECT_EQ(Result(replies.results[0]), Result("true"));
  // Replies records the thread of each reply next to its text.
  EXPECT_EQ(replies.threads[0], std::this_thread::get_id());
}

TEST_F(RouterTest, TaskCommandsRunOnAWorkerAndAnswerOnTheMainThread) {
  std::thread::id body_thread;
  router_.add("load_snapshot", Runs::kTask, [&](const json::Value&) -> Answer {
    body_thread = std::this_thread::get_id();
    // Objects are written compactly, so the expected text has no spaces.
    return json::Value::object({{"revision", json::Value::integer(4)}});
  });
  EXPECT_EQ(call("load_snapshot", "{}"), Result(R"({"revision":4})"));
  EXPECT_NE(body_thread, std::this_thread::get_id());
}

// The follow-up must run on the body's worker, and only after the answer has been posted. It
// blocks on answer_seen, so if it ran too early it would time out and report false.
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
  // The reply arrives while the follow-up is still blocked. Only then is answer_seen released,
  // which proves the ordering.
  loop_.pump_until([&] { return !replies.results.empty(); });
  answered.set_value();
  EXPECT_TRUE(follow_up.get_future().get());
  EXPECT_EQ(Result(replies.results[0]), Result("2"));
  // The body and the follow-up share one worker thread, and that thread is not the main thread.
  EXPECT_EQ(follow_up_thread, body_thread);
  EXPECT_NE(follow_up_thread, std::this_thread::get_id());
}

// What a command does after its answer may run once the router has gone (the program's router
// goes before the pool, which waits for the tasks still running): the pool's quiet time is still
// to be had through what the router gave it.
TEST(RouterLifetime, AFollowUpMaySetTheQuietTimeAfterTheRouterHasGone) {
  // router_gone keeps the follow-up blocked until the router's scope has closed, so quiet_time is
  // called strictly after the router is destroyed.
  std::promise<void> router_gone;
  std::shared_future<void> gone = router_gone.get_future().share();
  std::promise<void> quiet_ran;
  MainLoop loop;
  // With one worker the body and its follow-up share it. The pool outlives the router.
  WorkerPool pool(1);
  {
    // Answers reach the test thread through loop.poster(), which the pumping below drives.
    CommandRouter router(pool, loop.poster());
    router.add(
        "save_snapshot", Runs::kTask,
        [](const json::Value&) -> Answer { return json::Value::integer(2); },
        [gone, quiet_time = router.quiet_time(), &quiet_ran] {
          // Holds the worker until the router below has been destroyed.
          gone.wait();
          // The quiet_time callable was taken from the router while it existed. Calling it now,
          // with a zero duration, must still lead to quiet_ran being set.
          quiet_time(std::chrono::milliseconds(0), [&quiet_ran] { quiet_ran.set_value(); });
        });
    Replies replies;
    ASSERT_TRUE(router.dispatch_command("save_snapshot", "{}", replies.reply()));
    // The answer is in before the router goes, so only the follow-up outlives it.
    loop.pump_until([&] { return !replies.results.empty(); });
  }
  router_gone.set_value();
  // The bounded wait makes a lost callback fail the test instead of hanging it.
  EXPECT_EQ(quiet_ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// A body that has its answer as text already: the text is sent as it is, after the same
// argument decoding, and a throw is stopped the same way.
TEST_F(RouterTest, ATextBodysAnswerIsSentAsItIs) {
  // Arguments decodes name as text and passes it as a std::string. A CallResult is either answer
  // text or error text.
  router_.add_text("load_snapshot", Runs::kTask, Arguments{arg::text("name")},
                   [](std::string name) -> CallResult {
                     if (name == "throw") throw std::runtime_error("disk on fire");
                     if (name == "fail") return std::unexpected("refused");
                     // The spacing inside this text survives unchanged, which the first check
                     // compares byte for byte.
                     return R"({"data": null ,"revision":0})";
                   });
  EXPECT_EQ(call("load_snapshot", R"({"name":"x"})"), Result(R"({"data": null ,"revision":0})"));
  // A returned error is sent as it is, without the "ended abnormally" prefix that a throw gets.
  EXPECT_EQ(call("load_snapshot", R"({"name":"fail"})"), Result(std::unexpect, "refused"));
  EXPECT_EQ(call("load_snapshot", R"({"name":"throw"})"),
            Result(std::unexpect, "command `load_snapshot` ended abnormally: disk on fire"));
  // A missing key fails during decoding, before the body runs, with the same message form as a
  // body registered through add.
  EXPECT_EQ(call("load_snapshot", "{}"),
            Result(std::unexpect,
                   "invalid args `name` for command `load_snapshot`: command load_snapshot "
                   "missing required key name"));
}

// A body that reads the call itself gets it as dispatched, with what the host knows of how its
// text was made; what it leaves over is let go once the answer is on its way, before the
// follow-up runs. A throw is stopped as for every body.
TEST_F(RouterTest, ACallBodyReadsTheCallItselfAndItsLeftoversGoAfterTheAnswer) {
  // A type of its own, so that the base_note check compares the identity of this one object
  // (shared_ptr equality compares pointers).
  struct Note : TextNote {};
  auto note = std::make_shared<const Note>();
  // A weak pointer lets the test see when the leftovers are released without keeping them alive
  // itself.
  std::weak_ptr<void> leftover;
  std::promise<bool> gone_at_follow_up;
  router_.add_call(
      "save_snapshot", Runs::kTask,
      [&](const CallText& call, std::shared_ptr<void>& leftovers) -> CallResult {
        auto kept = std::make_shared<int>(7);
        leftover = kept;
        // Handing kept to leftovers keeps the int alive past the body. It must be gone by the
        // follow-up, which records whether the weak pointer has expired.
        leftovers = kept;
        EXPECT_EQ(call.base_note, note);
        EXPECT_EQ(call.copies, (std::vector<TextCopy>{{1, 0, 2}}));
        // call.json() is the dispatched text {x}, which is not valid JSON. The call body gets it
        // undecoded and quotes it into a JSON string.
        return "\"" + std::string(call.json()) + "\"";
      },
      [&] { gone_at_follow_up.set_value(leftover.expired()); });
  router_.add_call("load_snapshot", Runs::kTask,
                   [](const CallText&, std::shared_ptr<void>&) -> CallResult {
                     throw std::runtime_error("disk on fire");
                   });
  // Built straight from text, with a note and one copy record, and dispatched through the
  // harness's CallText form of call.
  CallText call(std::string("{x}"));
  call.base_note = note;
  call.copies = {{1, 0, 2}};
  EXPECT_EQ(calls_.call("save_snapshot", call), Result("\"{x}\""));
  EXPECT_TRUE(gone_at_follow_up.get_future().get());
  // this-> is needed because the local variable call hides the fixture's method.
  EXPECT_EQ(this->call("load_snapshot", "{}"),
            Result(std::unexpect, "command `load_snapshot` ended abnormally: disk on fire"));
}

// A throwing body still answers, with an error text naming the command, for task and quick
// commands alike.
TEST_F(RouterTest, AThrowingBodyGivesATextNotAHang) {
  router_.add("load_snapshot", Runs::kTask,
              [](const json::Value&) -> Answer { throw std::runtime_error("disk on fire"); });
  // A thrown value that is not an exception gives the message without a colon or any text after
  // it.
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
  // The shared_future is copied into the body, so the body holds its worker until
  // release.set_value().
  router_.add("load_snapshot", Runs::kTask, [released](const json::Value&) -> Answer {
    released.wait();
    return json::Value::string("slow");
  });
  router_.add("load_channel_cache", Runs::kTask,
              [](const json::Value&) -> Answer { return json::Value::string("fast"); });
  router_.add("get_is_portable", Runs::kQuick,
              [](const json::Value&) -> Answer { return json::Value::boolean(false); });

  Replies slow;
  // Dispatched directly rather than through call, so the test does not wait for this answer.
  ASSERT_TRUE(router_.dispatch_command("load_snapshot", "{}", slow.reply()));
  // While the slow task holds its worker, a quick command answers at once and another task
  // finishes first: answers arrive in any order.
  EXPECT_EQ(call("get_is_portable", "{}"), Result("false"));
  // This can only complete if another worker is free while load_snapshot blocks its own.
  EXPECT_EQ(call("load_channel_cache", "{}"), Result(R"("fast")"));
  // Still empty, because the slow body has not been released.
  EXPECT_TRUE(slow.results.empty());
  release.set_value();
  // Even once released, the slow answer appears only when the main loop is pumped.
  loop_.pump_until([&] { return !slow.results.empty(); });
  EXPECT_EQ(Result(slow.results[0]), Result(R"("slow")"));
}

// Arguments must be a JSON object. Both a non-object and text that does not parse fail before the
// body runs.
TEST_F(RouterTest, ArgumentsThatAreNotAnObjectFailTheCall) {
  router_.add("open_help", Runs::kQuick,
              [](const json::Value&) -> Answer { return json::Value(); });
  EXPECT_EQ(call("open_help", "[]"),
            Result(std::unexpect,
                   "invalid args for command `open_help`: expected a JSON object of arguments"));
  // The expected text embeds json::parse's own error for "{", so the test does not depend on that
  // wording.
  EXPECT_EQ(call("open_help", "{"), Result(std::unexpect, "invalid args for command `open_help`: " +
                                                              json::parse("{").error()));
}

// Commands that decode their arguments as the store's, the backups' and the help pages' do; the
// bodies record what they got.
class DecodingTest : public RouterTest {
 protected:
  // Each body writes into stored_ what it decoded. The table clears stored_ per case, so if it is
  // still empty the body never ran.
  void SetUp() override {
    router_.add("save_snapshot", Runs::kTask,
                Arguments{arg::any("data"), arg::int64("expectedRevision")},
                [this](const json::Value* data, std::int64_t expected) -> Answer {
                  // data arrives as a pointer to the raw value, so a JSON null counts as present
                  // and is written back as null.
                  stored_ = json::write(*data) + " at " + std::to_string(expected);
                  // Answers expected + 1. For example, -9223372036854775807 answers
                  // -9223372036854775806.
                  return json::Value::integer(expected + 1);
                });
    router_.add("save_auto_backup", Runs::kTask,
                Arguments{arg::text("content"), arg::optional_uint64("keep")},
                [this](const std::string& content, std::optional<std::uint64_t> keep) -> Answer {
                  // An absent or null keep decodes as nullopt, which the body writes as 7.
                  stored_ = content + " keeping " + std::to_string(keep.value_or(7));
                  return json::Value::string("/backups/auto.json");
                });
    router_.add(
        "open_help", Runs::kQuick, Arguments{arg::text("page")},
        [](const std::string& page) -> Answer { return json::Value::string("/help/" + page); });
  }
  // Empty until a body runs.
  std::optional<std::string> stored_;
};

TEST_F(DecodingTest, ArgumentTable) {
  // One dispatch, its expected Result, and the exact text the body should have stored.
  struct Case {
    const char* command;
    const char* args;
    Result result;
    const char* stored;  // nullptr: the body did no work
  };
  // Wraps an error text as an expected failed Result.
  const auto failed = [](std::string text) { return Result(std::unexpect, std::move(text)); };
  // At the integer limits, 9223372036854775808 is one past the i64 maximum and is refused as a
  // value, while -9223372036854775807 fits. 3.0 and 1e2 are refused as floating point even though
  // they are whole.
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
    // Cleared for each case, so text stored by an earlier case cannot satisfy this one.
    stored_.reset();
    EXPECT_EQ(call(c.command, c.args), c.result) << c.command << " " << c.args;
    if (c.stored) {
      EXPECT_EQ(stored_, std::optional<std::string>(c.stored)) << c.args;
    } else {
      // The streamed message is evaluated only when the check fails, that is, only when stored_
      // holds a value.
      EXPECT_FALSE(stored_) << c.args << " stored " << *stored_;
    }
  }
}

// folder is supplied by the host from the command name, not read from the JSON. It comes first in
// the table, so its error wins over a missing name.
TEST_F(RouterTest, ArgumentsTheBridgeSuppliesAreDecodedBeforeThePages) {
  bool available = false;
  const Supplied<std::string> folder{
      [&](std::string_view command) -> std::expected<std::string, std::string> {
        // This text becomes the call's error unchanged, with no invalid-args prefix.
        if (!available) return std::unexpected("nothing for `" + std::string(command) + "` yet");
        return std::string("/cache");
      }};
  int runs = 0;
  router_.add("load_channel_cache", Runs::kTask, Arguments{folder, arg::text("name")},
              [&](const std::string& folder, const std::string& name) -> Answer {
                ++runs;
                return json::Value::string(folder + "/" + name);
              });
  EXPECT_EQ(call("load_channel_cache", "{}"),
            Result(std::unexpect, "nothing for `load_channel_cache` yet"));
  available = true;
  EXPECT_EQ(call("load_channel_cache", "{}"),
            Result(std::unexpect,
                   "invalid args `name` for command `load_channel_cache`: command "
                   "load_channel_cache missing required key name"));
  // Neither failure reached the body.
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(call("load_channel_cache", R"({"name":"news"})"), Result(R"("/cache/news")"));
  EXPECT_EQ(runs, 1);
}

// A void success and an empty optional both become JSON null, a string becomes a JSON string, and
// every error text passes through.
TEST(ToAnswer, NullForDoneOrAbsentTheTextOtherwise) {
  using Text = std::expected<std::string, std::string>;
  using MaybeText = std::expected<std::optional<std::string>, std::string>;
  EXPECT_EQ(to_answer(std::expected<void, std::string>()), Answer(json::Value()));
  EXPECT_EQ(to_answer(std::expected<void, std::string>(std::unexpect, "no")),
            Answer(std::unexpect, "no"));
  EXPECT_EQ(to_answer(Text("/a")), Answer(json::Value::string("/a")));
  EXPECT_EQ(to_answer(Text(std::unexpect, "no")), Answer(std::unexpect, "no"));
  EXPECT_EQ(to_answer(MaybeText(std::nullopt)), Answer(json::Value()));
  EXPECT_EQ(to_answer(MaybeText(std::optional<std::string>("/b"))),
            Answer(json::Value::string("/b")));
  EXPECT_EQ(to_answer(MaybeText(std::unexpect, "no")), Answer(std::unexpect, "no"));
}

}  // namespace
}  // namespace qelvo
