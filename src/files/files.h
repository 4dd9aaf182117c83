// Safe file writing: every file the host writes, apart from the snapshot database, goes through
// these helpers. A target is either left exactly as it was, or replaced whole by a file whose
// content has been flushed to disk, read back and compared byte for byte.
//
// - The new content never goes into the target itself: it is written to a temporary file in the
//   target's own folder, named ".qelvo-owned-" + 6 random letters or digits + a suffix, created
//   exclusively with mode 0600, then given its final mode (FileMode) and renamed over the target
//   in one step, after which the folder is flushed too.
// - Content is a byte string written exactly as given: nothing added, nothing converted.
// - Plain functions without state or locks; callers that need mutual exclusion hold their own.
//   They block on the disk, so they belong on worker threads.
// - Every failure is one text: the system's message and " (os error N)" for a failed system
//   call, with " at path \"...\"" where creating or writing the temporary file failed.
// - Each function has a form that takes the file system to use (tests pass a fault-injecting
//   one) and a form that uses the real one.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace qelvo::files {

// The mode a written file ends with. kDocument: 0666 less the umask, what any new file of the
// user gets, for documents saved where the user chose. kPrivate: 0600 whatever the umask, for
// the household's own files (backups, caches, the archived legacy file).
enum class FileMode { kDocument, kPrivate };

// A temporary file and, while it is open, its descriptor. The holder owns the file on disk:
// destroying the holder closes the descriptor if still open and deletes the file at the path,
// ignoring any failure of the deletion (after a successful move into place there is nothing left
// to delete). Closing the descriptor alone keeps the ownership of the path. Move-only; to share
// it between threads, hold it in a std::shared_ptr, and the file goes when the last holder does.
// The file system it came from must outlive it.
class OwnedTempFile {
 public:
  OwnedTempFile(platform::FileSystem& fs, std::string path, int fd);
  OwnedTempFile(OwnedTempFile&& other) noexcept;
  OwnedTempFile& operator=(OwnedTempFile&& other) noexcept;
  OwnedTempFile(const OwnedTempFile&) = delete;
  OwnedTempFile& operator=(const OwnedTempFile&) = delete;
  ~OwnedTempFile();

  const std::string& path() const { return path_; }
  // The open descriptor (for reading and writing), or -1 once closed.
  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  void close_handle();

 private:
  void release();

  platform::FileSystem* fs_;
  std::string path_;  // empty once moved from
  int fd_;
};

// Creates a new temporary file, open for reading and writing, in the folder of `target`:
// ".qelvo-owned-" + 6 characters drawn from "A"-"Z", "a"-"z", "0"-"9" by a cryptographic source
// + `suffix`. A taken name is replaced by a new random one, up to 65,536 names in all, then
// "too many temporary files exist at path \"<folder>\"". A target without a folder part ("/")
// fails with "Output has no parent directory". A failure leaves nothing on disk.
std::expected<OwnedTempFile, std::string> create_owned_temp_file(platform::FileSystem& fs,
                                                                 const std::string& target,
                                                                 std::string_view suffix);
std::expected<OwnedTempFile, std::string> create_owned_temp_file(const std::string& target,
                                                                 std::string_view suffix);

// Reads the whole file at `path` afresh and compares it with `expected`: a difference in length
// or in any byte fails with "Saved file verification failed".
std::expected<void, std::string> verify_file_contents(platform::FileSystem& fs,
                                                      const std::string& path,
                                                      std::string_view expected);
std::expected<void, std::string> verify_file_contents(const std::string& path,
                                                      std::string_view expected);

// Gives `temporary` its final `mode`, renames it to `target` (overwriting an existing target
// only when `replace` is true; otherwise an existing target fails with "File exists (os error
// 17)") and flushes the target's folder. A failure before the rename leaves the target alone; a
// failure of the folder flush is reported although the rename has happened.
std::expected<void, std::string> move_into_place(platform::FileSystem& fs,
                                                 const std::string& temporary,
                                                 const std::string& target, bool replace,
                                                 FileMode mode);
std::expected<void, std::string> move_into_place(const std::string& temporary,
                                                 const std::string& target, bool replace,
                                                 FileMode mode);

// Writes `bytes` to `target` through a ".tmp" temporary file: create, write all, flush, read
// back and compare, close, move into place with `mode`, read the target back and compare. After
// a failure before the move the temporary file is deleted and the target is exactly as it was;
// when only the final comparison fails the target already holds the new file and the failure
// is reported.
std::expected<void, std::string> write_file_atomically(platform::FileSystem& fs,
                                                       const std::string& target,
                                                       std::string_view bytes, bool replace,
                                                       FileMode mode);
std::expected<void, std::string> write_file_atomically(const std::string& target,
                                                       std::string_view bytes, bool replace,
                                                       FileMode mode);

using Clock = std::function<std::chrono::system_clock::time_point()>;

// Writes `bytes` into `folder` (created with any missing parents) as prefix + the milliseconds
// since 1970-01-01 00:00 UTC by `clock` + ".json", taking the next millisecond while a name is
// taken, and never overwriting a file. The file is one of the household's own (FileMode
// kPrivate). Answers the path written (the folder joined with the
// name). A clock before 1970 fails with "second time provided was later than self".
std::expected<std::string, std::string> write_timestamped_json(platform::FileSystem& fs,
                                                               const std::string& folder,
                                                               std::string_view prefix,
                                                               std::string_view bytes,
                                                               const Clock& clock);
std::expected<std::string, std::string> write_timestamped_json(const std::string& folder,
                                                               std::string_view prefix,
                                                               std::string_view bytes);

}  // namespace qelvo::files
