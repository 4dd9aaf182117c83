// The file-system calls the host makes, behind one interface, so that tests can swap in a
// fault-injecting implementation (fault_injecting_file_system.h) instead of provoking real
// failures: the test machines run as root, where permissions cannot make a call fail.
//
// - Every call is one operating-system operation, or a short fixed sequence of them; none keeps
//   state between calls, and one instance may be used from several threads at once.
// - A failure carries the error number (0 for failures that are not system errors) and its
//   text, the system's message followed by " (os error N)", for example
//   "Permission denied (os error 13)".
// - Paths are byte strings, passed to the system unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo::platform {

struct FsError {
  int code = 0;  // errno, or 0 when no system call failed
  std::string text;
};

template <class T>
using FsResult = std::expected<T, FsError>;

// The system's message for `errnum` followed by " (os error <errnum>)".
std::string os_error_text(int errnum);
FsError os_error(int errnum);

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Creates `path` for reading and writing, failing with EEXIST when any entry (even a dangling
  // symbolic link) has that name. The mode is 0600, so that nobody else can read the file while
  // it is being written. Answers the open descriptor, which the caller closes.
  virtual FsResult<int> create_exclusive(const std::string& path) = 0;

  // One write of `bytes` to `fd`: it may accept fewer bytes than given, none at all, or fail
  // with EINTR. `write_all` below is the loop over it.
  virtual FsResult<std::size_t> write(int fd, std::string_view bytes) = 0;

  // Flushes the file's data and metadata to the disk.
  virtual FsResult<void> sync(int fd) = 0;

  // Closes `fd`. The descriptor is gone whatever the outcome, so there is nothing to report.
  virtual void close(int fd) = 0;

  // The whole content of the file at `path`, through a fresh open of the path.
  virtual FsResult<std::string> read_file(const std::string& path) = 0;

  // Sets the mode new files get by default: 0666 less the process's umask.
  virtual FsResult<void> set_normal_mode(const std::string& path) = 0;

  // Sets the mode of the household's own files: 0600, whatever the umask.
  virtual FsResult<void> set_private_mode(const std::string& path) = 0;

  // Creates an empty file at `path` with mode 0600, whatever the umask, unless an entry of that
  // name exists (even a dangling symbolic link), which is left alone. Answers whether it created
  // the file.
  virtual FsResult<bool> create_private_file(const std::string& path) = 0;

  // Takes every permission of the group and of others away from the entry at `path` (a symbolic
  // link is followed); an entry that grants them none is left exactly as it is.
  virtual FsResult<void> restrict_to_owner(const std::string& path) = 0;

  // Renames `from` to `to` in one step, replacing an existing `to`.
  virtual FsResult<void> rename_replace(const std::string& from, const std::string& to) = 0;

  // Renames `from` to `to` in one step; an existing `to` fails with EEXIST and is left alone.
  virtual FsResult<void> rename_no_replace(const std::string& from, const std::string& to) = 0;

  // Flushes a folder's entries (a rename in it) to the disk.
  virtual FsResult<void> sync_directory(const std::string& path) = 0;

  // Opens the existing file at `path` for reading and writing, flushes it to the disk and closes
  // it: for files that another program wrote.
  virtual FsResult<void> sync_file(const std::string& path) = 0;

  virtual FsResult<void> remove_file(const std::string& path) = 0;

  // Creates `path` and every missing folder above it, each with mode 0700 whatever the umask
  // (the host makes folders only for the household's own files); an existing folder is fine and
  // keeps its mode, any other existing entry fails with EEXIST.
  virtual FsResult<void> create_directories(const std::string& path) = 0;

  // Whether an entry of that name exists (a symbolic link counts, whatever it points to).
  virtual FsResult<bool> exists(const std::string& path) = 0;

  // The names of the entries in the folder at `path` ("." and ".." left out), in no order.
  virtual FsResult<std::vector<std::string>> list_folder(const std::string& path) = 0;

  // Fills `out` from the system's cryptographic random source.
  virtual FsResult<void> random_bytes(std::span<std::uint8_t> out) = 0;
};

// Writes all of `bytes` to `fd`: partial writes continue with the rest, interrupted writes are
// repeated, and a write that accepts nothing fails with code 0 and "failed to write whole buffer".
FsResult<void> write_all(FileSystem& fs, int fd, std::string_view bytes);

// The real file system of this machine.
class PosixFileSystem final : public FileSystem {
 public:
  // How `rename_no_replace` works: the kernel's renameat2(RENAME_NOREPLACE), falling back to
  // link and unlink where the file system does not support it; or always link and unlink (so
  // that tests can reach the fallback).
  enum class NoReplaceRename { kRenameat2, kLinkUnlink };

  explicit PosixFileSystem(NoReplaceRename no_replace = NoReplaceRename::kRenameat2)
      : no_replace_(no_replace) {}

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
  NoReplaceRename no_replace_;
};

// The process's one PosixFileSystem (it holds no state), used wherever no other is passed.
FileSystem& default_file_system();

}  // namespace qelvo::platform
