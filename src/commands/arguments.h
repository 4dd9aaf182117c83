// The one argument decoder of the host commands.
//
// A command names its arguments once, in the order in which they are decoded, and its body
// receives their values:
//
//   router.add("save_channel_cache", Runs::kTask,
//              Arguments{cache_folder, arg::text("name"), arg::text("json")},
//              [](std::string folder, std::string name, std::string json) -> Answer { ... });
//
// The first argument that fails ends the call with its text before the body runs. Arguments the
// bridge supplies (`Supplied`: the shared state published at setup) come first, then the page's.
//
// A page argument is looked up by its exact key in the arguments object; keys a command does not
// name are ignored. A failure reads
//   invalid args `<key>` for command `<command>`: <description>
// where the description is "command <command> missing required key <key>" for an absent key,
// and names the value met and the type wanted for a value of the wrong type. JSON null counts
// as a wrong type, except for `any` (which takes every value) and the optional forms (which take
// null as absent).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "json/json.h"

namespace qelvo {

class CommandArgs {
 public:
  // `args` must outlive this object and everything it hands out.
  CommandArgs(std::string_view command, const json::Value& args) : command_(command), args_(args) {}

  std::string_view command() const { return command_; }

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

// The page's arguments, by key.
namespace arg {

// The argument under `key`, decoded by the CommandArgs member `decode`.
template <auto decode>
struct Key {
  std::string_view key;
  auto operator()(const CommandArgs& args) const { return (args.*decode)(key); }
};

inline constexpr Key<&CommandArgs::text> text(std::string_view key) {
  return {key};
}
inline constexpr Key<&CommandArgs::int64> int64(std::string_view key) {
  return {key};
}
inline constexpr Key<&CommandArgs::optional_uint64> optional_uint64(std::string_view key) {
  return {key};
}
inline constexpr Key<&CommandArgs::any> any(std::string_view key) {
  return {key};
}

}  // namespace arg

// An argument the bridge supplies: found when the call runs (for example a part of the shared
// state, which setup publishes after the commands were added), or the failure text.
template <class T>
struct Supplied {
  std::function<std::expected<T, std::string>(std::string_view command)> find;
  std::expected<T, std::string> operator()(const CommandArgs& args) const {
    return find(args.command());
  }
};

// The arguments of one command, in decoding order.
template <class... Decoders>
struct Arguments {
  explicit Arguments(Decoders... decoders) : decoders(std::move(decoders)...) {}
  std::tuple<Decoders...> decoders;
};

namespace detail {

// Decodes the arguments from the `I`-th on, then calls `body` with every value; `Result` is the
// body's std::expected, whose error is a text.
template <class Result, std::size_t I = 0, class Decoders, class Body, class... Values>
Result decode_and_call(const CommandArgs& args, const Decoders& decoders, const Body& body,
                       Values&&... values) {
  if constexpr (I == std::tuple_size_v<Decoders>) {
    return body(std::forward<Values>(values)...);
  } else {
    auto value = std::get<I>(decoders)(args);
    if (!value) return std::unexpected(std::move(value.error()));
    return decode_and_call<Result, I + 1>(args, decoders, body, std::forward<Values>(values)...,
                                          std::move(*value));
  }
}

}  // namespace detail

}  // namespace qelvo
