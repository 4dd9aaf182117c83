#include "documents/scripted_dialogs.h"

#include <cstdlib>
#include <fstream>
#include <utility>

#include "json/json.h"

namespace qelvo::documents {

namespace {

std::string filter_json(const DialogFilter& filter) {
  json::Array extensions;
  for (const std::string& extension : filter.extensions) {
    extensions.push_back(json::Value::string(extension));
  }
  return json::write(json::Value::object({
      {"name", json::Value::string(filter.name)},
      {"extensions", json::Value::array(std::move(extensions))},
  }));
}

// Line `index` (from 0) of the script, without its line end.
std::optional<std::string> script_line(const std::string& path, std::size_t index) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  for (std::size_t i = 0; i <= index; ++i) {
    if (!std::getline(in, line)) return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The answer a script line stands for; empty for "drop" and for lines of no known form.
std::optional<DialogAnswer> answer_of(std::string_view line) {
  if (line == "cancel") return DialogAnswer::nothing();
  if (line.starts_with("path ")) return DialogAnswer::path(std::string(line.substr(5)));
  if (line.starts_with("url ")) return DialogAnswer::url(std::string(line.substr(4)));
  return std::nullopt;
}

}  // namespace

void ScriptedDialogs::show_save(const SaveDialogOptions& options, DialogReply reply) {
  answer(R"({"dialog":"save","suggestedName":)" + json::quote(options.suggested_name) +
             R"(,"filter":)" + filter_json(options.filter),
         std::move(reply));
}

void ScriptedDialogs::show_open(const OpenDialogOptions& options, DialogReply reply) {
  answer(R"({"dialog":"open","filter":)" + filter_json(options.filter), std::move(reply));
}

void ScriptedDialogs::answer(std::string entry_head, DialogReply reply) {
  std::optional<std::string> line;
  {
    std::lock_guard lock(mutex_);
    line = script_line(script_path_, shown_++);
    std::ofstream(log_path(), std::ios::binary | std::ios::app)
        << entry_head << R"(,"answer":)" << json::quote(line.value_or("drop")) << "}\n";
  }
  if (!line) return;  // unanswered: the reply reports the dialog gone
  if (auto answered = answer_of(*line)) reply.answer(std::move(*answered));
}

std::unique_ptr<ScriptedDialogs> scripted_dialogs_from_environment() {
  const char* script = std::getenv(std::string(kTestDialogSwitch).c_str());
  if (script == nullptr || *script == '\0') return nullptr;
  return std::make_unique<ScriptedDialogs>(script);
}

}  // namespace qelvo::documents
