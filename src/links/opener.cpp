// Starting the system's link opener.
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "links/links.h"
#include "platform/process.h"

namespace qelvo::links {
namespace {

std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// posix_spawn's attribute and file-action objects, destroyed on every path.
class SpawnSettings {
 public:
  SpawnSettings() {
    attr_ok_ = posix_spawnattr_init(&attr_) == 0;
    actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
  }
  ~SpawnSettings() {
    if (attr_ok_) posix_spawnattr_destroy(&attr_);
    if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // The opener gets the standard streams and nothing else of ours: a browser started by it can
  // live far longer than this process and must not keep the database, the instance lock or the
  // instance socket open. Worker threads may block signals and the toolkit ignores SIGPIPE;
  // neither should reach the opener.
  int prepare() {
    if (!attr_ok_ || !actions_ok_) return ENOMEM;
    if (const int rc = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1)) {
      return rc;
    }
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    if (const int rc = posix_spawnattr_setsigmask(&attr_, &empty)) return rc;
    if (const int rc = posix_spawnattr_setsigdefault(&attr_, &defaults)) return rc;
    return posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
  bool attr_ok_ = false;
  bool actions_ok_ = false;
};

}  // namespace

std::expected<void, std::string> open_with_shell(std::string_view url_text,
                                                 const std::string& opener,
                                                 platform::ChildReaper& reaper) {
  if (opener.empty()) return std::unexpected(std::string(kOpenerUnavailable));
  if (opener.front() != '/') return std::unexpected(std::string(kOpenerNotAbsolute));

  SpawnSettings settings;
  if (const int rc = settings.prepare()) return std::unexpected(os_error_text(rc));

  std::string program = opener;
  std::string argument(url_text);
  char* argv[] = {program.data(), argument.data(), nullptr};
  // Without the settings the program made for its own window and web view.
  std::vector<char*> environment = platform::environment_for_others();
  pid_t pid = 0;
  if (const int rc = posix_spawn(&pid, program.c_str(), settings.actions(), settings.attr(), argv,
                                 environment.data())) {
    return std::unexpected(os_error_text(rc));
  }

  // posix_spawn reports a program that could not be run (missing, not executable) itself;
  // from here on the opener is on its own, and the reaper collects it whenever it ends.
  reaper.adopt(pid);
  return {};
}

}  // namespace qelvo::links
