/*
 * Wraps SQLite's C calls so that each failure comes back as the connection's own message inside a
 * std::expected. prepare builds a Statement, which is then bound, stepped or run, and read column
 * by column. read_int64 chains prepare, step and reset for a query that answers one integer.
 * Transaction::begin runs the caller's BEGIN text through execute. commit or rollback then sets
 * db_ to null, so the destructor's rollback does nothing afterwards.
 */
#include "storage/sql.h"

namespace qelvo::storage::sql {

std::string error_text(sqlite3* db) {
  const char* message = sqlite3_errmsg(db);
  // Falls back to a fixed text when the engine hands back no message.
  return message != nullptr ? message : "out of memory";
}

Result Statement::bind_text(int index, std::string_view text) {
  // The bound text must outlive the next step; every caller keeps it alive until then.
  if (sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(), SQLITE_STATIC,
                          SQLITE_UTF8) != SQLITE_OK) {
    return std::unexpected(error_text(db_));
  }
  return {};
}

Result Statement::bind_int64(int index, std::int64_t value) {
  if (sqlite3_bind_int64(statement_.get(), index, value) != SQLITE_OK) {
    return std::unexpected(error_text(db_));
  }
  return {};
}

Result Statement::bind_null(int index) {
  if (sqlite3_bind_null(statement_.get(), index) != SQLITE_OK) {
    return std::unexpected(error_text(db_));
  }
  return {};
}

std::expected<bool, std::string> Statement::step() {
  const int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The message is taken before the reset, because the reset is another engine call on the same
  // connection.
  std::string message = error_text(db_);
  sqlite3_reset(statement_.get());
  return std::unexpected(std::move(message));
}

Result Statement::run() {
  const int rc = sqlite3_step(statement_.get());
  // SQLITE_ROW also counts as success, so a statement that answers rows is stepped once and reset
  // with those rows unread.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::string message = error_text(db_);
    sqlite3_reset(statement_.get());
    return std::unexpected(std::move(message));
  }
  sqlite3_reset(statement_.get());
  return {};
}

std::string_view Statement::column_text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
  // A NULL column and empty text both give an empty view here; column_is_null tells them apart.
  if (text == nullptr) return {};
  // The length comes from column_bytes, asked after column_text, because the text may hold zero
  // bytes that strlen would stop at.
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column))};
}

std::expected<Statement, std::string> prepare(sqlite3* db, std::string_view text) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, text.data(), static_cast<int>(text.size()), &statement, nullptr) !=
      SQLITE_OK) {
    std::string message = error_text(db);
    // A failed prepare may leave the pointer null, and finalizing a null statement does nothing.
    sqlite3_finalize(statement);
    return std::unexpected(std::move(message));
  }
  return Statement(db, statement);
}

Result execute(sqlite3* db, const char* text) {
  if (sqlite3_exec(db, text, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(error_text(db));
  }
  return {};
}

std::expected<std::int64_t, std::string> read_int64(sqlite3* db, std::string_view text) {
  auto statement = prepare(db, text);
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto row = statement->step();
  if (!row) return std::unexpected(std::move(row.error()));
  // For example, "SELECT count(*) FROM t WHERE 0" still answers one row, but "SELECT x FROM t
  // WHERE 0" steps straight to done and fails with kNoRows.
  if (!*row) return std::unexpected(std::string(kNoRows));
  const std::int64_t value = statement->column_int64(0);
  statement->reset();
  return value;
}

std::expected<Transaction, std::string> Transaction::begin(sqlite3* db, const char* statement) {
  if (auto begun = execute(db, statement); !begun) return std::unexpected(std::move(begun.error()));
  return Transaction(db);
}

Result Transaction::commit() {
  if (auto done = execute(db_, "COMMIT"); !done) {
    // The transaction may still be open after a refused COMMIT (a busy file, for one), so it is
    // rolled back here rather than left open.
    rollback();
    return done;
  }
  // With db_ null, the destructor's rollback does nothing.
  db_ = nullptr;
  return {};
}

void Transaction::rollback() {
  // Clearing db_ first makes a second call, or the destructor after this one, a no-op.
  sqlite3* db = std::exchange(db_, nullptr);
  // A nonzero autocommit means the engine has already ended the transaction, so no ROLLBACK is
  // sent.
  if (db != nullptr && sqlite3_get_autocommit(db) == 0) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

std::string quoted_name(std::string_view name) {
  std::string quoted = "\"";
  quoted += name;
  quoted += '"';
  return quoted;
}

}  // namespace qelvo::storage::sql
