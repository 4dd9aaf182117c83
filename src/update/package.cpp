// Unpacking is done by hand below libarchive's reader: every entry is created relative to a
// folder descriptor of the new tree (openat, mkdirat, symlinkat with O_NOFOLLOW and O_EXCL), so
// no path of the archive is ever handed to the system whole, nothing is written through a link,
// and the process's working folder is never changed (other threads rely on it).
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/file_system.h"
#include "update/update.h"

namespace qelvo::update {
namespace {

// An entry's path longer than this is refused before it is split, so the list of components built
// for it stays bounded.
constexpr std::size_t kMaxPathBytes = 4096;

// Lets the unique_ptr free the reader with archive_read_free, which also closes the package file
// on every early return.
struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Owns one descriptor and closes it when destroyed or reset. The declared move constructor deletes
// the copy, so each descriptor is closed exactly once. While a path is walked, each folder is
// closed as soon as the next one replaces it.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  // The source is left holding -1, so its destructor closes nothing.
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  // A failed openat or dup stores -1, which tests false here; errno is still the failing call's,
  // because building the Fd does not touch it.
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Adds no escaping: the texts of failures are compared whole in the tests.
std::string quoted(std::string_view path) {
  return "\"" + std::string(path) + "\"";
}

// The path's components, "." and empty ones dropped; a failure for absolute paths and "..".
std::expected<std::vector<std::string>, std::string> components_of(std::string_view path) {
  // The length is checked before anything else, so an oversized path is refused even if it also
  // holds "..".
  if (path.size() > kMaxPathBytes) {
    return std::unexpected("The package holds a path longer than " + std::to_string(kMaxPathBytes) +
                           " bytes");
  }
  if (path.starts_with('/')) {
    return std::unexpected("The package holds an absolute path: " + quoted(path));
  }
  std::vector<std::string> parts;
  std::size_t at = 0;
  // The bound is `<=` so that the text after the last slash is visited too, even when it is empty.
  // For example, "./a//b/" yields ".", "a", "", "b", "" and keeps ["a", "b"]; "." or "./" yields
  // an empty list.
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(at, end - at);
    // Any ".." is refused, even one that would stay inside, such as "a/../b".
    if (part == "..") {
      return std::unexpected("The package holds a path with \"..\": " + quoted(path));
    }
    if (!part.empty() && part != ".") parts.emplace_back(part);
    at = end + 1;
  }
  return parts;
}

// Opens the folder `name` in `parent`, creating it when missing; a link or a file of that name
// fails.
std::expected<Fd, std::string> open_folder(int parent, const std::string& name,
                                           std::string_view path) {
  // Two rounds: the first opens the folder, or creates it when it is missing; the second opens
  // what was just made. A failure in the second round is always reported.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Fd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd) return fd;
    // With O_NOFOLLOW and O_DIRECTORY, a symbolic link of that name gives ELOOP and a plain file
    // gives ENOTDIR, so nothing is ever written through either.
    if (errno == ELOOP || errno == ENOTDIR) {
      return std::unexpected("The package writes through a link or a file: " + quoted(path));
    }
    if (errno != ENOENT || attempt == 1) {
      return std::unexpected("Could not unpack " + quoted(path) + ": " +
                             platform::os_error_text(errno));
    }
    // EEXIST is let through because a name may appear after the failed open. The second openat
    // then decides, and refuses it if it is a link or a file.
    if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
      return std::unexpected("Could not unpack " + quoted(path) + ": " +
                             platform::os_error_text(errno));
    }
  }
  return std::unexpected("Could not unpack " + quoted(path));
}

// The folder that holds the entry's last component, created as needed.
std::expected<Fd, std::string> open_parent(int root, const std::vector<std::string>& parts,
                                           std::string_view path) {
  // A duplicate, so that replacing and closing `current` never closes the caller's root
  // descriptor.
  Fd current(::dup(root));
  // `i + 1 < size` walks every component but the last and cannot underflow. For "a/b/c" it opens
  // "a", then "b", and returns "b". Missing folders are created even before their own entry
  // arrives.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto next = open_folder(current.get(), parts[i], path);
    if (!next) return std::unexpected(next.error());
    current = std::move(*next);
  }
  return current;
}

std::string twice(std::string_view path) {
  return "The package names one entry twice: " + quoted(path);
}

std::string damaged(archive* a) {
  // libarchive may have no text for the error, hence the fallback.
  const char* why = archive_error_string(a);
  return std::string("The package is not a whole gzip-compressed tar archive: ") +
         (why ? why : "unknown error");
}

// Each link is kept with its archive path and text for the physical check made once the whole tree
// exists.
struct Link {
  std::string path;
  std::string target;
};

}  // namespace

std::expected<void, std::string> unpack_package(const std::string& package,
                                                const std::string& target,
                                                const std::string& executable_name,
                                                const Limits& limits) {
  // mkdir fails when `target` already exists, so nothing is ever unpacked into an existing tree.
  // Mode 0700 keeps other users out while the tree is built.
  if (::mkdir(target.c_str(), 0700) != 0) {
    return std::unexpected("Could not unpack the package: " + platform::os_error_text(errno));
  }
  Fd root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root)
    return std::unexpected("Could not unpack the package: " + platform::os_error_text(errno));

  std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
  archive* a = reader.get();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  // Reads the package in 64 KiB blocks.
  if (archive_read_open_filename(a, package.c_str(), 64 * 1024) != ARCHIVE_OK)
    return std::unexpected(damaged(a));

  std::uint64_t entries = 0;
  std::uint64_t unpacked = 0;
  std::vector<Link> links;
  std::vector<char> buffer(64 * 1024);
  platform::PosixFileSystem fs;
  while (true) {
    archive_entry* entry = nullptr;
    const int next = archive_read_next_header(a, &entry);
    if (next == ARCHIVE_EOF) break;
    // Warnings are let through; ARCHIVE_FAILED and ARCHIVE_FATAL end the unpack.
    if (next < ARCHIVE_WARN) return std::unexpected(damaged(a));
    // Every header counts, "./" and folders included. With a limit of 2, the third entry fails.
    if (++entries > limits.entries) {
      return std::unexpected("The package holds more than " + std::to_string(limits.entries) +
                             " entries");
    }
    const char* raw_path = archive_entry_pathname(entry);
    if (raw_path == nullptr)
      return std::unexpected(std::string("The package holds an unreadable path"));
    const std::string path = raw_path;
    auto parts = components_of(path);
    if (!parts) return std::unexpected(parts.error());
    const auto type = archive_entry_filetype(entry);
    // A tar hard link can carry the regular-file type, so its own field is checked first; FIFOs
    // and devices fail on the type.
    if (archive_entry_hardlink(entry) != nullptr ||
        (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)) {
      return std::unexpected("The package holds an entry of an unsupported kind: " + quoted(path));
    }
    // An empty list comes from paths such as "./" or ".".
    if (parts->empty()) {
      if (type == AE_IFDIR) continue;  // "./": the new folder itself
      return std::unexpected("The package holds an entry without a name: " + quoted(path));
    }
    auto parent = open_parent(root.get(), *parts, path);
    if (!parent) return std::unexpected(parent.error());
    const std::string& name = parts->back();

    if (type == AE_IFDIR) {
      // An existing folder is simply opened, so a folder named twice is accepted. The entry's own
      // mode is ignored and new folders get 0755 before the umask.
      auto folder = open_folder(parent->get(), name, path);
      if (!folder) return std::unexpected(folder.error());
      continue;
    }
    if (type == AE_IFLNK) {
      const char* raw_target = archive_entry_symlink(entry);
      const std::string link_target = raw_target ? raw_target : "";
      // Lexically first: from the link's folder, the target must stay inside the new folder.
      std::vector<std::string> resolved(parts->begin(), parts->end() - 1);
      bool inside = !link_target.empty() && !link_target.starts_with('/');
      for (std::size_t at = 0; inside && at <= link_target.size();) {
        std::size_t end = link_target.find('/', at);
        if (end == std::string::npos) end = link_target.size();
        const std::string part = link_target.substr(at, end - at);
        if (part == "..") {
          if (resolved.empty())
            inside = false;
          else
            resolved.pop_back();
        } else if (!part.empty() && part != ".") {
          resolved.push_back(part);
        }
        at = end + 1;
      }
      if (!inside) {
        return std::unexpected("The package holds a link leading outside it: " + quoted(path) +
                               " -> " + quoted(link_target));
      }
      // symlinkat never follows the final name, and fails with EEXIST when anything of that name
      // already exists.
      if (::symlinkat(link_target.c_str(), parent->get(), name.c_str()) != 0) {
        if (errno == EEXIST) return std::unexpected(twice(path));
        return std::unexpected("Could not unpack " + quoted(path) + ": " +
                               platform::os_error_text(errno));
      }
      links.push_back({path, link_target});
      continue;
    }

    // The header's size is checked first, so an oversized file fails before a byte is written.
    // With a limit of 4096, a 5000-byte entry fails here. The bytes are counted again as they
    // arrive, in case the data disagree with the header.
    const la_int64_t size = archive_entry_size(entry);
    if (size < 0 || unpacked + static_cast<std::uint64_t>(size) > limits.unpacked_bytes) {
      return std::unexpected("The package unpacks to more than " +
                             std::to_string(limits.unpacked_bytes) + " bytes");
    }
    // O_EXCL with O_NOFOLLOW refuses any existing name, a link included, instead of writing
    // through it. The file stays 0600 until fchmod.
    Fd file(::openat(parent->get(), name.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
      if (errno == EEXIST) return std::unexpected(twice(path));
      return std::unexpected("Could not unpack " + quoted(path) + ": " +
                             platform::os_error_text(errno));
    }
    while (true) {
      const la_ssize_t got = archive_read_data(a, buffer.data(), buffer.size());
      if (got < 0) return std::unexpected(damaged(a));
      if (got == 0) break;
      // The total runs across all files of the package, not per file.
      unpacked += static_cast<std::uint64_t>(got);
      if (unpacked > limits.unpacked_bytes) {
        return std::unexpected("The package unpacks to more than " +
                               std::to_string(limits.unpacked_bytes) + " bytes");
      }
      if (auto written = platform::write_all(fs, file.get(), std::string_view(buffer.data(), got));
          !written) {
        return std::unexpected("Could not unpack " + quoted(path) + ": " + written.error().text);
      }
    }
    // The owner's bits and the permission to run are kept; set-id bits and others' write are not.
    const mode_t mode = (archive_entry_perm(entry) & 0755) | 0600;
    // 04755 becomes 0755, 0644 stays 0644, and 0 becomes 0600. The file is flushed before the next
    // entry is read.
    if (::fchmod(file.get(), mode) != 0 || ::fsync(file.get()) != 0) {
      return std::unexpected("Could not unpack " + quoted(path) + ": " +
                             platform::os_error_text(errno));
    }
  }

  // Then physically, now that the tree stands: a link must lead to an entry inside the new
  // folder (a link through another link can leave it even when its own text stays inside).
  char* real_root = ::realpath(target.c_str(), nullptr);
  // Resolves any links in `target` itself, so that the comparison below uses the same form as
  // realpath's answers.
  if (real_root == nullptr)
    return std::unexpected("Could not unpack the package: " + platform::os_error_text(errno));
  const std::string root_path = real_root;
  std::free(real_root);
  for (const Link& link : links) {
    // realpath follows the whole chain of links. A dangling link answers null and is refused.
    // "out" -> "here/..", with "here" -> ".", passes the lexical check but resolves to the folder
    // above the new one, and fails here.
    char* real = ::realpath((target + "/" + link.path).c_str(), nullptr);
    const std::string resolved = real ? real : "";
    std::free(real);
    // The "/" suffix keeps a sibling such as "/x/new2" from counting as inside "/x/new".
    if (resolved.empty() || (resolved != root_path && !resolved.starts_with(root_path + "/"))) {
      return std::unexpected("The package holds a link leading outside it: " + quoted(link.path) +
                             " -> " + quoted(link.target));
    }
  }

  struct stat program {};
  // AT_SYMLINK_NOFOLLOW makes a program name that is a link fail, as does a folder of that name.
  if (::fstatat(root.get(), executable_name.c_str(), &program, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(program.st_mode)) {
    return std::unexpected("The package holds no program file " + quoted(executable_name));
  }
  // Flushes the whole file system that holds the new folder, including its folders' entries, which
  // the per-file fsync calls do not cover.
  if (::syncfs(root.get()) != 0) {
    return std::unexpected("Could not unpack the package: " + platform::os_error_text(errno));
  }
  return {};
}

}  // namespace qelvo::update
