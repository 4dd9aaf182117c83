// The snapshot store's save and load at household sizes, each against a baseline measured in
// the same run: the same payload rows inserted into a plain SQLite table (no constraints, no
// indexes, texts already written) in one transaction, on a file with the store's pragmas.
// Two saves: a new snapshot (every row differs from the stored one: the store alternates
// between two households of the same size) and the save after one change (a transaction added
// at the front, which moves every stored transaction by one place). The load (the command's
// whole work, up to its answer's text) is measured against another baseline: a plain read of the
// same rows from the store's file (every payload text and settings row, in position order, with
// no parsing). Prints the medians and the ratios of each to its baseline.
//
// The store folds its write-ahead log back into the file after a save has answered, not inside
// it; so the baseline's connection does the same (no automatic checkpoint), and every writer
// here checkpoints between iterations, outside the measured time (the "checkpoint_ms" counter).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../median_reporter.h"
#include "storage/storage.h"
#include "testing/test_household.h"

namespace {

using namespace qelvo;

constexpr int kSizes[] = {1000, 10000, 50000};

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_store: %s\n", what.c_str());
  std::exit(1);
}

// A fresh folder under the system's temporary folder, removed at exit.
std::string fresh_folder() {
  static std::vector<std::string> folders;
  static const bool cleanup = [] {
    std::atexit([] {
      for (const auto& f : folders) std::filesystem::remove_all(f);
    });
    return true;
  }();
  (void)cleanup;
  std::string pattern = std::filesystem::temp_directory_path() / "qelvo-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) die("mkdtemp failed");
  folders.push_back(pattern);
  return pattern;
}

// Writes out what earlier benchmarks and the setup left in the system's cache, so that no
// benchmark pays for another's writes.
void quiet_disk() {
  ::sync();
}

// Folds the log back into the file between iterations, as the program does after each save.
void checkpoint(benchmark::State& state, sqlite3* db) {
  state.PauseTiming();
  const auto start = std::chrono::steady_clock::now();
  sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  state.counters["checkpoint_ms"] = took.count();
  state.ResumeTiming();
}

const json::Value& household(int transactions) {
  static std::map<int, json::Value> cache;
  auto [it, added] = cache.try_emplace(transactions);
  if (added) it->second = testing::make_household(static_cast<std::size_t>(transactions));
  return it->second;
}

// The same household with other ids and values in every transaction.
const json::Value& other_household(int transactions) {
  static std::map<int, json::Value> cache;
  auto [it, added] = cache.try_emplace(transactions);
  if (added) {
    it->second = testing::make_household(static_cast<std::size_t>(transactions), 1);
  }
  return it->second;
}

void BM_SaveNew(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const json::Value* snapshots[] = {&household(size), &other_household(size)};
  auto db = storage::open_snapshot_database(fresh_folder(), "/nonexistent/legacy.json");
  if (!db) die(db.error());
  std::int64_t revision = 0;
  // The store already holds a snapshot of this size, as it does after the first save.
  auto first = storage::save_snapshot_checked(*db, *snapshots[1], revision);
  if (!first) die(first.error());
  revision = *first;
  sqlite3_wal_checkpoint_v2(db->connection(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  quiet_disk();
  for (auto _ : state) {
    auto saved = storage::save_snapshot_checked(*db, *snapshots[revision % 2], revision);
    if (!saved) die(saved.error());
    revision = *saved;
    checkpoint(state, db->connection());
  }
}

// A transaction of the other household, under an id of its own, for the front of the list.
json::Value new_transaction(std::int64_t n) {
  json::Value item = other_household(1000).find("transactions")->items()[n % 1000];
  item.set("id", json::Value::string("tx-bench-" + std::to_string(n)));
  return item;
}

void BM_SaveOneChange(benchmark::State& state) {
  json::Value data = household(static_cast<int>(state.range(0)));
  auto db = storage::open_snapshot_database(fresh_folder(), "/nonexistent/legacy.json");
  if (!db) die(db.error());
  auto first = storage::save_snapshot_checked(*db, data, 0);
  if (!first) die(first.error());
  std::int64_t revision = *first;
  sqlite3_wal_checkpoint_v2(db->connection(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  json::Array& transactions = data.find("transactions")->items();
  quiet_disk();
  for (auto _ : state) {
    state.PauseTiming();
    transactions.insert(transactions.begin(), new_transaction(revision));
    state.ResumeTiming();
    auto saved = storage::save_snapshot_checked(*db, data, revision);
    if (!saved) die(saved.error());
    revision = *saved;
    checkpoint(state, db->connection());
  }
}

void exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
}

// A store holding the household of `transactions`, as after its first save.
storage::SnapshotDatabase store_with(int transactions) {
  auto db = storage::open_snapshot_database(fresh_folder(), "/nonexistent/legacy.json");
  if (!db) die(db.error());
  if (auto saved = storage::save_snapshot_checked(*db, household(transactions), 0); !saved) {
    die(saved.error());
  }
  sqlite3_wal_checkpoint_v2(db->connection(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  quiet_disk();
  return std::move(*db);
}

// What the load command does up to the text of its answer, which the page receives.
void BM_Load(benchmark::State& state) {
  auto lock = storage::make_database_lock(store_with(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto answer = storage::load_snapshot_text(*lock);
    if (!answer) die(answer.error());
    benchmark::DoNotOptimize(answer);
  }
}

// The load's baseline: the same rows read plainly, each text looked at once.
void BM_PlainRead(benchmark::State& state) {
  storage::SnapshotDatabase db = store_with(static_cast<int>(state.range(0)));
  sqlite3* connection = db.connection();
  std::vector<sqlite3_stmt*> reads;
  auto prepare = [&](const std::string& text) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      die(sqlite3_errmsg(connection));
    }
    reads.push_back(statement);
  };
  prepare("SELECT extra_payload FROM meta");
  prepare("SELECT payload FROM settings");
  for (std::string_view name : storage::kCollections) {
    prepare("SELECT payload FROM \"" + std::string(name) + "\" ORDER BY position");
  }
  for (auto _ : state) {
    std::size_t bytes = 0;
    exec(connection, "BEGIN DEFERRED");
    for (sqlite3_stmt* read : reads) {
      while (sqlite3_step(read) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(read, 0);
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(read, 0)) + (text ? text[0] : 0);
      }
      sqlite3_reset(read);
    }
    exec(connection, "COMMIT");
    benchmark::DoNotOptimize(bytes);
  }
  for (sqlite3_stmt* read : reads) sqlite3_finalize(read);
}

void BM_Baseline(benchmark::State& state) {
  const json::Value& data = household(static_cast<int>(state.range(0)));
  struct Row {
    std::string id;
    std::int64_t position;
    std::string payload;
  };
  std::vector<Row> rows;
  for (std::string_view name : storage::kCollections) {
    const json::Array& items = data.find(name)->items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      rows.push_back(
          {items[i].find("id")->as_string(), static_cast<std::int64_t>(i), json::write(items[i])});
    }
  }
  rows.push_back({"familyProfile", 0, json::write(*data.find("familyProfile"))});
  rows.push_back({"security", 1, json::write(*data.find("security"))});

  const std::string path = fresh_folder() + "/plain.sqlite";
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(
          path.c_str(), &db,
          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
          nullptr) != SQLITE_OK) {
    die("cannot open the baseline file");
  }
  sqlite3_busy_timeout(db, 5000);
  exec(db,
       "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;"
       "PRAGMA wal_autocheckpoint=0;");
  exec(db, "CREATE TABLE plain (id TEXT, position INTEGER, payload TEXT)");
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO plain (id,position,payload) VALUES (?1,?2,?3)", -1,
                         &insert, nullptr) != SQLITE_OK) {
    die(sqlite3_errmsg(db));
  }
  auto write_all = [&] {
    exec(db, "BEGIN IMMEDIATE");
    exec(db, "DELETE FROM plain");
    for (const Row& row : rows) {
      sqlite3_bind_text(insert, 1, row.id.data(), static_cast<int>(row.id.size()), SQLITE_STATIC);
      sqlite3_bind_int64(insert, 2, row.position);
      sqlite3_bind_text(insert, 3, row.payload.data(), static_cast<int>(row.payload.size()),
                        SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) die(sqlite3_errmsg(db));
      sqlite3_reset(insert);
    }
    exec(db, "COMMIT");
  };
  write_all();  // the table holds the rows already, like the store after its first save
  sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  quiet_disk();
  for (auto _ : state) {
    write_all();
    checkpoint(state, db);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

// The medians against their baselines.
void print_ratios(const bench::MedianReporter& reporter) {
  std::printf("\n%-13s %12s %14s %10s %12s %10s %10s %10s %8s\n", "transactions", "baseline ms",
              "save new ms", "/baseline", "one change ms", "/baseline", "read ms", "load ms",
              "/read");
  for (int size : kSizes) {
    const std::string n = std::to_string(size);
    const double base = reporter.median("BM_Baseline/" + n),
                 save = reporter.median("BM_SaveNew/" + n),
                 change = reporter.median("BM_SaveOneChange/" + n),
                 read = reporter.median("BM_PlainRead/" + n),
                 load = reporter.median("BM_Load/" + n);
    std::printf("%-13d %12.1f %14.1f %10.2f %12.1f %10.2f %10.1f %10.1f %8.2f\n", size, base, save,
                save / base, change, change / base, read, load, load / read);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return qelvo::bench::run_with_medians(argc, argv,
                                        {{"BM_Baseline", BM_Baseline},
                                         {"BM_SaveNew", BM_SaveNew},
                                         {"BM_SaveOneChange", BM_SaveOneChange},
                                         {"BM_PlainRead", BM_PlainRead},
                                         {"BM_Load", BM_Load}},
                                        kSizes, print_ratios);
}
