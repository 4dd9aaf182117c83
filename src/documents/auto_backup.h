// Automatic backups: the body of the command `save_auto_backup`. The interface hands over a
// complete backup text; it is checked as a restore would check it, written unchanged under a new
// time-stamped name in the Backups folder, and older automatic backups beyond the number to keep
// are deleted.
//
// - An automatic backup is a regular file (not a folder, not a symbolic link: links are never
//   followed) named "qelvo_backup_" + one or more ASCII digits + ".json". Its stamp is the digits
//   as an unsigned 128-bit number (leading zeros allowed; more than fits means not counted).
//   Nothing else in the folder is ever touched.
// - The backup lock serialises the whole of the check, the write and the rotation, so two calls
//   never rotate at once and each sees the other's file. Once a holder ended abnormally (an
//   exception left the locked section) every later call fails with "Backup lock is poisoned"
//   until the program restarts.
// - Blocks on the disk: call on a worker thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "files/files.h"
#include "platform/file_system.h"
#include "platform/poisonable_lock.h"

namespace qelvo::documents {

inline constexpr std::string_view kBackupPrefix = "qelvo_backup_";
inline constexpr std::string_view kBackupLockPoisoned = "Backup lock is poisoned";
inline constexpr std::string_view kRotationFailed = "Backup saved, but rotation failed: ";

// The lock guards no value of its own, only the Backups folder's rotation.
using BackupLock = platform::PoisonableLock<std::monostate>;
// The one backup lock of the process, poisoned with kBackupLockPoisoned.
std::shared_ptr<BackupLock> make_backup_lock();

// One entry of a folder listing, in the order the system gave it.
struct FolderEntry {
  std::string name;
  bool regular_file = false;  // a symbolic link is not one, whatever it points to
};
using FolderLister =
    std::function<std::expected<std::vector<FolderEntry>, std::string>(const std::string& folder)>;

// The real listing: every entry but "." and "..", its kind found without following links. A
// failure to open the folder or to read an entry is the system's text.
std::expected<std::vector<FolderEntry>, std::string> list_folder(const std::string& folder);

// Whether `folder` holds at least one automatic backup, as the rotation counts them. A folder
// that cannot be listed holds none.
bool holds_automatic_backups(const std::string& folder, const FolderLister& list = list_folder);

// What the backups touch: tests swap in a fault-injecting file system, a fixed clock, or a lister
// that reorders or fails.
struct AutoBackupSeams {
  platform::FileSystem& fs = platform::default_file_system();
  FolderLister list = list_folder;
  files::Clock clock = [] { return std::chrono::system_clock::now(); };
};

// How many automatic backups stay, the new one included: 7 when `keep` is absent, else `keep`
// within 3 to 30.
std::size_t backup_keep_limit(std::optional<std::uint64_t> keep);

// In this order, each stopping at its failure:
// 1. parse_backup(content): its text ("INVALID_BACKUP…", "INVALID_SNAPSHOT…"); nothing written.
// 2. files::write_timestamped_json(folder, "qelvo_backup_", content as received): its text.
// 3. List the folder: the system's text; the new file stays, nothing is deleted.
// 4. Sort the automatic backups by stamp, largest first, keeping the listing's order among equal
//    stamps; skip the new file itself; keep limit - 1 others, delete the rest in that order. A
//    failed deletion stops with "Backup saved, but rotation failed: " + the system's text.
// Answers the new file's full path.
std::expected<std::string, std::string> write_auto_backup(const AutoBackupSeams& seams,
                                                          const std::string& folder,
                                                          std::string_view content,
                                                          std::optional<std::uint64_t> keep);

// `save_auto_backup` {content, keep}: write_auto_backup under `lock` (the lock's text,
// kBackupLockPoisoned, when it is poisoned, and nothing happens); the path answered is made
// valid UTF-8 (U+FFFD). An exception from the work poisons the lock and is answered as
// "The task ended abnormally: " and its text; none passes through.
std::expected<std::string, std::string> save_auto_backup(BackupLock& lock,
                                                         const AutoBackupSeams& seams,
                                                         const std::string& folder,
                                                         std::string_view content,
                                                         std::optional<std::uint64_t> keep);
std::expected<std::string, std::string> save_auto_backup(BackupLock& lock,
                                                         const std::string& folder,
                                                         std::string_view content,
                                                         std::optional<std::uint64_t> keep);

}  // namespace qelvo::documents
