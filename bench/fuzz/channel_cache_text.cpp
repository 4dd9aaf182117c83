// The interface caches whatever the maker's service sent: any text is accepted as one JSON value
// or refused with kTooLarge or one of the JSON reader's texts, placed inside the text.
#include <algorithm>
#include <charconv>
#include <string>

#include "cache/cache.h"
#include "harness.h"
#include "json/json.h"

using namespace qelvo;

namespace {

// The reader's descriptions (json/json.h).
constexpr std::string_view kDescriptions[] = {
    "EOF while parsing a value",
    "EOF while parsing an object",
    "EOF while parsing an array",
    "EOF while parsing a string",
    "expected value",
    "invalid literal",
    "invalid number",
    "trailing characters",
    "key must be a string",
    "expected ':'",
    "expected ',' or '}'",
    "expected ',' or ']'",
    "invalid escape",
    "invalid unicode code point",
    "control character in string",
    "invalid UTF-8 in string",
    "recursion limit exceeded",
};

std::size_t number_at(std::string_view text) {
  std::size_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  fuzz::require(error == std::errc() && end == text.data() + text.size(), "a position is a number");
  return n;
}

// "<description> at line <L> column <C>", with L and C a place in `text` or just after its end.
void check_located(const std::string& failure, std::string_view text) {
  const std::size_t at = failure.rfind(" at line ");
  fuzz::require(at != std::string::npos, "a failure names its line");
  const std::string_view description(failure.data(), at);
  fuzz::require(std::ranges::find(kDescriptions, description) != std::end(kDescriptions),
                "a failure is one of the reader's descriptions");
  const std::string_view place = std::string_view(failure).substr(at + 9);
  const std::size_t column_at = place.find(" column ");
  fuzz::require(column_at != std::string_view::npos, "a failure names its column");
  const std::size_t line = number_at(place.substr(0, column_at));
  const std::size_t column = number_at(place.substr(column_at + 8));

  fuzz::require(line >= 1, "lines count from 1");
  std::size_t start = 0;  // where line `line` begins
  for (std::size_t l = 1; l < line; ++l) {
    const std::size_t end = text.find('\n', start);
    fuzz::require(end != std::string_view::npos, "the line is in the text");
    start = end + 1;
  }
  const std::size_t end = std::min(text.find('\n', start), text.size());
  fuzz::require(column >= 1 && column <= end - start + 1, "the column is on its line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto checked = cache::check_channel_cache_text(text);
  if (size > cache::max_channel_cache_bytes) {
    fuzz::require(!checked && checked.error() == cache::kTooLarge, "a large text is refused");
    return 0;
  }
  const auto value = json::parse(text, {.max_depth = cache::kMaxChannelCacheDepth});
  fuzz::require(checked.has_value() == value.has_value(),
                "the check accepts what the reader reads");
  if (!checked) {
    fuzz::require(checked.error() == value.error(), "a refusal is the reader's text");
    check_located(checked.error(), text);
    return 0;
  }
  // What is cached reads back the same when written again.
  const auto again = json::parse(json::write(*value), {.max_depth = cache::kMaxChannelCacheDepth});
  fuzz::require(again.has_value() && *again == *value, "a written value reads back equal");
  return 0;
}
