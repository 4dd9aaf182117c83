// A FileSystem for tests: it passes every call to a real one, except the calls a test told it
// to fail, shorten or alter; it also records the order of the calls, runs a test's action just
// before a call, and can make the "random" bytes predictable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace qelvo::platform {

enum class FsOp {
  kCreateExclusive,
  kWrite,
  kSync,
  kClose,
  kReadFile,
  kSetNormalMode,
  kRenameReplace,
  kRenameNoReplace,
  kSyncDirectory,
  kRemoveFile,
  kCreateDirectories,
  kExists,
  kRandomBytes,
  kSyncFile,
  kSetPrivateMode,
  kCreatePrivateFile,
  kRestrictToOwner,
  kListFolder,
};
inline constexpr std::size_t kFsOpCount = 18;

const char* fs_op_name(FsOp op);

class FaultInjectingFileSystem final : public FileSystem {
 public:
  explicit FaultInjectingFileSystem(FileSystem& base = default_file_system()) : base_(base) {}

  // The nth call of `op` from now on (1: the next one) fails with `errnum` without reaching the
  // real file system. `close` cannot fail; a fault there is ignored.
  void fail(FsOp op, int errnum, int nth = 1);
  // Every call of `op` from now on fails with `errnum`.
  void fail_always(FsOp op, int errnum);
  // The nth write from now on accepts no bytes.
  void write_accepts_nothing(int nth = 1);
  // Every write accepts at most `max_bytes` (a short write when given more).
  void limit_writes_to(std::size_t max_bytes);
  // The nth read_file from now on answers the real content with its first byte changed (one
  // byte added when the file is empty).
  void corrupt_read(int nth = 1);
  // From now on the random bytes are `pattern` repeated, continuing across calls.
  void fix_random_bytes(std::vector<std::uint8_t> pattern);
  // `action` runs just before every call of `op` (with the call's path, empty for calls on a
  // descriptor), for example to change the disk between two steps of an operation.
  void before(FsOp op, std::function<void(const std::string& path)> action);

  int calls(FsOp op) const;
  // Every call so far, in order.
  std::vector<FsOp> log() const;

  FsResult<int> create_exclusive(const std::string& path) override;
  FsResult<std::size_t> write(int fd, std::string_view bytes) override;
  FsResult<void> sync(int fd) override;
  void close(int fd) override;
  FsResult<std::string> read_file(const std::string& path) override;
  FsResult<void> set_normal_mode(const std::string& path) override;
  FsResult<void> set_private_mode(const std::string& path) override;
  FsResult<bool> create_private_file(const std::string& path) override;
  FsResult<void> restrict_to_owner(const std::string& path) override;
  FsResult<void> rename_replace(const std::string& from, const std::string& to) override;
  FsResult<void> rename_no_replace(const std::string& from, const std::string& to) override;
  FsResult<void> sync_directory(const std::string& path) override;
  FsResult<void> sync_file(const std::string& path) override;
  FsResult<void> remove_file(const std::string& path) override;
  FsResult<void> create_directories(const std::string& path) override;
  FsResult<bool> exists(const std::string& path) override;
  FsResult<std::vector<std::string>> list_folder(const std::string& path) override;
  FsResult<void> random_bytes(std::span<std::uint8_t> out) override;

 private:
  enum class Effect { kFail, kAcceptNothing, kCorrupt };
  struct Fault {
    FsOp op;
    Effect effect;
    int errnum;
    int from_call;  // the op's call number (1-based, over the instance's life) it applies to
    bool always;
  };
  struct Call {
    int number = 0;
    std::optional<Fault> fault;
  };

  // Counts and logs the call, runs the test's actions, and finds the fault that applies to it.
  Call enter(FsOp op, const std::string& path);
  void add(FsOp op, Effect effect, int errnum, int nth, bool always);

  FileSystem& base_;
  mutable std::mutex mutex_;
  std::array<int, kFsOpCount> calls_{};
  std::vector<FsOp> log_;
  std::vector<Fault> faults_;
  std::vector<std::pair<FsOp, std::function<void(const std::string&)>>> actions_;
  std::size_t write_limit_ = 0;  // 0: no limit
  std::vector<std::uint8_t> random_pattern_;
  std::size_t random_position_ = 0;
};

}  // namespace qelvo::platform
