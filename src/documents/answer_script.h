// The script file of a test mode (the scripted dialogs, the scripted print step): a text file of
// answers, one line per request, taken in order. The file is read afresh for every request, so
// a test may append answers while the program runs; a missing or unreadable file, or a line
// beyond its end, gives no answer. A carriage return at the end of a line is ignored.
//
// Every request appends one line to the log file "<script>.log" (created when missing) before it
// is answered: a compact JSON object, the request's own members followed by "answer", the script
// line used or "drop" when there was none.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qelvo::documents {

class AnswerScript {
 public:
  explicit AnswerScript(std::string path) : path_(std::move(path)) {}

  // The next line, after logging the request. `members` are the log entry's members before
  // "answer", written as JSON: R"("dialog":"open")". Callable from any thread.
  std::optional<std::string> next(std::string_view members);

  const std::string& path() const { return path_; }
  std::string log_path() const { return path_ + ".log"; }

 private:
  std::string path_;
  std::mutex mutex_;
  std::size_t used_ = 0;  // guarded by mutex_
};

// The value of the test switch `name` (an environment variable) when it is set and not empty.
std::optional<std::string> test_switch(std::string_view name);

}  // namespace qelvo::documents
