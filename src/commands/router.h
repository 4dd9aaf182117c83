// The host's command router: it takes the calls that name one of the host commands, decodes
// their arguments and answers each call exactly once, on the main thread.
//
// - Quick commands run inside dispatch_command on the main thread; their answer is sent before
//   dispatch_command returns.
// - Task commands return at once; a worker of the pool parses the arguments, runs the body and
//   posts the outcome back to the main thread. Any number may run at once and their answers
//   may arrive in any order.
// - A body that throws ends its call with "command `<name>` ended abnormally: <what>" instead
//   of leaving the page waiting.
// - The router knows no command of its own: each module adds its commands through its
//   commands.h (storage/commands.h, cache/commands.h, ...), and host/host_commands.h joins them.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/arguments.h"
#include "commands/call_text.h"
#include "json/json.h"
#include "platform/worker_pool.h"

namespace qelvo {

// A command's result, or its failure text.
using Answer = std::expected<json::Value, std::string>;
// What the page receives: the answer written as JSON text, or the failure text.
using CallResult = std::expected<std::string, std::string>;
// Called exactly once per call, on the main thread.
using Reply = std::function<void(CallResult)>;
// The command's body, given its arguments object.
using CommandBody = std::function<Answer(const json::Value& args)>;
// A body that reads its arguments text itself, with what the host knows of how it was made
// (commands/call_text.h), and answers its JSON text. What it leaves in `leftovers` (its parsed
// arguments, say) is let go once the answer is on its way.
using CallBody = std::function<CallResult(const CallText& call, std::shared_ptr<void>& leftovers)>;
// Runs a function on the main thread, later; callable from any thread.
using MainThreadPoster = std::function<void(std::function<void()>)>;

enum class Runs { kQuick, kTask };

// A path that cannot be written as JSON text (its bytes are not UTF-8).
inline constexpr std::string_view kPathNotUtf8 = "path contains invalid UTF-8 characters";

// The usual answers of a module's work: null for done, a text, or a text that may be absent
// (null); the failure text passes through.
Answer to_answer(std::expected<void, std::string> done);
Answer to_answer(std::expected<std::string, std::string> text);
Answer to_answer(std::expected<std::optional<std::string>, std::string> text);

class CommandRouter {
 public:
  CommandRouter(WorkerPool& pool, MainThreadPoster post_to_main)
      : pool_(pool), post_to_main_(std::move(post_to_main)) {}

  // Makes `name` one of the router's commands. Each module adds its own commands with one call;
  // a command nobody added is not taken. `afterwards`, for a task command, runs on the same
  // worker once the answer is on its way to the main thread: housekeeping that the caller need
  // not wait for. It must not throw.
  void add(std::string name, Runs runs, CommandBody body, std::function<void()> afterwards = {});

  // The same with the arguments decoded first (commands/arguments.h): `body` is called with their
  // values in order and answers an Answer.
  template <class... Decoders, class Body>
  void add(std::string name, Runs runs, Arguments<Decoders...> arguments, Body body,
           std::function<void()> afterwards = {}) {
    CommandBody decoding = decoded<Answer>(name, std::move(arguments), std::move(body));
    add(std::move(name), runs, std::move(decoding), std::move(afterwards));
  }

  // The same for a body that answers its JSON text itself, which is sent as it is.
  template <class... Decoders, class Body>
  void add_text(std::string name, Runs runs, Arguments<Decoders...> arguments, Body body,
                std::function<void()> afterwards = {}) {
    auto decode = decoded<CallResult>(name, std::move(arguments), std::move(body));
    add_parsed(
        std::move(name), runs,
        [decode = std::move(decode)](const json::Value& args, Answer&) { return decode(args); },
        std::move(afterwards));
  }

  // The same for a body that reads its arguments text itself (and decodes them itself). A text
  // it cannot take must fail as parse_command_args fails on it, with the same text.
  void add_call(std::string name, Runs runs, CallBody body, std::function<void()> afterwards = {}) {
    commands_.push_back({std::move(name), runs, std::move(body), std::move(afterwards)});
  }

  // Housekeeping for the pool's quiet time (WorkerPool::run_when_quiet). What a command does
  // after its answer may still run when the router has gone; it holds this instead of the
  // router, as it needs only the pool, which outlives every task it runs.
  using QuietTime = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
  QuietTime quiet_time() const {
    WorkerPool& pool = pool_;
    return [&pool](std::chrono::milliseconds quiet, std::function<void()> work) {
      pool.run_when_quiet(quiet, std::move(work));
    };
  }

  // Takes the call when `name` matches an added command byte for byte, and answers it through
  // `reply`; answers false (and leaves `reply` alone) for every other name.
  bool dispatch_command(std::string_view name, CallText call, Reply reply);
  bool dispatch_command(std::string_view name, std::string args_json, Reply reply) {
    return dispatch_command(name, CallText(std::move(args_json)), std::move(reply));
  }

 private:
  // `body` behind the decoding of its arguments, answering a `Result`.
  template <class Result, class... Decoders, class Body>
  static std::function<Result(const json::Value&)> decoded(const std::string& command,
                                                           Arguments<Decoders...> arguments,
                                                           Body body) {
    return [command, decoders = std::move(arguments.decoders),
            body = std::move(body)](const json::Value& json) -> Result {
      return detail::decode_and_call<Result>(CommandArgs(command, json), decoders, body);
    };
  }

  // A body given the parsed arguments object, answering its JSON text; an answer it keeps in
  // `answer` is let go with the arguments, after the text has been sent.
  using ParsedBody = std::function<CallResult(const json::Value& args, Answer& answer)>;
  static CallBody parsing(std::string command, ParsedBody body);
  void add_parsed(std::string name, Runs runs, ParsedBody body, std::function<void()> afterwards) {
    CallBody call = parsing(name, std::move(body));
    add_call(std::move(name), runs, std::move(call), std::move(afterwards));
  }

  struct Command {
    std::string name;
    Runs runs;
    CallBody body;
    std::function<void()> afterwards;
  };

  WorkerPool& pool_;
  MainThreadPoster post_to_main_;
  std::vector<Command> commands_;
};

// The arguments text parsed into an object, or the failure text for the call.
std::expected<json::Value, std::string> parse_command_args(std::string_view command,
                                                           std::string_view args_json);

}  // namespace qelvo
