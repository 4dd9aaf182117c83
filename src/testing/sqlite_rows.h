// Helpers shared by the storage tests: a store in a fresh folder, direct statements on its
// connection, and a complete picture of what the file holds.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "storage/storage.h"
#include "testing/test_folder.h"

namespace qelvo::testing {

// Runs `sql` on `db`; answers "" on success, else the engine's message.
inline std::string exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return "";
  std::string text = message != nullptr ? message : "?";
  sqlite3_free(message);
  return text;
}

// Every row the query answers, its columns written as SQL literals (NULL, 12, 'text'), one line
// per row.
inline std::string rows(sqlite3* db, const std::string& query) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db) << " in " << query;
    return "";
  }
  std::string out;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      if (c > 0) out += ',';
      switch (sqlite3_column_type(statement, c)) {
        case SQLITE_NULL:
          out += "NULL";
          break;
        case SQLITE_INTEGER:
          out += std::to_string(sqlite3_column_int64(statement, c));
          break;
        default:
          out += '\'';
          out += reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
          out += '\'';
      }
    }
    out += '\n';
  }
  sqlite3_finalize(statement);
  return out;
}

// Everything the store holds: the schema, the version, meta, settings and every collection.
inline std::string dump(sqlite3* db) {
  std::string out = rows(db, "PRAGMA user_version");
  out += rows(db, "SELECT type,name,sql FROM sqlite_master ORDER BY name");
  out += rows(db, "SELECT * FROM meta");
  out += rows(db, "SELECT * FROM settings ORDER BY name");
  for (std::string_view name : storage::kCollections) {
    out += std::string(name) + ":\n";
    out += rows(db, "SELECT * FROM \"" + std::string(name) + "\" ORDER BY position");
  }
  return out;
}

// (initialized, legacy_checked, legacy_error) as written by `rows`.
inline std::string import_state(sqlite3* db) {
  return rows(db, "SELECT initialized,legacy_checked,legacy_error FROM meta");
}

inline storage::SnapshotDatabase open_or_die(const std::string& folder, const std::string& legacy) {
  auto db = storage::open_snapshot_database(folder, legacy);
  if (!db) {
    ADD_FAILURE() << db.error();
    std::abort();
  }
  return std::move(*db);
}

}  // namespace qelvo::testing
