// Decoding a command's arguments from its JSON object. Each argument is looked up by its exact
// key; keys a command does not name are ignored. A failure reads
//   invalid args `<key>` for command `<command>`: <description>
// where the description is "command <command> missing required key <key>" for an absent key,
// and names the value met and the type wanted for a value of the wrong type. JSON null counts
// as a wrong type, except for `any` (which takes every value) and the optional forms (which take
// null as absent).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"

namespace qelvo {

class CommandArgs {
 public:
  // `args` must outlive this object and everything it hands out.
  CommandArgs(std::string_view command, const json::Value& args) : command_(command), args_(args) {}

  std::expected<std::string, std::string> text(std::string_view key) const;
  // A whole number written without fraction or exponent, within the signed 64-bit range.
  std::expected<std::int64_t, std::string> int64(std::string_view key) const;
  // As above, unsigned; absent or null gives an empty optional.
  std::expected<std::optional<std::uint64_t>, std::string> optional_uint64(
      std::string_view key) const;
  // Any JSON value, null included; only an absent key fails.
  std::expected<const json::Value*, std::string> any(std::string_view key) const;

 private:
  std::string failure(std::string_view key, std::string_view description) const;
  std::expected<const json::Value*, std::string> required(std::string_view key) const;

  std::string_view command_;
  const json::Value& args_;
};

}  // namespace qelvo
