// The one-time import of a legacy migration file into a database that never held a snapshot.
#include <cerrno>
#include <string>

#include "files/files.h"
#include "storage/sql.h"
#include "storage/storage.h"
#include "validation/validation.h"

namespace qelvo::storage {
namespace {

constexpr std::string_view kStateError =
    "DATABASE_STATE_ERROR: uninitialized database contains records; refusing legacy import";

// A read that fails because the file, or a folder on its path, is not there: nothing to import.
bool is_missing(int code) {
  return code == ENOENT || code == ENOTDIR;
}

// Inside the import's transaction: whether any collection table or `settings` holds a row.
std::expected<bool, std::string> holds_records(sqlite3* db) {
  auto count_rows = [db](std::string_view table) {
    return sql::read_int64(db, "SELECT count(*) FROM " + sql::quoted_name(table));
  };
  for (std::string_view name : kCollections) {
    auto count = count_rows(name);
    if (!count) return std::unexpected(std::move(count.error()));
    if (*count != 0) return true;
  }
  auto count = count_rows("settings");
  if (!count) return std::unexpected(std::move(count.error()));
  return *count != 0;
}

struct ImportState {
  bool initialized = false;
  bool legacy_checked = false;
  std::optional<std::string> legacy_error;
};

std::expected<ImportState, std::string> read_import_state(sqlite3* db) {
  auto statement = sql::prepare(
      db, "SELECT initialized,legacy_checked,legacy_error FROM meta WHERE singleton=1");
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto row = statement->step();
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::unexpected(std::string(sql::kNoRows));
  ImportState state;
  state.initialized = statement->column_int64(0) != 0;
  state.legacy_checked = statement->column_int64(1) != 0;
  if (!statement->column_is_null(2)) state.legacy_error = std::string(statement->column_text(2));
  return state;
}

// Stores the recorded failure text made from `failure` and commits; answers that text, or the
// engine's message when storing or committing it failed.
std::string block_legacy_import(sqlite3* connection, sql::Transaction& transaction,
                                std::string_view failure) {
  std::string recorded = "LEGACY_MIGRATION_FAILED: ";
  recorded += failure;
  recorded += ". Original Electron data is unchanged; initialization is blocked for this database.";
  auto stored = [&]() -> sql::Result {
    auto update = sql::prepare(
        connection, "UPDATE meta SET legacy_checked=1,legacy_error=?1 WHERE singleton=1");
    if (!update) return std::unexpected(std::move(update.error()));
    if (auto bound = update->bind_text(1, recorded); !bound) return bound;
    return update->run();
  }();
  if (!stored) return std::move(stored.error());
  if (auto committed = transaction.commit(); !committed) return std::move(committed.error());
  return recorded;
}

constexpr std::string_view kArchivePrefix = "qelvo_migration_";

// Whether "Backups" already holds a copy of exactly these bytes, left by an earlier attempt that
// failed after archiving. A folder that cannot be listed, or a copy that cannot be read, counts
// as no copy: the write that follows then says what is wrong.
bool archived_before(platform::FileSystem& fs, const std::string& backups, std::string_view bytes) {
  auto names = fs.list_folder(backups);
  if (!names) return false;
  for (const std::string& name : *names) {
    if (!name.starts_with(kArchivePrefix) || !name.ends_with(".json")) continue;
    auto copy = fs.read_file(backups + "/" + name);
    if (copy && *copy == bytes) return true;
  }
  return false;
}

// A failure that says nothing about the file's data: the disk or the engine may do better on
// the next attempt, so the import stays undecided.
bool is_passing_condition(sqlite3* connection) {
  switch (sqlite3_extended_errcode(connection) & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_INTERRUPT:
      return true;
    default:
      return false;
  }
}

// Inside the import's transaction, once the database is known to be empty and undecided.
// Answers success when the transaction may be marked decided and committed. A recorded failure
// (block_legacy_import) has committed it; any other failure leaves it to be rolled back.
std::expected<void, std::string> take_over_file(SnapshotDatabase& db,
                                                sql::Transaction& transaction) {
  sqlite3* connection = db.connection();
  platform::FileSystem& fs = db.file_system();
  auto block = [&](std::string_view failure) {
    return std::unexpected(block_legacy_import(connection, transaction, failure));
  };
  auto bytes = fs.read_file(db.legacy_path());
  if (!bytes) {
    if (is_missing(bytes.error().code)) return {};
    return block("Cannot read legacy migration: " + bytes.error().text);
  }
  if (auto decoded = check_utf8(*bytes); !decoded) return block(decoded.error());
  auto data = validation::parse_backup(*bytes);
  if (!data) return block(data.error());
  // Every start repeats an undecided import: the same file is archived once, not once a start.
  if (!archived_before(fs, db.backups_path(), *bytes)) {
    auto archived =
        files::write_timestamped_json(fs, db.backups_path(), std::string(kArchivePrefix), *bytes,
                                      [] { return std::chrono::system_clock::now(); });
    if (!archived) return block("Cannot archive legacy migration: " + archived.error());
  }
  // The rows go in under a savepoint, so that a refusal takes back what they wrote and leaves
  // the transaction able to record it.
  if (auto marked = sql::execute(connection, "SAVEPOINT legacy_rows"); !marked) return marked;
  auto written = write_snapshot_rows(connection, *data, 1);
  if (written) return sql::execute(connection, "RELEASE legacy_rows");
  // Data the store refuses would be refused on every start: recorded, like a file that does not
  // parse. A full disk or a busy file may pass: left undecided.
  if (is_passing_condition(connection)) return written;
  if (auto undone = sql::execute(connection, "ROLLBACK TO legacy_rows"); !undone) return undone;
  return block(written.error());
}

}  // namespace

std::expected<bool, std::string> awaits_first_snapshot(SnapshotDatabase& db) {
  auto state = read_import_state(db.connection());
  if (!state) return std::unexpected(std::move(state.error()));
  if (state->initialized || state->legacy_error) return false;
  if (state->legacy_checked) return true;
  // A file that may be there (or that cannot be looked at) may still be imported.
  auto legacy = db.file_system().exists(db.legacy_path());
  return legacy && !*legacy;
}

std::expected<void, std::string> import_legacy_once(SnapshotDatabase& db) {
  sqlite3* connection = db.connection();
  auto transaction = sql::Transaction::begin(connection, "BEGIN IMMEDIATE");
  if (!transaction) return std::unexpected(std::move(transaction.error()));

  auto state = read_import_state(connection);
  if (!state) return std::unexpected(std::move(state.error()));
  if (state->legacy_error) return std::unexpected(std::move(*state->legacy_error));
  if (state->initialized || state->legacy_checked) return {};
  auto records = holds_records(connection);
  if (!records) return std::unexpected(std::move(records.error()));
  if (*records) return std::unexpected(std::string(kStateError));

  if (auto taken = take_over_file(db, *transaction); !taken) return taken;

  if (auto marked = sql::execute(connection, "UPDATE meta SET legacy_checked=1 WHERE singleton=1");
      !marked) {
    return std::unexpected(std::move(marked.error()));
  }
  return transaction->commit();
}

}  // namespace qelvo::storage
