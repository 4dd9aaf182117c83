// The single-instance guard: a lock file and a Unix-domain socket in a per-user folder, keyed on
// the application identifier. The first instance takes the lock and listens on the socket; a
// later start finds the lock taken, connects to the socket (which tells the running instance to
// come forward) and is told to end, before it has touched anything else.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <variant>

namespace qelvo::platform {

// The folder for the guard's files: $XDG_RUNTIME_DIR when it is an absolute path, else the
// private folder "<tmp>/qelvo-<uid>", created with mode 0700 and refused when it is a link,
// belongs to someone else or lets others in.
std::expected<std::string, std::string> instance_folder(
    const std::optional<std::string>& xdg_runtime_dir, const std::string& tmp = "/tmp");

class InstanceGuard {
 public:
  InstanceGuard(InstanceGuard&& other) noexcept;
  InstanceGuard& operator=(InstanceGuard&&) = delete;
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard() { release(); }

  // The listening socket, to watch for hand-overs (non-blocking).
  int listen_fd() const { return listen_fd_; }
  // Accepts one waiting connection of a later start; true when it came from the same user.
  bool accept_handover();
  // Stops listening, removes the socket file and lets go of the lock, so that a new process can
  // become the first instance (restart). Safe to call twice.
  void release();

  const std::string& lock_path() const { return lock_path_; }
  const std::string& socket_path() const { return socket_path_; }

 private:
  friend struct GuardAccess;
  InstanceGuard(int lock_fd, int listen_fd, std::string lock_path, std::string socket_path)
      : lock_fd_(lock_fd),
        listen_fd_(listen_fd),
        lock_path_(std::move(lock_path)),
        socket_path_(std::move(socket_path)) {}
  int lock_fd_;
  int listen_fd_;
  std::string lock_path_;
  std::string socket_path_;
};

// Another instance runs and has been told to come forward: this one ends.
struct HandedOver {};

// Becomes the first instance (the lock file then holds this process's id) or hands over.
std::expected<std::variant<InstanceGuard, HandedOver>, std::string> acquire_instance_guard(
    const std::string& folder, const std::string& identifier);

}  // namespace qelvo::platform
