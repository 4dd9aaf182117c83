/*
 * Writes an automatic backup and rotates the Backups folder. save_auto_backup runs
 * write_auto_backup under the given backup lock; that checks the text with parse_backup, writes it
 * unchanged under a time-stamped name, lists the folder through the seam's lister and deletes the
 * automatic backups with the lowest stamps beyond the keep limit. backup_stamp alone decides which
 * names count, so holds_automatic_backups and the rotation agree. list_folder is the real lister
 * and reports each entry's kind without following links. All disk access goes through
 * AutoBackupSeams.
 */
#include "documents/auto_backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/paths.h"
#include "text/utf8.h"
#include "validation/validation.h"

namespace qelvo::documents {

namespace {

using Stamp = unsigned __int128;

constexpr std::size_t kDefaultKeep = 7;
constexpr std::size_t kMinKeep = 3;
constexpr std::size_t kMaxKeep = 30;
constexpr std::string_view kBackupSuffix = ".json";

// The stamp of an automatic backup's name, or nothing for any other name (including digits
// that do not fit in 128 bits).
std::optional<Stamp> backup_stamp(std::string_view name) {
  // The name must be strictly longer than prefix plus suffix, so "qelvo_backup_.json" with no
  // digits is refused.
  if (name.size() <= kBackupPrefix.size() + kBackupSuffix.size() ||
      !name.starts_with(kBackupPrefix) || !name.ends_with(kBackupSuffix)) {
    return std::nullopt;
  }
  const std::string_view digits =
      name.substr(kBackupPrefix.size(), name.size() - kBackupPrefix.size() - kBackupSuffix.size());
  constexpr Stamp kMax = ~Stamp{0};
  Stamp stamp = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<Stamp>(c - '0');
    // stamp * 10 + digit fits in 128 bits exactly when stamp <= (kMax - digit) / 10; for example,
    // the digits of 2^128 fail on their last digit.
    if (stamp > (kMax - digit) / 10) return std::nullopt;
    stamp = stamp * 10 + digit;
  }
  return stamp;
}

// A counted backup, with its full path ready for deletion.
struct Candidate {
  Stamp stamp;
  std::string path;
};

// Closes the listing whatever way the function leaves.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

bool holds_automatic_backups(const std::string& folder, const FolderLister& list) {
  auto entries = list(folder);
  // A listing that fails counts as holding no backup.
  return entries && std::ranges::any_of(*entries, [](const FolderEntry& entry) {
           return entry.regular_file && backup_stamp(entry.name).has_value();
         });
}

std::shared_ptr<BackupLock> make_backup_lock() {
  return std::make_shared<BackupLock>(std::string(kBackupLockPoisoned));
}

std::expected<std::vector<FolderEntry>, std::string> list_folder(const std::string& folder) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return std::unexpected(platform::os_error_text(errno));
  std::vector<FolderEntry> entries;
  for (;;) {
    // readdir answers null both at the end and on an error, so errno is cleared first to tell the
    // two apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(platform::os_error_text(errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // A symbolic link reports DT_LNK, so it is never taken as regular.
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN) {
      // Some file systems do not say; ask without following a link.
      struct stat st;
      if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::unexpected(platform::os_error_text(errno));
      }
      regular = S_ISREG(st.st_mode);
    }
    entries.push_back(FolderEntry{std::string(name), regular});
  }
  return entries;
}

std::size_t backup_keep_limit(std::optional<std::uint64_t> keep) {
  if (!keep) return kDefaultKeep;
  // For example, 0 becomes 3, 1000 becomes 30 and 7 stays 7.
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(*keep, kMinKeep, kMaxKeep));
}

std::expected<std::string, std::string> write_auto_backup(const AutoBackupSeams& seams,
                                                          const std::string& folder,
                                                          std::string_view content,
                                                          std::optional<std::uint64_t> keep) {
  if (auto parsed = validation::parse_backup(content); !parsed) {
    return std::unexpected(std::move(parsed.error()));
  }
  // The text as received, never the parsed value written again: what the interface built is
  // what a restore reads.
  auto written =
      files::write_timestamped_json(seams.fs, folder, kBackupPrefix, content, seams.clock);
  if (!written) return std::unexpected(std::move(written.error()));
  const std::string& new_path = *written;

  // The listing comes after the write, so the new file is among the entries, and a failed listing
  // leaves that file in place.
  auto entries = seams.list(folder);
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::vector<Candidate> backups;
  for (const FolderEntry& entry : *entries) {
    if (!entry.regular_file) continue;
    if (auto stamp = backup_stamp(entry.name)) {
      backups.push_back(Candidate{*stamp, files::detail::join_path(folder, entry.name)});
    }
  }
  // A stable sort keeps the listing's order among equal stamps, such as 0042 and 42, so the one
  // listed first counts as newer.
  std::stable_sort(backups.begin(), backups.end(),
                   [](const Candidate& a, const Candidate& b) { return a.stamp > b.stamp; });

  const std::size_t limit = backup_keep_limit(keep);
  // With limit 7 and ten older backups, the six with the highest stamps stay and the other four
  // are deleted, newest first.
  std::size_t kept = 1;  // the new backup, whatever its stamp
  for (const Candidate& backup : backups) {
    if (backup.path == new_path) continue;
    if (kept < limit) {
      ++kept;
      continue;
    }
    // The rotation stops at the first failed deletion, so the older victims are not visited.
    if (auto removed = seams.fs.remove_file(backup.path); !removed) {
      return std::unexpected(std::string(kRotationFailed) + removed.error().text);
    }
  }
  return new_path;
}

std::expected<std::string, std::string> save_auto_backup(BackupLock& lock,
                                                         const AutoBackupSeams& seams,
                                                         const std::string& folder,
                                                         std::string_view content,
                                                         std::optional<std::uint64_t> keep) {
  auto path =
      lock.run([&](std::monostate&) { return write_auto_backup(seams, folder, content, keep); });
  if (!path) return path;
  // Only a successful path is converted; error texts pass through unchanged.
  return text::utf8_lossy(*path);
}

std::expected<std::string, std::string> save_auto_backup(BackupLock& lock,
                                                         const std::string& folder,
                                                         std::string_view content,
                                                         std::optional<std::uint64_t> keep) {
  return save_auto_backup(lock, AutoBackupSeams{}, folder, content, keep);
}

}  // namespace qelvo::documents
