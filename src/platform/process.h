// The process-level services of the start-up: the executable's path, the start-up thread with a
// large stack, the environment, starting the program again, and the heap's give-back of memory.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo::platform {

// The running executable's path from /proc/self/exe; empty when it cannot be read. Read it at
// start: once an update replaces the file, the link names a deleted file.
std::optional<std::string> executable_path();

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it; fails only when
// the thread cannot be created.
bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

// Removes from this process's environment every variable whose name begins with `prefix`. Call it
// before any other thread runs: the environment is not thread-safe.
void unset_environment_with_prefix(std::string_view prefix);

// Sets `name` to `value` for this process and the processes it starts for itself (the web
// view's, a restart), unless the environment has it already: a setting the program chose for
// itself, which a program it starts for the user (a browser) is not given. Call it before any
// other thread runs.
void set_own_environment(const char* name, const char* value);

// This process's environment, without what set_own_environment added, ending in a null pointer:
// for a program started for the user. Its entries are this process's; use it at once.
std::vector<char*> environment_for_others();

// This process's command-line arguments after the program name.
std::vector<std::string> command_line_arguments();

// Starts `executable` with `arguments` (no shell); the failure text when it could not.
std::expected<void, std::string> start_process(const std::string& executable,
                                               const std::vector<std::string>& arguments);

// Lets the heap keep at most `count` arenas. Each thread that allocates while another holds an
// arena gets one of its own, and an arena keeps the memory freed into it; with the households'
// large texts passing through the worker threads that holds several copies for good. Call it
// before any thread is started.
void limit_heap_arenas(int count);

// Hands the pages of the heap's freed memory back to the system (they are taken again when
// needed). Takes a few milliseconds after a large snapshot was let go of.
void release_free_memory();

}  // namespace qelvo::platform
