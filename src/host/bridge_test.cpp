/*
 * Drives handle_bridge_call through a router whose main-thread poster runs work at once, and
 * through a WindowControl that records each call as text. This lets each test compare answers and
 * window operations in order, while a counter shows whether host code ran. The tests cover the
 * order of the origin and permission checks, exact names and grants, and the shell's own event and
 * close operations. They also cover a save's hold on its window until its answer is sent, and the
 * decoding of request paths.
 */
#include "host/bridge.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "testing/calls.h"

namespace qelvo {
namespace {

using testing::Result;

// No files are needed, because the context here serves only the origin, name and grant checks.
const EmbeddedAssets kNoAssets{{}, {"sha256-a", "sha256-b", "sha256-c"}};

// Each operation becomes one string in calls, in the order made. The save test also appends its
// answers here, so holds, answers and releases can be compared as one sequence.
class RecordingWindows final : public WindowControl {
 public:
  void listen(std::string_view window, std::string_view event) override {
    calls.push_back("listen " + std::string(window) + " " + std::string(event));
  }
  void unlisten(std::string_view window, std::string_view event) override {
    calls.push_back("unlisten " + std::string(window) + " " + std::string(event));
  }
  void destroy(std::string_view window) override {
    calls.push_back("destroy " + std::string(window));
  }
  void hold(std::string_view window) override { calls.push_back("hold " + std::string(window)); }
  void release(std::string_view window) override {
    calls.push_back("release " + std::string(window));
  }
  std::vector<std::string> calls;
};

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() {
    // Quick stand-ins, so that every answer arrives inside handle_bridge_call.
    for (const char* name : {"load_snapshot", "get_is_portable"}) {
      // Both commands answer true at once and bump host_runs_. The tests read this counter to show
      // that a refused call never reached host code.
      router_.add(name, Runs::kQuick, [this](const json::Value&) -> Answer {
        ++host_runs_;
        return json::Value::boolean(true);
      });
    }
  }

  // The defaults make a call that passes the origin check: the header and the page address are on
  // the asset origin, and the window is "main". A call answered twice or never fails the size
  // check.
  Result call(std::string command, std::string args = "{}",
              std::string origin = "qelvo://localhost",
              std::string page = "qelvo://localhost/index.html", std::string window = "main") {
    std::vector<CallResult> results;
    handle_bridge_call(context_, router_, windows_,
                       {std::move(command), CallText(std::move(args)), std::move(origin),
                        std::move(page), std::move(window)},
                       [&](CallResult result) { results.push_back(std::move(result)); });
    EXPECT_EQ(results.size(), 1u);
    return results.empty() ? Result(std::unexpect, "no answer") : results.front();
  }

  AppContext context_ = build_app_context(kNoAssets);
  WorkerPool pool_{1};
  // Posting runs the work at once on this thread, so a quick command's answer is already recorded
  // when handle_bridge_call returns.
  CommandRouter router_{pool_, [](std::function<void()> work) { work(); }};
  RecordingWindows windows_;
  int host_runs_ = 0;
};

Result failure(std::string text) {
  return Result(std::unexpect, std::move(text));
}

TEST_F(BridgeTest, CallsFromOtherPagesAreRefusedBeforeThePermissionCheck) {
  struct Case {
    const char* origin;
    const char* page;
    const char* command;
    const char* failure;
  };
  const Case cases[] = {
      {"https://evil.test", "qelvo://localhost/", "load_snapshot",
       "Command load_snapshot not allowed from origin https://evil.test"},
      {"null", "qelvo://localhost/", "load_snapshot",
       "Command load_snapshot not allowed from origin null"},
      {"", "qelvo://localhost/", "get_is_portable",
       "Command get_is_portable not allowed from origin "},
      {"qelvo://localhost.evil.test", "qelvo://localhost/", "load_snapshot",
       "Command load_snapshot not allowed from origin qelvo://localhost.evil.test"},
      // The right origin header from a window that shows another page.
      {"qelvo://localhost", "about:blank", "load_snapshot",
       "Command load_snapshot not allowed from origin qelvo://localhost"},
      {"qelvo://localhost", "https://evil.test/", "shell:dialog|open",
       "Command shell:dialog|open not allowed from origin qelvo://localhost"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.command, "{}", c.origin, c.page), failure(c.failure)) << c.origin;
  }
  EXPECT_EQ(host_runs_, 0);
  EXPECT_TRUE(windows_.calls.empty());
}

// Names match exactly. "load_snapshot " keeps its trailing space, hence two spaces before "not
// found". Only the first case reaches host code, so host_runs_ ends at 1.
TEST_F(BridgeTest, PermissionsAndNames) {
  struct Case {
    const char* command;
    const char* window;
    Result result;
  };
  const Case cases[] = {
      {"load_snapshot", "main", Result("true")},
      {"Load_snapshot", "main", failure("Command Load_snapshot not found")},
      {"load_snapshot ", "main", failure("Command load_snapshot  not found")},
      {"drop_tables", "main", failure("Command drop_tables not found")},
      {"shell:made|up", "main", failure("Command shell:made|up not found")},
      // Known to the shell, granted to no window.
      {"shell:dialog|open", "main", failure("Command shell:dialog|open not allowed by ACL")},
      {"shell:dialog|save", "main", failure("Command shell:dialog|save not allowed by ACL")},
      {"shell:window|set_size", "main",
       failure("Command shell:window|set_size not allowed by ACL")},
      // Host commands are granted to "main" only.
      {"load_snapshot", "other", failure("Command load_snapshot not allowed by ACL")},
      // Granted, but nothing in this build takes them.
      {"shell:updater|check", "main", failure("Command shell:updater|check not found")},
      {"save_document", "main", failure("Command save_document not found")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.command, "{}", "qelvo://localhost", "qelvo://localhost/", c.window), c.result)
        << c.command << " in " << c.window;
  }
  EXPECT_EQ(host_runs_, 1);
  EXPECT_TRUE(windows_.calls.empty());
}

// Arguments are parsed before the event is read. An object without "event" fails at the key, and
// "7" fails as not an object. Neither failure reaches the window, which leaves three recorded
// window calls.
TEST_F(BridgeTest, WindowEventsAndClosingAreTheShellsOwn) {
  EXPECT_EQ(call("shell:event|listen", R"({"event":"close-requested"})"), Result("null"));
  EXPECT_EQ(call("shell:event|unlisten", R"({"event":"close-requested"})"), Result("null"));
  EXPECT_EQ(call("shell:event|listen", "{}"),
            failure("invalid args `event` for command `shell:event|listen`: command "
                    "shell:event|listen missing required key event"));
  EXPECT_EQ(call("shell:event|listen", "7"),
            failure("invalid args for command `shell:event|listen`: expected a JSON object of "
                    "arguments"));
  EXPECT_EQ(call("shell:window|destroy"), Result("null"));
  EXPECT_EQ(windows_.calls,
            (std::vector<std::string>{"listen main close-requested",
                                      "unlisten main close-requested", "destroy main"}));
  EXPECT_EQ(host_runs_, 0);
}

// save_snapshot runs as a task on the pool's only worker and waits on the gate, while
// load_snapshot answers at once. The poster queues work for a main thread run by hand, so the
// save's answer goes out only when the test runs that work, with the release after it.
TEST_F(BridgeTest, ASaveHoldsItsWindowFromItsStartUntilItsAnswerIsSent) {
  std::promise<void> let_go;
  std::shared_future<void> gate = let_go.get_future().share();
  std::mutex mutex;
  std::condition_variable posted;
  std::vector<std::function<void()>> main_thread;
  WorkerPool pool(1);
  CommandRouter router(pool, [&](std::function<void()> work) {
    std::lock_guard<std::mutex> hold(mutex);
    main_thread.push_back(std::move(work));
    posted.notify_all();
  });
  router.add("save_snapshot", Runs::kTask, [gate](const json::Value&) -> Answer {
    gate.wait();
    return json::Value::integer(2);
  });
  router.add("load_snapshot", Runs::kQuick,
             [](const json::Value&) -> Answer { return json::Value::boolean(true); });
  auto send = [&](const char* command) {
    handle_bridge_call(context_, router, windows_,
                       {command, CallText("{}"), "qelvo://localhost", "qelvo://localhost/", "main"},
                       [this](CallResult result) {
                         // value_or(error) records either outcome as text, so a failure would show
                         // up in the sequence.
                         windows_.calls.push_back("answer " + result.value_or(result.error()));
                       });
  };

  send("save_snapshot");
  send("load_snapshot");
  // Held while the save runs; other commands neither hold nor release.
  EXPECT_EQ(windows_.calls, (std::vector<std::string>{"hold main", "answer true"}));

  // Opening the gate lets the save finish on the worker, which then posts its answer.
  let_go.set_value();
  {
    std::unique_lock<std::mutex> wait(mutex);
    // The predicate is checked under the lock before waiting, so a post made before the wait
    // begins is not missed.
    posted.wait(wait, [&] { return main_thread.size() == 1; });
  }
  // Running the posted work here delivers the save's answer, and the wrapper releases the window
  // after it.
  main_thread.front()();
  EXPECT_EQ(windows_.calls,
            (std::vector<std::string>{"hold main", "answer true", "answer 2", "release main"}));
}

// Only one leading "/" is removed. Malformed escapes such as "%zz" and a trailing "%2" stay as
// written, and both "" and "/" give the empty name.
TEST(CommandFromRequestPath, DecodesTheEscapesOfThePageScript) {
  const std::pair<const char*, const char*> cases[] = {
      {"/load_snapshot", "load_snapshot"},
      {"/shell%3Aevent%7Clisten", "shell:event|listen"},
      {"/Load%5Fsnapshot", "Load_snapshot"},
      {"/a%2Fb", "a/b"},
      {"/%zz", "%zz"},
      {"/a%2", "a%2"},
      {"/", ""},
      {"", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(command_from_request_path(path), name) << path;
}

}  // namespace
}  // namespace qelvo
