// The snapshot database: the one household snapshot in the SQLite file "qelvo.sqlite" of the
// data folder, split into rows, under a revision counter that refuses stale writers, with the
// one-time import of a legacy migration file.
//
// Layout of the file (schema version 1, the database's user_version):
// - `meta`: exactly one row (singleton 1): initialized (0 until a snapshot was written, then 1),
//   revision (0 before the first write, then 1, 2, ... up to 2^53 - 1), legacy_checked (1 once
//   the legacy import was decided), legacy_error (the recorded import failure, or NULL) and
//   extra_payload (the snapshot's further top-level keys as one JSON object).
// - `settings`: two rows, "familyProfile" and "security", each the object as compact JSON.
// - One table per collection of `kCollections`, named after it: one row per item, with the
//   item's `id`, its `position` (0, 1, 2, ... in array order) and the item as compact JSON.
// The file's own CHECK constraints refuse any value of the wrong JSON kind, an item whose
// payload `id` differs from its row's, and impossible bookkeeping.
//
// Texts: failures are one text each. Store failures start with an upper-case code
// ("UNSUPPORTED_DATABASE: ", "DATABASE_STATE_ERROR: ", "LEGACY_MIGRATION_FAILED: ",
// "DATABASE_VALIDATION_FAILED: ", "REVISION_CONFLICT: ", "REVISION_EXHAUSTED"); the engine's own
// failures and the JSON reader's pass through unchanged.
//
// Threads: the connection is opened without SQLite's own mutex. After the opening, use the
// `SnapshotDatabase` only through its `DatabaseLock`, so that one thread at a time touches it.
// Every function here blocks on the disk: call them from worker threads.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/call_text.h"
#include "json/json.h"
#include "platform/file_system.h"
#include "platform/poisonable_lock.h"
#include "validation/validation.h"

struct sqlite3;

namespace qelvo::storage {

// The twelve collections, in the order in which every step handles them: validation's.
inline constexpr const auto& kCollections = validation::kCollectionOrder;

// The highest revision the store ever writes (2^53 - 1, the largest integer the interface's
// numbers hold exactly).
inline constexpr std::int64_t kMaxRevision = 9007199254740991;

inline constexpr std::string_view kDatabaseFileName = "qelvo.sqlite";
inline constexpr std::string_view kBackupsFolderName = "Backups";
inline constexpr std::string_view kCacheFolderName = "cache";

struct OpenFailure;

// The open store: the process's one connection and the paths of the data folder. Move-only; the
// connection closes when the last owner goes.
class SnapshotDatabase {
 public:
  SnapshotDatabase(SnapshotDatabase&&) noexcept = default;
  SnapshotDatabase& operator=(SnapshotDatabase&&) noexcept = default;
  SnapshotDatabase(const SnapshotDatabase&) = delete;
  SnapshotDatabase& operator=(const SnapshotDatabase&) = delete;
  ~SnapshotDatabase() = default;

  sqlite3* connection() const { return connection_.get(); }
  // The data folder joined with "qelvo.sqlite", "Backups" and "cache".
  const std::string& database_path() const { return database_path_; }
  const std::string& backups_path() const { return backups_path_; }
  const std::string& cache_path() const { return cache_path_; }
  // Where the legacy migration file is looked for, as start-up passed it in.
  const std::string& legacy_path() const { return legacy_path_; }
  // The file system the legacy import reads and archives through.
  platform::FileSystem& file_system() const { return *file_system_; }

 private:
  // A load's answer read ahead of the command that will ask for it (read_load_ahead), with the
  // engine's data version at that moment.
  struct AnswerAhead {
    std::string text;
    std::int64_t data_version = 0;
    std::shared_ptr<const TextNote> note;
  };
  friend void read_load_ahead(platform::PoisonableLock<SnapshotDatabase>& store);
  friend std::expected<std::string, std::string> load_snapshot_text(
      platform::PoisonableLock<SnapshotDatabase>& store, const std::shared_ptr<TextNoteSlot>& slot);
  friend void forget_load_ahead(SnapshotDatabase& db);

  struct Closer {
    void operator()(sqlite3* connection) const;
  };
  friend std::expected<SnapshotDatabase, OpenFailure> open_snapshot_store(platform::FileSystem&,
                                                                          const std::string&,
                                                                          const std::string&);
  SnapshotDatabase() = default;

  std::unique_ptr<sqlite3, Closer> connection_;
  std::string database_path_;
  std::string backups_path_;
  std::string cache_path_;
  std::string legacy_path_;
  platform::FileSystem* file_system_ = nullptr;
  std::optional<AnswerAhead> answer_ahead_;
};

// Creates the data folder (with missing parents), its "Backups" and "cache" folders, opens or
// creates "qelvo.sqlite" in it, switches it to the write-ahead log with full synchronous writes,
// and brings a new file to schema version 1 (or adds collection tables missing from a version-1
// file), all in one transaction. A file of any other version, or of version 0 that already holds
// tables, is refused with an "UNSUPPORTED_DATABASE: " text and left byte for byte as it was.
// Failures: the system's text for a folder, the engine's message for the file.
// Everything is private to the user: new folders 0700, a new database file (and so its -wal and
// -shm) 0600, whatever the umask; the data folder, its two folders and the database files left
// by an earlier run lose what they grant the group and others, as far as the system allows.
// The connection reads through storage/vfs.h, so a read the disk refuses is a "disk I/O error".
// `fs` is used for the folders and later by the legacy import; it must outlive the store.
std::expected<SnapshotDatabase, std::string> open_snapshot_database(platform::FileSystem& fs,
                                                                    const std::string& data_folder,
                                                                    const std::string& legacy_path);
std::expected<SnapshotDatabase, std::string> open_snapshot_database(const std::string& data_folder,
                                                                    const std::string& legacy_path);

// What kind of failure ended an opening, so that start-up can say what is wrong:
// - kFolder: the data folder, "Backups" or "cache" could not be made (the system's text);
// - kBusy: another connection held the file locked for longer than the busy timeout (5 s); the
//   file itself may be perfectly sound;
// - kUnreadable: the file's content cannot be read as this program's database (damaged, not a
//   database, an "UNSUPPORTED_DATABASE: " schema);
// - kDatabase: any other failure of the file (input/output, permissions, a full disk).
enum class OpenFailureKind { kFolder, kBusy, kUnreadable, kDatabase };
struct OpenFailure {
  OpenFailureKind kind = OpenFailureKind::kDatabase;
  std::string text;  // the text open_snapshot_database fails with
};

// open_snapshot_database, with the kind of its failure.
std::expected<SnapshotDatabase, OpenFailure> open_snapshot_store(platform::FileSystem& fs,
                                                                 const std::string& data_folder,
                                                                 const std::string& legacy_path);

// Inside an open transaction: creates each missing collection table, in collection order. Fails
// with the message of the first statement the engine refuses.
std::expected<void, std::string> ensure_collection_tables(sqlite3* connection);

// "PRAGMA user_version", and the number of tables not belonging to the engine.
std::expected<std::int64_t, std::string> read_schema_version(sqlite3* connection);
std::expected<std::int64_t, std::string> count_user_tables(sqlite3* connection);

// A load's answer: the stored snapshot (null before the first write) and its revision.
struct RevisionedSnapshot {
  json::Value data;
  std::int64_t revision = 0;
};

// {"data":...,"revision":N}, in that order.
json::Value to_json(const RevisionedSnapshot& snapshot);
json::Value to_json(RevisionedSnapshot&& snapshot);

// Runs the legacy import check, then reads the snapshot in one read transaction: further keys
// first (in their stored order), then familyProfile, security and the collections in order, every
// member and number text as stored. The result must pass validate_data, else the load fails with
// "DATABASE_VALIDATION_FAILED: " and the validator's text.
std::expected<RevisionedSnapshot, std::string> load_stored_snapshot(SnapshotDatabase& db);

// The same load with its answer written as load_snapshot answers it,
// json::write(to_json(load_stored_snapshot(db))) byte for byte, or the same failure text; made
// row by row (the stored texts are taken as they are), without holding the snapshot as values.
// The legacy import check runs again when the fast reading cannot be used (further keys that
// repeat a part's name), which it then leaves as it found it.
std::expected<std::string, std::string> load_snapshot_answer(SnapshotDatabase& db);

// Told of each step of a save as it ends: "validated", "written" (the rows, before the commit)
// and "committed". Only the benchmarks listen; an empty one costs nothing.
using SaveTrace = std::function<void(std::string_view step)>;

// Validates `data` (failing with the validator's text before anything is touched), runs the
// legacy import check, then in one write transaction checks that the stored revision is
// `expected_revision` ("REVISION_CONFLICT: expected E, current C; reload before saving") and
// below the limit ("REVISION_EXHAUSTED"), brings the rows to `data` with
// write_changed_snapshot_rows and commits. Answers the new revision, expected_revision + 1. Any
// failure leaves the stored snapshot as it was; one after the rows began to be written also
// truncates the write-ahead log, so that the space a refused save took is given back.
std::expected<std::int64_t, std::string> save_snapshot_checked(SnapshotDatabase& db,
                                                               const json::Value& data,
                                                               std::int64_t expected_revision,
                                                               const SaveTrace& trace = {});

// Inside a write transaction (which it neither begins nor ends): replaces every collection row,
// both settings rows and the meta row with `data` at `revision`. Guards of its own: "Snapshot
// must be an object", "Snapshot collection must be an array"; the engine refuses the rest.
std::expected<void, std::string> write_snapshot_rows(sqlite3* connection, const json::Value& data,
                                                     std::int64_t revision);

// The same inside a write transaction, leaving exactly the rows write_snapshot_rows leaves
// (ids, positions, payload texts, both settings rows, meta) but writing only what differs from
// what the tables hold: items that are gone are deleted, kept items whose position or text
// changed are updated, new items inserted. A new item at the front therefore moves every row by
// one place instead of rewriting them all. Data that the engine would refuse (not an object, an
// item without a string id, an id twice in one collection, a missing part) goes through
// write_snapshot_rows itself, so the failure text is the same too.
std::expected<void, std::string> write_changed_snapshot_rows(sqlite3* connection,
                                                             const json::Value& data,
                                                             std::int64_t revision);

// The one-time import of the legacy migration file into a database that never held a snapshot.
// Called with no transaction open; runs its own. Decides once and records the decision: nothing
// to import (no file, or no folder on its path), imported at revision 1 with an exact copy of the
// file archived as "Backups/qelvo_migration_<ms>.json", or failed for good with the recorded
// "LEGACY_MIGRATION_FAILED: " text, which it then answers every time: a file that cannot be read,
// is not UTF-8, is no valid backup, cannot be archived, or whose data the tables refuse. Fails
// without recording on a database that holds rows but no snapshot ("DATABASE_STATE_ERROR: ..."),
// on a row write that a full disk, an input/output error or a busy file stopped, and on the
// engine's failures around it; the next call tries again. A file whose exact bytes are already
// archived (by such an earlier try) is not archived again.
std::expected<void, std::string> import_legacy_once(SnapshotDatabase& db);

// Whether the first load will find no snapshot: none was ever written and no legacy import is
// left to bring one (it was decided already, or no legacy file is there). Read at start-up,
// before the store is shared: it runs on the calling thread without the database lock.
std::expected<bool, std::string> awaits_first_snapshot(SnapshotDatabase& db);

// Checks that `bytes` are UTF-8, failing with "invalid utf-8 sequence of N bytes from index I"
// (N the length of the longest start of a valid sequence there, at least 1) or, when the bytes
// end inside a character, "incomplete utf-8 byte sequence from index I".
std::expected<void, std::string> check_utf8(std::string_view bytes);

// The database lock: owns the store for the life of the process; poisoned when a holder ended
// abnormally.
using DatabaseLock = platform::PoisonableLock<SnapshotDatabase>;
inline constexpr std::string_view kDatabaseLockPoisoned = "Database lock is poisoned";
std::shared_ptr<DatabaseLock> make_database_lock(SnapshotDatabase db);

// The bodies of the two commands, for the command router. Each takes the database lock for its
// whole run (blocking: call it on a worker thread), runs the body and answers the command's JSON
// answer or its failure text. A poisoned lock answers "Database lock is poisoned" and runs
// nothing. Should the body end abnormally (an exception), the lock is poisoned and the answer is
// "The task ended abnormally: " and the exception's text. No exception leaves them.
//
// storage/commands.h adds them to the router, on the lock of the shared state (made at setup by
// make_database_lock(std::move(opened)), after copying the three paths out of `opened`).
//
// load_snapshot (no arguments): the snapshot as {"data":...,"revision":N}; load_snapshot_text
// answers the same as its text, made without the values (load_snapshot_answer).
std::expected<json::Value, std::string> load_snapshot(DatabaseLock& store);
std::expected<std::string, std::string> load_snapshot_text(DatabaseLock& store);
// The same, leaving on `slot` (when given) the note of where the answer's items stand
// (storage/snapshot_text.h), for the save whose text will be made from the answer.
std::expected<std::string, std::string> load_snapshot_text(
    DatabaseLock& store, const std::shared_ptr<TextNoteSlot>& slot);
// The load that the page asks for first is read at start-up while the web view starts, which
// takes the host a while: the whole load (legacy check included) runs now under the lock, and
// its answer is kept for the next load_snapshot_text. That one answers it when the database is
// still as the load found it (no save of ours since, no write of another connection: the
// engine's data version is unchanged), else it loads again. A failed load keeps nothing, so the
// next one fails or succeeds on its own. Blocks: call it on a worker.
void read_load_ahead(DatabaseLock& store);
// Drops the answer read ahead (a save changes what a load answers). Under the lock.
void forget_load_ahead(SnapshotDatabase& db);
// The write-ahead log is folded back into the database file only here, never inside a save, so
// that a save's commit waits for its own log records alone. The command router runs it after
// each save has answered, under the lock; a poisoned lock, or a failure, leaves the log for the
// next time (the data is safe in the log either way).
void checkpoint_snapshot_log(DatabaseLock& store);

// save_snapshot (`data`: any JSON value, `expectedRevision`: signed 64-bit integer): the new
// revision as a JSON integer. The command reads its text in pieces where it can
// (storage/snapshot_text.h), else parses it whole; both answer and store the same.
//
// Another program that holds the file locked past the busy timeout is waited for: a save or load
// that fails so is run again for up to `busy_for` (a minute) before it answers the engine's
// "database is locked" (each run is traced as "busy").
inline constexpr std::chrono::milliseconds kBusyRetryFor{60000};
std::expected<json::Value, std::string> save_snapshot(
    DatabaseLock& store, const json::Value& data, std::int64_t expected_revision,
    const SaveTrace& trace = {}, std::chrono::milliseconds busy_for = kBusyRetryFor);

// Whether a failure text is the engine's for a file that another connection holds locked.
bool is_busy_failure(std::string_view text);

}  // namespace qelvo::storage
