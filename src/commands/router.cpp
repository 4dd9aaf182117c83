#include "commands/router.h"

#include <exception>
#include <memory>

namespace qelvo {

std::expected<json::Value, std::string> parse_command_args(std::string_view command,
                                                           std::string_view args_json) {
  auto args = json::parse(args_json);
  if (!args) {
    return std::unexpected("invalid args for command `" + std::string(command) +
                           "`: " + args.error());
  }
  if (!args->is_object()) {
    return std::unexpected("invalid args for command `" + std::string(command) +
                           "`: expected a JSON object of arguments");
  }
  return std::move(*args);
}

namespace {

// The parsed arguments and the answer of a call, which the caller keeps: taking a large snapshot
// apart takes a while, better spent after the answer has been sent.
struct CallValues {
  json::Value args;
  Answer answer;
  std::shared_ptr<void> leftovers;
};

struct Bodies {
  const CommandBody& body;
  const TextCommandBody& text_body;
  const CallBody& call_body;
};

CallResult run_body(std::string_view command, const Bodies& bodies, const CallText& call,
                    CallValues& values) {
  const auto& [body, text_body, call_body] = bodies;
  try {
    if (call_body) return call_body(call, values.leftovers);
    auto args = parse_command_args(command, call.json());
    if (!args) return std::unexpected(args.error());
    values.args = std::move(*args);
    if (text_body) return text_body(values.args);
    values.answer = body(values.args);
    if (!values.answer) return std::unexpected(values.answer.error());
    return json::write(*values.answer);
  } catch (const std::exception& error) {
    return std::unexpected("command `" + std::string(command) +
                           "` ended abnormally: " + error.what());
  } catch (...) {
    return std::unexpected("command `" + std::string(command) + "` ended abnormally");
  }
}

}  // namespace

CallResult run_command_body(std::string_view command, const CommandBody& body,
                            std::string_view args_json) {
  CallValues values;
  return run_body(command, {body, {}, {}}, CallText(std::string(args_json)), values);
}

CallResult run_command_body(std::string_view command, const TextCommandBody& body,
                            std::string_view args_json) {
  CallValues values;
  return run_body(command, {{}, body, {}}, CallText(std::string(args_json)), values);
}

Answer to_answer(std::expected<void, std::string> done) {
  if (!done) return std::unexpected(std::move(done.error()));
  return json::Value();
}

Answer to_answer(std::expected<std::string, std::string> text) {
  if (!text) return std::unexpected(std::move(text.error()));
  return json::Value::string(std::move(*text));
}

Answer to_answer(std::expected<std::optional<std::string>, std::string> text) {
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return json::Value();
  return json::Value::string(std::move(**text));
}

void CommandRouter::add(std::string name, Runs runs, CommandBody body,
                        std::function<void()> afterwards) {
  commands_.push_back({std::move(name), runs, std::move(body), std::move(afterwards), {}, {}});
}

bool CommandRouter::dispatch_command(std::string_view name, CallText call, Reply reply) {
  const Command* command = nullptr;
  for (const auto& candidate : commands_) {
    if (candidate.name == name) {
      command = &candidate;
      break;
    }
  }
  if (!command) return false;

  if (command->runs == Runs::kQuick) {
    CallValues values;
    reply(run_body(command->name, {command->body, command->text_body, command->call_body}, call,
                   values));
    return true;
  }
  // The task holds its own copies: the call outlives this function.
  auto task = std::make_shared<std::pair<std::string, CallText>>(command->name, std::move(call));
  pool_.submit([task, body = command->body, text_body = command->text_body,
                call_body = command->call_body, afterwards = command->afterwards,
                reply = std::move(reply), post = post_to_main_] {
    CallValues values;
    auto result = std::make_shared<CallResult>(
        run_body(task->first, {body, text_body, call_body}, task->second, values));
    post([reply, result] { reply(std::move(*result)); });
    values = {};
    if (afterwards) afterwards();
  });
  return true;
}

}  // namespace qelvo
