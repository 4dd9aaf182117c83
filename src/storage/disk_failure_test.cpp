// The store on a failing disk: reads the disk refuses, and a disk too small for a save. The
// faults are injected where SQLite's own test suite injects them, in the system calls of the
// engine's Unix layer, so that the engine meets them exactly as it would meet a real disk's.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "storage/storage.h"
#include "testing/sqlite_rows.h"
#include "testing/test_household.h"

namespace qelvo::storage {
namespace {

using namespace testing;
namespace stdfs = std::filesystem;

// Replaces the Unix layer's read and write calls for one test: reads of one file from an offset
// on fail with EIO, writes that would make one file longer than a limit fail with ENOSPC.
// The calls are the process's (the engine keeps one table of them), so only one instance may
// exist at a time and no other thread may use the engine meanwhile.
class DiskFaults {
 public:
  DiskFaults() : unix_(sqlite3_vfs_find("unix")) {
    for (Call& call : calls()) {
      call.real = unix_->xGetSystemCall(unix_, call.name);
      if (call.real != nullptr) unix_->xSetSystemCall(unix_, call.name, call.fake);
    }
    EXPECT_TRUE(calls()[0].real != nullptr || calls()[1].real != nullptr) << "no read to replace";
    EXPECT_TRUE(calls()[2].real != nullptr || calls()[3].real != nullptr) << "no write to replace";
  }
  ~DiskFaults() {
    clear();
    for (Call& call : calls()) {
      if (call.real != nullptr) unix_->xSetSystemCall(unix_, call.name, call.real);
    }
  }
  DiskFaults(const DiskFaults&) = delete;
  DiskFaults& operator=(const DiskFaults&) = delete;

  void fail_reads(const std::string& path, off_t from) {
    std::lock_guard lock(mutex());
    plan().read_path = canonical(path);
    plan().read_from = from;
  }
  void limit_size(const std::string& path, off_t bytes) {
    std::lock_guard lock(mutex());
    plan().write_path = canonical(path);
    plan().write_limit = bytes;
  }
  void clear() {
    std::lock_guard lock(mutex());
    plan() = Plan{};
  }

 private:
  struct Plan {
    std::string read_path;  // empty: no read fails
    off_t read_from = 0;
    std::string write_path;  // empty: no write fails
    off_t write_limit = 0;
  };
  using Pread = ssize_t (*)(int, void*, size_t, off_t);
  using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
  struct Call {
    const char* name;
    sqlite3_syscall_ptr fake;
    sqlite3_syscall_ptr real = nullptr;
  };

  static Plan& plan() {
    static Plan p;
    return p;
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<Call>& calls() {
    static std::vector<Call> list = {
        {"pread", reinterpret_cast<sqlite3_syscall_ptr>(&fake_pread<0>)},
        {"pread64", reinterpret_cast<sqlite3_syscall_ptr>(&fake_pread<1>)},
        {"pwrite", reinterpret_cast<sqlite3_syscall_ptr>(&fake_pwrite<2>)},
        {"pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&fake_pwrite<3>)},
    };
    return list;
  }

  static std::string canonical(const std::string& path) {
    return stdfs::weakly_canonical(path).string();
  }
  static std::string path_of(int fd) {
    std::error_code error;
    return stdfs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
  }

  template <int kIndex>
  static ssize_t fake_pread(int fd, void* buffer, size_t size, off_t offset) {
    {
      std::lock_guard lock(mutex());
      if (!plan().read_path.empty() && offset >= plan().read_from &&
          path_of(fd) == plan().read_path) {
        errno = EIO;
        return -1;
      }
    }
    return reinterpret_cast<Pread>(calls()[kIndex].real)(fd, buffer, size, offset);
  }

  template <int kIndex>
  static ssize_t fake_pwrite(int fd, const void* buffer, size_t size, off_t offset) {
    {
      std::lock_guard lock(mutex());
      if (!plan().write_path.empty() && offset + static_cast<off_t>(size) > plan().write_limit &&
          path_of(fd) == plan().write_path) {
        errno = ENOSPC;
        return -1;
      }
    }
    return reinterpret_cast<Pwrite>(calls()[kIndex].real)(fd, buffer, size, offset);
  }

  sqlite3_vfs* unix_;
};

std::uintmax_t size_of(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = stdfs::file_size(path, error);
  return error ? 0 : size;
}

// A store in a data folder of its own.
struct Store {
  TestFolder dir;
  std::string data = dir / "Data";
  std::string file(const std::string& name) const { return data + "/" + name; }
  SnapshotDatabase open() const { return open_or_die(data, dir / "legacy.json"); }
};

std::string loaded_text(SnapshotDatabase& db) {
  auto loaded = load_stored_snapshot(db);
  if (!loaded) return "refused: " + loaded.error();
  return json::write(to_json(std::move(*loaded)));
}

TEST(DiskFailure, AReadTheDiskRefusesIsADiskErrorNotADamagedFile) {
  DiskFaults faults;
  const json::Value household = make_household(300);
  const std::string saved = json::write(to_json(RevisionedSnapshot{household, 1}));
  struct Case {
    const char* name;
    bool in_log;  // the snapshot still in the write-ahead log (another connection holds it)
    off_t from;   // reads from this offset on fail
  };
  const Case cases[] = {
      // Past the first page the engine's Unix layer calls the failure a corrupt file system.
      {"database file, past its first page", false, 4096},
      {"database file, from its start", false, 0},
      {"write-ahead log, past its header", true, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store;
    std::optional<SnapshotDatabase> writer(store.open());
    ASSERT_TRUE(save_snapshot_checked(*writer, household, 0));
    if (!c.in_log) writer.reset();  // the last connection folds the log into the file
    SnapshotDatabase db = store.open();

    faults.fail_reads(store.file(c.in_log ? "qelvo.sqlite-wal" : "qelvo.sqlite"), c.from);
    EXPECT_EQ(loaded_text(db), "refused: disk I/O error");

    // The file was sound all along: once the disk reads again, so does the store.
    faults.clear();
    EXPECT_EQ(loaded_text(db), saved);
  }
}

TEST(DiskFailure, ADamagedPageIsStillCalledMalformed) {
  Store store;
  std::int64_t root_page = 0;
  {
    SnapshotDatabase db = store.open();
    ASSERT_TRUE(save_snapshot_checked(db, make_household(300), 0));
    root_page = std::stoll(rows(db.connection(),
                                "SELECT rootpage FROM sqlite_master WHERE "
                                "name='transactions'"));
  }
  // The page's first byte says what kind of page it is; 0xFF is no kind at all.
  {
    std::FILE* f = std::fopen(store.file("qelvo.sqlite").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fseek(f, static_cast<long>((root_page - 1) * 4096), SEEK_SET), 0);
    ASSERT_EQ(std::fputc(0xFF, f), 0xFF);
    std::fclose(f);
  }
  SnapshotDatabase db = store.open();
  EXPECT_EQ(loaded_text(db), "refused: database disk image is malformed");
}

TEST(DiskFailure, ASaveTheDiskHasNoRoomForGivesTheLogsSpaceBack) {
  DiskFaults faults;
  Store store;
  SnapshotDatabase db = store.open();
  const json::Value small = make_household(2);
  const json::Value big = make_household(2000);  // about 800 KB of rows
  ASSERT_TRUE(save_snapshot_checked(db, small, 0));
  const std::string saved = json::write(to_json(RevisionedSnapshot{small, 1}));
  const std::string log = store.file("qelvo.sqlite-wal");
  ASSERT_GT(size_of(log), 0u);

  // A disk with room for a log of 256 KiB and no more.
  faults.limit_size(log, 256 * 1024);
  auto refused = save_snapshot_checked(db, big, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "database or disk is full");
  EXPECT_EQ(size_of(log), 0u);
  EXPECT_EQ(loaded_text(db), saved);

  // Refusals that wrote nothing leave the log alone.
  ASSERT_TRUE(save_snapshot_checked(db, small, 1));
  const std::uintmax_t grown = size_of(log);
  ASSERT_GT(grown, 0u);
  EXPECT_EQ(save_snapshot_checked(db, small, 1).error(),
            "REVISION_CONFLICT: expected 1, current 2; reload before saving");
  EXPECT_EQ(size_of(log), grown);

  // With room again, the same save goes through.
  faults.clear();
  EXPECT_EQ(save_snapshot_checked(db, big, 2), 3);
  EXPECT_EQ(loaded_text(db), json::write(to_json(RevisionedSnapshot{big, 3})));
}

TEST(DiskFailure, ALegacyImportTheDiskHasNoRoomForStaysUndecidedAndIsArchivedOnce) {
  DiskFaults faults;
  Store store;
  const std::string bytes =
      R"({"app":"Qelvora - Qelvora","version":"1.2.0","developer":"Trevanholm",)"
      R"("exportedAt":"2026-08-01T09:30:00.000Z","schemaVersion":1,"data":)" +
      household_text(2000) + "}";
  write_file(store.dir / "legacy.json", bytes);
  SnapshotDatabase db = store.open();
  // A small page cache: the rows reach the log while they are written, not only at the commit.
  ASSERT_EQ(exec(db.connection(), "PRAGMA cache_size=8"), "");
  faults.limit_size(store.file("qelvo.sqlite-wal"), 64 * 1024);
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(loaded_text(db), "refused: database or disk is full");
  }
  EXPECT_EQ(import_state(db.connection()), "0,0,NULL\n") << "a full disk is not the file's fault";

  faults.clear();
  auto loaded = load_stored_snapshot(db);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->revision, 1);
  std::vector<std::string> copies;
  for (const auto& entry : stdfs::directory_iterator(store.file("Backups"))) {
    copies.push_back(entry.path().string());
  }
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(read_file(copies[0]), bytes);
}

}  // namespace
}  // namespace qelvo::storage
