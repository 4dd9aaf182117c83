// Child processes of the crash tests.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

namespace qelvo::testing {

// Kills `child` at once and reaps it; succeeds only when that kill is what ended it (a child
// that stopped by itself would show nothing about a kill).
inline ::testing::AssertionResult kill_child(pid_t child) {
  if (::kill(child, SIGKILL) != 0) {
    return ::testing::AssertionFailure() << "kill: " << std::strerror(errno);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) {
    return ::testing::AssertionFailure() << "waitpid: " << std::strerror(errno);
  }
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
    return ::testing::AssertionFailure() << "the child stopped by itself, status " << status;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qelvo::testing
