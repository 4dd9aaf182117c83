// Opening the store: folders, the connection, and the schema.
#include <sqlite3.h>

#include <string>

#include "storage/sql.h"
#include "storage/storage.h"
#include "storage/vfs.h"

namespace qelvo::storage {
namespace {

// Read-write, create if missing, URI file names, no per-connection mutex.
constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(kOpenFlags == 0x8046);

constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kPragmas =
    "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;";

// A commit never folds the log back into the file itself: checkpoint_snapshot_log does, once the
// save has answered.
constexpr const char* kNoAutomaticCheckpoint = "PRAGMA wal_autocheckpoint=0;";

constexpr const char* kCreateMetaAndSettings =
    "CREATE TABLE meta ("
    "singleton INTEGER PRIMARY KEY CHECK(singleton=1),"
    "initialized INTEGER NOT NULL CHECK(initialized IN (0,1)),"
    "revision INTEGER NOT NULL CHECK(revision>=0 AND revision<=9007199254740991),"
    "legacy_checked INTEGER NOT NULL CHECK(legacy_checked IN (0,1)),"
    "legacy_error TEXT,"
    "extra_payload TEXT NOT NULL"
    " CHECK(json_valid(extra_payload) AND json_type(extra_payload)='object'),"
    "CHECK((initialized=0 AND revision=0) OR (initialized=1 AND revision>0)));"
    "INSERT INTO meta VALUES (1,0,0,0,NULL,'{}');"
    "CREATE TABLE settings ("
    "name TEXT PRIMARY KEY NOT NULL CHECK(name IN ('familyProfile','security')),"
    "payload TEXT NOT NULL CHECK(json_valid(payload) AND json_type(payload)='object'));";

constexpr const char* kCollectionColumns =
    " (id TEXT PRIMARY KEY NOT NULL,"
    "position INTEGER NOT NULL UNIQUE CHECK(position>=0),"
    "payload TEXT NOT NULL CHECK(json_valid(payload) AND json_type(payload)='object'"
    " AND json_type(payload,'$.id')='text' AND json_extract(payload,'$.id')=id))";

constexpr std::string_view kNoSchema =
    "UNSUPPORTED_DATABASE: existing database has no recognized schema; it was not reinitialized";

std::string unsupported_version(std::int64_t version) {
  return "UNSUPPORTED_DATABASE: schema version " + std::to_string(version) +
         "; database was not reinitialized";
}

std::string join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

// The refusals of an unsupported file, from what it holds now.
std::expected<void, std::string> refuse_unsupported(sqlite3* db, std::int64_t version) {
  if (version == 1) return {};
  if (version != 0) return std::unexpected(unsupported_version(version));
  auto tables = count_user_tables(db);
  if (!tables) return std::unexpected(std::move(tables.error()));
  if (*tables != 0) return std::unexpected(std::string(kNoSchema));
  return {};
}

// Inside the opening's write transaction: schema version 1, created or completed.
std::expected<void, std::string> set_up_schema(sqlite3* db) {
  auto version = read_schema_version(db);
  if (!version) return std::unexpected(std::move(version.error()));
  if (auto refused = refuse_unsupported(db, *version); !refused) return refused;
  if (*version == 1) return ensure_collection_tables(db);
  if (auto created = sql::execute(db, kCreateMetaAndSettings); !created) return created;
  if (auto tables = ensure_collection_tables(db); !tables) return tables;
  return sql::execute(db, "PRAGMA user_version=1;");
}

// The household's files are the user's alone. Folders are created 0700 and files 0600, but a
// folder or file from an earlier run may grant more: it is narrowed here. This is done as far as
// the system lets us and no further: an entry of another owner, or a file system without modes,
// keeps what it has, since refusing to start would lock the household out of its own data
// without making it any more private.
void keep_private(platform::FileSystem& fs, const std::string& path) {
  (void)fs.restrict_to_owner(path);
}

// The engine creates a new database file with a mode of its own choosing (0644 less the umask)
// and gives the "-wal" and "-shm" files it makes beside it the database file's mode. So the file
// is created 0600 before the engine opens it, and an existing one, with companions left by an
// earlier run, is narrowed. Failures are left to the engine's opening, which reports them in its
// own words.
void prepare_private_database_file(platform::FileSystem& fs, const std::string& path) {
  (void)fs.create_private_file(path);
  for (const std::string_view suffix : {"", "-wal", "-shm"}) {
    keep_private(fs, path + std::string(suffix));
  }
}

}  // namespace

void SnapshotDatabase::Closer::operator()(sqlite3* connection) const {
  sqlite3_close_v2(connection);
}

std::expected<std::int64_t, std::string> read_schema_version(sqlite3* connection) {
  return sql::read_int64(connection, "PRAGMA user_version");
}

std::expected<std::int64_t, std::string> count_user_tables(sqlite3* connection) {
  return sql::read_int64(
      connection,
      "SELECT count(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
}

std::expected<void, std::string> ensure_collection_tables(sqlite3* connection) {
  for (std::string_view name : kCollections) {
    const std::string statement =
        "CREATE TABLE IF NOT EXISTS " + sql::quoted_name(name) + kCollectionColumns;
    if (auto created = sql::execute(connection, statement.c_str()); !created) return created;
  }
  return {};
}

std::expected<SnapshotDatabase, OpenFailure> open_snapshot_store(platform::FileSystem& fs,
                                                                 const std::string& data_folder,
                                                                 const std::string& legacy_path) {
  const auto folder_failure = [](platform::FsError error) {
    return std::unexpected(OpenFailure{OpenFailureKind::kFolder, std::move(error.text)});
  };
  if (auto made = fs.create_directories(data_folder); !made) return folder_failure(made.error());
  keep_private(fs, data_folder);
  SnapshotDatabase db;
  db.database_path_ = join(data_folder, kDatabaseFileName);
  db.backups_path_ = join(data_folder, kBackupsFolderName);
  db.cache_path_ = join(data_folder, kCacheFolderName);
  db.legacy_path_ = legacy_path;
  db.file_system_ = &fs;
  for (const std::string* folder : {&db.backups_path_, &db.cache_path_}) {
    if (auto made = fs.create_directories(*folder); !made) return folder_failure(made.error());
    keep_private(fs, *folder);
  }
  prepare_private_database_file(fs, db.database_path_);

  sqlite3* raw = nullptr;
  const int opened =
      sqlite3_open_v2(db.database_path_.c_str(), &raw, kOpenFlags, sqlite_vfs_name());
  db.connection_.reset(raw);  // closed on every failure below
  if (raw == nullptr) {
    return std::unexpected(
        OpenFailure{OpenFailureKind::kDatabase, std::string(sqlite3_errstr(opened))});
  }
  sqlite3* connection = raw;
  // The engine's text, and from its code what kind of failure that is, while the connection
  // still holds it.
  const auto engine_failure = [connection](std::string text) {
    OpenFailureKind kind = OpenFailureKind::kDatabase;
    switch (sqlite3_extended_errcode(connection) & 0xff) {
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
        kind = OpenFailureKind::kBusy;
        break;
      case SQLITE_CORRUPT:
      case SQLITE_NOTADB:
        kind = OpenFailureKind::kUnreadable;
        break;
      default:
        break;
    }
    return std::unexpected(OpenFailure{kind, std::move(text)});
  };
  const auto unsupported = [](std::string text) {
    return std::unexpected(OpenFailure{OpenFailureKind::kUnreadable, std::move(text)});
  };
  if (opened != SQLITE_OK) return engine_failure(sql::error_text(connection));
  if (sqlite3_busy_timeout(connection, kBusyTimeoutMs) != SQLITE_OK) {
    return engine_failure(sql::error_text(connection));
  }

  // Switching to the write-ahead log rewrites the file's header, so a file that is going to be
  // refused is recognised first, by reading alone, and left exactly as it was. The check is
  // repeated under the write lock below, in case another program changed the file meanwhile.
  {
    auto version = read_schema_version(connection);
    if (!version) return engine_failure(std::move(version.error()));
    if (auto refused = refuse_unsupported(connection, *version); !refused) {
      if (refused.error().starts_with("UNSUPPORTED_DATABASE: ")) {
        return unsupported(std::move(refused.error()));
      }
      return engine_failure(std::move(refused.error()));
    }
  }

  if (auto set = sql::execute(connection, kPragmas); !set) {
    return engine_failure(std::move(set.error()));
  }
  if (auto set = sql::execute(connection, kNoAutomaticCheckpoint); !set) {
    return engine_failure(std::move(set.error()));
  }
  auto transaction = sql::Transaction::begin(connection, "BEGIN IMMEDIATE");
  if (!transaction) return engine_failure(std::move(transaction.error()));
  if (auto schema = set_up_schema(connection); !schema) {
    if (schema.error().starts_with("UNSUPPORTED_DATABASE: ")) {
      return unsupported(std::move(schema.error()));
    }
    return engine_failure(std::move(schema.error()));
  }
  if (auto committed = transaction->commit(); !committed) {
    return engine_failure(std::move(committed.error()));
  }
  return db;
}

std::expected<SnapshotDatabase, std::string> open_snapshot_database(
    platform::FileSystem& fs, const std::string& data_folder, const std::string& legacy_path) {
  auto opened = open_snapshot_store(fs, data_folder, legacy_path);
  if (!opened) return std::unexpected(std::move(opened.error().text));
  return std::move(*opened);
}

std::expected<SnapshotDatabase, std::string> open_snapshot_database(
    const std::string& data_folder, const std::string& legacy_path) {
  return open_snapshot_database(platform::default_file_system(), data_folder, legacy_path);
}

}  // namespace qelvo::storage
