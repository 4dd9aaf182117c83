#include "host/bridge.h"

#include "commands/arguments.h"
#include "host/assets.h"
#include "host/navigation.h"

namespace qelvo {
namespace {

std::string refused(std::string_view command, std::string_view reason) {
  return "Command " + std::string(command) + std::string(reason);
}

// The shell's own operations that this shell implements. Granted operations outside this list
// (window queries, the update client while it is not built) are not found.
bool run_shell_operation(WindowControl& windows, const BridgeCall& call, const Reply& reply) {
  const bool listen = call.command == "shell:event|listen";
  const bool unlisten = call.command == "shell:event|unlisten";
  const bool destroy = call.command == "shell:window|destroy";
  if (!listen && !unlisten && !destroy) return false;

  auto args = parse_command_args(call.command, call.args.json());
  if (!args) {
    reply(std::unexpected(args.error()));
    return true;
  }
  if (destroy) {
    // Answer first: the page goes with its window.
    reply(std::string("null"));
    windows.destroy(call.window);
    return true;
  }
  auto event = CommandArgs(call.command, *args).text("event");
  if (!event) {
    reply(std::unexpected(event.error()));
    return true;
  }
  if (listen) {
    windows.listen(call.window, *event);
  } else {
    windows.unlisten(call.window, *event);
  }
  reply(std::string("null"));
  return true;
}

}  // namespace

std::string command_from_request_path(std::string_view path) {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return percent_decode(path);
}

void handle_bridge_call(const AppContext& context, CommandRouter& router, WindowControl& windows,
                        BridgeCall call, Reply reply) {
  if (call.origin != kAssetOrigin || !is_asset_origin_url(call.page_url)) {
    reply(std::unexpected(refused(call.command, " not allowed from origin " + call.origin)));
    return;
  }
  if (!is_known_command(context, call.command)) {
    reply(std::unexpected(refused(call.command, " not found")));
    return;
  }
  if (!is_command_granted(context, call.window, call.command)) {
    reply(std::unexpected(refused(call.command, " not allowed by ACL")));
    return;
  }
  if (run_shell_operation(windows, call, reply)) return;
  const std::string name = call.command;
  if (name == "save_snapshot") {
    // The page learns whether its data was stored before its window can go.
    windows.hold(call.window);
    reply = [&windows, window = call.window, reply = std::move(reply)](CallResult result) {
      reply(std::move(result));
      windows.release(window);
    };
  }
  if (!router.dispatch_command(name, std::move(call.args), reply)) {
    reply(std::unexpected(refused(name, " not found")));
  }
}

}  // namespace qelvo
