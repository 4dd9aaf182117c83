/*
 * Wraps Linux, POSIX and glibc process calls: /proc reads for the executable path and command
 * line, a pthread with a chosen stack size, environment edits, starting a program with
 * posix_spawn, and malloc tuning. The environment functions share one list of names that
 * set_own_environment added, which environment_for_others leaves out of the block it returns.
 */
#include "platform/process.h"

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <limits.h>
#include <malloc.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace qelvo::platform {

std::optional<std::string> executable_path() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer));
  // readlink neither null-terminates nor reports truncation, so a result filling the whole buffer
  // may be cut short; it is refused along with errors (-1) and empty results.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof(buffer)) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  const bool sized = pthread_attr_setstacksize(&attributes, stack_bytes) == 0;
  pthread_t thread;
  // A captureless lambda converts to the plain function pointer pthread_create needs. `work`
  // passes through as void*, and it stays alive because this function joins before returning.
  const bool started = sized && pthread_create(
                                    &thread, &attributes,
                                    [](void* data) -> void* {
                                      (*static_cast<const std::function<void()>*>(data))();
                                      return nullptr;
                                    },
                                    const_cast<std::function<void()>*>(&work)) == 0;
  // Destroyed on every path once init succeeded, whether sizing or creation failed or not.
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  pthread_join(thread, nullptr);
  return true;
}

void unset_environment_with_prefix(std::string_view prefix) {
  // Names first: unsetenv changes the array being walked.
  std::vector<std::string> names;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view variable(*entry);
    // For an entry without '=', find returns npos, and substr then takes the whole entry as the
    // name.
    const std::string_view name = variable.substr(0, variable.find('='));
    if (name.starts_with(prefix)) names.emplace_back(name);
  }
  for (const std::string& name : names) unsetenv(name.c_str());
}

namespace {

// The names set_own_environment set; written before any other thread runs.
std::vector<std::string>& own_environment() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

void set_own_environment(const char* name, const char* value) {
  // A value already present wins and is not recorded, so environment_for_others keeps passing it
  // on; setenv's overwrite flag of 0 agrees.
  if (std::getenv(name) != nullptr) return;
  if (setenv(name, value, 0) == 0) own_environment().emplace_back(name);
}

std::vector<char*> environment_for_others() {
  std::vector<char*> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view variable(*entry);
    const std::string_view name = variable.substr(0, variable.find('='));
    // The match is on the whole name, so a variable whose name merely begins with an own name is
    // still passed on.
    if (std::ranges::find(own_environment(), name) == own_environment().end()) {
      entries.push_back(*entry);
    }
  }
  entries.push_back(nullptr);
  return entries;
}

std::vector<std::string> command_line_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < all.size()) {
    // Arguments are NUL-terminated: "prog\0-a\0" (size 8) finds 4 giving "prog", then 7 giving
    // "-a", and start becomes 8, ending the loop. "prog\0\0" yields an empty argument.
    const std::size_t end = all.find('\0', start);
    parts.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!parts.empty()) parts.erase(parts.begin());  // the program name
  return parts;
}

std::expected<void, std::string> start_process(const std::string& executable,
                                               const std::vector<std::string>& arguments) {
  std::vector<std::string> storage;
  storage.push_back(executable);
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into storage's strings, so storage must outlive the spawn; data() gives the
  // non-const char* that posix_spawn's argv takes.
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  // The new process starts with no signal blocked, whatever the main loop had blocked here.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  // The empty mask set above is applied only when POSIX_SPAWN_SETSIGMASK is among the flags.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int error =
      posix_spawn(&pid, executable.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number instead of setting errno; with glibc, 2 becomes "No such
  // file or directory (os error 2)".
  if (error != 0) {
    return std::unexpected(std::string(std::strerror(error)) + " (os error " +
                           std::to_string(error) + ")");
  }
  // Success only means the child was created; it is not waited for.
  return {};
}

void limit_heap_arenas(int count) {
  mallopt(M_ARENA_MAX, count);
}

void release_free_memory() {
  // A padding of 0 asks malloc_trim to keep as little free space as it can at the top of the heap.
  malloc_trim(0);
}

}  // namespace qelvo::platform
