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
//   recurses on the machine stack, so no input can overflow it. Destroying, writing and comparing
//   a value do not recurse either, so a value nested deeply in code is safe there too; copying a
//   value does recurse (one frame per level), which is bounded for parsed values by max_depth.
// - Errors name the line and column (both from 1) of the fault:
//   "<description> at line <L> column <C>". Lines end at "\n"; the column counts bytes, not
//   characters. An empty or all-blank text fails with "EOF while parsing a value" at the end of
//   the text ("line 1 column 1" for "").
// - Writing is compact (no blanks), raw UTF-8, numbers as their text. '"', '\\' and the control
//   characters are escaped (\b \f \n \r \t, others as \u00xx); '/' and non-ASCII are not. Strings
//   built in code are written as given: keeping them valid UTF-8 is the caller's duty.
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

namespace detail {
struct Access;
}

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
  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  Value& operator=(const Value&) = default;
  Value& operator=(Value&&) noexcept = default;
  // Takes nested containers apart with an explicit work list instead of recursing.
  ~Value() {
    if (storage_.index() >= 4) release_children();
  }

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

  // Object helpers (linear in the number of members; records are small). find gives nullptr
  // and erase false when this is not an object; set on a non-object is a programming error.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Replaces the value of an existing key in place, or appends the member.
  void set(std::string key, Value value);
  // Removes the first member named `key`, keeping the order of the others.
  bool erase(std::string_view key);

  // Structural equality: same kinds, equal strings, number texts identical ("100" and "100.0"
  // differ), arrays equal item by item, objects with the same key set and equal values regardless
  // of member order. (A key repeated inside one object, possible only in code, is compared by
  // its first occurrence.)
  friend bool operator==(const Value& a, const Value& b);

 private:
  friend struct detail::Access;
  using Storage = std::variant<std::monostate, bool, Number, std::string, Array, Object>;
  explicit Value(Storage storage) : storage_(std::move(storage)) {}
  void release_children() noexcept;
  Storage storage_;
};

inline Kind Value::kind() const {
  return static_cast<Kind>(storage_.index());
}

// True when `text` is exactly one JSON number (RFC 8259 grammar, nothing around it).
bool is_number_text(std::string_view text);

struct ParseOptions {
  // Arrays and objects nested deeper than this are refused ("[[]]" has depth 2, a scalar 0); the
  // error points at the bracket that goes one level too deep.
  std::size_t max_depth = 128;
};

// Reads exactly one JSON value (surrounding white space allowed, nothing else after it).
// Error descriptions: "EOF while parsing a value" (also "an object", "an array", "a string"),
// "expected value", "invalid literal", "invalid number", "trailing characters",
// "key must be a string", "expected ':'", "expected ',' or '}'", "expected ',' or ']'",
// "invalid escape", "invalid unicode code point" (a lone or broken surrogate escape),
// "control character in string", "invalid UTF-8 in string", "recursion limit exceeded".
std::expected<Value, std::string> parse(std::string_view text, ParseOptions options = {});

// parse() for many texts one after another, keeping its buffers between them. After a text was
// read, canonical() tells whether the text is exactly write() of its value, so that a caller that
// needs the value's text may take the text it read instead of writing it again (texts with an
// escape in a string count as not canonical).
class Parser {
 public:
  explicit Parser(ParseOptions options = {});
  ~Parser();
  Parser(Parser&&) noexcept;
  Parser& operator=(Parser&&) noexcept;

  std::expected<Value, std::string> parse(std::string_view text);
  bool canonical() const { return canonical_; }

 private:
  struct State;
  ParseOptions options_;
  std::unique_ptr<State> state_;
  bool canonical_ = false;
};

// The length in bytes of the JSON value that `text` starts with, found from its brackets and the
// ends of its strings alone (a scalar ends before a comma, a closing bracket, a colon or a
// blank); nothing when the text ends first. The value is not checked: for a text that is not
// JSON the answer means nothing, so a reader that asks this must still parse the stretch.
std::optional<std::size_t> value_length(std::string_view text);

// Compact text of a value; write_to appends it to `out`.
std::string write(const Value& value);
void write_to(const Value& value, std::string& out);
// A JSON string literal (with the quotes) for `s`.
std::string quote(std::string_view s);

}  // namespace qelvo::json
