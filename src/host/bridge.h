// The shell's side of a call from the page, before and around the host's router:
//   1. the call must come from a page on the asset origin, else
//      "Command <name> not allowed from origin <origin>";
//   2. a command the bridge knows but the window is not granted fails with
//      "Command <name> not allowed by ACL", and no host code runs;
//   3. the shell's own operations (window events, closing the window) are answered here;
//   4. every other granted name goes to the router; a name nobody takes fails with
//      "Command <name> not found".
// A save_snapshot holds its window from the moment the router takes it until its answer has been
// sent, so that the window is not destroyed while the save runs (see WindowControl::hold).
// The whole route of a save, page to store, one line per hop: the README's layout section.
#pragma once

#include <string>
#include <string_view>

#include "commands/router.h"
#include "host/app_context.h"

namespace qelvo {

struct BridgeCall {
  std::string command;   // as the page wrote it, percent-escapes decoded
  CallText args;         // the JSON text of the arguments object, and how it was made
  std::string origin;    // the request's Origin header
  std::string page_url;  // the address of the page in the calling window
  std::string window;    // the calling window's label
};

// What the page may ask of its window through the shell's own operations.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  // The host forwards a window event (the close request) to the page only while it listens.
  virtual void listen(std::string_view window, std::string_view event) = 0;
  virtual void unlisten(std::string_view window, std::string_view event) = 0;
  virtual void destroy(std::string_view window) = 0;
  // While a window is held, it is not destroyed: closing it, by the page or by a close request
  // the page does not take, waits until every hold is released.
  virtual void hold(std::string_view window) = 0;
  virtual void release(std::string_view window) = 0;
};

// The command name in the path of a bridge request ("/<name>", percent-escaped).
std::string command_from_request_path(std::string_view path);

void handle_bridge_call(const AppContext& context, CommandRouter& router, WindowControl& windows,
                        BridgeCall call, Reply reply);

}  // namespace qelvo
