/*
 * Creates uniquely named temporary files beside a target and ties each file's life to an
 * OwnedTempFile holder. A name is a fixed prefix, six characters drawn from the file system's
 * random bytes, and a suffix. Creation is exclusive, and a taken name leads to a fresh draw, up to
 * 65536 tries. The holder keeps the file system, path and descriptor; moving it empties the
 * source, and releasing it closes the descriptor and removes the path, ignoring any failure.
 */
#include <array>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "files/files.h"
#include "files/paths.h"

namespace qelvo::files {

namespace {

constexpr std::string_view kTempPrefix = ".qelvo-owned-";
constexpr std::size_t kRandomChars = 6;
constexpr int kMaxNames = 65536;
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Six characters drawn uniformly from the alphabet: random bytes of 248 or more are dropped, so
// that every character stands for exactly four byte values.
std::expected<std::string, platform::FsError> random_chars(platform::FileSystem& fs) {
  // 256 - 256 % 62 = 248, so bytes 0..247 cover each character exactly four times.
  constexpr unsigned kLimit = 256 - 256 % kAlphabet.size();
  std::string chars;
  while (chars.size() < kRandomChars) {
    std::array<std::uint8_t, 16> bytes;
    // A failed draw ends the whole call with that error; otherwise batches of 16 bytes are read
    // until six characters are kept, and any leftover bytes are discarded.
    if (auto drawn = fs.random_bytes(bytes); !drawn) return std::unexpected(drawn.error());
    for (const std::uint8_t byte : bytes) {
      if (byte >= kLimit) continue;
      chars.push_back(kAlphabet[byte % kAlphabet.size()]);
      if (chars.size() == kRandomChars) break;
    }
  }
  return chars;
}

}  // namespace

OwnedTempFile::OwnedTempFile(platform::FileSystem& fs, std::string path, int fd)
    : fs_(&fs), path_(std::move(path)), fd_(fd) {}

// The source is left with an empty path and descriptor -1, so its destructor neither closes nor
// removes anything.
OwnedTempFile::OwnedTempFile(OwnedTempFile&& other) noexcept
    : fs_(other.fs_), path_(std::exchange(other.path_, {})), fd_(std::exchange(other.fd_, -1)) {}

OwnedTempFile& OwnedTempFile::operator=(OwnedTempFile&& other) noexcept {
  if (this != &other) {
    // This holder's own file is closed and removed before it takes over the other's.
    release();
    fs_ = other.fs_;
    path_ = std::exchange(other.path_, {});
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OwnedTempFile::~OwnedTempFile() {
  release();
}

void OwnedTempFile::close_handle() {
  // The descriptor is set to -1 as it is closed, so a later release cannot close it twice.
  if (fd_ >= 0) fs_->close(std::exchange(fd_, -1));
}

void OwnedTempFile::release() {
  close_handle();
  // Nothing to report to: the file was either moved into place already or is a leftover whose
  // name marks it as ours.
  if (!path_.empty()) (void)fs_->remove_file(std::exchange(path_, {}));
}

std::expected<OwnedTempFile, std::string> create_owned_temp_file(platform::FileSystem& fs,
                                                                 const std::string& target,
                                                                 std::string_view suffix) {
  const auto folder = detail::parent_folder(target);
  if (!folder) return std::unexpected("Output has no parent directory");
  for (int attempt = 0; attempt < kMaxNames; ++attempt) {
    auto chars = random_chars(fs);
    if (!chars) return std::unexpected(detail::at_path(chars.error().text, *folder));
    std::string name(kTempPrefix);
    name += *chars;
    name += suffix;
    std::string path = detail::join_path(*folder, name);
    auto fd = fs.create_exclusive(path);
    if (fd) return OwnedTempFile(fs, std::move(path), *fd);
    // Only a taken name is retried; any other error ends the search and names the path that
    // failed.
    if (fd.error().code == EEXIST) continue;
    return std::unexpected(detail::at_path(fd.error().text, path));
  }
  // Every name tried was taken.
  return std::unexpected(detail::at_path("too many temporary files exist", *folder));
}

std::expected<OwnedTempFile, std::string> create_owned_temp_file(const std::string& target,
                                                                 std::string_view suffix) {
  return create_owned_temp_file(platform::default_file_system(), target, suffix);
}

}  // namespace qelvo::files
