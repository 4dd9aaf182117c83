#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>

namespace qelvo::platform {

std::string os_error_text(int errnum) {
  char buffer[256];
  // The GNU strerror_r: thread-safe, and answers "Unknown error N" for codes it does not know.
  const char* message = strerror_r(errnum, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(errnum) + ")";
}

FsError os_error(int errnum) {
  return FsError{errnum, os_error_text(errnum)};
}

namespace {

std::unexpected<FsError> last_error() {
  return std::unexpected(os_error(errno));
}

// The umask without changing it: umask(2) can only be read by setting it, which would race with
// other threads creating files, so read it from the kernel's status file instead.
std::optional<mode_t> read_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:")) {
      try {
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
      } catch (...) {
        return std::nullopt;
      }
    }
  }
  return std::nullopt;
}

mode_t current_umask() {
  if (auto mask = read_umask()) return *mask;
  // No /proc: fall back to setting and restoring it, serialised so that two fallbacks cannot
  // restore each other's value.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mask;
}

FsResult<void> link_then_unlink(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return last_error();
  // The target holds the new file now. Should the old name stay behind, its owner deletes it
  // when it lets go of the temporary path, so a failure here changes nothing for the caller.
  ::unlink(from.c_str());
  return {};
}

// mkdir with mode 0700, then that mode set again in case the umask took some of the owner's
// bits. False with errno set when the folder could not be made.
bool make_private_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return false;
  // The folder is ours and new; should the mode not take (a file system without modes ignores
  // it), the folder is there all the same.
  (void)::chmod(path.c_str(), 0700);
  return true;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> parent_of(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return std::nullopt;
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return std::nullopt;
  std::size_t parent_end = slash;
  while (parent_end > 0 && path[parent_end - 1] == '/') --parent_end;
  return parent_end == 0 ? std::string("/") : path.substr(0, parent_end);
}

}  // namespace

FsResult<void> write_all(FileSystem& fs, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    auto written = fs.write(fd, bytes);
    if (!written) {
      if (written.error().code == EINTR) continue;
      return std::unexpected(written.error());
    }
    if (*written == 0) return std::unexpected(FsError{0, "failed to write whole buffer"});
    bytes.remove_prefix(*written);
  }
  return {};
}

FsResult<int> PosixFileSystem::create_exclusive(const std::string& path) {
  // O_EXCL also refuses a symbolic link of that name instead of following it.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return last_error();
  return fd;
}

FsResult<std::size_t> PosixFileSystem::write(int fd, std::string_view bytes) {
  const ssize_t n = ::write(fd, bytes.data(), bytes.size());
  if (n < 0) return last_error();
  return static_cast<std::size_t>(n);
}

FsResult<void> PosixFileSystem::sync(int fd) {
  if (::fsync(fd) != 0) return last_error();
  return {};
}

void PosixFileSystem::close(int fd) {
  ::close(fd);
}

FsResult<std::string> PosixFileSystem::read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_error();
  std::string content;
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size > 0)
    content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return std::unexpected(os_error(err));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

FsResult<void> PosixFileSystem::set_normal_mode(const std::string& path) {
  if (::chmod(path.c_str(), 0666 & ~current_umask()) != 0) return last_error();
  return {};
}

FsResult<void> PosixFileSystem::set_private_mode(const std::string& path) {
  if (::chmod(path.c_str(), 0600) != 0) return last_error();
  return {};
}

FsResult<bool> PosixFileSystem::create_private_file(const std::string& path) {
  // O_EXCL: an existing entry is never opened, and a planted link never followed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return last_error();
  }
  // The umask may have taken some of the owner's own bits; as with folders, a file system
  // without modes ignores this, and the file is there all the same.
  (void)::fchmod(fd, 0600);
  ::close(fd);
  return true;
}

FsResult<void> PosixFileSystem::restrict_to_owner(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return last_error();
  if ((st.st_mode & 077) == 0) return {};
  if (::chmod(path.c_str(), st.st_mode & 07700) != 0) return last_error();
  return {};
}

FsResult<void> PosixFileSystem::rename_replace(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

FsResult<void> PosixFileSystem::rename_no_replace(const std::string& from, const std::string& to) {
  if (no_replace_ == NoReplaceRename::kLinkUnlink) return link_then_unlink(from, to);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // EINVAL: the file system does not support the flag; ENOSYS: the kernel lacks the call.
  if (errno == EINVAL || errno == ENOSYS) return link_then_unlink(from, to);
  return last_error();
}

FsResult<void> PosixFileSystem::sync_directory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  int err = 0;
  // Some file systems cannot flush a folder and say so with EINVAL; their renames are as durable
  // as they will ever be, so that is no failure of ours.
  if (::fsync(fd) != 0 && errno != EINVAL) err = errno;
  ::close(fd);
  if (err != 0) return std::unexpected(os_error(err));
  return {};
}

FsResult<void> PosixFileSystem::sync_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return last_error();
  int err = 0;
  if (::fsync(fd) != 0) err = errno;
  ::close(fd);
  if (err != 0) return std::unexpected(os_error(err));
  return {};
}

FsResult<void> PosixFileSystem::remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return last_error();
  return {};
}

FsResult<void> PosixFileSystem::create_directories(const std::string& path) {
  if (path.empty()) return {};
  if (make_private_directory(path)) return {};
  if (errno != ENOENT) {
    const int err = errno;
    if (is_directory(path)) return {};
    return std::unexpected(os_error(err));
  }
  if (auto parent = parent_of(path)) {
    if (auto made = create_directories(*parent); !made) return made;
  }
  if (make_private_directory(path)) return {};
  const int err = errno;
  if (is_directory(path)) return {};
  return std::unexpected(os_error(err));
}

FsResult<bool> PosixFileSystem::exists(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  return last_error();
}

FsResult<std::vector<std::string>> PosixFileSystem::list_folder(const std::string& path) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return last_error();
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  const int err = errno;
  ::closedir(folder);
  if (err != 0) return std::unexpected(os_error(err));
  return names;
}

FsResult<void> PosixFileSystem::random_bytes(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    const ssize_t n = ::getrandom(out.data(), out.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    out = out.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

FileSystem& default_file_system() {
  static PosixFileSystem posix;
  return posix;
}

}  // namespace qelvo::platform
