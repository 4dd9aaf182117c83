// Helpers shared by the validation tests: the committed fixtures and small edits of a parsed
// value addressed by a slash-separated path ("wallets/0/balance").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.h"

namespace qelvo::testing {

// The text of tests/fixtures/<name>. The folder is found from QELVO_SOURCE_DIR upwards.
std::string fixture_text(std::string_view name);
// The parsed fixture; a parse failure fails the calling test.
json::Value fixture(std::string_view name);
// Parses `text`, failing the calling test when it is not JSON.
json::Value parse_or_fail(std::string_view text);

// One change: set the value at `path` to the JSON `text`, or remove it when `text` is empty.
// An array index one past the end appends.
struct Edit {
  std::string path;
  std::optional<std::string> text;
};
inline Edit put(std::string path, std::string text) {
  return {std::move(path), std::move(text)};
}
inline Edit drop(std::string path) {
  return {std::move(path), std::nullopt};
}

// Applies the edits in order; a path that does not resolve fails the calling test.
void apply(json::Value& root, const std::vector<Edit>& edits);

}  // namespace qelvo::testing
