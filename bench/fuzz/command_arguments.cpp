// The page can send any text as a command's arguments. Each input goes through the router to
// commands shaped like the host's own (every kind of argument, a supplied one first), and each
// answer is compared with what the decoder's contract says, worked out here from the parsed
// arguments alone: the first failing key's text, or the body's answer built from the values.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/router.h"
#include "harness.h"
#include "json/json.h"
#include "platform/worker_pool.h"

using namespace qelvo;

namespace {

enum class Kind { kText, kInt64, kOptionalUint64, kAny };

struct Key {
  Kind kind;
  std::string_view name;
};

// The answer the contract gives: a whole text, or a failure known by its start and end (a value
// of the wrong type is described in the middle).
struct Expected {
  bool ok = true;
  std::string text;
  std::string ends_with;
};

// Builds "invalid args `<key>` for command `<command>`: <description>". For key "keep" of
// "create_auto_backup" with a wrong type, `text` is "invalid args `keep` for command
// `create_auto_backup`: invalid type: " and `ends_with` is ", expected u64".
Expected fails(std::string_view command, std::string_view key, std::string description,
               std::string ends_with = "") {
  return {false,
          "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
              "`: " + std::move(description),
          std::move(ends_with)};
}

// A '.', 'e' or 'E' anywhere in the number as written makes it a wrong type for both integer
// decoders, so "1.0" and "1e3" fail even though their values are whole.
bool has_fraction_or_exponent(const std::string& number) {
  return number.find_first_of(".eE") != std::string::npos;
}

// The value a key decodes to, or the failure.
std::expected<json::Value, Expected> expect(std::string_view command, const json::Value& args,
                                            const Key& key) {
  // Null when the key is absent; every kind but kOptionalUint64 turns that into the missing-key
  // failure.
  const json::Value* value = args.find(key.name);
  const auto missing = [&] {
    return fails(
        command, key.name,
        "command " + std::string(command) + " missing required key " + std::string(key.name));
  };
  const auto wrong_type = [&](std::string_view wanted) {
    return fails(command, key.name, "invalid type: ", ", expected " + std::string(wanted));
  };
  // Reads `value->number_text()`, so it is called only after the value is known to be present and
  // a number.
  const auto out_of_range = [&](std::string_view wanted) {
    return fails(
        command, key.name,
        "invalid value: integer `" + value->number_text() + "`, expected " + std::string(wanted));
  };
  switch (key.kind) {
    case Kind::kText:
      if (!value) return std::unexpected(missing());
      if (!value->is_string()) return std::unexpected(wrong_type("a string"));
      return *value;
    case Kind::kAny:
      if (!value) return std::unexpected(missing());
      return *value;
    case Kind::kInt64: {
      if (!value) return std::unexpected(missing());
      if (!value->is_number() || has_fraction_or_exponent(value->number_text())) {
        return std::unexpected(wrong_type("i64"));
      }
      // strtoll sets errno only on failure, so a leftover ERANGE would mark an in-range number as
      // out of range. "9223372036854775808" is one past the i64 maximum and gives ERANGE, so it
      // fails as out of range.
      errno = 0;
      const long long n = std::strtoll(value->number_text().c_str(), nullptr, 10);
      if (errno == ERANGE) return std::unexpected(out_of_range("i64"));
      return json::Value::integer(n);
    }
    case Kind::kOptionalUint64: {
      // An absent key and an explicit null both decode to a null value and never fail.
      if (!value || value->is_null()) return json::Value();
      if (!value->is_number() || has_fraction_or_exponent(value->number_text())) {
        return std::unexpected(wrong_type("u64"));
      }
      // No sign is taken, not even "-0".
      if (value->number_text().starts_with('-')) return std::unexpected(out_of_range("u64"));
      errno = 0;
      const unsigned long long n = std::strtoull(value->number_text().c_str(), nullptr, 10);
      if (errno == ERANGE) return std::unexpected(out_of_range("u64"));
      return json::Value::unsigned_integer(n);
    }
  }
  // Reached only if `key.kind` holds none of the four kinds; it gives every path a return.
  return json::Value();
}

// What a command with these page keys answers for `input`, the supplied argument having been
// found.
Expected expect_answer(std::string_view command, std::string_view input,
                       const std::vector<Key>& keys) {
  // This prefix carries the failures found before any key is read: text that is not JSON, or JSON
  // that is not an object.
  const std::string prefix = "invalid args for command `" + std::string(command) + "`: ";
  const auto args = json::parse(input);
  if (!args) return {false, prefix + args.error(), ""};
  if (!args->is_object()) return {false, prefix + "expected a JSON object of arguments", ""};
  // The first element stands for the supplied argument, which `found()` always gives as
  // "supplied", so every successful answer starts with it.
  json::Array values = {json::Value::string("supplied")};
  for (const Key& key : keys) {
    auto value = expect(command, *args, key);
    // The first key that fails, in the shape's order, is the whole answer; the keys after it are
    // not looked at.
    if (!value) return value.error();
    values.push_back(std::move(*value));
  }
  return {true, json::write(json::Value::array(std::move(values))), ""};
}

// Every answer goes back through this, exactly once per call.
struct Replies {
  // After each `call()` this must be exactly 1, and `last` holds the only answer.
  int count = 0;
  CallResult last;
};

// Shared with the command bodies and the reply callback, and reset by `call()` before each
// dispatch.
Replies replies;
bool body_ran = false;

Supplied<std::string> found() {
  return {[](std::string_view) -> std::expected<std::string, std::string> { return "supplied"; }};
}

CommandRouter& router() {
  // The pool and the router are built once and serve every input of the run.
  static WorkerPool pool(1);
  static CommandRouter instance = [] {
    // The runner does the work inline on the calling thread, so a quick command's reply arrives
    // before `dispatch_command` returns; `call()` relies on that when it counts replies.
    CommandRouter r(pool, [](std::function<void()> work) { work(); });
    // Each body returns its decoded arguments as an array in argument order, which is the array
    // `expect_answer` builds from the parsed input.
    r.add("save_snapshot", Runs::kQuick,
          Arguments{found(), arg::any("data"), arg::int64("expectedRevision")},
          [](std::string store, const json::Value* data, std::int64_t revision) -> Answer {
            body_ran = true;
            return json::Value::array(
                {json::Value::string(store), *data, json::Value::integer(revision)});
          });
    r.add(
        "create_auto_backup", Runs::kQuick,
        Arguments{found(), arg::text("content"), arg::optional_uint64("keep")},
        [](std::string backups, std::string content, std::optional<std::uint64_t> keep) -> Answer {
          body_ran = true;
          return json::Value::array({json::Value::string(backups), json::Value::string(content),
                                     keep ? json::Value::unsigned_integer(*keep) : json::Value()});
        });
    r.add("save_channel_cache", Runs::kQuick,
          Arguments{found(), arg::text("name"), arg::text("json")},
          [](std::string folder, std::string name, std::string text) -> Answer {
            body_ran = true;
            return json::Value::array({json::Value::string(folder), json::Value::string(name),
                                       json::Value::string(text)});
          });
    // Its supplier always fails, so the body must never run and the page key is never decoded into
    // a value.
    r.add("refused", Runs::kQuick,
          Arguments{Supplied<std::string>{
                        [](std::string_view command) -> std::expected<std::string, std::string> {
                          return std::unexpected("nothing supplied to " + std::string(command));
                        }},
                    arg::text("name")},
          [](std::string, std::string) -> Answer {
            body_ran = true;
            return json::Value();
          });
    return r;
  }();
  return instance;
}

struct Shape {
  std::string_view command;
  std::vector<Key> keys;
};

// Each shape lists its command's page keys in the order of that command's Arguments, because
// `expect_answer` builds the expected array in this order.
const std::vector<Shape> kShapes = {
    {"save_snapshot", {{Kind::kAny, "data"}, {Kind::kInt64, "expectedRevision"}}},
    {"create_auto_backup", {{Kind::kText, "content"}, {Kind::kOptionalUint64, "keep"}}},
    {"save_channel_cache", {{Kind::kText, "name"}, {Kind::kText, "json"}}},
};

void call(std::string_view command, std::string_view input) {
  // Cleared so that the reply or body flag of an earlier call cannot satisfy this call's checks.
  replies = {};
  body_ran = false;
  const bool taken = router().dispatch_command(command, std::string(input), [](CallResult r) {
    ++replies.count;
    replies.last = std::move(r);
  });
  fuzz::require(taken, "an added command is taken");
  fuzz::require(replies.count == 1, "a quick command answers exactly once");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  for (const Shape& shape : kShapes) {
    call(shape.command, input);
    const Expected expected = expect_answer(shape.command, input, shape.keys);
    fuzz::require(body_ran == expected.ok, "the body runs only when every argument decoded");
    fuzz::require(replies.last.has_value() == expected.ok, "the call succeeds as expected");
    // A successful call is compared by its answer and a failed one by its error text.
    const std::string& text = expected.ok ? *replies.last : replies.last.error();
    if (expected.ends_with.empty()) {
      fuzz::require(text == expected.text, "the answer is exactly the expected text");
    } else {
      fuzz::require(text.starts_with(expected.text) && text.ends_with(expected.ends_with),
                    "a wrong type names the key, the command and the wanted type");
    }
  }

  call("refused", input);
  fuzz::require(!body_ran && !replies.last, "a supplied argument that fails ends the call");
  const auto args = json::parse(input);
  // The supplier's text is required only when the input is a JSON object; for any other input this
  // only checks that the call failed and the body did not run.
  if (args && args->is_object()) {
    fuzz::require(replies.last.error() == "nothing supplied to refused",
                  "the supplied argument's failure is the answer");
  }
  return 0;
}
