// Opening the store: the schema it sets up, the files it refuses and leaves alone, and the
// constraints the file itself enforces.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/fault_injecting_file_system.h"
#include "storage/storage.h"
#include "testing/sqlite_rows.h"
#include "testing/test_household.h"

namespace qelvo::storage {
namespace {

using namespace testing;
namespace stdfs = std::filesystem;

// The table names a new store holds, in the name order the query returns them, each quoted and
// newline-ended as rows prints text: meta and settings from kCreateMetaAndSettings, the rest from
// ensure_collection_tables.
constexpr const char* kTableList =
    "'annualExpenses'\n'associations'\n'budgets'\n'categories'\n'debtsPayable'\n"
    "'exchangeRates'\n'familyMembers'\n'meta'\n'receivables'\n'recurringExpenses'\n"
    "'reminders'\n'settings'\n'transactions'\n'wallets'\n";

// A database file made by another program: `setup` runs on a plain connection to it.
void make_foreign_file(const std::string& path, const std::string& setup) {
  // Opened with plain sqlite3_open rather than the store's flags and file system, so the file is
  // made as another program would make it; this connection is closed before the store opens the
  // file.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(exec(db, setup), "");
  sqlite3_close(db);
}

// create_directories makes every missing folder on the way, so a, b and Data all come into being
// from one opening.
TEST(OpenTest, AFreshNestedFolderGetsTheFoldersTheFileAndSchemaVersionOne) {
  TestFolder dir;
  const std::string data = dir / "a/b/Data";
  SnapshotDatabase db = open_or_die(data, dir / "legacy/tauri-migration.json");

  EXPECT_EQ(db.database_path(), data + "/qelvo.sqlite");
  EXPECT_EQ(db.backups_path(), data + "/Backups");
  EXPECT_EQ(db.cache_path(), data + "/cache");
  EXPECT_EQ(db.legacy_path(), dir / "legacy/tauri-migration.json");
  EXPECT_TRUE(stdfs::is_directory(db.backups_path()));
  EXPECT_TRUE(stdfs::is_directory(db.cache_path()));
  EXPECT_TRUE(stdfs::is_regular_file(db.database_path()));
  // Only the path string is kept in legacy_path_; opening creates nothing there.
  EXPECT_FALSE(stdfs::exists(dir / "legacy")) << "the legacy folder is only looked at, later";

  sqlite3* c = db.connection();
  EXPECT_EQ(rows(c, "PRAGMA user_version"), "1\n");
  // The store switches to the write-ahead log through kPragmas before its schema transaction, so
  // even a new file reads back as wal.
  EXPECT_EQ(rows(c, "PRAGMA journal_mode"), "'wal'\n");
  EXPECT_EQ(rows(c, "PRAGMA foreign_keys"), "1\n");
  EXPECT_EQ(rows(c, "PRAGMA synchronous"), "2\n");  // FULL
  EXPECT_EQ(rows(c, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"), kTableList);
  // The one meta row inserted with the schema: singleton 1, initialized 0 with revision 0 as the
  // pair check demands, legacy_checked 0, no legacy_error and an empty JSON object as
  // extra_payload.
  EXPECT_EQ(rows(c, "SELECT * FROM meta"), "1,0,0,0,NULL,'{}'\n");
  EXPECT_EQ(rows(c, "SELECT count(*) FROM settings"), "0\n");
  // The stored statement is the quoted table name followed by kCollectionColumns verbatim, so an
  // edit to that column text must be made here too.
  EXPECT_EQ(rows(c, "SELECT sql FROM sqlite_master WHERE name='wallets'"),
            "'CREATE TABLE \"wallets\" (id TEXT PRIMARY KEY NOT NULL,position INTEGER NOT NULL "
            "UNIQUE CHECK(position>=0),payload TEXT NOT NULL CHECK(json_valid(payload) AND "
            "json_type(payload)='object' AND json_type(payload,'$.id')='text' AND "
            "json_extract(payload,'$.id')=id))'\n");
}

// A second opening of a version-1 file only runs CREATE TABLE IF NOT EXISTS for each collection,
// so the dump, rows included, must match exactly.
TEST(OpenTest, OpeningAgainChangesNothing) {
  TestFolder dir;
  std::string before;
  {
    SnapshotDatabase db = open_or_die(dir / "data", dir / "legacy.json");
    // Saving a household first makes the comparison cover rows as well as the empty schema.
    ASSERT_TRUE(save_snapshot_checked(db, make_household(3), 0));
    before = dump(db.connection());
  }
  SnapshotDatabase db = open_or_die(dir / "data", dir / "legacy.json");
  EXPECT_EQ(dump(db.connection()), before);
}

TEST(OpenTest, AVersionOneFileMissingACollectionTableGainsItAndKeepsItsData) {
  TestFolder dir;
  std::string before;
  {
    SnapshotDatabase db = open_or_die(dir / "data", dir / "legacy.json");
    ASSERT_TRUE(save_snapshot_checked(db, make_household(3), 0));
    before = dump(db.connection());
    // Dropped while this connection is still open; the closing brace then closes it through the
    // database's Closer before the store opens the file again.
    ASSERT_EQ(exec(db.connection(), "DROP TABLE budgets"), "");
  }
  SnapshotDatabase db = open_or_die(dir / "data", dir / "legacy.json");
  sqlite3* c = db.connection();
  EXPECT_EQ(rows(c, "SELECT count(*) FROM budgets"), "0\n");
  // Everything else is as it was; only the dropped table's rows are gone.
  std::string expected = before;
  // Adding 9, the length of "budgets:\n", keeps that header; the erase then removes what dump
  // printed after it up to the "debtsPayable:" header, since the recreated table is empty.
  const auto start = expected.find("budgets:\n") + 9;
  expected.erase(start, expected.find("debtsPayable:\n") - start);
  EXPECT_EQ(dump(c), expected);
}

// Each case makes a file the store must refuse, then checks the refusal text, that the bytes are
// unchanged and that no write-ahead log appeared beside it.
TEST(OpenTest, UnsupportedFilesAreRefusedAndLeftByteForByte) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"version 0 with a table of any name",
       [](const std::string& p) {
         // user_version stays 0 here, so the refusal comes from count_user_tables finding one
         // table.
         make_foreign_file(p, "CREATE TABLE notes(x); INSERT INTO notes VALUES (1)");
       },
       "UNSUPPORTED_DATABASE: existing database has no recognized schema; it was not "
       "reinitialized"},
      {"user_version 7",
       [](const std::string& p) {
         // Any version other than 0 or 1 is refused before tables are counted, as the next case,
         // with no tables at all, shows for -1.
         make_foreign_file(p, "CREATE TABLE t(x); PRAGMA user_version=7");
       },
       "UNSUPPORTED_DATABASE: schema version 7; database was not reinitialized"},
      {"user_version -1, no tables",
       [](const std::string& p) { make_foreign_file(p, "PRAGMA user_version=-1"); },
       "UNSUPPORTED_DATABASE: schema version -1; database was not reinitialized"},
      {"user_version 2 in write-ahead mode",
       [](const std::string& p) {
         make_foreign_file(p, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); PRAGMA user_version=2");
       },
       "UNSUPPORTED_DATABASE: schema version 2; database was not reinitialized"},
      {"not a database",
       [](const std::string& p) {
         // 22 bytes of JSON text followed by 4096 filler bytes; the engine answers its
         // not-a-database code, which engine_failure maps to kUnreadable.
         write_file(p, std::string("{\"not\": \"a database\"}\n", 22) + std::string(4096, 'x'));
       },
       "file is not a database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder per case, so no file or log from an earlier case is seen.
    TestFolder dir;
    stdfs::create_directories(dir / "data");
    const std::string file = dir / "data/qelvo.sqlite";
    c.make(file);
    // Captured after the foreign connection closed, so any later difference can only come from the
    // store's opening.
    const std::string bytes = read_file(file);
    ASSERT_FALSE(bytes.empty());

    // open_snapshot_database passes on only the failure's text; the kind is checked through
    // open_snapshot_store below.
    auto db = open_snapshot_database(dir / "data", dir / "legacy.json");
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), c.error);
    // Nothing is written because the version check only reads and runs before journal_mode=WAL
    // would rewrite the header.
    EXPECT_EQ(read_file(file), bytes);
    EXPECT_FALSE(stdfs::exists(file + "-wal"));
    // A second attempt answers the same, as a file that cannot be read as ours.
    auto again =
        open_snapshot_store(platform::default_file_system(), dir / "data", dir / "legacy.json");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text, c.error);
    // UNSUPPORTED_DATABASE texts go through the unsupported lambda and the not-a-database code
    // through engine_failure, and both end as kUnreadable.
    EXPECT_EQ(again.error().kind, OpenFailureKind::kUnreadable);
    EXPECT_EQ(read_file(file), bytes);
  }
}

// Each case breaks a different step: a folder step answers kFolder with the file system's text,
// the database open answers kDatabase with the engine's.
TEST(OpenTest, FolderAndFileFailuresAnswerTheSystemsOrTheEnginesText) {
  struct Case {
    const char* name;
    // Prepares the folder and answers the data folder to open.
    std::function<std::string(const TestFolder& dir)> make;
    std::string error;
    OpenFailureKind kind;
  };
  const std::vector<Case> cases = {
      {"data folder below a file",
       [](const TestFolder& d) {
         write_file(d / "file", "x");
         // The parent is a regular file, so the first create_directories, for the data folder
         // itself, fails before any subfolder is tried.
         return d / "file/data";
       },
       "Not a directory (os error 20)", OpenFailureKind::kFolder},
      {"Backups is a file",
       [](const TestFolder& d) {
         stdfs::create_directories(d / "data");
         // The data folder exists, so the failure comes from the loop over the backups and cache
         // folders.
         write_file(d / "data/Backups", "x");
         return d / "data";
       },
       "File exists (os error 17)", OpenFailureKind::kFolder},
      {"cache is a file",
       [](const TestFolder& d) {
         stdfs::create_directories(d / "data");
         write_file(d / "data/cache", "x");
         return d / "data";
       },
       "File exists (os error 17)", OpenFailureKind::kFolder},
      {"the database file is a folder",
       [](const TestFolder& d) {
         // prepare_private_database_file ignores its own failures, so the error here comes from
         // sqlite3_open_v2.
         stdfs::create_directories(d / "data/qelvo.sqlite");
         return d / "data";
       },
       "unable to open database file", OpenFailureKind::kDatabase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder dir;
    const std::string data = c.make(dir);
    auto db = open_snapshot_database(data, dir / "legacy.json");
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), c.error);
    auto store = open_snapshot_store(platform::default_file_system(), data, dir / "legacy.json");
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().text, c.error);
    EXPECT_EQ(store.error().kind, c.kind);
  }
}

// Another program that holds the file's write lock past the busy timeout makes the opening fail
// as busy, which says nothing against the file; the file is left as it was.
TEST(OpenTest, AFileAnotherConnectionHoldsLockedIsBusyNotDamaged) {
  {
    TestFolder dir;
    // This first opening creates the store and closes it at once, leaving a version-1 file in
    // write-ahead mode.
    ASSERT_TRUE(open_snapshot_database(dir / "data", dir / "legacy.json"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "data/qelvo.sqlite").c_str(), &other), SQLITE_OK);
    // The other connection now holds the write lock; the store's busy timeout of kBusyTimeoutMs,
    // five seconds, runs out and the busy code is mapped to kBusy by engine_failure.
    ASSERT_EQ(exec(other, "BEGIN EXCLUSIVE; UPDATE meta SET revision=revision"), "");
    auto busy =
        open_snapshot_store(platform::default_file_system(), dir / "data", dir / "legacy.json");
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().kind, OpenFailureKind::kBusy);
    EXPECT_EQ(busy.error().text, "database is locked");
    // With the lock released the same folder opens normally, so the failed attempt left the file
    // usable.
    ASSERT_EQ(exec(other, "COMMIT"), "");
    sqlite3_close(other);
    EXPECT_TRUE(open_snapshot_database(dir / "data", dir / "legacy.json"));
  }
}

// count_user_tables counts only type 'table', so the view lets the file pass as new; set_up_schema
// then fails on CREATE TABLE meta inside the BEGIN IMMEDIATE transaction.
TEST(OpenTest, AFailureWhileSettingUpRollsBackSoTheNextStartTriesAgain) {
  TestFolder dir;
  stdfs::create_directories(dir / "data");
  const std::string file = dir / "data/qelvo.sqlite";
  // A view is not a table, so the file counts as new, but it takes the name of `meta`.
  make_foreign_file(file, "CREATE VIEW meta AS SELECT 1");

  auto db = open_snapshot_database(dir / "data", dir / "legacy.json");
  ASSERT_FALSE(db);
  // The engine's own text is passed on; its plain error code leaves the kind at kDatabase.
  EXPECT_EQ(db.error(), "view meta already exists");
  {
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &c), SQLITE_OK);
    // user_version 0 and the lone view show the transaction left nothing of the schema behind, so
    // the next start treats the file as new again.
    EXPECT_EQ(rows(c, "PRAGMA user_version"), "0\n");
    EXPECT_EQ(rows(c, "SELECT type,name FROM sqlite_master"), "'view','meta'\n");
    ASSERT_EQ(exec(c, "DROP VIEW meta"), "");
    sqlite3_close(c);
  }
  // With the conflicting view gone, the same file opens and gets the initial meta row.
  SnapshotDatabase opened = open_or_die(dir / "data", dir / "legacy.json");
  EXPECT_EQ(rows(opened.connection(), "SELECT * FROM meta"), "1,0,0,0,NULL,'{}'\n");
}

// What the file holds, for a file without the budgets table.
std::string without_budgets(sqlite3* db) {
  std::string out = rows(db, "PRAGMA user_version");
  out += rows(db, "SELECT type,name,sql FROM sqlite_master ORDER BY name");
  out += rows(db, "SELECT * FROM meta") + rows(db, "SELECT * FROM settings ORDER BY name");
  // budgets is skipped because its name now belongs to an index, which cannot be selected from.
  for (std::string_view name : kCollections) {
    if (name != "budgets") out += rows(db, "SELECT * FROM \"" + std::string(name) + "\"");
  }
  return out;
}

TEST(OpenTest, AFailureWhileAddingAMissingTableRollsBackAndLeavesTheDataAlone) {
  TestFolder dir;
  std::string before;
  {
    SnapshotDatabase db = open_or_die(dir / "data", dir / "legacy.json");
    ASSERT_TRUE(save_snapshot_checked(db, make_household(2), 0));
    // The missing table's name is taken by an index, so creating the table fails.
    ASSERT_EQ(exec(db.connection(), "DROP TABLE budgets; CREATE INDEX budgets ON wallets(payload)"),
              "");
    // Read through the store's connection before closing, to compare with what a plain connection
    // reads after the failed opening.
    before = without_budgets(db.connection());
  }
  auto db = open_snapshot_database(dir / "data", dir / "legacy.json");
  ASSERT_FALSE(db);
  // IF NOT EXISTS only skips an existing table, so the index named budgets makes
  // ensure_collection_tables fail and the opening's transaction is undone.
  EXPECT_EQ(db.error(), "there is already an index named budgets");
  sqlite3* c = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "data/qelvo.sqlite").c_str(), &c), SQLITE_OK);
  // Equal contents show the failure touched neither meta, settings nor the other collections'
  // rows.
  EXPECT_EQ(without_budgets(c), before);
  sqlite3_close(c);
}

// The data folder and what the store keeps in it, with the mode each has.
std::vector<std::pair<std::string, mode_t>> private_modes(const std::string& data) {
  std::vector<std::pair<std::string, mode_t>> modes;
  for (const std::string name :
       {"", "/Backups", "/cache", "/qelvo.sqlite", "/qelvo.sqlite-wal", "/qelvo.sqlite-shm"}) {
    modes.emplace_back(name, mode_of(data + name));
  }
  return modes;
}

// Folders end at 0700 and files at 0600, whatever umask was in effect when they were made.
const std::vector<std::pair<std::string, mode_t>> kPrivateModes = {
    {"", 0700},
    {"/Backups", 0700},
    {"/cache", 0700},
    {"/qelvo.sqlite", 0600},
    {"/qelvo.sqlite-wal", 0600},
    {"/qelvo.sqlite-shm", 0600},
};

TEST(OpenTest, TheFoldersAndTheDatabaseFilesAreTheOwnersAloneWhateverTheUmask) {
  // 0 would leave everything open to all; 0277 takes even the owner's writing.
  for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{0}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    TestFolder dir;
    ScopedUmask umask(mask);
    const std::string data = dir / "home/share/Data";
    SnapshotDatabase db = open_or_die(data, dir / "legacy.json");
    // Saving before the check makes sure the -wal and -shm files exist when their modes are read.
    ASSERT_TRUE(save_snapshot_checked(db, make_household(3), 0));
    EXPECT_EQ(private_modes(data), kPrivateModes);
    // The missing folders above it are made private too.
    EXPECT_EQ(mode_of(dir / "home"), 0700u);
  }
}

TEST(OpenTest, WiderModesFromAnEarlierRunAreNarrowed) {
  TestFolder dir;
  const std::string data = dir / "Data";
  open_or_die(data, dir / "legacy.json");  // made, and closed again
  // Another connection keeps the write-ahead files there, as after a crash.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((data + "/qelvo.sqlite").c_str(), &other), SQLITE_OK);
  // The other connection stays open and has written through the log, so the -wal and -shm files
  // are still there when the store opens.
  ASSERT_EQ(exec(other, "PRAGMA journal_mode=WAL; UPDATE meta SET legacy_checked=1"), "");
  // Each entry grants more than the owner alone; the data folder's 02775 also carries the
  // set-group bit.
  const std::pair<std::string, mode_t> wide[] = {
      {"", 02775},
      {"/Backups", 0777},
      {"/cache", 0755},
      {"/qelvo.sqlite", 0644},
      {"/qelvo.sqlite-wal", 0664},
      {"/qelvo.sqlite-shm", 0606},
  };
  for (const auto& [name, mode] : wide) ASSERT_EQ(::chmod((data + name).c_str(), mode), 0) << name;

  SnapshotDatabase db = open_or_die(data, dir / "legacy.json");
  auto expected = kPrivateModes;
  expected[0].second = 02700;  // what the owner had stays, the set-group bit among it
  EXPECT_EQ(private_modes(data), expected);
  // The row the other connection changed still reads as changed, so narrowing the companions lost
  // nothing the log holds.
  EXPECT_EQ(rows(db.connection(), "SELECT legacy_checked FROM meta"), "1\n");
  sqlite3_close(other);
}

TEST(OpenTest, AFolderTheSystemWillNotNarrowIsOpenedAllTheSame) {
  // As for a data folder of another owner, or on a file system without modes.
  TestFolder dir;
  platform::FaultInjectingFileSystem fs;
  // Every restrict_to_owner call fails as not permitted; keep_private discards the result, so the
  // opening goes on.
  fs.fail_always(platform::FsOp::kRestrictToOwner, EPERM);
  auto db = open_snapshot_database(fs, dir / "Data", dir / "legacy.json");
  ASSERT_TRUE(db) << db.error();
  // Six narrowings in all: the data folder, Backups and cache, then the database file with its
  // -wal and -shm companions.
  EXPECT_EQ(fs.calls(platform::FsOp::kRestrictToOwner), 6);
  EXPECT_TRUE(save_snapshot_checked(*db, make_household(1), 0));
}

TEST(OpenTest, TheFileRefusesImpossibleRowsInItsOwnConstraints) {
  TestFolder dir;
  SnapshotDatabase db = open_or_die(dir / "data", dir / "legacy.json");
  sqlite3* c = db.connection();
  struct Case {
    const char* sql;
    std::string error;  // "" when the engine accepts the row
  };
  // 9007199254740991 is the last revision accepted and one more is refused; initialized and
  // revision must change together for the pair check; an id of number 1 fails because json_type
  // gives integer, not text; the two-statement cases pass their first insert and fail on the
  // second.
  const std::vector<Case> cases = {
      {"UPDATE meta SET initialized=1,revision=1", ""},
      {"UPDATE meta SET initialized=1",
       "CHECK constraint failed: (initialized=0 AND revision=0) OR (initialized=1 AND revision>0)"},
      {"UPDATE meta SET revision=3",
       "CHECK constraint failed: (initialized=0 AND revision=0) OR (initialized=1 AND revision>0)"},
      {"UPDATE meta SET initialized=1,revision=9007199254740991", ""},
      {"UPDATE meta SET initialized=1,revision=9007199254740992",
       "CHECK constraint failed: revision>=0 AND revision<=9007199254740991"},
      {"UPDATE meta SET initialized=2,revision=1", "CHECK constraint failed: initialized IN (0,1)"},
      {"UPDATE meta SET legacy_checked=2", "CHECK constraint failed: legacy_checked IN (0,1)"},
      {"UPDATE meta SET extra_payload='[]'",
       "CHECK constraint failed: json_valid(extra_payload) AND json_type(extra_payload)='object'"},
      {"UPDATE meta SET extra_payload='{'",
       "CHECK constraint failed: json_valid(extra_payload) AND json_type(extra_payload)='object'"},
      {"INSERT INTO meta VALUES (2,0,0,0,NULL,'{}')", "CHECK constraint failed: singleton=1"},
      {"INSERT INTO meta VALUES (1,0,0,0,NULL,'{}')", "UNIQUE constraint failed: meta.singleton"},
      {"INSERT INTO settings VALUES ('security','{}')", ""},
      {"INSERT INTO settings VALUES ('other','{}')",
       "CHECK constraint failed: name IN ('familyProfile','security')"},
      {"INSERT INTO settings VALUES ('familyProfile','null')",
       "CHECK constraint failed: json_valid(payload) AND json_type(payload)='object'"},
      {"INSERT INTO wallets VALUES ('w',0,'{\"id\":\"w\"}')", ""},
      {"INSERT INTO wallets VALUES ('w',0,'{\"id\":\"x\"}')",
       "CHECK constraint failed: json_valid(payload) AND json_type(payload)='object' AND "
       "json_type(payload,'$.id')='text' AND json_extract(payload,'$.id')=id"},
      {"INSERT INTO wallets VALUES ('w',0,'[\"w\"]')",
       "CHECK constraint failed: json_valid(payload) AND json_type(payload)='object' AND "
       "json_type(payload,'$.id')='text' AND json_extract(payload,'$.id')=id"},
      {"INSERT INTO wallets VALUES ('1',0,'{\"id\":1}')",
       "CHECK constraint failed: json_valid(payload) AND json_type(payload)='object' AND "
       "json_type(payload,'$.id')='text' AND json_extract(payload,'$.id')=id"},
      {"INSERT INTO wallets VALUES ('w',0,'not json')",
       "CHECK constraint failed: json_valid(payload) AND json_type(payload)='object' AND "
       "json_type(payload,'$.id')='text' AND json_extract(payload,'$.id')=id"},
      {"INSERT INTO wallets VALUES ('w',-1,'{\"id\":\"w\"}')",
       "CHECK constraint failed: position>=0"},
      {"INSERT INTO wallets VALUES (NULL,0,'{\"id\":\"w\"}')",
       "NOT NULL constraint failed: wallets.id"},
      {"INSERT INTO wallets VALUES ('w',0,'{\"id\":\"w\"}'); "
       "INSERT INTO wallets VALUES ('v',0,'{\"id\":\"v\"}')",
       "UNIQUE constraint failed: wallets.position"},
      {"INSERT INTO wallets VALUES ('w',0,'{\"id\":\"w\"}'); "
       "INSERT INTO wallets VALUES ('w',1,'{\"id\":\"w\"}')",
       "UNIQUE constraint failed: wallets.id"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    // Each case runs in its own transaction, rolled back after, so every case starts from the
    // initial meta row and empty settings and collections.
    ASSERT_EQ(exec(c, "BEGIN"), "");
    // exec answers an empty string on success and otherwise the engine's message, which each case
    // spells out in full.
    EXPECT_EQ(exec(c, k.sql), k.error);
    ASSERT_EQ(exec(c, "ROLLBACK"), "");
  }
}

}  // namespace
}  // namespace qelvo::storage
