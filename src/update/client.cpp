/*
 * Installs a checked release in place of the running program's folder. check fetches and parses
 * the release manifest and keeps the last eight releases under increasing rids.
 * download_and_install takes one of them by rid: it downloads the package into a locked staging
 * folder beside the install folder, verifies its minisign signature, unpacks it, makes sure the
 * install folder holds only the program's files, then swaps the new tree in by one exchange or by
 * two renames. remove_stale_staging clears staging folders left by installs that died, skipping
 * any that a live install holds locked. mutex_ guards releases_ and installing_, and
 * staging_mutex_ keeps clean-up from running between the creation and the locking of a staging
 * folder.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/file_system.h"
#include "update/http.h"
#include "update/update.h"

namespace qelvo::update {
namespace {

// Releases a check may have answered that the page can still ask to install.
constexpr std::size_t kKeptReleases = 8;

// For "/opt/app" this gives "/opt"; for a bare name such as "app" it gives an empty string, which
// callers take as the current folder.
std::string parent_of(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

// True when `inner` is `outer` or lies inside it (both taken as written, then as resolved).
bool is_within(const std::string& inner, const std::string& outer) {
  // Resolves symlinks in the part of the path that exists; when that fails, the literal path is
  // used instead.
  auto normal = [](const std::string& p) {
    std::error_code ignored;
    auto resolved = std::filesystem::weakly_canonical(p, ignored);
    return (ignored ? std::filesystem::path(p) : resolved).lexically_normal().string();
  };
  // Both pairs are tried so that a textual containment and one reached through symlinks both
  // count; either match is enough.
  for (const auto& [a, b] : {std::pair{std::filesystem::path(inner).lexically_normal().string(),
                                       std::filesystem::path(outer).lexically_normal().string()},
                             std::pair{normal(inner), normal(outer)}}) {
    std::string base = b;
    while (base.size() > 1 && base.ends_with('/')) base.pop_back();
    // The appended slash keeps "/opt/app" from matching "/opt/apple"; for example, "/opt/app/data"
    // against "/opt/app/" matches once the trailing slash is trimmed.
    if (a == base || a.starts_with(base + "/")) return true;
  }
  return false;
}

// Returns 0 or errno. Calling fsync on the folder itself makes the renames inside it durable, and
// errno is captured before close so close cannot overwrite it.
int sync_folder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return result;
}

// The staging folders of an install folder: "." + its name + "-update-" + the six letters or
// digits that mkdtemp puts in place of "XXXXXX". Empty when the folder has no name of its own.
std::string staging_prefix(const std::string& install_folder) {
  // For example, "/opt/app" gives ".app-update-". A path with a trailing slash has an empty
  // filename, so it also yields no prefix.
  const std::string name = std::filesystem::path(install_folder).filename().string();
  if (name.empty() || name == "." || name == "..") return {};
  return "." + name + "-update-";
}

bool is_staging_name(std::string_view name, std::string_view prefix) {
  // The length must match exactly, so the aside folder "new.old" and any other suffixed name never
  // match.
  if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) return false;
  return std::ranges::all_of(name.substr(prefix.size()), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

// A private folder beside the install folder for the download and the new tree; removed with
// everything in it unless kept. While it exists its install holds an exclusive lock on it
// (flock, which ends with the process, however it ends), so that removing what killed installs
// left never takes a folder that a running one is using.
class StagingFolder {
 public:
  // The steps run in order: mkdtemp, open without following links, take a non-blocking exclusive
  // lock, then compare device and inode. If the open or the lock fails, path_ is still set, so the
  // destructor removes the new folder.
  static std::expected<StagingFolder, std::string> create(const std::string& install_folder) {
    const std::string prefix = staging_prefix(install_folder);
    if (prefix.empty()) return std::unexpected(not_prepared(EINVAL));
    std::string pattern =
        (std::filesystem::path(install_folder).parent_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(not_prepared(errno));
    StagingFolder folder(pattern);
    folder.lock_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder.lock_ < 0 || ::flock(folder.lock_, LOCK_EX | LOCK_NB) != 0) {
      return std::unexpected(not_prepared(errno));
    }
    // Another process's clean-up may have taken the folder before it was locked.
    struct stat locked {};
    struct stat named {};
    if (::fstat(folder.lock_, &locked) != 0 || ::lstat(pattern.c_str(), &named) != 0 ||
        locked.st_dev != named.st_dev || locked.st_ino != named.st_ino) {
      // The name may now belong to someone else, so clearing path_ stops the destructor from
      // removing it.
      folder.path_.clear();
      return std::unexpected(not_prepared(ENOENT));
    }
    return folder;
  }
  // The moved-from object is left with no path and no descriptor, so its destructor neither
  // removes nor closes anything.
  StagingFolder(StagingFolder&& other) noexcept
      : path_(std::exchange(other.path_, {})), lock_(std::exchange(other.lock_, -1)) {}
  // The folder is removed before the descriptor is closed, so the lock lasts until the folder is
  // gone, as remove_stale_staging expects.
  ~StagingFolder() {
    if (!path_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
    }
    if (lock_ >= 0) ::close(lock_);
  }
  // Leaves the folder where it is (it holds the only copy of the old version).
  void keep() { path_.clear(); }
  // For example, staging / "new" gives "<staging path>/new".
  std::string operator/(const char* name) const { return path_ + "/" + name; }

 private:
  explicit StagingFolder(std::string path) : path_(std::move(path)) {}
  static std::string not_prepared(int error) {
    return "Could not prepare the update beside the program: " + platform::os_error_text(error);
  }
  std::string path_;
  int lock_ = -1;
};

std::string not_in_place(int error) {
  return "Could not put the new version in place: " + platform::os_error_text(error);
}

}  // namespace

// RENAME_EXCHANGE swaps two existing names in one step, and RENAME_NOREPLACE fails with EEXIST
// rather than overwrite the target. Each function returns 0 or errno.
FolderMoves system_folder_moves() {
  return {[](const std::string& a, const std::string& b) {
            return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0
                       ? 0
                       : errno;
          },
          [](const std::string& from, const std::string& to) {
            return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0
                       ? 0
                       : errno;
          }};
}

std::expected<void, std::string> swap_in(const std::string& staged,
                                         const std::string& install_folder,
                                         const FolderMoves& moves) {
  const int exchanged = moves.exchange(staged, install_folder);
  // EINVAL, ENOSYS and ENOTSUP are taken to mean that exchange is unsupported and lead to the
  // fallback. Any other error stops here with the install folder untouched.
  if (exchanged != 0 && exchanged != EINVAL && exchanged != ENOSYS && exchanged != ENOTSUP) {
    return std::unexpected(not_in_place(exchanged));
  }
  if (exchanged != 0) {
    // No exchange on this file system: the old folder steps aside, the new one takes its name,
    // and the old one comes back when that fails.
    const std::string aside = staged + ".old";
    // Because staged lies inside the staging folder, the aside path "<staging>/new.old" does too,
    // so the old version is removed along with the staging folder.
    if (const int moved = moves.rename(install_folder, aside); moved != 0) {
      return std::unexpected(not_in_place(moved));
    }
    if (const int placed = moves.rename(staged, install_folder); placed != 0) {
      if (const int restored = moves.rename(aside, install_folder); restored != 0) {
        return std::unexpected(not_in_place(placed) +
                               "; the previous version could not be put back (" +
                               platform::os_error_text(restored) + ") and is in " + aside);
      }
      return std::unexpected(not_in_place(placed));
    }
  }
  // The sync result is ignored: once a swap has succeeded, success is reported.
  sync_folder(parent_of(install_folder));
  return {};
}

std::vector<std::string> remove_stale_staging(const std::string& install_folder) {
  std::vector<std::string> removed;
  const std::string prefix = staging_prefix(install_folder);
  // The stat follows links, so an install folder that is a symlink to a folder counts as present.
  struct stat install {};
  // Without the install folder a staging folder may hold the only copy of the program.
  if (prefix.empty() || ::stat(install_folder.c_str(), &install) != 0 || !S_ISDIR(install.st_mode))
    return removed;
  const std::string parent = parent_of(install_folder);
  std::error_code listing;
  for (const auto& entry :
       std::filesystem::directory_iterator(parent.empty() ? "." : parent, listing)) {
    const std::string path = entry.path().string();
    if (!is_staging_name(entry.path().filename().string(), prefix)) continue;
    struct stat named {};
    // lstat rejects symlinks and non-folders, and only folders owned by the effective user are
    // touched.
    if (::lstat(path.c_str(), &named) != 0 || !S_ISDIR(named.st_mode) ||
        named.st_uid != ::geteuid()) {
      continue;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    // A running install holds its folder locked; the lock is kept until the folder is gone.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
      std::error_code failed;
      std::filesystem::remove_all(path, failed);
      // Only folders removed without error are reported.
      if (!failed) removed.push_back(path);
    }
    ::close(fd);
  }
  return removed;
}

// For "/opt/app/bin/app" this gives {"/opt/app", "bin/app"}. For "/bin/app" the folder above is
// the root, so it gives {"/bin", "app"}, and "/opt/app/app" gives {"/opt/app", "app"}.
std::pair<std::string, std::string> program_folder(const std::string& executable) {
  const std::filesystem::path program(executable);
  const std::filesystem::path folder = program.parent_path();
  const std::filesystem::path above = folder.parent_path();
  if (folder.filename() == "bin" && !above.empty() && above != above.root_path()) {
    return {above.string(), "bin/" + program.filename().string()};
  }
  return {folder.string(), program.filename().string()};
}

UpdateClient::UpdateClient(UpdaterSettings settings, std::function<Installation()> installation)
    : settings_(std::move(settings)), installation_(std::move(installation)) {}

std::vector<std::string> UpdateClient::remove_stale_staging() {
  const std::string install = installation_().install_folder;
  if (install.empty()) return {};
  // This lock is also taken around clean-up and staging creation in download_and_install, so this
  // sweep cannot take a folder between its mkdtemp and its flock.
  std::lock_guard lock(staging_mutex_);
  return update::remove_stale_staging(install);
}

// Any kind other than Started or Progress is reported as "Finished" with an empty data object.
// Started carries contentLength only when the length is known.
std::string download_event_json(std::int64_t rid, const DownloadEvent& event) {
  json::Value data = json::Value::object();
  const char* name = "Finished";
  if (event.kind == DownloadEvent::Kind::kStarted) {
    name = "Started";
    if (event.content_length) {
      data.set("contentLength", json::Value::unsigned_integer(*event.content_length));
    }
  } else if (event.kind == DownloadEvent::Kind::kProgress) {
    name = "Progress";
    data.set("chunkLength", json::Value::unsigned_integer(event.chunk_length));
  }
  return json::write(json::Value::object({{"rid", json::Value::integer(rid)},
                                          {"event", json::Value::string(name)},
                                          {"data", std::move(data)}}));
}

std::expected<std::optional<json::Value>, std::string> UpdateClient::check() {
  auto response =
      fetch_text(settings_.endpoint, settings_.network, settings_.limits.manifest_bytes);
  if (!response) return std::unexpected(response.error());
  // Status 204, like a manifest with no newer release, means there is no update and yields an
  // empty optional rather than an error.
  if (response->status == 204) return std::optional<json::Value>();
  auto release = parse_release_manifest(response->body, settings_.current_version);
  if (!release) return std::unexpected(release.error());
  if (!*release) return std::optional<json::Value>();

  std::lock_guard lock(mutex_);
  // The new rid is one more than the newest kept, starting at 1. Only the oldest entry is dropped,
  // so rids keep rising: after rids 1 to 8, the ninth release gets 9 and rid 1 is forgotten.
  const std::int64_t rid = releases_.empty() ? 1 : releases_.back().first + 1;
  json::Value answer = json::Value::object({
      {"rid", json::Value::integer(rid)},
      {"version", json::Value::string((*release)->version)},
      {"currentVersion", json::Value::string((*release)->current_version)},
      {"date", json::Value::string((*release)->date)},
      {"body", json::Value::string((*release)->notes)},
      {"rawJson", (*release)->raw},
  });
  releases_.emplace_back(rid, std::move(**release));
  if (releases_.size() > kKeptReleases) releases_.erase(releases_.begin());
  return answer;
}

std::expected<void, std::string> UpdateClient::download_and_install(std::int64_t rid,
                                                                    const DownloadEvents& events) {
  const Installation installation = installation_();
  if (installation.portable) return std::unexpected(std::string(kPortableRefusal));
  Release release;
  {
    std::lock_guard lock(mutex_);
    // installing_ lets only one install run at a time. The release is copied, so a check that runs
    // meanwhile may drop it from releases_ safely.
    if (installing_) return std::unexpected(std::string(kInstallRunning));
    auto found = std::ranges::find(releases_, rid, &std::pair<std::int64_t, Release>::first);
    if (found == releases_.end()) return std::unexpected(std::string(kUnknownRelease));
    release = found->second;
    installing_ = true;
  }
  // Clears installing_ on every return after this point, including failures.
  struct Done {
    UpdateClient& client;
    ~Done() {
      std::lock_guard lock(client.mutex_);
      client.installing_ = false;
    }
  } done{*this};

  const std::string& install = installation.install_folder;
  if (install.empty() || installation.executable_name.empty()) {
    return std::unexpected(std::string("The program's folder is unknown, so it cannot be updated"));
  }
  // If either folder contains the other, the swap would carry the data away with the old version.
  if (!installation.data_folder.empty() && (is_within(installation.data_folder, install) ||
                                            is_within(install, installation.data_folder))) {
    return std::unexpected(
        std::string("The program's folder holds the data folder, so it is not updated in place"));
  }
  auto key = parse_public_key(settings_.public_key);
  if (!key) return std::unexpected(key.error());

  // What killed installs left goes first; the lock keeps a clean-up at start from taking the
  // folder made here before it is held.
  std::unique_lock staging_lock(staging_mutex_);
  update::remove_stale_staging(install);
  auto staging = StagingFolder::create(install);
  staging_lock.unlock();
  if (!staging) return std::unexpected(staging.error());
  // The download lands inside the staging folder, which is created fresh and locked.
  const std::string package = *staging / "package.tar.gz";
  {
    const int fd =
        ::open(package.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      return std::unexpected("Could not prepare the update beside the program: " +
                             platform::os_error_text(errno));
    }
    std::string write_failure;
    platform::PosixFileSystem fs;
    auto fetched = download(
        release.url, settings_.network, settings_.limits.package_bytes,
        [&](std::span<const char> piece) {
          auto written = platform::write_all(fs, fd, std::string_view(piece.data(), piece.size()));
          if (!written) write_failure = "Could not store the package: " + written.error().text;
          return written.has_value();
        },
        events);
    // The package is synced before its signature is checked, so the bytes that are verified are
    // the ones on disk.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!fetched) return std::unexpected(fetched.error().empty() ? write_failure : fetched.error());
    if (!synced)
      return std::unexpected("Could not store the package: " + platform::os_error_text(errno));
  }
  if (auto verified = verify_minisign(package, release.signature, *key); !verified) {
    return std::unexpected(verified.error());
  }
  const std::string staged = *staging / "new";
  if (auto unpacked =
          unpack_package(package, staged, installation.executable_name, settings_.limits);
      !unpacked) {
    return std::unexpected(unpacked.error());
  }

  // The install folder must be the program's own: whatever else it holds would be lost.
  std::set<std::string> shipped;
  for (const auto& entry : std::filesystem::directory_iterator(staged)) {
    shipped.insert(entry.path().filename().string());
  }
  std::error_code listing;
  for (const auto& entry : std::filesystem::directory_iterator(install, listing)) {
    const std::string name = entry.path().filename().string();
    // For example, a "notes.txt" in the install folder that the package does not ship stops the
    // update. The executable and "resources" are always allowed.
    if (!shipped.contains(name) && name != installation.executable_name && name != "resources") {
      return std::unexpected("The program's folder holds files that are not part of the program (" +
                             name + "), so it is not updated in place");
    }
  }
  if (listing) {
    return std::unexpected("Could not read the program's folder: " +
                           platform::os_error_text(listing.value()));
  }
  struct stat current {};
  // The new tree takes the old folder's permission bits; a failed stat or chmod is ignored.
  if (::stat(install.c_str(), &current) == 0) ::chmod(staged.c_str(), current.st_mode & 07777);

  auto swapped = swap_in(staged, install, settings_.moves);
  if (!swapped) {
    // When even putting the old folder back failed, the staging folder holds the only copy.
    struct stat there {};
    // If nothing is left at the install path, the staging folder is kept so the old version inside
    // it survives the destructor.
    if (::stat(install.c_str(), &there) != 0) staging->keep();
    return std::unexpected(swapped.error());
  }
  return {};
}

}  // namespace qelvo::update
