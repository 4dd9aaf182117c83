#include "platform/helper_sweeper.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/file_system.h"

namespace qelvo::platform {
namespace {

// How long helpers get to end on their own once this process has ended (they normally take a
// few milliseconds; the network process may still be writing the web view's storage).
constexpr int kGraceMs = 2000;

// One noted helper, as written on the socket.
struct Record {
  std::int32_t pid;
  std::uint64_t start;
};

// The process's start time in clock ticks since boot (field 22 of /proc/<pid>/stat), or
// nothing once it has ended. The name field may hold spaces and parentheses: the fields are
// counted from its closing parenthesis.
std::optional<unsigned long long> start_time(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::size_t at = close + 2;
  // After the name: state (field 3) ... starttime (field 22), so 19 fields to skip.
  for (int field = 3; field < 22; ++field) {
    at = stat.find(' ', at);
    if (at == std::string::npos) return std::nullopt;
    ++at;
  }
  unsigned long long value = 0;
  bool digits = false;
  for (; at < stat.size() && stat[at] >= '0' && stat[at] <= '9'; ++at) {
    value = value * 10 + static_cast<unsigned long long>(stat[at] - '0');
    digits = true;
  }
  if (!digits) return std::nullopt;
  return value;
}

int pidfd_open(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int pidfd_send_signal(int pidfd, int signal) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// The watcher: reads records until the socket ends, then gives the helpers that still run a
// moment to end and kills the rest.
[[noreturn]] void watch(int socket) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(signal, SIG_IGN);
  prctl(PR_SET_NAME, "qelvo-sweeper", 0, 0, 0);
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    for (int fd : {0, 1, 2}) ::dup2(null, fd);
  }
  if (socket != 3) {
    ::dup2(socket, 3);
    socket = 3;
  }
  ::close_range(4, ~0U, 0);

  std::vector<Record> helpers;
  std::vector<char> pending;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(socket, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.insert(pending.end(), buffer, buffer + n);
    while (pending.size() >= sizeof(Record)) {
      Record record;
      std::memcpy(&record, pending.data(), sizeof(Record));
      pending.erase(pending.begin(), pending.begin() + sizeof(Record));
      helpers.push_back(record);
    }
  }

  // A process descriptor for each helper that is still the process noted.
  std::vector<pollfd> running;
  for (const Record& helper : helpers) {
    const int pidfd = pidfd_open(helper.pid);
    if (pidfd < 0) continue;
    if (start_time(helper.pid) != helper.start) {
      ::close(pidfd);
      continue;
    }
    running.push_back({pidfd, POLLIN, 0});
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGraceMs);
  while (!running.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    const int ready = ::poll(running.data(), running.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    std::erase_if(running, [](const pollfd& entry) {
      if (entry.revents == 0) return false;
      ::close(entry.fd);
      return true;
    });
  }
  for (const pollfd& entry : running) pidfd_send_signal(entry.fd, SIGKILL);
  _exit(0);
}

}  // namespace

std::expected<HelperSweeper, std::string> HelperSweeper::start() {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    return std::unexpected(os_error_text(errno));
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int err = errno;
    ::close(sockets[0]);
    ::close(sockets[1]);
    return std::unexpected(os_error_text(err));
  }
  if (pid == 0) {
    ::close(sockets[0]);
    watch(sockets[1]);
  }
  ::close(sockets[1]);
  return HelperSweeper(sockets[0], pid);
}

HelperSweeper::~HelperSweeper() {
  if (socket_ >= 0) ::close(socket_);
}

bool HelperSweeper::note(pid_t pid) {
  if (socket_ < 0) return false;
  const auto start = start_time(pid);
  if (!start) return false;
  if (!noted_.emplace(pid, *start).second) return true;
  const Record record{static_cast<std::int32_t>(pid), *start};
  const char* bytes = reinterpret_cast<const char*>(&record);
  std::size_t sent = 0;
  while (sent < sizeof(record)) {
    const ssize_t n = ::send(socket_, bytes + sent, sizeof(record) - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

int HelperSweeper::note_children(std::string_view prefix) {
  int added = 0;
  for (pid_t child : child_processes()) {
    if (child == watcher_ || !process_name(child).starts_with(prefix)) continue;
    const std::size_t before = noted_.size();
    if (note(child) && noted_.size() > before) ++added;
  }
  return added;
}

std::set<pid_t> child_processes() {
  std::set<pid_t> children;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return children;
  while (const dirent* task = ::readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream in(std::string("/proc/self/task/") + task->d_name + "/children");
    long pid = 0;
    while (in >> pid) children.insert(static_cast<pid_t>(pid));
  }
  ::closedir(tasks);
  return children;
}

std::string process_name(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

}  // namespace qelvo::platform
