// The snapshot store's save and load at household sizes, each against a baseline measured in
// the same run: the same payload rows inserted into a plain SQLite table (no constraints, no
// indexes, texts already written) in one transaction, on a file with the store's pragmas.
// Prints the medians and the ratios save/baseline and load/baseline.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "storage/storage.h"
#include "storage/test_household.h"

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

const json::Value& household(int transactions) {
  static std::map<int, json::Value> cache;
  auto [it, added] = cache.try_emplace(transactions);
  if (added) it->second = storage::testing::make_household(static_cast<std::size_t>(transactions));
  return it->second;
}

void BM_Save(benchmark::State& state) {
  const json::Value& data = household(static_cast<int>(state.range(0)));
  auto db = storage::open_snapshot_database(fresh_folder(), "/nonexistent/legacy.json");
  if (!db) die(db.error());
  std::int64_t revision = 0;
  // The store already holds a snapshot of this size, as it does after the first save.
  auto first = storage::save_snapshot_checked(*db, data, revision);
  if (!first) die(first.error());
  revision = *first;
  for (auto _ : state) {
    auto saved = storage::save_snapshot_checked(*db, data, revision);
    if (!saved) die(saved.error());
    revision = *saved;
  }
}

void BM_Load(benchmark::State& state) {
  const json::Value& data = household(static_cast<int>(state.range(0)));
  auto db = storage::open_snapshot_database(fresh_folder(), "/nonexistent/legacy.json");
  if (!db) die(db.error());
  if (auto saved = storage::save_snapshot_checked(*db, data, 0); !saved) die(saved.error());
  for (auto _ : state) {
    auto loaded = storage::load_stored_snapshot(*db);
    if (!loaded) die(loaded.error());
    benchmark::DoNotOptimize(loaded->data);
  }
}

void exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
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
  exec(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;");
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
  for (auto _ : state) write_all();
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

// Keeps the median of every benchmark for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[run.run_name.str()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void print_ratios() const {
    std::printf("\n%-14s %12s %12s %12s %16s %16s\n", "transactions", "save ms", "load ms",
                "baseline ms", "save/baseline", "load/baseline");
    for (int size : kSizes) {
      const std::string n = std::to_string(size);
      const double save = find("BM_Save/" + n), load = find("BM_Load/" + n),
                   base = find("BM_Baseline/" + n);
      std::printf("%-14d %12.1f %12.1f %12.1f %16.2f %16.2f\n", size, save, load, base, save / base,
                  load / base);
    }
  }

 private:
  double find(const std::string& prefix) const {
    for (const auto& [name, time] : medians_) {
      if (name.starts_with(prefix)) return time;
    }
    return 0;
  }
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  for (auto* bench : {benchmark::RegisterBenchmark("BM_Baseline", BM_Baseline),
                      benchmark::RegisterBenchmark("BM_Save", BM_Save),
                      benchmark::RegisterBenchmark("BM_Load", BM_Load)}) {
    for (int size : kSizes) bench->Arg(size);
    bench->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
