// The toolkit's helper processes end with this process, however it ends.
//
// The web view's page runs in a process that the toolkit starts as a child of this one (with a
// network process beside it). Those end on their own once this process closes its end of their
// connection, except when their main thread is stuck (a page whose script runs for ever): then
// they stay, re-parented, using the processor and memory, and ignore SIGTERM. So a small watcher
// process, forked at the very start, is told the helpers' process ids as they appear; once this
// process has ended, by any means (SIGKILL included: the watcher sees its socket close), the
// watcher kills each helper that still runs with SIGKILL and ends itself.
//
// - A helper is named by its process id and the start time the system gives it, so a process id
//   that the system has given to another process since is left alone.
// - The watcher keeps no other file descriptor of this process, and ignores the signals that end
//   a terminal's or a session's processes, so that it outlives this process's ending.
// - Not thread-safe: use one HelperSweeper from one thread (the main thread).
#pragma once

#include <sys/types.h>

#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace qelvo::platform {

class HelperSweeper {
 public:
  // Forks the watcher. Call it before any other thread runs (a fork copies only the calling
  // thread). Fails with the system's text when the socket or the process cannot be made.
  static std::expected<HelperSweeper, std::string> start();

  HelperSweeper(HelperSweeper&& other) noexcept
      : socket_(std::exchange(other.socket_, -1)),
        watcher_(std::exchange(other.watcher_, -1)),
        noted_(std::move(other.noted_)) {}
  HelperSweeper& operator=(HelperSweeper&&) = delete;
  HelperSweeper(const HelperSweeper&) = delete;
  HelperSweeper& operator=(const HelperSweeper&) = delete;
  // Closes the socket: the watcher then kills the helpers noted so far (what this process's
  // ending does too).
  ~HelperSweeper();

  // Notes every child of this process whose name (as /proc gives it) begins with `prefix` and
  // that was not noted before. Answers how many it noted now.
  int note_children(std::string_view prefix);

  // Tells the watcher of `pid` (a process of this user), if it still runs.
  bool note(pid_t pid);

  pid_t watcher() const { return watcher_; }

 private:
  HelperSweeper(int socket, pid_t watcher) : socket_(socket), watcher_(watcher) {}
  int socket_;
  pid_t watcher_;
  std::set<std::pair<pid_t, unsigned long long>> noted_;
};

// The process ids of this process's children (of every thread), from /proc.
std::set<pid_t> child_processes();

// The name /proc gives the process (its first 15 bytes), or "" once it has ended.
std::string process_name(pid_t pid);

}  // namespace qelvo::platform
