// The one JSON value type of the host: the bridge, the store, the validator, backups and caches
// all speak it.
//
// - Objects keep their members in the order they were read or added.
// - Numbers keep their exact source text ("1.50" stays "1.50", "1e400" stays "1e400"); they are
//   converted to a double only when asked.
// - Strings are UTF-8; the reader refuses invalid UTF-8.
// - A key that appears twice in one object keeps the position of its first appearance and the
//   value of its last, as JavaScript's JSON.parse does, so both halves of the program read a
//   document the same way.
// - Reading refuses nesting deeper than `ParseOptions::max_depth` with an error; it never
//   recurses on the machine stack, so no input can overflow it.
// - Errors name the line and column (both from 1) of the fault:
//   "<description> at line <L> column <C>".
// - Writing is compact (no blanks), raw UTF-8, numbers as their text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qelvo::json {

enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

class Value;
using Member = std::pair<std::string, Value>;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

// A number as its JSON text. Only valid JSON number texts are held.
struct Number {
  std::string text;
};

class Value {
 public:
  Value() = default;  // null
  Value(std::nullptr_t) {}
  static Value boolean(bool b);
  // `text` must be a valid JSON number text (checked; an invalid text yields std::nullopt).
  static std::optional<Value> number(std::string text);
  // Integers and finite doubles, written in their shortest round-trip form.
  static Value integer(std::int64_t n);
  static Value unsigned_integer(std::uint64_t n);
  static Value real(double d);  // a non-finite d becomes null, as JSON.stringify does
  static Value string(std::string s);
  static Value array(Array items = {});
  static Value object(Object members = {});

  Kind kind() const;
  bool is_null() const { return kind() == Kind::kNull; }
  bool is_bool() const { return kind() == Kind::kBool; }
  bool is_number() const { return kind() == Kind::kNumber; }
  bool is_string() const { return kind() == Kind::kString; }
  bool is_array() const { return kind() == Kind::kArray; }
  bool is_object() const { return kind() == Kind::kObject; }

  // Accessors of the held kind; calling the wrong one is a programming error (asserts).
  bool as_bool() const;
  const std::string& number_text() const;
  const std::string& as_string() const;
  const Array& items() const;
  Array& items();
  const Object& members() const;
  Object& members();

  // The number's value as a double (correctly rounded). Overflow gives +-infinity, underflow
  // gives +-0; empty when this is not a number.
  std::optional<double> to_double() const;
  // The number's exact value when it is an integer within range (no fraction, no exponent
  // that leaves a fraction: "1e2" is 100, "1.0" is 1); empty otherwise.
  std::optional<std::int64_t> to_int64() const;

  // Object helpers (linear in the number of members; records are small).
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Replaces the value of an existing key in place, or appends the member.
  void set(std::string key, Value value);
  bool erase(std::string_view key);

  // Structural equality: same kinds, equal strings, number texts identical, arrays equal item by
  // item, objects with the same key set and equal values regardless of member order.
  friend bool operator==(const Value& a, const Value& b);

 private:
  using Storage = std::variant<std::monostate, bool, Number, std::string, Array, Object>;
  Storage storage_;
};

struct ParseOptions {
  // Arrays and objects nested deeper than this are refused.
  std::size_t max_depth = 128;
};

// Reads exactly one JSON value (surrounding white space allowed, nothing else after it).
std::expected<Value, std::string> parse(std::string_view text, ParseOptions options = {});

// Compact text of a value.
std::string write(const Value& value);
void write_to(const Value& value, std::string& out);
// A JSON string literal (with the quotes) for `s`.
std::string quote(std::string_view s);

}  // namespace qelvo::json
