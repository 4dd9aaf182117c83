/*
 * Carries out the router. `parse_command_args` turns the arguments text into an object. `parsing`
 * wraps a ParsedBody so that the parsed arguments and any kept answer live in `leftovers` until
 * the answer is sent. `add` adapts a CommandBody by writing its Answer as JSON text.
 * `dispatch_command` finds the command by name, runs quick commands at once and sends task
 * commands to the pool, with the reply posted to the main thread. Every body runs through
 * `run_body`, which turns exceptions into failure texts.
 */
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
  // Arguments must be an object: a valid array or number is refused here.
  if (!args->is_object()) {
    return std::unexpected("invalid args for command `" + std::string(command) +
                           "`: expected a JSON object of arguments");
  }
  return std::move(*args);
}

namespace {

// The parsed arguments and the answer of a call, which the router keeps until the answer is on
// its way: taking a large snapshot apart takes a while, better spent after it has been sent.
struct CallValues {
  json::Value args;
  Answer answer;
};

CallResult run_body(std::string_view command, const CallBody& body, const CallText& call,
                    std::shared_ptr<void>& leftovers) {
  try {
    // A body that throws is turned into a failure text, so the page still gets an answer.
    return body(call, leftovers);
  } catch (const std::exception& error) {
    return std::unexpected("command `" + std::string(command) +
                           "` ended abnormally: " + error.what());
  } catch (...) {
    return std::unexpected("command `" + std::string(command) + "` ended abnormally");
  }
}

}  // namespace

CallBody CommandRouter::parsing(std::string command, ParsedBody body) {
  return [command = std::move(command), body = std::move(body)](
             const CallText& call, std::shared_ptr<void>& leftovers) -> CallResult {
    auto args = parse_command_args(command, call.json());
    if (!args) return std::unexpected(std::move(args.error()));
    // Held by a shared pointer in `leftovers`, so the object that `values->args` refers to
    // outlives this lambda until the caller lets go.
    auto values = std::make_shared<CallValues>();
    values->args = std::move(*args);
    leftovers = values;
    return body(values->args, values->answer);
  };
}

Answer to_answer(std::expected<void, std::string> done) {
  if (!done) return std::unexpected(std::move(done.error()));
  // A default json::Value is null, the answer for done.
  return json::Value();
}

Answer to_answer(std::expected<std::string, std::string> text) {
  if (!text) return std::unexpected(std::move(text.error()));
  return json::Value::string(std::move(*text));
}

Answer to_answer(std::expected<std::optional<std::string>, std::string> text) {
  if (!text) return std::unexpected(std::move(text.error()));
  // An absent text answers null.
  if (!*text) return json::Value();
  return json::Value::string(std::move(**text));
}

void CommandRouter::add(std::string name, Runs runs, CommandBody body,
                        std::function<void()> afterwards) {
  add_parsed(
      std::move(name), runs,
      [body = std::move(body)](const json::Value& args, Answer& answer) -> CallResult {
        answer = body(args);
        if (!answer) return std::unexpected(answer.error());
        return json::write(*answer);
      },
      std::move(afterwards));
}

bool CommandRouter::dispatch_command(std::string_view name, CallText call, Reply reply) {
  const Command* command = nullptr;
  // The first command added under a name wins; a later duplicate is never reached.
  for (const auto& candidate : commands_) {
    if (candidate.name == name) {
      command = &candidate;
      break;
    }
  }
  if (!command) return false;

  if (command->runs == Runs::kQuick) {
    std::shared_ptr<void> leftovers;
    reply(run_body(command->name, command->body, call, leftovers));
    return true;
  }
  // The task holds its own copies: the call outlives this function.
  auto task = std::make_shared<std::pair<std::string, CallText>>(command->name, std::move(call));
  pool_.submit([task, body = command->body, afterwards = command->afterwards,
                reply = std::move(reply), post = post_to_main_] {
    std::shared_ptr<void> leftovers;
    auto result =
        std::make_shared<CallResult>(run_body(task->first, body, task->second, leftovers));
    post([reply, result] { reply(std::move(*result)); });
    // Let go only after the reply is posted, so freeing a large parse does not delay the answer.
    leftovers.reset();
    // Runs after the leftovers are gone, on the same worker.
    if (afterwards) afterwards();
  });
  return true;
}

}  // namespace qelvo
