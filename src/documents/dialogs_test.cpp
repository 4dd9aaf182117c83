/*
 * Tests for DialogReply delivering only once, for MainThreadDialogs handing a dialog from a
 * blocked worker to a main loop and back, and for ScriptedDialogs answering from a script file
 * named by an environment variable. MainLoop queues posted functions under a mutex and runs them
 * on whichever thread calls run(). HeldDialogs keeps each reply, so a test decides when a dialog
 * answers or whether it goes away unanswered.
 */
#include "documents/dialogs.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "documents/scripted_dialogs.h"
#include "testing/test_folder.h"

namespace qelvo::documents {
namespace {

using testing::read_file;
using testing::TestFolder;
using testing::write_file;

const SaveDialogOptions kSaveCsv{"summary.csv", {"CSV", {"csv"}}};
const OpenDialogOptions kOpenJson{{"JSON", {"json"}}};

// A stand-in for the GLib main loop: functions posted from any thread run, in order, on the
// thread that calls run_until_idle_after().
class MainLoop {
 public:
  PostToMain poster() {
    // The returned poster captures this, so the loop must outlive every MainThreadDialogs built
    // from it. notify_one wakes a run() that is waiting on an empty queue.
    return [this](std::function<void()> work) {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
      wake_.notify_one();
    };
  }
  // Runs posted functions until `count` have run.
  void run(int count) {
    for (int i = 0; i < count; ++i) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        // Blocks until something is posted, so run(1) can be called before the worker has posted
        // anything.
        wake_.wait(lock, [this] { return !queue_.empty(); });
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      // Records the running thread, so the test can check that each dialog was shown on the thread
      // that plays the main loop.
      ran_on_.push_back(std::this_thread::get_id());
      work();
    }
  }
  const std::vector<std::thread::id>& ran_on() const { return ran_on_; }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread::id> ran_on_;
};

// Native dialogs that keep the replies for the test to answer or drop.
class HeldDialogs final : public NativeDialogs {
 public:
  void show_save(const SaveDialogOptions& options, DialogReply reply) override {
    shown.push_back("save " + options.suggested_name);
    // Holding the reply keeps its destructor from delivering "gone"; the test later answers it or
    // clears it.
    replies.push_back(std::move(reply));
  }
  void show_open(const OpenDialogOptions& options, DialogReply reply) override {
    shown.push_back("open " + options.filter.name);
    replies.push_back(std::move(reply));
  }
  std::vector<std::string> shown;
  std::vector<DialogReply> replies;
};

TEST(DialogReplyTest, DeliversOnceAndReportsADialogDestroyedUnanswered) {
  std::vector<std::optional<DialogAnswer>> delivered;
  const auto record = [&](std::optional<DialogAnswer> a) { delivered.push_back(std::move(a)); };
  {
    DialogReply reply(record);
    reply.answer(DialogAnswer::path("/a.csv"));
    // Ignored, because the first answer emptied the deliver function.
    reply.answer(DialogAnswer::nothing());
  }
  { DialogReply unanswered(record); }
  {
    DialogReply first(record);
    // Three deliveries in all: the path, nullopt from `unanswered`, and nullopt from `second`.
    // `first` adds nothing.
    DialogReply second(std::move(first));  // the moved-from reply delivers nothing
  }
  ASSERT_EQ(delivered.size(), 3u);
  EXPECT_EQ(delivered[0], DialogAnswer::path("/a.csv"));
  EXPECT_EQ(delivered[1], std::nullopt);
  EXPECT_EQ(delivered[2], std::nullopt);
}

// The worker waits while the dialog is shown on the main thread, and gets its answer there.
TEST(MainThreadDialogsTest, ShowsOnTheMainThreadAndWaitsForTheAnswer) {
  MainLoop loop;
  HeldDialogs native;
  MainThreadDialogs dialogs(native, loop.poster());

  std::optional<std::expected<DialogAnswer, std::string>> saved, opened;
  // save and open block until they are answered, so they run on a worker while this thread acts as
  // the main loop.
  std::thread worker([&] {
    saved = dialogs.save(kSaveCsv);
    opened = dialogs.open(kOpenJson);
  });
  // Runs the posted show_save. The worker stays blocked in save until the answer below. Open is
  // posted only after save returns, so the second run(1) waits for it.
  loop.run(1);
  ASSERT_EQ(native.shown, std::vector<std::string>{"save summary.csv"});
  // Answering sets the promise that the worker's save is waiting on.
  native.replies[0].answer(DialogAnswer::path("/home/u/summary.csv"));
  loop.run(1);
  native.replies[1].answer(DialogAnswer::url("content://x/y.json"));
  worker.join();

  // Both posted functions ran on this test thread, not on the worker.
  EXPECT_EQ(loop.ran_on(), std::vector<std::thread::id>(2, std::this_thread::get_id()));
  EXPECT_EQ(native.shown, (std::vector<std::string>{"save summary.csv", "open JSON"}));
  EXPECT_EQ(*saved, DialogAnswer::path("/home/u/summary.csv"));
  EXPECT_EQ(*opened, DialogAnswer::url("content://x/y.json"));
}

TEST(MainThreadDialogsTest, ADialogGoneWithoutAnsweringIsChannelClosed) {
  const std::expected<DialogAnswer, std::string> closed(std::unexpect, "channel closed");

  // The native dialog lets go of its reply.
  MainLoop loop;
  HeldDialogs native;
  MainThreadDialogs dialogs(native, loop.poster());
  std::optional<std::expected<DialogAnswer, std::string>> answer;
  std::thread worker([&] { answer = dialogs.open(kOpenJson); });
  loop.run(1);
  // Destroying the held reply delivers nullopt, which the waiting open reports as "channel
  // closed".
  native.replies.clear();
  worker.join();
  EXPECT_EQ(*answer, closed);

  // The main loop throws the posted function away without running it.
  MainThreadDialogs unposted(native, [](std::function<void()>) {});
  EXPECT_EQ(unposted.save(kSaveCsv), closed);
  EXPECT_EQ(native.shown.size(), 1u);
}

class ScriptedDialogsTest : public ::testing::Test {
 protected:
  std::expected<DialogAnswer, std::string> save() { return dialogs_.save(kSaveCsv); }
  std::expected<DialogAnswer, std::string> open() { return dialogs_.open(kOpenJson); }

  TestFolder dir_;
  std::string script_ = dir_ / "answers";
  ScriptedDialogs native_{script_};
  // Runs each posted function at once on the caller's thread, so there is no separate main loop in
  // these tests.
  MainThreadDialogs dialogs_{native_, [](std::function<void()> work) { work(); }};
};

TEST_F(ScriptedDialogsTest, AnswersOneScriptLinePerDialogAndLogsEachDialog) {
  // Traced answers: the CR of "cancel\r\n" is ignored. Only the first blank after "path"
  // separates, which leaves " two blanks.csv". "drop" and the unknown "maybe" both close the
  // channel. A seventh dialog finds no line.
  write_file(script_,
             "path /home/u/summary\n"
             "cancel\r\n"
             "url content://docs/document/7\n"
             "drop\n"
             "path  two blanks.csv\n"
             "maybe\n");
  using Answer = std::expected<DialogAnswer, std::string>;
  const Answer closed(std::unexpect, "channel closed");
  EXPECT_EQ(save(), Answer(DialogAnswer::path("/home/u/summary")));
  EXPECT_EQ(open(), Answer(DialogAnswer::nothing()));
  EXPECT_EQ(save(), Answer(DialogAnswer::url("content://docs/document/7")));
  EXPECT_EQ(save(), closed);
  EXPECT_EQ(save(), Answer(DialogAnswer::path(" two blanks.csv")));
  EXPECT_EQ(open(), closed);  // a line of no known form
  EXPECT_EQ(open(), closed);  // no line left

  // Each log line is a JSON object: the dialog, its options, then the answer as written. The
  // missing seventh line is logged as "drop".
  const std::string save_head =
      R"({"dialog":"save","suggestedName":"summary.csv","filter":{"name":"CSV","extensions":["csv"]},)";
  const std::string open_head =
      R"({"dialog":"open","filter":{"name":"JSON","extensions":["json"]},)";
  EXPECT_EQ(read_file(native_.log_path()),
            save_head + R"("answer":"path /home/u/summary"})" + "\n" +  //
                open_head + R"("answer":"cancel"})" + "\n" +            //
                save_head + R"("answer":"url content://docs/document/7"})" + "\n" + save_head +
                R"("answer":"drop"})" + "\n" +  //
                save_head + R"("answer":"path  two blanks.csv"})" + "\n" + open_head +
                R"("answer":"maybe"})" + "\n" +  //
                open_head + R"("answer":"drop"})" + "\n");
}

// The script is read again for every dialog, so a running program takes answers added later.
TEST_F(ScriptedDialogsTest, ReadsTheScriptAfreshForEveryDialog) {
  // No script file exists yet.
  EXPECT_EQ(save().error(), "channel closed");
  write_file(script_, "cancel\npath /x.csv\n");
  // The second dialog gets the second line rather than "cancel", so the dialog that found no
  // script still used up line one.
  EXPECT_EQ(save(), DialogAnswer::path("/x.csv"));
}

TEST(ScriptedDialogsSwitchTest, TheEnvironmentSwitchNamesTheScript) {
  ::unsetenv("QELVO_TEST_DIALOG");
  // Unset or empty means no scripted dialogs. The log path is the script path with ".log"
  // appended.
  EXPECT_EQ(scripted_dialogs_from_environment(), nullptr);
  ::setenv("QELVO_TEST_DIALOG", "", 1);
  EXPECT_EQ(scripted_dialogs_from_environment(), nullptr);
  ::setenv("QELVO_TEST_DIALOG", "/tmp/answers", 1);
  auto scripted = scripted_dialogs_from_environment();
  ASSERT_NE(scripted, nullptr);
  EXPECT_EQ(scripted->script_path(), "/tmp/answers");
  EXPECT_EQ(scripted->log_path(), "/tmp/answers.log");
  ::unsetenv("QELVO_TEST_DIALOG");
}

}  // namespace
}  // namespace qelvo::documents
