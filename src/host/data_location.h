// Where the program keeps its data: portable beside the executable, or installed in the user's
// data folder. Only paths are computed here; nothing is created and the legacy file is not read.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qelvo {

struct DataLocation {
  bool portable = false;
  std::string data_folder;
  std::string legacy_file;  // the one-time migration file, which need not exist
  // The web view's own storage: "WebView2" in the data folder when portable, "WebKit" in it
  // when installed; its cache lies inside it.
  std::string web_data_folder;
  std::string web_cache_folder;
};

// What the decision looks at. The process's own values come from process_start_environment();
// tests pass their own.
struct StartEnvironment {
  std::optional<std::string> executable_path;  // absent when it cannot be determined
  std::function<std::optional<std::string>(const char* name)> variable;
  // True when an entry exists at the path and, after links are followed, is not a folder; an
  // entry whose attributes cannot be read counts as absent.
  std::function<bool(const std::string& path)> is_flag_file;
};

// The real test of the marker: std::filesystem::status, which follows links.
bool is_flag_file(const std::string& path);

StartEnvironment process_start_environment(std::optional<std::string> executable_path);

// Portable when "portable.flag" beside the executable is a file (see is_flag_file): the data
// folder is "Data" beside the executable, the legacy file "Data/legacy/tauri-migration.json".
// Installed otherwise: the data folder is `identifier` in $XDG_DATA_HOME (when absolute) or in
// $HOME/.local/share ("unknown path" when neither); the legacy file is
// "qelvora/tauri-migration.json" under APPDATA when set (used as given), else under
// $XDG_CONFIG_HOME (when absolute), else under $HOME/.config ("APPDATA is unavailable" when
// none of them is there).
std::expected<DataLocation, std::string> locate_data(const StartEnvironment& environment,
                                                     std::string_view identifier);

}  // namespace qelvo
