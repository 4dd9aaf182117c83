/*
 * Answers scripted test requests from a file read afresh by line index, logging each request and
 * its answer under one lock, and reads test switches from the environment.
 */
#include "documents/answer_script.h"

#include <cstdlib>
#include <fstream>

#include "json/json.h"

namespace qelvo::documents {
namespace {

// Line `index` (from 0) of the script, without its line end.
std::optional<std::string> script_line(const std::string& path, std::size_t index) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  // Reading past the index yields nothing, so a short or missing file gives no answer for this
  // request.
  for (std::size_t i = 0; i <= index; ++i) {
    if (!std::getline(in, line)) return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::optional<std::string> AnswerScript::next(std::string_view members) {
  std::lock_guard lock(mutex_);
  // The index advances even when no line exists, so a request that got no answer still uses up its
  // line number.
  std::optional<std::string> line = script_line(path_, used_++);
  // Written while the lock is held, so the log lines keep the order of the answers.
  std::ofstream(log_path(), std::ios::binary | std::ios::app)
      << "{" << members << R"(,"answer":)" << json::quote(line.value_or("drop")) << "}\n";
  return line;
}

std::optional<std::string> test_switch(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace qelvo::documents
