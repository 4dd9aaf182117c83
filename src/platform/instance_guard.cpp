/*
 * Decides which start of the application is the first instance. acquire_instance_guard checks that
 * the socket path fits and opens the lock file. It then either takes the file's flock and listens
 * on a Unix socket in the folder that instance_folder chose, or, while the lock is held, connects
 * to that socket and returns HandedOver. The InstanceGuard it builds through GuardAccess owns both
 * descriptors until release, which the destructor calls; accept_handover takes one connection at a
 * time from the non-blocking listener.
 */
#include "platform/instance_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace qelvo::platform {
namespace {

// Formats an errno value as the system text followed by its number, such as "No such file or
// directory (os error 2)".
std::string os_text(int errnum) {
  return std::string(std::strerror(errnum)) + " (os error " + std::to_string(errnum) + ")";
}

std::expected<sockaddr_un, std::string> socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL, so a path as long as the array is refused (on
  // Linux it holds 108 bytes).
  if (path.size() >= sizeof(address.sun_path)) {
    return std::unexpected("the instance socket path is too long: " + path);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Connecting is the whole message: the running instance only comes forward.
bool connect_to_primary(const sockaddr_un& address) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return connected;
}

}  // namespace

// A friend of InstanceGuard, so the free function acquire_instance_guard can reach its private
// constructor.
struct GuardAccess {
  static InstanceGuard make(int lock_fd, int listen_fd, std::string lock_path,
                            std::string socket_path) {
    return InstanceGuard(lock_fd, listen_fd, std::move(lock_path), std::move(socket_path));
  }
};

std::expected<std::string, std::string> instance_folder(
    const std::optional<std::string>& xdg_runtime_dir, const std::string& tmp) {
  // An empty or relative runtime folder falls back to the folder under tmp.
  if (xdg_runtime_dir && !xdg_runtime_dir->empty() && xdg_runtime_dir->front() == '/') {
    return *xdg_runtime_dir;
  }
  const uid_t uid = getuid();
  const std::string folder = tmp + "/qelvo-" + std::to_string(uid);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected("could not create the instance folder " + folder + ": " +
                           os_text(errno));
  }
  // lstat, not stat: a link planted at the path is seen as a link, fails S_ISDIR and is refused
  // instead of followed.
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) {
    return std::unexpected("could not inspect the instance folder " + folder + ": " +
                           os_text(errno));
  }
  // Any group or other permission bit refuses the folder; for example 0755 & 077 is 055.
  if (!S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & 077) != 0) {
    return std::unexpected("the instance folder " + folder +
                           " is not a private folder of this user");
  }
  return folder;
}

std::expected<std::variant<InstanceGuard, HandedOver>, std::string> acquire_instance_guard(
    const std::string& folder, const std::string& identifier) {
  const std::string lock_path = folder + "/" + identifier + ".lock";
  const std::string socket_path = folder + "/" + identifier + ".sock";
  auto address = socket_address(socket_path);
  if (!address) return std::unexpected(address.error());

  // O_NOFOLLOW makes the open fail when the lock path is a symbolic link.
  const int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) {
    return std::unexpected("could not open the instance lock " + lock_path + ": " + os_text(errno));
  }
  // The first instance listens within moments of taking the lock, and a closing one lets go of
  // it; a later start waits that long, not for a hung instance.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    // The lock is tried without blocking and retried every 10 ms until the two-second deadline.
    if (flock(lock_fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      const int error = errno;
      close(lock_fd);
      return std::unexpected("could not take the instance lock " + lock_path + ": " +
                             os_text(error));
    }
    // A held lock is not enough: only a successful connect shows that a listener is there, so a
    // holder that is not yet listening is tried again.
    if (connect_to_primary(*address)) {
      close(lock_fd);
      return HandedOver{};
    }
    if (std::chrono::steady_clock::now() > deadline) {
      close(lock_fd);
      return std::unexpected("another instance holds " + lock_path + " but does not answer");
    }
    poll(nullptr, 0, 10);
  }

  // First instance: a socket file left by one that ended is ours to replace.
  unlink(socket_path.c_str());
  // Non-blocking, so accept_handover returns false at once when no caller waits.
  const int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd < 0 ||
      bind(listen_fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
      listen(listen_fd, 8) != 0) {
    const int error = errno;
    if (listen_fd >= 0) close(listen_fd);
    close(lock_fd);
    return std::unexpected("could not listen on the instance socket " + socket_path + ": " +
                           os_text(error));
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  // Truncating first keeps a shorter process id from leaving digits of an older, longer one
  // behind.
  if (ftruncate(lock_fd, 0) != 0 || pwrite(lock_fd, pid.data(), pid.size(), 0) < 0) {
    // The process id is only a help for people and tests; the lock holds without it.
  }
  return GuardAccess::make(lock_fd, listen_fd, lock_path, socket_path);
}

// The moved-from guard gets -1 descriptors, so its destructor's release closes and unlinks
// nothing.
InstanceGuard::InstanceGuard(InstanceGuard&& other) noexcept
    : lock_fd_(std::exchange(other.lock_fd_, -1)),
      listen_fd_(std::exchange(other.listen_fd_, -1)),
      lock_path_(std::move(other.lock_path_)),
      socket_path_(std::move(other.socket_path_)) {}

bool InstanceGuard::accept_handover() {
  if (listen_fd_ < 0) return false;
  const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return false;
  ucred peer{};
  socklen_t size = sizeof(peer);
  // The peer's user comes from SO_PEERCRED; the connection is closed either way, as connecting is
  // the whole message.
  const bool same_user =
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
  close(fd);
  return same_user;
}

void InstanceGuard::release() {
  // Each descriptor is set to -1 once closed, so a second call finds nothing to close.
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) {
    // The lock file stays: removing it could let two processes lock two different files.
    close(lock_fd_);
    lock_fd_ = -1;
  }
}

}  // namespace qelvo::platform
