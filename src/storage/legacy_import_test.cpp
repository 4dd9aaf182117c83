// The one-time legacy import: nothing to import, a file taken over with its archive copy,
// failures recorded for good, failures that leave the question open, and the UTF-8 texts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/fault_injecting_file_system.h"
#include "storage/storage.h"
#include "testing/fixtures.h"
#include "testing/sqlite_rows.h"
#include "testing/test_household.h"
#include "validation/validation.h"

namespace qelvo::storage {
namespace {

using namespace testing;
using platform::FaultInjectingFileSystem;
using platform::FsOp;
using testing::fixture;
using testing::fixture_text;
namespace stdfs = std::filesystem;
using namespace std::string_literals;

// The fixed tail that block_legacy_import appends to every recorded failure. The tests compare
// whole answers, so this text must match that one byte for byte.
constexpr const char* kBlockedTail =
    ". Original Electron data is unchanged; initialization is blocked for this database.";

// Builds the text an import records and then answers for `failure`. For example, recorded("x")
// gives "LEGACY_MIGRATION_FAILED: x" followed by kBlockedTail.
std::string recorded(const std::string& failure) {
  return "LEGACY_MIGRATION_FAILED: " + failure + kBlockedTail;
}

// Milliseconds since the epoch, read from the system clock that the archive's name stamp is also
// taken from. Two readings bracket a load, and the digits in the copy's name must fall between
// them.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The names of the archive copies in `backups`.
std::vector<std::string> archives(const std::string& backups) {
  // The answer is empty when the folder is absent, so a test can check for "no copy" before any
  // Backups folder exists.
  std::vector<std::string> names;
  if (!stdfs::is_directory(backups)) return names;
  for (const auto& entry : stdfs::directory_iterator(backups)) {
    // Only the file name is kept, not the full path, so the names can be matched against the
    // `qelvo_migration_<digits>.json` pattern and joined to backups_path again.
    names.push_back(entry.path().filename());
  }
  // directory_iterator gives no fixed order. Sorting makes `names[0]` and the counts stable across
  // runs.
  std::sort(names.begin(), names.end());
  return names;
}

// A test folder with a data folder, a legacy file's place and a fault-injecting file system.
struct Legacy {
  // A store whose legacy file is `legacy` (relative to the test folder).
  SnapshotDatabase open(const std::string& legacy = "appdata/qelvora/tauri-migration.json") {
    // The store opens on the fault-injecting file system, which lets a test count file reads and
    // make chosen calls fail.
    auto db = open_snapshot_database(fs, dir / "data", dir / legacy);
    if (!db) {
      ADD_FAILURE() << db.error();
      // No SnapshotDatabase can be returned without one. ADD_FAILURE records the engine's message
      // first, and then the test process stops.
      std::abort();
    }
    return std::move(*db);
  }
  // The same place as open's default legacy path, so write_legacy puts a file exactly where the
  // store looks for one.
  std::string legacy_file() const { return dir / "appdata/qelvora/tauri-migration.json"; }
  void write_legacy(const std::string& bytes) const {
    // The parent folders are made first, because write_file is given a path whose folders may not
    // exist yet in a fresh TestFolder.
    stdfs::create_directories(dir / "appdata/qelvora");
    write_file(legacy_file(), bytes);
  }

  TestFolder dir;
  FaultInjectingFileSystem fs;
};

// Bytes as hex, for traces.
std::string hex(const std::string& bytes) {
  // Each byte becomes two uppercase hex digits and a space. For example, "\xD8" becomes "D8 ".
  static const char* const kDigits = "0123456789ABCDEF";
  std::string out;
  // Reading each byte as unsigned char keeps `b >> 4` within 0..15 for bytes above 0x7F, so
  // kDigits is never indexed out of range.
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    out += ' ';
  }
  return out;
}

// There are three ways to have no file. Each ends in the ENOENT or ENOTDIR that is_missing treats
// as nothing to import, so the import is decided as empty rather than recorded as a failure.
TEST(LegacyImportTest, WithoutAFileThereIsNothingToImportAndTheFileIsNeverLookedForAgain) {
  Legacy t;
  struct Case {
    const char* name;
    std::function<void(const TestFolder&)> make;
    std::string legacy;
  };
  const std::vector<Case> cases = {
      {"no file", [](const TestFolder& d) { stdfs::create_directories(d / "appdata/qelvora"); },
       "appdata/qelvora/tauri-migration.json"},
      {"no folder for it", [](const TestFolder&) {}, "appdata/qelvora/tauri-migration.json"},
      {"a file where a folder of its path should be",
       [](const TestFolder& d) { write_file(d / "appdata", "x"); },
       "appdata/qelvora/tauri-migration.json"},
  };
  // Each case gets its own TestFolder and database, so one case's decided state cannot carry over
  // into the next.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestFolder dir;
    k.make(dir);
    // This opens through the two-argument open_snapshot_database, not t.fs, so these cases meet
    // the real file system's error codes.
    auto db = open_snapshot_database(dir / "data", dir / k.legacy);
    ASSERT_TRUE(db) << db.error();
    auto loaded = load_stored_snapshot(*db);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(json::write(to_json(*loaded)), R"({"data":null,"revision":0})");
    // The columns are initialized, legacy_checked and legacy_error. take_over_file succeeds
    // without a file, and import_legacy_once then sets legacy_checked and commits.
    EXPECT_EQ(import_state(db->connection()), "0,1,NULL\n");
    EXPECT_TRUE(archives(db->backups_path()).empty());
  }

  // A file that appears later is never read.
  SnapshotDatabase db = t.open();
  ASSERT_TRUE(load_stored_snapshot(db));
  t.write_legacy(fixture_text("backup-valid.json"));
  // After the first load has decided the import, import_legacy_once returns as soon as it sees
  // legacy_checked. The file that now exists must therefore add no read_file call.
  const int reads = t.fs.calls(FsOp::kReadFile);
  auto loaded = load_stored_snapshot(db);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->data.is_null());
  EXPECT_EQ(t.fs.calls(FsOp::kReadFile), reads);
  // A save expecting revision 0 still succeeds, because deciding "nothing to import" wrote no
  // snapshot.
  EXPECT_TRUE(save_snapshot_checked(db, fixture("snapshot-minimal.json"), 0));
}

TEST(LegacyImportTest, AValidFileIsStoredAtRevisionOneWithAnExactArchiveCopy) {
  Legacy t;
  // An older edition's file: its versioned storage names are folded into the current keys.
  const std::string bytes = fixture_text("backup-legacy-names.json");
  t.write_legacy(bytes);
  SnapshotDatabase db = t.open();
  // The clock is read before and after the load, which bounds the stamp in the archive copy's
  // name.
  const std::int64_t before = now_ms();
  auto loaded = load_stored_snapshot(db);
  const std::int64_t after = now_ms();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->revision, 1);
  EXPECT_EQ(loaded->data, fixture("snapshot-minimal.json"));
  // Both flags are set and no error is recorded: the rows were written at revision 1, and
  // legacy_checked was committed in the same transaction.
  EXPECT_EQ(import_state(db.connection()), "1,1,NULL\n");

  const auto names = archives(db.backups_path());
  ASSERT_EQ(names.size(), 1u);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(names[0], match, std::regex("qelvo_migration_([0-9]+)\\.json")))
      << names[0];
  const std::int64_t ms = std::stoll(match[1]);
  EXPECT_GE(ms, before);
  EXPECT_LE(ms, after);
  // The archive must be an exact copy, and the legacy file itself must be left as it was.
  EXPECT_EQ(read_file(db.backups_path() + "/" + names[0]), bytes);
  EXPECT_EQ(read_file(t.legacy_file()), bytes);

  // Decided: later loads neither read the file nor archive it again.
  const int reads = t.fs.calls(FsOp::kReadFile);
  auto again = load_stored_snapshot(db);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->revision, 1);
  EXPECT_EQ(t.fs.calls(FsOp::kReadFile), reads);
  EXPECT_EQ(archives(db.backups_path()).size(), 1u);
}

TEST(LegacyImportTest, AwaitsAFirstSnapshotOnlyWhenNoneWasWrittenAndNoImportCanBringOne) {
  {
    Legacy t;
    SnapshotDatabase db = t.open();
    // The database is new and exists() reports no file, so awaits_first_snapshot answers true even
    // before any load.
    EXPECT_EQ(awaits_first_snapshot(db), true) << "a new database, no legacy file";
    ASSERT_TRUE(load_stored_snapshot(db));
    t.write_legacy(fixture_text("backup-valid.json"));
    // legacy_checked is already 1, so awaits_first_snapshot returns true without asking whether
    // the file now exists.
    EXPECT_EQ(awaits_first_snapshot(db), true) << "decided before the file came";
    ASSERT_TRUE(save_snapshot_checked(db, make_household(1), 0));
    EXPECT_EQ(awaits_first_snapshot(db), false) << "written";
  }
  {
    Legacy t;
    t.write_legacy(fixture_text("backup-valid.json"));
    SnapshotDatabase db = t.open();
    // legacy_checked is still 0 and the file exists, so the answer is false: the next load will
    // import it.
    EXPECT_EQ(awaits_first_snapshot(db), false) << "the first load will import the file";
  }
  {
    Legacy t;
    t.write_legacy("not JSON");
    SnapshotDatabase db = t.open();
    ASSERT_FALSE(load_stored_snapshot(db));
    EXPECT_EQ(awaits_first_snapshot(db), false) << "every load fails with the recorded text";
  }
  {
    Legacy t;
    SnapshotDatabase db = t.open();
    // exists() fails with EACCES, so `legacy` holds an error and `legacy && !*legacy` is false. A
    // file that cannot be looked at is treated as one that may be imported.
    t.fs.fail(FsOp::kExists, EACCES);
    EXPECT_EQ(awaits_first_snapshot(db), false) << "a file that cannot be looked at may be there";
  }
}

TEST(LegacyImportTest, ASaveBeforeAnyLoadImportsFirstAndThenConflicts) {
  Legacy t;
  t.write_legacy(fixture_text("backup-valid.json"));
  SnapshotDatabase db = t.open();
  // The save runs the import first, which stores the file at revision 1. The save's expected
  // revision 0 then conflicts.
  auto saved = save_snapshot_checked(db, make_household(1), 0);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "REVISION_CONFLICT: expected 0, current 1; reload before saving");
  EXPECT_EQ(import_state(db.connection()), "1,1,NULL\n");
  // Expecting the revision that the import produced, the save goes through and moves the store to
  // revision 2.
  EXPECT_EQ(save_snapshot_checked(db, make_household(1), 1).value_or(-1), 2);
}

TEST(LegacyImportTest, AFailureToTakeOverTheFileIsRecordedAndRepeatedByEveryLaterLoadAndSave) {
  const std::string valid = fixture_text("backup-valid.json");
  std::string version_two = valid;
  // The key, its quotes, colon, space and value come to 1+13+1+1+1+1 = 18 characters, so exactly
  // "\"schemaVersion\": 1" is replaced.
  version_two.replace(version_two.find("\"schemaVersion\": 1"), 18, "\"schemaVersion\": 2");
  std::string bad_byte = valid;
  // The message names index 10 because that is where the replaced byte sits.
  bad_byte[10] = '\xFF';
  struct Case {
    const char* name;
    std::function<void(Legacy&)> make;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"schemaVersion 2", [&](Legacy& t) { t.write_legacy(version_two); },
       "INVALID_BACKUP: schemaVersion must be the number 1"},
      {"a 0xFF byte at index 10", [&](Legacy& t) { t.write_legacy(bad_byte); },
       "invalid utf-8 sequence of 1 bytes from index 10"},
      {"a sequence cut off at the end", [&](Legacy& t) { t.write_legacy(valid + "\xD8"); },
       "incomplete utf-8 byte sequence from index " + std::to_string(valid.size())},
      {"a truncated backup",
       [](Legacy& t) { t.write_legacy(fixture_text("backup-truncated.json")); },
       "INVALID_BACKUP: EOF while parsing an object at line 26 column 5"},
      {"a folder in the file's place",
       [](Legacy& t) { stdfs::create_directories(t.legacy_file()); },
       "Cannot read legacy migration: Is a directory (os error 21)"},
      {"a read the system refuses",
       [&](Legacy& t) {
         t.write_legacy(valid);
         // The file is written through std::filesystem. Only the store's own read through t.fs is
         // then refused.
         t.fs.fail(FsOp::kReadFile, EACCES);
       },
       "Cannot read legacy migration: Permission denied (os error 13)"},
      {"Backups replaced by a file",
       [&](Legacy& t) {
         t.write_legacy(valid);
         // Backups becomes a plain file, so archiving cannot write a copy into it.
         stdfs::remove(t.dir / "data/Backups");
         write_file(t.dir / "data/Backups", "x");
       },
       "Cannot archive legacy migration: File exists (os error 17)"},
      {"an archive copy that does not read back",
       [&](Legacy& t) {
         t.write_legacy(valid);
         t.fs.corrupt_read(2);  // the first read is the legacy file, the second the copy
       },
       "Cannot archive legacy migration: Saved file verification failed"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Legacy t;
    // The store is opened before the case is set up, so each injected fault or layout change meets
    // the first load rather than the opening.
    SnapshotDatabase db = t.open();
    k.make(t);
    const std::string text = recorded(k.failure);

    auto loaded = load_stored_snapshot(db);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), text);
    // The recorded text appears quoted in the third column, with legacy_checked set and
    // initialized still 0.
    EXPECT_EQ(import_state(db.connection()), "0,1,'" + text + "'\n");
    // Every case fails before a copy is kept. Each name found is reported separately, so the trace
    // shows which copy remained.
    for (const auto& name : archives(db.backups_path())) ADD_FAILURE() << "archived " << name;

    // For good, even once the cause is gone.
    std::error_code ignored;
    // The file or folder in the legacy place is removed. The error_code overload keeps a missing
    // path from throwing.
    stdfs::remove_all(t.legacy_file(), ignored);
    // import_legacy_once answers legacy_error before anything else. Both loads and saves therefore
    // repeat the recorded text, whatever is now on disk.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto again = load_stored_snapshot(db);
      ASSERT_FALSE(again);
      EXPECT_EQ(again.error(), text);
      auto saved = save_snapshot_checked(db, make_household(1), 0);
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error(), text);
    }
    // No save got as far as writing: meta still says not initialized, at revision 0.
    EXPECT_EQ(rows(db.connection(), "SELECT initialized,revision FROM meta"), "0,0\n");
    // The connection is back in autocommit, so no failed attempt left a transaction open.
    EXPECT_TRUE(sqlite3_get_autocommit(db.connection()));
  }
}

TEST(LegacyImportTest, ARecordedTextIsAnsweredByteForByteWhateverTheRestOfMetaSays) {
  Legacy t;
  SnapshotDatabase db = t.open();
  ASSERT_TRUE(save_snapshot_checked(db, make_household(1), 0));
  // The text holds a quote, a newline, non-ASCII bytes and a tab. None of them may be escaped,
  // trimmed or re-encoded on the way back out.
  const std::string stored = "LEGACY_MIGRATION_FAILED: ' quoted\n\xD8\xB9 \t and more";
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.connection(), "UPDATE meta SET legacy_error=?1", -1, &statement,
                               nullptr),
            SQLITE_OK);
  // The explicit size binds the bytes exactly as they are. SQLITE_STATIC is enough because
  // `stored` outlives the statement, which is finalized just below.
  sqlite3_bind_text(statement, 1, stored.data(), static_cast<int>(stored.size()), SQLITE_STATIC);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE);
  sqlite3_finalize(statement);
  auto loaded = load_stored_snapshot(db);
  ASSERT_FALSE(loaded);
  // The database is initialized, yet the recorded text still wins. legacy_error is checked before
  // the initialized flag.
  EXPECT_EQ(loaded.error(), stored);
}

TEST(LegacyImportTest, AnInitializedDatabaseNeverReadsTheFileWhateverLegacyCheckedHolds) {
  Legacy t;
  t.write_legacy(fixture_text("backup-valid.json"));
  // The first legacy path does not exist, so the store is first decided as empty and then saved.
  SnapshotDatabase db = t.open("elsewhere/none.json");  // nothing to import at first
  ASSERT_TRUE(save_snapshot_checked(db, make_household(2), 0));
  // Clearing legacy_checked here shows that the initialized flag alone keeps the import from
  // running.
  ASSERT_EQ(exec(db.connection(), "UPDATE meta SET legacy_checked=0"), "");
  SnapshotDatabase reopened = t.open();  // now pointing at a valid legacy file
  const int reads = t.fs.calls(FsOp::kReadFile);
  auto loaded = load_stored_snapshot(reopened);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->data, make_household(2));
  // No read_file call was made, even though a valid file now sits at the reopened store's legacy
  // path.
  EXPECT_EQ(t.fs.calls(FsOp::kReadFile), reads);
  EXPECT_EQ(import_state(reopened.connection()), "1,0,NULL\n");
}

TEST(LegacyImportTest, RowsWithoutASnapshotRefuseTheImportWithoutRecordingIt) {
  for (const char* table : {"wallets", "reminders", "settings"}) {
    SCOPED_TRACE(table);
    Legacy t;
    t.write_legacy(fixture_text("backup-valid.json"));
    SnapshotDatabase db = t.open();
    // `settings` takes two values, and the other tables take three. Any single row is enough for
    // holds_records to answer true.
    const std::string insert =
        table == "settings"s ? "INSERT INTO settings VALUES ('security','{}')"
                             : "INSERT INTO \""s + table + "\" VALUES ('x',0,'{\"id\":\"x\"}')";
    ASSERT_EQ(exec(db.connection(), insert), "");
    const std::string before = dump(db.connection());
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto loaded = load_stored_snapshot(db);
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error(),
                "DATABASE_STATE_ERROR: uninitialized database contains records; refusing legacy "
                "import");
      auto saved = save_snapshot_checked(db, make_household(1), 0);
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error(), loaded.error());
    }
    EXPECT_EQ(dump(db.connection()), before);
    // The refusal returns before take_over_file and is never committed, so nothing is recorded.
    // The same refusal answers every later attempt.
    EXPECT_EQ(import_state(db.connection()), "0,0,NULL\n");
    EXPECT_TRUE(archives(db.backups_path()).empty());
    EXPECT_EQ(t.fs.calls(FsOp::kReadFile), 0);
  }
}

TEST(LegacyImportTest, AFailedRowWriteLeavesTheImportUndecidedAndTheNextLoadTriesAgain) {
  Legacy t;
  const std::string bytes = fixture_text("backup-valid.json");
  t.write_legacy(bytes);
  SnapshotDatabase db = t.open();
  const std::string before = dump(db.connection());
  // This temp trigger exists only on this connection. Every UPDATE of meta is aborted, so the
  // import's transaction can commit neither the rows nor a recorded failure.
  ASSERT_EQ(exec(db.connection(),
                 "CREATE TEMP TRIGGER fail_write BEFORE UPDATE ON main.meta "
                 "BEGIN SELECT RAISE(ABORT,'injected write failure'); END"),
            "");
  auto loaded = load_stored_snapshot(db);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "injected write failure");
  EXPECT_EQ(dump(db.connection()), before);
  EXPECT_EQ(import_state(db.connection()), "0,0,NULL\n");
  EXPECT_TRUE(sqlite3_get_autocommit(db.connection()));
  // The copy was written to disk before the failing UPDATE and is not part of the transaction, so
  // the rollback leaves it in place.
  ASSERT_EQ(archives(db.backups_path()).size(), 1u) << "the archive copy stays";

  ASSERT_EQ(exec(db.connection(), "DROP TRIGGER temp.fail_write"), "");
  // The second attempt finds a copy of the same bytes through archived_before and writes no new
  // one.
  loaded = load_stored_snapshot(db);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->revision, 1);
  EXPECT_EQ(loaded->data, fixture("snapshot-minimal.json"));
  const auto names = archives(db.backups_path());
  ASSERT_EQ(names.size(), 1u) << "the same bytes are archived once, whatever the attempts";
  EXPECT_EQ(read_file(db.backups_path() + "/" + names[0]), bytes);
}

TEST(LegacyImportTest, DataTheStoreRefusesIsRecordedOnceWithOneArchiveCopy) {
  // The engine's JSON functions end a text at an escaped NUL, so the payload's `id` no longer
  // equals the row's: the check of the table refuses a file that parse_backup accepted.
  std::string bytes = fixture_text("backup-valid.json");
  // The quoted id is 1+7+1 = 9 characters, so exactly that string is replaced by its escaped form.
  bytes.replace(bytes.find("\"wal-syp\""), 9, "\"wal\\u0000syp\"");
  // parse_backup accepts the file, so the refusal comes later, from write_snapshot_rows.
  ASSERT_TRUE(validation::parse_backup(bytes));
  Legacy t;
  t.write_legacy(bytes);
  SnapshotDatabase db = t.open();
  auto loaded = load_stored_snapshot(db);
  ASSERT_FALSE(loaded);
  ASSERT_TRUE(loaded.error().starts_with("LEGACY_MIGRATION_FAILED: CHECK constraint failed"))
      << loaded.error();
  ASSERT_TRUE(loaded.error().ends_with(kBlockedTail)) << loaded.error();
  EXPECT_EQ(import_state(db.connection()), "0,1,'" + loaded.error() + "'\n");
  // A CHECK failure is not a passing condition. ROLLBACK TO legacy_rows removes the rows before
  // the failure is recorded and committed.
  EXPECT_EQ(rows(db.connection(), "SELECT count(*) FROM wallets"), "0\n");
  EXPECT_TRUE(sqlite3_get_autocommit(db.connection()));

  // Repeated without reading the file again, as a new start of the same store would.
  const int reads = t.fs.calls(FsOp::kReadFile);
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Each fresh connection reads the recorded failure from meta and never reads the file again.
    SnapshotDatabase reopened = t.open();
    EXPECT_EQ(load_stored_snapshot(reopened).error(), loaded.error());
    EXPECT_EQ(save_snapshot_checked(reopened, make_household(1), 0).error(), loaded.error());
  }
  EXPECT_EQ(t.fs.calls(FsOp::kReadFile), reads);
  const auto names = archives(db.backups_path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(read_file(db.backups_path() + "/" + names[0]), bytes);
}

TEST(LegacyImportTest, AnArchiveCopyIsMadeOncePerContentOfTheFile) {
  Legacy t;
  const std::string bytes = fixture_text("backup-valid.json");
  t.write_legacy(bytes);
  SnapshotDatabase db = t.open();
  // Copies that are not this file's: another file's, a shorter one, a backup of another kind.
  write_file(db.backups_path() + "/qelvo_migration_1.json",
             fixture_text("backup-legacy-names.json"));
  write_file(db.backups_path() + "/qelvo_migration_2.json", bytes.substr(0, bytes.size() - 1));
  write_file(db.backups_path() + "/qelvo_backup_3.json", bytes);
  ASSERT_EQ(exec(db.connection(),
                 "CREATE TEMP TRIGGER fail_write BEFORE UPDATE ON main.meta "
                 "BEGIN SELECT RAISE(ABORT,'injected write failure'); END"),
            "");
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(load_stored_snapshot(db).error(), "injected write failure");
  }
  auto names = archives(db.backups_path());
  // The three files set up above plus one new copy. The two later attempts find that copy and add
  // nothing.
  ASSERT_EQ(names.size(), 4u);
  // A changed file is a new content: it gets a copy of its own.
  const std::string changed = fixture_text("backup-legacy-names.json") + "\n";
  t.write_legacy(changed);
  EXPECT_EQ(load_stored_snapshot(db).error(), "injected write failure");
  ASSERT_EQ(exec(db.connection(), "DROP TRIGGER temp.fail_write"), "");
  ASSERT_TRUE(load_stored_snapshot(db));
  names = archives(db.backups_path());
  ASSERT_EQ(names.size(), 5u);
  int of_changed = 0;
  // Exactly one copy matches the changed bytes. The successful load that follows found it and made
  // no sixth.
  for (const auto& name : names) of_changed += read_file(db.backups_path() + "/" + name) == changed;
  EXPECT_EQ(of_changed, 1);
}

TEST(LegacyImportTest, AnEngineFailureWhileRecordingAnswersTheEnginesTextAndStaysUndecided) {
  Legacy t;
  // The file is refused, and the trigger then aborts the UPDATE that would record the refusal.
  // block_legacy_import answers the engine's message and commits nothing.
  t.write_legacy("{}");
  SnapshotDatabase db = t.open();
  ASSERT_EQ(exec(db.connection(),
                 "CREATE TEMP TRIGGER fail_record BEFORE UPDATE OF legacy_error ON main.meta "
                 "BEGIN SELECT RAISE(ABORT,'injected record failure'); END"),
            "");
  auto loaded = load_stored_snapshot(db);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "injected record failure");
  EXPECT_EQ(import_state(db.connection()), "0,0,NULL\n");
  EXPECT_TRUE(sqlite3_get_autocommit(db.connection()));
}

TEST(LegacyImportTest, AnEngineFailureWhileCountingRowsAnswersTheEnginesTextAndStaysUndecided) {
  Legacy t;
  t.write_legacy(fixture_text("backup-valid.json"));
  SnapshotDatabase db = t.open();
  // Counting rows fails with the engine's message, and that failure is not recorded. The load
  // returns before take_over_file, which is why no read_file call is made.
  ASSERT_EQ(exec(db.connection(), "DROP TABLE budgets"), "");
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto loaded = load_stored_snapshot(db);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "no such table: budgets");
  }
  EXPECT_EQ(import_state(db.connection()), "0,0,NULL\n");
  EXPECT_TRUE(sqlite3_get_autocommit(db.connection()));
  EXPECT_EQ(t.fs.calls(FsOp::kReadFile), 0);
}

TEST(Utf8Test, TheDecoderNamesTheFirstBadSequenceByTheMaximalSubpartRule) {
  struct Case {
    std::string bytes;
    // Invalid input is reported as "invalid ... of N bytes" when the bad part ends inside the
    // text, and as "incomplete" only when the sequence runs into the end of the input.
    std::string error;  // "" for valid UTF-8
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"plain ASCII \x7F", ""},
      {"\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A \xE2\x82\xAC \xF0\x9F\x92\xB0 \xF4\x8F\xBF\xBF", ""},
      {"0123456789\xFF", "invalid utf-8 sequence of 1 bytes from index 10"},
      {"ab\x80", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong lead
      {"\xC1\xBF", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xC2x", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xF0\x8F\xBF\xBF", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // past U+10FFFF
      {"\xF5\x80\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"x\xF0\x9F\x92x", "invalid utf-8 sequence of 3 bytes from index 1"},
      {"x\xF0\x9F\x92", "incomplete utf-8 byte sequence from index 1"},
      {"\xD8", "incomplete utf-8 byte sequence from index 0"},
      {"ok\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
      {"\xE0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // bad before the end
      {"\xD8\xB9\xFF\xD8", "invalid utf-8 sequence of 1 bytes from index 2"},
  };
  for (const Case& k : cases) {
    // The bytes are traced in hex, because many cases are not printable text.
    SCOPED_TRACE(hex(k.bytes));
    auto checked = check_utf8(k.bytes);
    // A valid input maps to "", so one comparison covers both kinds of case.
    EXPECT_EQ(checked ? "" : checked.error(), k.error);
  }
}

}  // namespace
}  // namespace qelvo::storage
