/*
 * Tests locate_data with a temporary folder standing in for the executable's folder and
 * environment variables taken from a map. The fixture keeps the real marker test, which touches
 * the disk, and replaces only the variable lookup. Each test edits vars_ or the folder and then
 * calls locate(). The cases cover which kinds of entry count as the marker, executables without a
 * folder, and how XDG, HOME and APPDATA choose the installed paths or the two failure texts.
 */
#include "host/data_location.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "testing/test_folder.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;
// The identifier that installed mode appends to the data base folder.
constexpr std::string_view kId = "com.trevanholm.qelvora";

// A folder holding a copy-to-be of the executable, and an environment of our choosing.
class DataLocationTest : public ::testing::Test {
 protected:
  StartEnvironment environment(std::optional<std::string> exe) const {
    StartEnvironment env = process_start_environment(std::move(exe));
    // The map is copied when environment() runs, so a change to vars_ reaches only environments
    // built later; locate() builds a fresh one on each call.
    env.variable = [vars = vars_](const char* name) -> std::optional<std::string> {
      auto at = vars.find(name);
      if (at == vars.end()) return std::nullopt;
      return at->second;
    };
    return env;
  }
  // Uses the fixture's executable path inside root_, so a flag written at flag() sits beside it.
  std::expected<DataLocation, std::string> locate() const {
    return locate_data(environment(exe_), kId);
  }
  std::string flag() const { return (root_ / "portable.flag").string(); }

  testing::TestFolder folder_;
  // Members initialise in declaration order, so folder_ exists before root_ reads its path, and
  // root_ is set before exe_ uses it.
  const fs::path root_ = folder_.path();
  const std::string exe_ = (root_ / "qelvora").string();
  // A default HOME lets installed mode succeed unless a test clears or replaces the map.
  std::map<std::string, std::string> vars_{{"HOME", "/home/amal"}};
};

TEST_F(DataLocationTest, AnEmptyFlagFileBesideTheExecutableMeansPortable) {
  // The flag file is left empty: its existence alone decides the mode.
  std::ofstream(flag()).close();
  vars_.clear();  // portable mode needs neither HOME nor APPDATA
  auto location = locate();
  ASSERT_TRUE(location) << location.error();
  EXPECT_TRUE(location->portable);
  EXPECT_EQ(location->data_folder, (root_ / "Data").string());
  EXPECT_EQ(location->legacy_file, (root_ / "Data/legacy/tauri-migration.json").string());
  EXPECT_EQ(location->web_data_folder, (root_ / "Data/WebView2").string());
  EXPECT_EQ(location->web_cache_folder, (root_ / "Data/WebView2/cache").string());
}

TEST_F(DataLocationTest, WhatCountsAsTheFlag) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& root, const std::string& flag)> make;
    bool portable;
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&, const std::string&) {}, false},
      {"a folder", [](const fs::path&, const std::string& f) { fs::create_directory(f); }, false},
      {"a dangling link",
       [](const fs::path& r, const std::string& f) { fs::create_symlink(r / "missing", f); },
       false},
      {"a link to a file",
       [](const fs::path& r, const std::string& f) {
         std::ofstream(r / "target").close();
         fs::create_symlink(r / "target", f);
       },
       true},
      {"a link to a folder",
       [](const fs::path& r, const std::string& f) {
         fs::create_directory(r / "target-folder");
         fs::create_symlink(r / "target-folder", f);
       },
       false},
      {"a file with content",
       [](const fs::path&, const std::string& f) { std::ofstream(f) << "anything"; }, true},
  };
  for (const auto& c : cases) {
    // The folder is wiped and recreated between cases, so one case's flag, link or target cannot
    // affect the next.
    fs::remove_all(root_);
    fs::create_directory(root_);
    c.make(root_, flag());
    auto location = locate();
    ASSERT_TRUE(location) << c.name << ": " << location.error();
    EXPECT_EQ(location->portable, c.portable) << c.name;
    // Non-portable cases fall back to the default HOME, giving its .local/share path plus the
    // identifier.
    if (!c.portable) {
      EXPECT_EQ(location->data_folder, "/home/amal/.local/share/com.trevanholm.qelvora") << c.name;
    }
  }
}

TEST_F(DataLocationTest, WithoutAnExecutableFolderTheModeIsInstalled) {
  std::ofstream(flag()).close();
  // Neither value has a folder part: one has no path at all and the other is a bare name. The flag
  // created in the test folder is therefore never consulted.
  for (auto exe : {std::optional<std::string>(), std::optional<std::string>("qelvora")}) {
    auto location = locate_data(environment(exe), kId);
    ASSERT_TRUE(location) << location.error();
    EXPECT_FALSE(location->portable);
  }
}

TEST_F(DataLocationTest, InstalledFoldersFollowTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::string data_folder;  // empty: the failure below
    std::string legacy_file;
    std::string failure;
  };
  // The last four cases fail. Without an absolute HOME or XDG_CONFIG_HOME and without APPDATA, the
  // legacy file fails. Without an absolute HOME or XDG_DATA_HOME, "unknown path" wins even when
  // APPDATA is set.
  const Case cases[] = {
      {{{"HOME", "/home/amal"}},
       "/home/amal/.local/share/com.trevanholm.qelvora",
       "/home/amal/.config/qelvora/tauri-migration.json",
       ""},
      {{{"HOME", "/home/amal"}, {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/conf"}},
       "/data/com.trevanholm.qelvora",
       "/conf/qelvora/tauri-migration.json",
       ""},
      // Relative XDG folders are not folders at all; HOME stands in.
      {{{"HOME", "/home/amal"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "conf"}},
       "/home/amal/.local/share/com.trevanholm.qelvora",
       "/home/amal/.config/qelvora/tauri-migration.json",
       ""},
      // APPDATA wins and is used as given, even relative.
      {{{"HOME", "/home/amal"}, {"XDG_CONFIG_HOME", "/conf"}, {"APPDATA", "/mnt/roaming"}},
       "/home/amal/.local/share/com.trevanholm.qelvora",
       "/mnt/roaming/qelvora/tauri-migration.json",
       ""},
      {{{"XDG_DATA_HOME", "/data"}, {"APPDATA", "roaming"}},
       "/data/com.trevanholm.qelvora",
       "roaming/qelvora/tauri-migration.json",
       ""},
      {{{"XDG_DATA_HOME", "/data"}}, "", "", "APPDATA is unavailable"},
      {{{"XDG_CONFIG_HOME", "/conf"}, {"APPDATA", "/roaming"}}, "", "", "unknown path"},
      {{{"HOME", "relative"}}, "", "", "unknown path"},
      {{}, "", "", "unknown path"},
  };
  for (const auto& c : cases) {
    // Replacing the whole map drops the default HOME, so each case names every variable it relies
    // on.
    vars_ = c.vars;
    auto location = locate();
    if (c.failure.empty()) {
      ASSERT_TRUE(location) << location.error();
      EXPECT_FALSE(location->portable);
      EXPECT_EQ(location->data_folder, c.data_folder);
      EXPECT_EQ(location->legacy_file, c.legacy_file);
      // In installed mode the web storage is "WebKit" inside the expected data folder.
      EXPECT_EQ(location->web_data_folder, c.data_folder + "/WebKit");
    } else {
      ASSERT_FALSE(location) << location->data_folder;
      EXPECT_EQ(location.error(), c.failure);
    }
  }
}

}  // namespace
}  // namespace qelvo
