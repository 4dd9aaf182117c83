/*
 * Tests the host command table through the router. One fixture runs commands against a real
 * snapshot database and help folder on disk. The plain tests check which names are registered, the
 * answers of get_data_paths and get_is_portable, and when the newDatabaseWithBackups member
 * appears. Commands are dispatched as names with JSON argument text, and results are compared as
 * JSON text or error strings. The router, pool and loop must be destroyed before the state and
 * objects their tasks use, which fixes the order of members and locals.
 */
#include "host/host_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/app_context.h"
#include "testing/calls.h"
#include "testing/fixtures.h"
#include "testing/test_folder.h"

namespace qelvo {
namespace {

using testing::fixture_text;
using testing::MainLoop;
using testing::Replies;
using testing::Result;

// The host's commands through the router, on a real data folder of their own.
class HostCommandsOnDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The database lives in "Data" beside a legacy file that does not exist.
    auto db = storage::open_snapshot_database(folder_ / "Data", folder_ / "legacy.json");
    ASSERT_TRUE(db) << db.error();
    registry_.publish(make_app_state(std::move(*db), false));

    // A help page beside a pretend executable, opened by an opener that succeeds at once.
    std::filesystem::create_directories(folder_ / "app/resources/help");
    std::ofstream(folder_ / "app/resources/help/ledger.html") << "<p>help</p>";
    // Services in aggregate order: the registry, a restart that does nothing, an opener that exits
    // successfully, and both help folders set to the pretend app folder.
    add_host_commands(router_.router,
                      {registry_, [] {}, "/bin/true", {folder_ / "app", folder_ / "app"}});

    // The fixture is sent through the parser and writer, so the text sent matches what json::write
    // produces.
    snapshot_ = json::write(*json::parse(fixture_text("snapshot-minimal.json")));
  }

  Result call(std::string_view name, std::string args) { return router_.call(name, args); }

  testing::TestFolder folder_;
  AppStateRegistry registry_;
  std::string snapshot_;
  testing::Router router_;  // last: it goes first, once the tasks that use the state are done
};

TEST_F(HostCommandsOnDiskTest, SavesAreDecodedBeforeAnythingIsStoredAndStaleOnesRefused) {
  // An empty database loads as null data at revision 0.
  EXPECT_EQ(call("load_snapshot", "{}"), Result(R"({"data":null,"revision":0})"));
  // A string revision is refused while the arguments are decoded; the load that follows shows
  // nothing was stored.
  EXPECT_EQ(call("save_snapshot", R"({"data":)" + snapshot_ + R"(,"expectedRevision":"3"})"),
            Result(std::unexpect,
                   "invalid args `expectedRevision` for command `save_snapshot`: invalid "
                   "type: string \"3\", expected i64"));
  EXPECT_EQ(call("load_snapshot", "{}"), Result(R"({"data":null,"revision":0})"));

  // The unknown "note" member is ignored; revision 0 matches, so the save answers the new revision
  // 1.
  EXPECT_EQ(
      call("save_snapshot", R"({"note":"x","data":)" + snapshot_ + R"(,"expectedRevision":0})"),
      Result("1"));
  // Expected revision 0 is now stale because the store is at 1.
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
  // A name containing path parts is refused as an unknown channel.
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
  // The refused save wrote nothing, and is_empty would fail if the Backups folder did not exist.
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "Data/Backups"));
  const std::string content = fixture_text("backup-valid.json");
  // json::quote embeds the backup as a JSON string, because the command takes its content as text.
  Result saved = call("save_auto_backup", "{\"content\":" + json::quote(content) + "}");
  ASSERT_TRUE(saved) << saved.error();
  const std::string path = json::parse(*saved)->as_string();
  EXPECT_EQ(std::filesystem::path(path).parent_path(), folder_ / "Data/Backups");
  EXPECT_TRUE(std::filesystem::path(path).filename().string().starts_with("qelvo_backup_"));

  // The answer is the page's file, resources/help/<page>.html under the help folder.
  EXPECT_EQ(call("open_help", R"({"page":"ledger"})"),
            Result(json::quote(folder_ / "app/resources/help/ledger.html")));
  EXPECT_EQ(call("open_help", R"({"page":"../x"})"),
            Result(std::unexpect, "Unknown help page: ../x"));
  // An https URL is accepted and handed to the opener, while the file scheme is refused.
  EXPECT_EQ(call("open_external", R"({"url":"https://www.trevanholm.com/"})"), Result("null"));
  EXPECT_EQ(call("open_external", R"({"url":"file:///etc/passwd"})"),
            Result(std::unexpect, "External URL scheme must be http, https, mailto or tel"));
}

// Dialogs whose user always cancels.
class CancelledDialogs final : public documents::Dialogs {
 public:
  // Returning nothing stands for the user cancelling the dialog.
  std::expected<documents::DialogAnswer, std::string> save(
      const documents::SaveDialogOptions&) override {
    return documents::DialogAnswer::nothing();
  }
  std::expected<documents::DialogAnswer, std::string> open(
      const documents::OpenDialogOptions&) override {
    return documents::DialogAnswer::nothing();
  }
};

TEST(HostCommands, TheModulesTogetherTakeTheFourteenNamesAndNoOther) {
  // Before the pool: whatever the tasks use outlives those still running when it goes.
  AppStateRegistry registry;
  CancelledDialogs dialogs;
  int restarts = 0;
  MainLoop loop;
  WorkerPool pool(2);
  // Without the dialogs and the print step the three commands that need them are not added.
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "with dialogs and printing" : "without");
    CommandRouter router(pool, loop.poster());
    // Each pass gets a fresh router; restart_app runs once per pass, so the shared counter reaches
    // 2.
    HostCommandServices services{registry, [&] { ++restarts; }, "/bin/true", {}};
    if (full) {
      services.dialogs = &dialogs;
      services.print_page_to_pdf = [](pdf::PrintJob) {};
      services.post_to_main = loop.poster();
    }
    add_host_commands(router, services);
    for (std::string_view name : kHostCommands) {
      // These three depend on the dialogs or the print step.
      const bool needs_dialogs =
          name == "save_document" || name == "read_backup" || name == "export_pdf";
      Replies replies;
      // dispatch_command reports whether the name is registered; without the services, the three
      // return false.
      EXPECT_EQ(router.dispatch_command(name, "{}", replies.reply()), full || !needs_dialogs)
          << name;
      // Waits for each reply so every command finishes before the next one; for an unregistered
      // name no reply comes, so the predicate is true at once.
      loop.pump_until([&] { return !replies.results.empty() || (!full && needs_dialogs); });
    }
    Replies none;
    // A name outside the table is refused in both passes.
    EXPECT_FALSE(router.dispatch_command("print_to_pdf", "{}", none.reply()));
  }
  EXPECT_EQ(restarts, 2);
}

TEST(HostCommands, DataPathsAndThePortableFlagComeFromTheState) {
  AppStateRegistry registry;
  int restarts = 0;
  MainLoop loop;
  WorkerPool pool(1);
  CommandRouter router(pool, loop.poster());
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
  // The quote and backslash must come back escaped in the JSON, while the Arabic letters stay as
  // UTF-8.
  state.cache = "/home/a\"b\\c/Data/cache";
  state.portable = true;
  registry.publish(std::move(state));
  // Extra arguments are ignored.
  ASSERT_TRUE(router.dispatch_command("get_data_paths", R"({"ignored":1})", replies.reply()));
  // No fourth member appears, because new_database_with_backups is false by default.
  EXPECT_EQ(replies.results.back(),
            Result(R"({"database":"/home/أمل/Data/qelvo.sqlite",)"
                   R"("backups":"/home/أمل/Data/Backups","cache":"/home/a\"b\\c/Data/cache"})"));
  ASSERT_TRUE(router.dispatch_command("get_is_portable", "{}", replies.reply()));
  EXPECT_EQ(Result(replies.results.back()), Result("true"));
  ASSERT_TRUE(router.dispatch_command("restart_app", "{}", replies.reply()));
  EXPECT_EQ(restarts, 1);
}

// A database lost or emptied beside the automatic backups of the household it held: the data
// paths say so, for the interface to point to the restore; in every other case they are the
// three paths alone.
TEST(HostCommands, ANewDatabaseBesideAutomaticBackupsIsSaidInTheDataPaths) {
  struct Case {
    const char* name;
    bool backup;     // "Backups" holds an automatic backup
    bool written;    // the database holds a snapshot
    bool truncated;  // then the database file is cut to nothing
    bool said;
  };
  // Only a new or emptied database next to a backup is flagged: a backup alone or a written
  // database is not enough.
  const Case cases[] = {
      {"a new database beside a backup", true, false, false, true},
      {"a new database, no backup", false, false, false, false},
      {"a written database beside a backup", true, true, false, false},
      {"a written database cut to nothing beside a backup", true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestFolder folder;
    const std::string data = folder / "Data";
    if (c.backup) {
      std::filesystem::create_directories(data + "/Backups");
      // A file named with the automatic backup prefix.
      std::ofstream(data + "/Backups/qelvo_backup_1788000000000.json") << "{}";
    }
    if (c.written) {
      auto db = storage::open_snapshot_database(data, folder / "legacy.json");
      ASSERT_TRUE(db) << db.error();
      ASSERT_TRUE(storage::save_snapshot_checked(
          *db, *json::parse(fixture_text("snapshot-minimal.json")), 0));
    }
    if (c.truncated) {
      // The write-ahead log and shared-memory files are removed first, so the saved snapshot
      // cannot return from the log when the emptied file is reopened.
      for (const char* name : {"/qelvo.sqlite-wal", "/qelvo.sqlite-shm"}) {
        std::filesystem::remove(data + name);
      }
      std::filesystem::resize_file(data + "/qelvo.sqlite", 0);
    }
    auto db = storage::open_snapshot_database(data, folder / "legacy.json");
    ASSERT_TRUE(db) << db.error();
    const AppState state = make_app_state(std::move(*db), false);
    EXPECT_EQ(state.new_database_with_backups, c.said);
    // The expected text is built from the test's data folder and compared exactly, member order
    // included.
    const std::string paths = R"({"database":")" + data + R"(/qelvo.sqlite","backups":")" + data +
                              R"(/Backups","cache":")" + data + R"(/cache")";
    auto answer = get_data_paths(state);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(json::write(*answer), paths + (c.said ? R"(,"newDatabaseWithBackups":true})" : "}"));
  }
}

TEST(HostCommands, APathThatIsNotUtf8CannotBeAnswered) {
  AppState state;
  state.database = "/data/qelvo.sqlite";
  state.backups = "/data/Backups";
  // The bytes 0xFF and 0xFE never occur in valid UTF-8.
  state.cache = "/data/\xff\xfe/cache";
  EXPECT_EQ(get_data_paths(state), Answer(std::unexpect, "path contains invalid UTF-8 characters"));
  state.cache = "/data/cache";
  EXPECT_TRUE(get_data_paths(state));
  // portable is false by default, and get_is_portable answers it as a JSON boolean.
  EXPECT_EQ(get_is_portable(state), Answer(json::Value::boolean(false)));
}

}  // namespace
}  // namespace qelvo
