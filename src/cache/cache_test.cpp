/*
 * Tests the channel cache through a fault-injecting file system over a fresh temporary folder. The
 * fixture creates the "cache" folder and fixes the random bytes, so temporary file names are
 * predictable. `load` and `save` route through `fs_`, whose per-operation counters let a test
 * prove that a refused name never touched the disk. The tests cover, in turn: name matching, the
 * byte-counted size limit, the JSON syntax and depth check, loads that answer the file unchanged,
 * a missing folder, a failed replace and racing saves. The race test uses the overloads without a
 * file system.
 */
#include "cache/cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault_injecting_file_system.h"
#include "testing/test_folder.h"

namespace qelvo::cache {
namespace {

using namespace std::string_literals;
using platform::FaultInjectingFileSystem;
using platform::FsOp;
using testing::names_starting;
using testing::read_file;
using testing::temp_files_in;
using testing::TestFolder;
using testing::write_file;
namespace stdfs = std::filesystem;

using Loaded = std::expected<std::optional<std::string>, std::string>;
using Saved = std::expected<void, std::string>;

// `nested_arrays(3)` gives "[[[]]]", which is 3 deep by the header's count; 128 is the deepest
// text accepted.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// A JSON string of exactly `bytes` bytes, quotes included.
std::string json_string_of(std::size_t bytes) {
  // Needs `bytes` of at least 2. For example, `json_string_of(4)` is "\"aa\"".
  return "\"" + std::string(bytes - 2, 'a') + "\"";
}

class CacheTest : public ::testing::Test {
 protected:
  CacheTest() {
    // With fixed random bytes the temporary file is always named ".qelvo-owned-AAAAAA.tmp", which
    // the missing-folder test spells out in its expected failure.
    fs_.fix_random_bytes({0});
    // The cache code creates no folders, so the fixture makes the folder here, as opening the
    // database would.
    stdfs::create_directory(cache_);
  }

  Loaded load(std::string_view name) { return load_channel_cache(fs_, cache_, name); }
  Saved save(std::string_view name, std::string_view json) {
    return save_channel_cache(fs_, cache_, name, json);
  }
  std::set<std::string> files() const { return names_starting(cache_, ""); }

  TestFolder dir_;
  // Built from `dir_`, so it must stay declared after it: members are initialised in declaration
  // order.
  std::string cache_ = dir_ / "cache";
  FaultInjectingFileSystem fs_;
};

TEST_F(CacheTest, OnlyTheThreeChannelNamesReachTheDisk) {
  for (const char* name : {"news", "updater", "products"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(channel_cache_path(cache_, name), cache_ + "/" + name + ".json");
    EXPECT_EQ(save(name, "{}"), Saved());
    EXPECT_EQ(load(name), Loaded("{}"));
  }
  EXPECT_EQ(files(), (std::set<std::string>{"news.json", "updater.json", "products.json"}));

  const Saved unknown(std::unexpect, "Unknown cache channel");
  // Too large and malformed texts paired with a bad name show that the name is checked first.
  const std::string too_long(max_channel_cache_bytes + 1, ' ');
  for (const std::string& name :
       {"News"s, "NEWS"s, "Updater"s, "newss"s, "updaters"s, "product"s, "new"s, ""s, "news.json"s,
        "news "s, " news"s, "news\0"s, "../news"s, "cache/news"s, "/tmp/news"s, "..\\products"s,
        "prod\xC3\xBC"
        "cts"s}) {
    SCOPED_TRACE(::testing::PrintToString(name));
    EXPECT_EQ(channel_cache_path(cache_, name).error(), "Unknown cache channel");
    // The name is refused first, whatever is wrong with the text.
    EXPECT_EQ(save(name, "{}"), unknown);
    EXPECT_EQ(save(name, too_long), unknown);
    EXPECT_EQ(save(name, "{"), unknown);
    EXPECT_EQ(load(name), Loaded(std::unexpect, "Unknown cache channel"));
  }
  EXPECT_EQ(files(), (std::set<std::string>{"news.json", "updater.json", "products.json"}));
  // Only the three valid saves created a temporary file: no refused name reached a create.
  EXPECT_EQ(fs_.calls(FsOp::kCreateExclusive), 3);
  EXPECT_EQ(fs_.calls(FsOp::kReadFile), 3 * 3);  // each save reads back twice, each load once
}

TEST_F(CacheTest, TheSizeLimitCountsBytes) {
  const std::string largest = json_string_of(max_channel_cache_bytes);
  // The largest accepted text is exactly the limit, quotes included.
  ASSERT_EQ(largest.size(), 2'097'152u);
  EXPECT_EQ(save("news", largest), Saved());
  EXPECT_EQ(load("news"), Loaded(largest));

  const Saved too_large(std::unexpect, "Channel cache exceeds the size limit");
  EXPECT_EQ(save("news", json_string_of(max_channel_cache_bytes + 1)), too_large);
  // 1,100,000 Arabic letters are 2,200,002 bytes with the quotes.
  std::string arabic = "\"";
  // Each letter is two bytes. The text has about 1.1 million characters but 2,200,002 bytes, above
  // 2,097,152, so it is refused only because bytes are counted.
  for (int i = 0; i < 1'100'000; ++i) arabic += "\xD8\xB9";
  arabic += "\"";
  EXPECT_EQ(save("news", arabic), too_large);
  // Size comes before syntax.
  EXPECT_EQ(check_channel_cache_text(std::string(max_channel_cache_bytes + 1, '{')), too_large);
  EXPECT_EQ(save("news", std::string(max_channel_cache_bytes + 1, '{')), too_large);
  // The refused saves left the earlier largest text in place.
  EXPECT_EQ(load("news"), Loaded(largest));
}

TEST_F(CacheTest, TheTextMustBeExactlyOneJsonValue) {
  // "1e400" passes although no double holds it: only syntax is checked, and the text is stored as
  // received. `nested_arrays(128)` sits exactly at the depth limit.
  const std::string accepted[] = {
      "0",
      "-1.5e3",
      "\"text\"",
      "true",
      "false",
      "null",
      "{}",
      "[]",
      "\"\"",
      " \t{\"b\": 1,  \"a\" : [1.50, 1e400]}\r\n",
      nested_arrays(128),
  };
  for (const std::string& json : accepted) {
    SCOPED_TRACE(json.substr(0, 40));
    EXPECT_EQ(check_channel_cache_text(json), Saved());
    EXPECT_EQ(save("products", json), Saved());
    EXPECT_EQ(load("products"), Loaded(json));
  }

  const std::pair<std::string, std::string> refused[] = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {" \r\n", "EOF while parsing a value at line 2 column 1"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 7"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"{}x", "trailing characters at line 1 column 3"},
      {"NaN", "expected value at line 1 column 1"},
      {"\"caf\xE9\"", "invalid UTF-8 in string at line 1 column 5"},
      {nested_arrays(129), "recursion limit exceeded at line 1 column 129"},
  };
  // The existing file is not JSON; loads never check it, and the refused saves below must leave it
  // as it is.
  write_file(cache_ + "/products.json", "previous");
  for (const auto& [json, text] : refused) {
    SCOPED_TRACE(json.substr(0, 40));
    EXPECT_EQ(check_channel_cache_text(json), Saved(std::unexpect, text));
    EXPECT_EQ(save("products", json), Saved(std::unexpect, text));
  }
  EXPECT_EQ(read_file(cache_ + "/products.json"), "previous");
  // No temporary file is left behind by a refused save.
  EXPECT_EQ(files(), std::set<std::string>{"products.json"});
}

TEST_F(CacheTest, LoadAnswersTheFileUnchangedOrNothing) {
  EXPECT_EQ(load("updater"), Loaded(std::nullopt));

  const std::string text = "  {\"dismissedVersion\" : \"1.3.0\",\"lastCheck\":1788000000000}\r\n";
  EXPECT_EQ(save("updater", text), Saved());
  EXPECT_EQ(load("updater"), Loaded(text));
  EXPECT_EQ(read_file(cache_ + "/updater.json"), text);

  // An empty file loads as an empty text, not as nothing: only a missing file answers null.
  write_file(cache_ + "/news.json", "");
  EXPECT_EQ(load("news"), Loaded(""));
  write_file(cache_ + "/news.json", "{\"title\":\"caf\xE9\"}");
  EXPECT_EQ(load("news"), Loaded(std::unexpect, "stream did not contain valid UTF-8"));
  stdfs::create_directory(cache_ + "/products.json");
  // A folder at the file's path is not ENOENT, so the read fails with the system's text.
  EXPECT_EQ(load("products"), Loaded(std::unexpect, "Is a directory (os error 21)"));
  fs_.fail(FsOp::kReadFile, EACCES);
  EXPECT_EQ(load("updater"), Loaded(std::unexpect, "Permission denied (os error 13)"));
}

TEST_F(CacheTest, AMissingCacheFolderLoadsNothingAndFailsSaves) {
  stdfs::remove_all(cache_);
  // A load treats a missing folder as no file. A save fails at creating its temporary file, and
  // the path appears in the failure.
  EXPECT_EQ(load("news"), Loaded(std::nullopt));  // ENOENT
  EXPECT_EQ(save("news", "{}"),
            Saved(std::unexpect, "No such file or directory (os error 2) at path \"" + cache_ +
                                     "/.qelvo-owned-AAAAAA.tmp\""));
  // The failed save did not create the folder.
  EXPECT_FALSE(stdfs::exists(cache_));

  // A file where the folder should be gives ENOTDIR, which also loads as nothing.
  write_file(cache_, "a file where the folder should be");
  EXPECT_EQ(load("news"), Loaded(std::nullopt));  // ENOTDIR
}

TEST_F(CacheTest, AFailedSaveKeepsThePreviousText) {
  EXPECT_EQ(save("news", "[1]"), Saved());
  // The new text is written, but replacing the old file fails.
  fs_.fail(FsOp::kRenameReplace, EACCES);
  EXPECT_EQ(save("news", "[2]"), Saved(std::unexpect, "Permission denied (os error 13)"));
  EXPECT_EQ(load("news"), Loaded("[1]"));
  // The temporary file of the failed save was removed.
  EXPECT_TRUE(temp_files_in(cache_).empty());
}

// Saves racing on one channel: the file always holds one of the texts whole.
TEST_F(CacheTest, ConcurrentSavesLeaveOneWholeTextAndNoTemporaryFile) {
  std::vector<std::string> texts;
  for (int i = 0; i < 4; ++i) {
    // The texts differ in both length and letter, so a torn mix of two would match none of them.
    texts.push_back("[\"" + std::string(1000 * (i + 1), static_cast<char>('a' + i)) + "\"]");
  }
  std::vector<std::thread> writers;
  // Each thread writes only its own slots, `t * 20 + round`, so the results need no lock.
  std::vector<Saved> results(texts.size() * 20);
  for (std::size_t t = 0; t < texts.size(); ++t) {
    writers.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        results[t * 20 + round] = save_channel_cache(cache_, "news", texts[t]);
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  // A save whose text another save replaced before its read-back says so; none fails otherwise.
  for (const Saved& result : results) {
    if (!result) {
      EXPECT_EQ(result.error(), "Saved file verification failed");
    }
  }
  const auto stored = load_channel_cache(cache_, "news");
  ASSERT_TRUE(stored && *stored);
  // The surviving file equals one of the four texts whole.
  EXPECT_NE(std::find(texts.begin(), texts.end(), **stored), texts.end());
  EXPECT_EQ(files(), std::set<std::string>{"news.json"});
}

}  // namespace
}  // namespace qelvo::cache
