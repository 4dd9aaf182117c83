/*
 * Works out where the program keeps its data from a StartEnvironment. It is portable when a marker
 * file sits beside the executable; otherwise it is installed, with folders under the XDG or HOME
 * locations. absolute_variable and under_home read environment variables through the environment's
 * lookup and accept only values that start with '/'. locate_data picks the mode, then fills the
 * data folder, legacy file and web storage folders, or returns a text error when a base folder
 * cannot be found. process_start_environment binds the real process: getenv for variables and
 * is_flag_file for the marker.
 */
#include "host/data_location.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qelvo {
namespace {

namespace fs = std::filesystem;

// A variable counts only when it is set, non-empty and starts with '/'. A relative value such as
// "data" gives nullopt, so callers fall back exactly as if it were unset.
std::optional<std::string> absolute_variable(const StartEnvironment& environment,
                                             const char* name) {
  auto value = environment.variable(name);
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return value;
}

// The XDG variable wins when it is absolute; otherwise HOME is joined with the relative tail, e.g.
// HOME "/h" with ".local/share" gives "/h/.local/share". The result is nullopt when neither
// variable is absolute.
std::optional<std::string> under_home(const StartEnvironment& environment, const char* xdg_name,
                                      const char* home_relative) {
  if (auto xdg = absolute_variable(environment, xdg_name)) return xdg;
  if (auto home = absolute_variable(environment, "HOME")) {
    return (fs::path(*home) / home_relative).string();
  }
  return std::nullopt;
}

}  // namespace

bool is_flag_file(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // When the status cannot be read, the entry counts as absent and the mode falls to installed
  // instead of failing.
  if (error) return false;
  return fs::exists(status) && !fs::is_directory(status);
}

StartEnvironment process_start_environment(std::optional<std::string> executable_path) {
  return {std::move(executable_path),
          [](const char* name) -> std::optional<std::string> {
            // The text that getenv points to is copied into a std::string straight away.
            const char* value = std::getenv(name);
            if (!value) return std::nullopt;
            return std::string(value);
          },
          &is_flag_file};
}

std::expected<DataLocation, std::string> locate_data(const StartEnvironment& environment,
                                                     std::string_view identifier) {
  DataLocation location;
  if (environment.executable_path) {
    const fs::path folder = fs::path(*environment.executable_path).parent_path();
    // A bare executable name has an empty parent path, so the marker is never looked for and the
    // mode stays installed.
    if (!folder.empty() && environment.is_flag_file((folder / "portable.flag").string())) {
      location.portable = true;
      location.data_folder = (folder / "Data").string();
      location.legacy_file =
          (fs::path(location.data_folder) / "legacy" / "tauri-migration.json").string();
      location.web_data_folder = (fs::path(location.data_folder) / "WebView2").string();
    }
  }
  if (!location.portable) {
    auto roaming = under_home(environment, "XDG_DATA_HOME", ".local/share");
    // This is checked before APPDATA is read, so a missing data base reports "unknown path" even
    // when APPDATA is set.
    if (!roaming) return std::unexpected("unknown path");
    location.data_folder = (fs::path(*roaming) / identifier).string();

    // APPDATA skips the absolute check, so a relative APPDATA gives a relative legacy file path.
    std::optional<std::string> appdata = environment.variable("APPDATA");
    if (!appdata) appdata = under_home(environment, "XDG_CONFIG_HOME", ".config");
    if (!appdata) return std::unexpected("APPDATA is unavailable");
    location.legacy_file = (fs::path(*appdata) / "qelvora" / "tauri-migration.json").string();
    location.web_data_folder = (fs::path(location.data_folder) / "WebKit").string();
  }
  // Derived in both modes from web_data_folder, e.g. "<exe folder>/Data/WebView2/cache" when
  // portable.
  location.web_cache_folder = (fs::path(location.web_data_folder) / "cache").string();
  return location;
}

}  // namespace qelvo
