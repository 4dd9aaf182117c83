/*
 * Reads test fixtures from the first tests/fixtures folder found walking up from QELVO_SOURCE_DIR,
 * parses them, and reports read or parse failures to the running test instead of stopping it.
 * apply splits each edit path on '/', walks every segment but the last with step without creating
 * anything, then removes the last segment or sets it, creating it when it is missing.
 */
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qelvo::testing {
namespace {

std::filesystem::path fixture_dir() {
  const char* source = std::getenv("QELVO_SOURCE_DIR");
  // When the variable is unset, the search starts from the current directory.
  std::filesystem::path dir = source != nullptr ? source : ".";
  // The variable may name a module folder rather than the repository root.
  for (std::filesystem::path p = std::filesystem::absolute(dir); !p.empty(); p = p.parent_path()) {
    if (std::filesystem::is_directory(p / "tests" / "fixtures")) return p / "tests" / "fixtures";
    // The parent of the root is the root itself, so this ends the walk there.
    if (p == p.parent_path()) break;
  }
  // When no folder is found, the path under the starting folder is returned, so the later read
  // fails and reports that path.
  return dir / "tests" / "fixtures";
}

// Arrays take the segment as an index, and std::stoul throws on a non-numeric one. Objects take it
// as a key. With `create`, an index equal to the size appends a null, and a missing key is added
// as null. For example, with the array ["a"], "1" appends, while "2" answers null.
json::Value* step(json::Value& v, std::string_view segment, bool create) {
  if (v.is_array()) {
    const std::size_t index = std::stoul(std::string(segment));
    json::Array& items = v.items();
    if (create && index == items.size()) return &items.emplace_back();
    return index < items.size() ? &items[index] : nullptr;
  }
  if (v.is_object()) {
    json::Value* found = v.find(segment);
    if (found == nullptr && create) {
      v.set(std::string(segment), json::Value());
      found = v.find(segment);
    }
    return found;
  }
  return nullptr;
}

}  // namespace

std::string fixture_text(std::string_view name) {
  const std::filesystem::path path = fixture_dir() / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read fixture " << path;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

json::Value parse_or_fail(std::string_view text) {
  std::expected<json::Value, std::string> parsed = json::parse(text);
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error()) << " in: " << text;
  // On failure, a null value is returned so that the calling test can go on and report more.
  return parsed ? std::move(*parsed) : json::Value();
}

json::Value fixture(std::string_view name) {
  return parse_or_fail(fixture_text(name));
}

void apply(json::Value& root, const std::vector<Edit>& edits) {
  for (const Edit& edit : edits) {
    std::vector<std::string_view> segments;
    std::string_view rest = edit.path;
    while (!rest.empty()) {
      const std::size_t slash = rest.find('/');
      segments.push_back(rest.substr(0, slash));
      // "a/b" gives "a" and "b". A leading slash gives an empty first segment, and a trailing
      // slash adds nothing.
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    ASSERT_FALSE(segments.empty()) << "empty edit path";
    json::Value* parent = &root;
    // The walk stops as soon as a segment does not resolve, and the assertion below then reports
    // the whole path.
    for (std::size_t i = 0; i + 1 < segments.size() && parent != nullptr; ++i) {
      parent = step(*parent, segments[i], false);
    }
    ASSERT_NE(parent, nullptr) << "edit path does not resolve: " << edit.path;
    const std::string_view last = segments.back();
    if (!edit.text) {
      if (parent->is_array()) {
        const std::size_t index = std::stoul(std::string(last));
        ASSERT_LT(index, parent->items().size()) << edit.path;
        // Later elements move down one place, so indices in later edits refer to the shortened
        // array.
        parent->items().erase(parent->items().begin() + static_cast<std::ptrdiff_t>(index));
      } else {
        ASSERT_TRUE(parent->is_object() && parent->erase(last))
            << "nothing to remove: " << edit.path;
      }
      continue;
    }
    // The last segment may be new: one past the end of an array, or an absent key.
    json::Value* target = step(*parent, last, true);
    ASSERT_NE(target, nullptr) << "edit path does not resolve: " << edit.path;
    *target = parse_or_fail(*edit.text);
  }
}

}  // namespace qelvo::testing
