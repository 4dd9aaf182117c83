/*
 * Implements the CommandArgs getters over a parsed arguments object. Each getter finds its key
 * exactly and wraps its failure as "invalid args `<key>` for command `<command>`: …". A value of
 * the wrong type is described as met, for example "invalid type: string \"x\", expected a string".
 * Whole numbers are read from the number's own JSON text rather than a converted double, so
 * out-of-range values fail instead of rounding.
 */
#include "commands/arguments.h"

#include <charconv>

namespace qelvo {
namespace {

// How a mismatching value is named in a failure.
std::string describe(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::kNull:
      return "null";
    case json::Kind::kBool:
      return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case json::Kind::kNumber: {
      const std::string& text = value.number_text();
      // The kind is decided by the written text: "3" is an integer, while "3.0" and "1e2" are
      // floating point.
      const bool whole = text.find_first_of(".eE") == std::string::npos;
      return (whole ? "integer `" : "floating point `") + text + "`";
    }
    case json::Kind::kString:
      return "string " + json::quote(value.as_string());
    case json::Kind::kArray:
      return "sequence";
    case json::Kind::kObject:
      return "map";
  }
  // Reached only for a kind outside the listed cases.
  return "value";
}

std::string mismatch(const json::Value& value, std::string_view wanted) {
  return "invalid type: " + describe(value) + ", expected " + std::string(wanted);
}

// Whole numbers only: "3" but not "3.0" or "3e0", so that the value the page meant is never
// silently rounded.
template <class Integer>
std::expected<Integer, std::string> whole_number(const json::Value& value,
                                                 std::string_view wanted) {
  if (!value.is_number()) return std::unexpected(mismatch(value, wanted));
  const std::string& text = value.number_text();
  if (text.find_first_of(".eE") != std::string::npos) {
    return std::unexpected(mismatch(value, wanted));
  }
  Integer result{};
  // `from_chars` refuses values out of range. For example, "9223372036854775808" for i64 fails
  // with "invalid value: integer `9223372036854775808`, expected i64". A leading '-' fails for
  // u64.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::unexpected("invalid value: integer `" + text + "`, expected " +
                           std::string(wanted));
  }
  return result;
}

}  // namespace

std::string CommandArgs::failure(std::string_view key, std::string_view description) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
         "`: " + std::string(description);
}

std::expected<const json::Value*, std::string> CommandArgs::required(std::string_view key) const {
  const json::Value* value = args_.find(key);
  if (!value) {
    // The command and key appear in both the prefix and the description, matching the failure form
    // in arguments.h.
    return std::unexpected(failure(
        key, "command " + std::string(command_) + " missing required key " + std::string(key)));
  }
  return value;
}

std::expected<std::string, std::string> CommandArgs::text(std::string_view key) const {
  auto value = required(key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) return std::unexpected(failure(key, mismatch(**value, "a string")));
  return (*value)->as_string();
}

std::expected<std::int64_t, std::string> CommandArgs::int64(std::string_view key) const {
  auto value = required(key);
  if (!value) return std::unexpected(value.error());
  auto number = whole_number<std::int64_t>(**value, "i64");
  if (!number) return std::unexpected(failure(key, number.error()));
  return *number;
}

std::expected<std::optional<std::uint64_t>, std::string> CommandArgs::optional_uint64(
    std::string_view key) const {
  const json::Value* value = args_.find(key);
  // Null is taken as absent here; every other getter treats null as a wrong type.
  if (!value || value->is_null()) return std::optional<std::uint64_t>();
  auto number = whole_number<std::uint64_t>(*value, "u64");
  if (!number) return std::unexpected(failure(key, number.error()));
  return std::optional<std::uint64_t>(*number);
}

std::expected<const json::Value*, std::string> CommandArgs::any(std::string_view key) const {
  // A null value is found like any other, so only an absent key fails.
  return required(key);
}

}  // namespace qelvo
