// Small RAII helpers over SQLite's C interface, used by the storage module's own files only.
// Every failure is the engine's own message for the connection.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qelvo::storage::sql {

using Result = std::expected<void, std::string>;

// The engine's message for the last failure on `db`.
std::string error_text(sqlite3* db);

struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// A prepared statement; finalized when it goes.
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}

  sqlite3_stmt* get() const { return statement_.get(); }

  // ?index = text (copied by the engine only if `copy`), integer or NULL.
  Result bind_text(int index, std::string_view text);
  Result bind_int64(int index, std::int64_t value);
  Result bind_null(int index);

  // One step: true with a row to read, false when done.
  std::expected<bool, std::string> step();
  // Runs a statement that answers no rows, then makes it ready to run again.
  Result run();
  // Makes the statement ready to run again (the bindings stay).
  void reset() { sqlite3_reset(statement_.get()); }

  std::int64_t column_int64(int column) const {
    return sqlite3_column_int64(statement_.get(), column);
  }
  bool column_is_null(int column) const {
    return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
  }
  // The column as text; valid until the next step, reset or finalize.
  std::string_view column_text(int column) const;

 private:
  sqlite3* db_ = nullptr;
  std::unique_ptr<sqlite3_stmt, StatementCloser> statement_;
};

std::expected<Statement, std::string> prepare(sqlite3* db, std::string_view text);

// Runs one statement or a batch of them, answering no rows.
Result execute(sqlite3* db, const char* text);

// Runs a statement that answers one row of one integer, and answers it. A statement that answers
// no row fails with kNoRows.
std::expected<std::int64_t, std::string> read_int64(sqlite3* db, std::string_view text);

inline constexpr std::string_view kNoRows = "Query returned no rows";

// An open transaction. Unless it was committed, it is rolled back when it goes (or at
// `rollback`): on every failure path, without a hand-written ending on each.
class Transaction {
 public:
  // Runs `statement` ("BEGIN DEFERRED", "BEGIN IMMEDIATE") on `db`.
  static std::expected<Transaction, std::string> begin(sqlite3* db, const char* statement);

  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() { rollback(); }

  // Commits; after a failed commit the transaction is rolled back.
  Result commit();

 private:
  explicit Transaction(sqlite3* db) : db_(db) {}
  // Rolls back when the transaction is still open (the engine may already have rolled it back
  // itself after some failures), ignoring any failure of the rollback. Does nothing once ended.
  void rollback();
  sqlite3* db_;  // null once ended
};

// `name` in double quotes, for a table name from the fixed list (never outside input).
std::string quoted_name(std::string_view name);

}  // namespace qelvo::storage::sql
