// The built-in configuration: everything the shell needs to know about the program, fixed when
// the program is built and handed to the shell once at start.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/embedded_assets.h"

namespace qelvo {

struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

// The window entry. What it does not set is the shell's default (maximisable, minimisable,
// closable, visible, focused, in the task bar, not full screen, not on top, not transparent).
struct WindowConfig {
  std::string label;
  bool create_automatically = false;  // setup creates the window from this entry
  std::string url;                    // the embedded page
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool center = false;
  bool resizable = true;
  bool decorations = true;
};

// A named permission and the commands (host commands or shell operations) it allows.
struct Permission {
  std::string id;
  std::vector<std::string> commands;
};

// A capability grants a list of permissions to the named windows.
struct Capability {
  std::string id;
  std::vector<std::string> windows;
  std::vector<std::string> permissions;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string public_key;  // minisign public key, Base64 of the key file's text
};

struct AppContext {
  AppIdentity identity;
  std::vector<WindowConfig> windows;  // exactly one: "main"
  std::string content_security_policy;
  std::vector<Permission> permissions;      // every known permission
  std::vector<Capability> capabilities;     // what the windows are granted
  std::vector<std::string> known_commands;  // every command the bridge knows
  UpdaterConfig updater;
  std::string package_kind;
  const EmbeddedAssets* assets = nullptr;
};

// The fourteen host commands, in the order of the command table.
inline constexpr std::string_view kHostCommands[] = {
    "load_snapshot", "save_snapshot",      "get_data_paths",     "get_is_portable",
    "restart_app",   "save_channel_cache", "load_channel_cache", "save_document",
    "read_backup",   "save_auto_backup",   "export_pdf",         "print_document",
    "open_external", "open_help"};

// The policy for the given maker's web host, without the script hashes.
std::string content_security_policy(std::string_view maker_host);

// The policy as served with the page: the script hashes added to script-src.
std::string served_content_security_policy(std::string_view policy,
                                           std::span<const std::string_view> script_hashes);

AppContext build_app_context(const EmbeddedAssets& assets);

// True when `command` is granted to the window `label` by some capability.
bool is_command_granted(const AppContext& context, std::string_view label,
                        std::string_view command);
// True when the bridge knows `command` at all (granted or not).
bool is_known_command(const AppContext& context, std::string_view command);

}  // namespace qelvo
