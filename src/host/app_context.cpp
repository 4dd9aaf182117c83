/*
 * Assembles the fixed configuration handed to the shell: the identity, the one main window, the
 * content security policy, every known permission, the capabilities granting some of them to the
 * window, the known commands, and the updater's endpoint and key. The permission table feeds both
 * lookups: known_commands is flattened from it, and is_command_granted follows capability to
 * permission id to command. served_content_security_policy adds script hashes to the base policy
 * when a page is served.
 */
#include "host/app_context.h"

#include <algorithm>

#include "qelvo/build_settings.h"

namespace qelvo {
namespace {

// Copies each view into an owned string, keeping the list's order.
std::vector<std::string> strings(std::initializer_list<std::string_view> list) {
  return {list.begin(), list.end()};
}

// The shell's own operations, grouped into its default permission per area. Window and web view
// defaults allow queries only; event defaults allow listening and emitting.
std::vector<Permission> shell_permissions() {
  // Each entry is a permission id with its commands. All of them land in known_commands, but only
  // the ids that a capability in build_app_context names grant anything.
  return {
      {"core:path:default",
       strings({"shell:path|resolve_directory", "shell:path|resolve", "shell:path|normalize",
                "shell:path|join", "shell:path|dirname", "shell:path|extname",
                "shell:path|basename", "shell:path|is_absolute"})},
      {"core:event:default", strings({"shell:event|listen", "shell:event|unlisten",
                                      "shell:event|emit", "shell:event|emit_to"})},
      {"core:window:default",
       strings({"shell:window|get_all_windows", "shell:window|scale_factor",
                "shell:window|inner_position", "shell:window|outer_position",
                "shell:window|inner_size", "shell:window|outer_size", "shell:window|is_fullscreen",
                "shell:window|is_minimized", "shell:window|is_maximized", "shell:window|is_focused",
                "shell:window|is_decorated", "shell:window|is_resizable", "shell:window|is_visible",
                "shell:window|title", "shell:window|current_monitor",
                "shell:window|primary_monitor", "shell:window|theme"})},
      {"core:webview:default",
       strings({"shell:webview|get_all_webviews", "shell:webview|webview_position",
                "shell:webview|webview_size"})},
      {"core:app:default",
       strings({"shell:app|version", "shell:app|name", "shell:app|identifier"})},
      {"core:image:default", strings({"shell:image|new", "shell:image|size", "shell:image|rgba"})},
      {"core:resources:default", strings({"shell:resources|close"})},
      {"core:menu:default", strings({"shell:menu|new", "shell:menu|items", "shell:menu|get"})},
      {"core:tray:default", strings({"shell:tray|new", "shell:tray|get_by_id"})},
      {"core:window:allow-destroy", strings({"shell:window|destroy"})},
      {"updater:default", strings({"shell:updater|check", "shell:updater|download",
                                   "shell:updater|install", "shell:updater|download_and_install"})},
      {"opener:default", strings({"shell:opener|open_url", "shell:opener|reveal_item_in_dir"})},
      // Known to the shell but granted to no window: the page shows no native dialog itself and
      // changes no window geometry.
      {"dialog:default", strings({"shell:dialog|open", "shell:dialog|save", "shell:dialog|message",
                                  "shell:dialog|ask", "shell:dialog|confirm"})},
      {"core:window:allow-set-size", strings({"shell:window|set_size"})},
  };
}

}  // namespace

std::string content_security_policy(std::string_view maker_host) {
  // The maker's host appears in two directives, img-src and connect-src, so the policy grows by
  // twice the host's length.
  const std::string maker = "https://" + std::string(maker_host);
  const std::string directives[] = {
      "default-src 'self'",
      "script-src 'self'",
      "style-src 'self' 'unsafe-inline'",
      "img-src 'self' data: blob: " + maker,
      "font-src 'self' data:",
      "connect-src 'self' ipc: " + maker,
      "object-src 'none'",
      "base-uri 'self'",
      "frame-src 'none'",
      "form-action 'none'",
  };
  std::string policy;
  // Directives are joined by "; ", with no separator before the first or after the last.
  for (const auto& d : directives) {
    if (!policy.empty()) policy += "; ";
    policy += d;
  }
  return policy;
}

std::string served_content_security_policy(std::string_view policy,
                                           std::span<const std::string_view> script_hashes) {
  std::string sources;
  for (auto hash : script_hashes) {
    sources += " '";
    sources += hash;
    sources += "'";
  }
  constexpr std::string_view kScriptSrc = "script-src 'self'";
  std::string served(policy);
  // Only the first "script-src 'self'" gets the hashes, each quoted and preceded by a space: with
  // "sha256-A" it becomes "script-src 'self' 'sha256-A'". A policy without that text, or an empty
  // hash list, comes back unchanged.
  if (auto at = served.find(kScriptSrc); at != std::string::npos) {
    served.insert(at + kScriptSrc.size(), sources);
  }
  return served;
}

AppContext build_app_context(const EmbeddedAssets& assets) {
  AppContext context;
  context.identity = {std::string(build::kProductName), std::string(build::kVersion),
                      std::string(build::kIdentifier)};

  WindowConfig main;
  main.label = "main";
  main.create_automatically = false;
  main.url = "index.html";
  main.title = std::string(build::kProductNameAr);
  main.width = 1280;
  main.height = 860;
  main.min_width = 380;
  main.min_height = 600;
  main.center = true;
  context.windows.push_back(std::move(main));

  context.content_security_policy = content_security_policy(build::kMakerHost);

  // The host commands form the first permission, in the order of kHostCommands, ahead of the
  // shell's permissions.
  context.permissions.push_back(
      {"allow-backend",
       std::vector<std::string>(std::begin(kHostCommands), std::end(kHostCommands))});
  for (auto& p : shell_permissions()) context.permissions.push_back(std::move(p));

  // The page gets the host commands, window events, closing its own window and the update
  // client, and nothing else: the shell's other default operations stay known but ungranted,
  // since the interface never calls them.
  context.capabilities = {
      {"main",
       {"main"},
       strings({"allow-backend", "core:event:default", "core:window:allow-destroy"})},
      {"desktop", {"main"}, strings({"updater:default"})},
  };
  // Collects every command of every permission, granted or not, in table order. A command listed
  // by two permissions would appear twice.
  for (const auto& p : context.permissions) {
    for (const auto& c : p.commands) context.known_commands.push_back(c);
  }

  context.updater.endpoints = {"https://" + std::string(build::kMakerHost) +
                               std::string(build::kUpdatePath)};
  context.updater.public_key = std::string(build::kUpdatePublicKey);
  // Updates arrive as a signed tar.gz package unpacked into the install folder.
  context.package_kind = "tar.gz";
  // Only the address is kept, so the assets must outlive the context, since serving pages reads
  // through this pointer.
  context.assets = &assets;
  return context;
}

bool is_known_command(const AppContext& context, std::string_view command) {
  // An exact, case-sensitive match against the flattened list.
  return std::ranges::find(context.known_commands, command) != context.known_commands.end();
}

bool is_command_granted(const AppContext& context, std::string_view label,
                        std::string_view command) {
  for (const auto& capability : context.capabilities) {
    // Capabilities that do not name this window label are skipped.
    if (std::ranges::find(capability.windows, label) == capability.windows.end()) continue;
    for (const auto& id : capability.permissions) {
      // Each permission id is looked up by exact match in the permission table, and an id with no
      // entry grants nothing.
      for (const auto& permission : context.permissions) {
        if (permission.id == id &&
            std::ranges::find(permission.commands, command) != permission.commands.end()) {
          return true;
        }
      }
    }
  }
  // The command is not granted when no capability names the label, or when none of the matching
  // capabilities' permissions lists the command.
  return false;
}

}  // namespace qelvo
