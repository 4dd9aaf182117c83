/*
 * Routes named commands from the interface to their bodies. add appends a name, a run mode and a
 * body, and dispatch_command finds a name by exact byte comparison, with the first match winning.
 * Quick commands run and reply on the calling thread before dispatch returns. Task commands run on
 * the worker pool, and their reply is posted back through the main-thread poster. run_command_body
 * is the path both modes share: it parses the argument text into an object, runs the body, writes
 * the answer as JSON, and turns any thrown exception into an error text, so even a failing body
 * still yields a result.
 */
#include "lib/router.h"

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

CallResult run_command_body(std::string_view command, const CommandBody& body,
                            std::string_view args_json) {
  try {
    auto args = parse_command_args(command, args_json);
    if (!args) return std::unexpected(args.error());
    Answer answer = body(*args);
    if (!answer) return std::unexpected(answer.error());
    return json::write(*answer);
  } catch (const std::exception& error) {
    return std::unexpected("command `" + std::string(command) +
                           "` ended abnormally: " + error.what());
  } catch (...) {
    return std::unexpected("command `" + std::string(command) + "` ended abnormally");
  }
}

void CommandRouter::add(std::string name, Runs runs, CommandBody body) {
  commands_.push_back({std::move(name), runs, std::move(body)});
}

bool CommandRouter::dispatch_command(std::string_view name, std::string args_json, Reply reply) {
  const Command* command = nullptr;
  for (const auto& candidate : commands_) {
    if (candidate.name == name) {
      command = &candidate;
      break;
    }
  }
  // An unknown name is refused without calling reply, so the caller must answer the interface
  // itself when this returns false.
  if (!command) return false;

  if (command->runs == Runs::kQuick) {
    reply(run_command_body(command->name, command->body, args_json));
    return true;
  }
  // The task holds its own copies: the call outlives this function.
  auto call =
      std::make_shared<std::pair<std::string, std::string>>(command->name, std::move(args_json));
  pool_.submit([call, body = command->body, reply = std::move(reply), post = post_to_main_] {
    auto result = std::make_shared<CallResult>(run_command_body(call->first, body, call->second));
    post([reply, result] { reply(std::move(*result)); });
  });
  return true;
}

}  // namespace qelvo
