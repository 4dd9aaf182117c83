/*
 * Answers the dialogs from a script instead of a person. Each show call describes its options as
 * JSON members, passes them to the answer script when taking the next line, and turns that line
 * into a DialogAnswer sent to the reply. The save dialog adds its suggested name before the
 * filter.
 */
#include "documents/scripted_dialogs.h"

#include <utility>

#include "json/json.h"

namespace qelvo::documents {

namespace {

// Keys appear in the order name, then extensions, which the tests compare as exact text.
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

// The answer a script line stands for; empty for "drop" and for lines of no known form.
std::optional<DialogAnswer> answer_of(std::string_view line) {
  if (line == "cancel") return DialogAnswer::nothing();
  if (line.starts_with("path ")) return DialogAnswer::path(std::string(line.substr(5)));
  if (line.starts_with("url ")) return DialogAnswer::url(std::string(line.substr(4)));
  return std::nullopt;
}

}  // namespace

void ScriptedDialogs::show_save(const SaveDialogOptions& options, DialogReply reply) {
  answer(R"("dialog":"save","suggestedName":)" + json::quote(options.suggested_name) +
             R"(,"filter":)" + filter_json(options.filter),
         std::move(reply));
}

void ScriptedDialogs::show_open(const OpenDialogOptions& options, DialogReply reply) {
  answer(R"("dialog":"open","filter":)" + filter_json(options.filter), std::move(reply));
}

void ScriptedDialogs::answer(std::string_view members, DialogReply reply) {
  const std::optional<std::string> line = script_.next(members);
  if (!line) return;  // unanswered: the reply reports the dialog gone
  // A line of no known form leaves the reply unanswered, just like drop.
  if (auto answered = answer_of(*line)) reply.answer(std::move(*answered));
}

std::unique_ptr<ScriptedDialogs> scripted_dialogs_from_environment() {
  auto script = test_switch(kTestDialogSwitch);
  // With the switch unset, the caller uses the desktop's own dialogs.
  if (!script) return nullptr;
  return std::make_unique<ScriptedDialogs>(std::move(*script));
}

}  // namespace qelvo::documents
