#include "json/json.h"

// The reader scans strings 16 bytes at a time where the processor has SSE2 (every x86-64 one).
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "text/utf8.h"

namespace qelvo::json {

namespace detail {
// The reader builds values straight into their storage, without the checks of the public
// factories (the reader has already checked them).
struct Access {
  using Storage = Value::Storage;
  static Value make(Value::Storage storage) { return Value(std::move(storage)); }
  static Value::Storage& storage(Value& v) { return v.storage_; }
  static const Value::Storage& storage(const Value& v) { return v.storage_; }
};
}  // namespace detail

namespace {

using detail::Access;
using Storage = Access::Storage;

// Value::kind() is the variant's index.
template <Kind k, typename T>
constexpr bool kKindHolds =
    std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(k), Storage>, T>;
static_assert(kKindHolds<Kind::kNull, std::monostate> && kKindHolds<Kind::kBool, bool> &&
              kKindHolds<Kind::kNumber, Number> && kKindHolds<Kind::kString, std::string> &&
              kKindHolds<Kind::kArray, Array> && kKindHolds<Kind::kObject, Object>);

[[noreturn]] void wrong_kind(const char* wanted) {
  std::fprintf(stderr, "qelvo::json: value is not %s\n", wanted);
  std::abort();
}

template <typename T>
const T& held(const Value& v, const char* wanted) {
  const T* p = std::get_if<T>(&Access::storage(v));
  if (p == nullptr) [[unlikely]]
    wrong_kind(wanted);
  return *p;
}

template <typename T>
T& held(Value& v, const char* wanted) {
  T* p = std::get_if<T>(&Access::storage(v));
  if (p == nullptr) [[unlikely]]
    wrong_kind(wanted);
  return *p;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Length of the JSON number at the start of `s` (longest match, as the reader takes it), or 0
// when `s` does not start with a complete one.
std::size_t number_length(std::string_view s) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  if (i < n && s[i] == '-') ++i;
  if (i >= n) return 0;
  if (s[i] == '0') {
    ++i;
  } else if (s[i] >= '1' && s[i] <= '9') {
    while (i < n && is_digit(s[i])) ++i;
  } else {
    return 0;
  }
  if (i < n && s[i] == '.') {
    ++i;
    if (i >= n || !is_digit(s[i])) return 0;
    while (i < n && is_digit(s[i])) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= n || !is_digit(s[i])) return 0;
    while (i < n && is_digit(s[i])) ++i;
  }
  return i;
}

// The parts of a valid number text.
struct NumberParts {
  bool negative = false;
  std::string_view integer;   // no sign; "0" or no leading zero
  std::string_view fraction;  // digits after '.', may be empty
  std::int64_t exponent = 0;  // saturated far beyond any double's range
};

NumberParts split_number(std::string_view t) {
  NumberParts p;
  std::size_t i = 0;
  if (t[i] == '-') {
    p.negative = true;
    ++i;
  }
  std::size_t start = i;
  while (i < t.size() && is_digit(t[i])) ++i;
  p.integer = t.substr(start, i - start);
  if (i < t.size() && t[i] == '.') {
    start = ++i;
    while (i < t.size() && is_digit(t[i])) ++i;
    p.fraction = t.substr(start, i - start);
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool minus = false;
    if (t[i] == '+' || t[i] == '-') minus = t[i++] == '-';
    std::int64_t e = 0;
    for (; i < t.size(); ++i) {
      if (e < 1'000'000'000'000) e = e * 10 + (t[i] - '0');
    }
    p.exponent = minus ? -e : e;
  }
  return p;
}

// ---------------------------------------------------------------------------------------------
// Reading

// Why a handler call stopped the reader.
enum class Stop { kNone, kDepth, kSurrogate, kNumber };

// The stacks of a Builder, kept between texts by a Parser.
struct Stacks {
  std::vector<Value> values;
  std::vector<std::string> keys;
};

// Builds values on one flat stack; a closing bracket moves its items into a container reserved
// to the exact size, so no container grows while reading.
//
// It also tells whether the text is exactly what write() makes of its value (compact, no escape,
// no repeated key): each token must start right after the one before and its separator. The
// stream's position shows where: the reader calls the handler with the position at the start of
// the token, except for the literals null, true and false, where it is at their end. A string
// with an escape takes more bytes than it holds, so any escape counts as not canonical (the
// caller then writes the value itself).
class Builder {
 public:
  Builder(const char* buffer, std::string_view original, std::size_t max_depth,
          bool check_surrogates, bool check_numbers, rapidjson::InsituStringStream& stream,
          Stacks& stacks)
      : buffer_(buffer),
        original_(original),
        max_depth_(max_depth),
        check_surrogates_(check_surrogates),
        check_numbers_(check_numbers),
        stream_(stream),
        values_(stacks.values),
        keys_(stacks.keys) {
    values_.clear();
    keys_.clear();
    values_.reserve(64);
    keys_.reserve(64);
  }

  bool Null() {
    literal(4);
    return push(Storage());
  }
  bool Bool(bool b) {
    literal(b ? 4 : 5);
    return push(Storage(b));
  }
  // Numbers arrive as text only (kParseNumbersAsStringsFlag).
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(std::int64_t) { return false; }
  bool Uint64(std::uint64_t) { return false; }
  bool Double(double) { return false; }
  bool RawNumber(const char* str, rapidjson::SizeType length, bool) {
    // In-place reading hands out pointers into the buffer; the text comes from the original,
    // which differs from the buffer where a number had to be masked (see parse()).
    const std::size_t offset = static_cast<std::size_t>(str - buffer_);
    const std::string_view text = original_.substr(offset, length);
    // Over a masked buffer the reader has seen the mask, not the number.
    if (check_numbers_ && !is_number_text(text)) {
      stop_offset_ = offset;
      return stop(Stop::kNumber);
    }
    token(length, After::kValue);
    return push(Storage(Number{std::string(text)}));
  }
  bool String(const char* str, rapidjson::SizeType length, bool) {
    if (check_surrogates_ && has_lone_surrogate(str, length)) return stop(Stop::kSurrogate);
    token(std::size_t{length} + 2, After::kValue);
    return push(Storage(std::string(str, length)));
  }
  bool Key(const char* str, rapidjson::SizeType length, bool) {
    if (check_surrogates_ && has_lone_surrogate(str, length)) return stop(Stop::kSurrogate);
    token(std::size_t{length} + 2, After::kKey);
    keys_.emplace_back(str, length);
    return true;
  }
  bool StartObject() {
    token(1, After::kOpen);
    return open();
  }
  bool StartArray() {
    token(1, After::kOpen);
    return open();
  }
  bool EndArray(rapidjson::SizeType count) {
    token(1, After::kValue, true);
    --depth_;
    Array items;
    items.reserve(count);
    const auto first = values_.end() - count;
    std::move(first, values_.end(), std::back_inserter(items));
    values_.erase(first, values_.end());
    return push(Storage(std::move(items)));
  }
  bool EndObject(rapidjson::SizeType count) {
    token(1, After::kValue, true);
    --depth_;
    Object members;
    const auto first_value = values_.end() - count;
    const auto first_key = keys_.end() - count;
    const bool repeated = has_repeated_key(first_key, count);
    if (repeated) canonical_ = false;
    if (!repeated) {
      members.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        members.emplace_back(std::move(first_key[i]), std::move(first_value[i]));
      }
    } else {
      // A repeated key keeps its first position and takes the last value. Positions are found
      // first, while the keys still sit unmoved on the key stack.
      std::unordered_map<std::string_view, std::size_t> position;
      std::vector<std::size_t> target(count);
      for (std::size_t i = 0; i < count; ++i) {
        target[i] = position.try_emplace(first_key[i], position.size()).first->second;
      }
      members.reserve(position.size());
      for (std::size_t i = 0; i < count; ++i) {
        if (target[i] == members.size()) {
          members.emplace_back(std::move(first_key[i]), std::move(first_value[i]));
        } else {
          members[target[i]].second = std::move(first_value[i]);
        }
      }
    }
    values_.erase(first_value, values_.end());
    keys_.erase(first_key, keys_.end());
    return push(Storage(std::move(members)));
  }

  Stop stopped() const { return stopped_; }
  // Where the text that stopped the reader starts (for Stop::kNumber).
  std::size_t stop_offset() const { return stop_offset_; }
  Value take_result() { return std::move(values_.back()); }
  // Whether the whole text, `size` bytes, was read as written by write().
  bool canonical(std::size_t size) const { return canonical_ && end_ == size; }

 private:
  enum class After { kOpen, kKey, kValue };

  // A token of `length` bytes starting at `start` has been read: it is canonical when it starts
  // right after the token before and its one separator (',' between values, ':' after a key,
  // none after an opening bracket or before a closing one).
  void token(std::size_t length, After after, bool closing = false) {
    at(stream_.Tell(), length, after, closing);
  }
  void literal(std::size_t length) {
    const std::size_t end = stream_.Tell();
    at(end >= length ? end - length : 0, length, After::kValue, false);
  }
  void at(std::size_t start, std::size_t length, After after, bool closing) {
    if (!canonical_) return;
    const std::size_t separator = !closing && after_ != After::kOpen ? 1 : 0;
    if (start != end_ + separator) canonical_ = false;
    end_ = start + length;
    after_ = after;
  }

  bool push(Storage storage) {
    values_.push_back(Access::make(std::move(storage)));
    return true;
  }
  bool open() {
    if (++depth_ > max_depth_) return stop(Stop::kDepth);
    return true;
  }
  bool stop(Stop why) {
    stopped_ = why;
    return false;
  }

  // The reader's UTF-8 check refuses surrogates written raw, and it joins escaped pairs, but it
  // lets a lone escaped low surrogate (\udc00) through as the bytes ED B0 80, which is not
  // UTF-8. Any such byte pair here can only come from that escape.
  static bool has_lone_surrogate(const char* s, std::size_t n) {
    const char* end = s + n;
    while (const void* hit = std::memchr(s, '\xED', static_cast<std::size_t>(end - s))) {
      const char* p = static_cast<const char*>(hit);
      if (p + 1 < end && static_cast<unsigned char>(p[1]) >= 0xA0) return true;
      s = p + 1;
    }
    return false;
  }

  static bool has_repeated_key(std::vector<std::string>::iterator first, std::size_t count) {
    if (count < 2) return false;
    if (count <= 32) {
      // Records are small: a tiny open-addressing table of key positions (plus one; 0 is free),
      // hashed on the length and three bytes, so that most keys are never compared.
      std::array<std::uint8_t, 64> slot{};
      for (std::size_t i = 0; i < count; ++i) {
        const std::string& k = first[i];
        std::size_t h = k.size() * 0x9E3779B1u;
        if (!k.empty()) {
          h ^= static_cast<unsigned char>(k.front()) * 0x85EBCA77u ^
               static_cast<unsigned char>(k.back()) * 0xC2B2AE3Du ^
               static_cast<unsigned char>(k[k.size() / 2]) * 0x27D4EB2Fu;
        }
        h ^= h >> 15;
        for (std::size_t s = h & 63;; s = (s + 1) & 63) {
          if (slot[s] == 0) {
            slot[s] = static_cast<std::uint8_t>(i + 1);
            break;
          }
          if (first[slot[s] - 1] == k) return true;
        }
      }
      return false;
    }
    std::unordered_set<std::string_view> seen;
    seen.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (!seen.insert(first[i]).second) return true;
    }
    return false;
  }

  const char* buffer_;
  std::string_view original_;
  std::size_t max_depth_;
  bool check_surrogates_;
  bool check_numbers_;
  rapidjson::InsituStringStream& stream_;
  std::size_t depth_ = 0;
  Stop stopped_ = Stop::kNone;
  std::size_t stop_offset_ = 0;
  std::vector<Value>& values_;
  std::vector<std::string>& keys_;
  bool canonical_ = true;
  std::size_t end_ = 0;  // where the last token ended
  After after_ = After::kOpen;
};

// For texts that contain a number the reader refuses although it is valid JSON: RapidJSON 1.1
// checks that a number fits a double even when it only hands out the text, so "1e400" or a
// 400-digit integer fail with kParseErrorNumberTooBig. Such numbers are kept (as text), so the
// buffer is read again with every number outside strings replaced by "0e000..." of the same
// length; offsets, and so error positions, stay the same, and the builder takes the number
// texts from the original. Tokens are found the way the reader finds them; where the text is not
// JSON the reader stops at the same place with the same error either way. The mask ends in an
// exponent so that nothing after it can lengthen it: a "0.0" in place of "1e1" in "1e1e1" would
// read as the valid "0.0e1". (The builder checks every number of the original all the same.)
void mask_numbers(std::string& buffer) {
  const std::size_t n = buffer.size();
  std::size_t i = 0;
  std::size_t number_end = std::string::npos;  // where the last number token ended
  while (i < n) {
    const char c = buffer[i];
    if (c == '"') {
      for (++i; i < n && buffer[i] != '"'; ++i) {
        if (buffer[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '-' || is_digit(c)) {
      const std::size_t length = number_length(std::string_view(buffer).substr(i));
      if (length == 0) {
        ++i;
        continue;
      }
      // A number right after another one ("1-11") is not JSON; masked, the two would read as
      // one ("10.0"), so it stays as it is and the reader stops where it would anyway.
      const bool after_number = i == number_end;
      number_end = i + length;
      if (length >= 3 && !after_number) {
        buffer[i] = '0';
        buffer[i + 1] = 'e';
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(i + 2),
                  buffer.begin() + static_cast<std::ptrdiff_t>(i + length), '0');
      }
      i += length;
    } else {
      ++i;
    }
  }
}

// The reader's 16-byte string scan lets the control characters 0x1A to 0x1F through (it tests
// for bytes up to 0x19); its byte-by-byte reading refuses them, as every control character in a
// string. Whether `text` holds one, looked for eight bytes at a time.
bool has_control_the_scan_misses(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const char* p = text.data();
  const char* const end = p + text.size();
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // Nonzero when some byte is below 0x20: only then are the eight looked at one by one.
    if (((word - kOnes * 0x20) & ~word & kOnes * 0x80) == 0) continue;
    for (int i = 0; i < 8; ++i) {
      if (p[i] >= 0x1A && p[i] <= 0x1F) return true;
    }
  }
  for (; p != end; ++p) {
    if (*p >= 0x1A && *p <= 0x1F) return true;
  }
  return false;
}

// Whether the text holds an escape of a low surrogate (\udc00 to \udfff) anywhere; only then can
// a string hold a lone one, so most texts skip the check per string.
bool has_low_surrogate_escape(std::string_view text) {
  for (std::size_t i = text.find("\\u"); i != std::string_view::npos; i = text.find("\\u", i + 2)) {
    if (i + 3 < text.size() && (text[i + 2] == 'd' || text[i + 2] == 'D')) {
      const char c = text[i + 3];
      if ((c >= 'c' && c <= 'f') || (c >= 'C' && c <= 'F')) return true;
    }
  }
  return false;
}

// Offset of the backslash of the first lone low surrogate escape in the string literal that
// ends just before `end` (the offset after its closing quote).
std::size_t lone_surrogate_offset(std::string_view text, std::size_t end) {
  // The opening quote is the nearest '"' before the closing one that is not escaped, i.e. not
  // preceded by an odd number of backslashes.
  std::size_t open = end - 1;
  for (;;) {
    open = text.rfind('"', open - 1);
    std::size_t slashes = 0;
    while (open - slashes > 0 && text[open - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) break;
  }
  bool after_high = false;
  for (std::size_t i = open + 1; i + 1 < end; ++i) {
    if (text[i] != '\\') {
      after_high = false;
      continue;
    }
    if (text[i + 1] != 'u') {
      after_high = false;
      ++i;
      continue;
    }
    unsigned code = 0;
    std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16);
    if (code >= 0xDC00 && code <= 0xDFFF && !after_high) return i;
    after_high = code >= 0xD800 && code <= 0xDBFF;
    i += 5;
  }
  return open;  // not reached for a string the builder refused
}

const char* describe(rapidjson::ParseErrorCode code, std::string_view text, std::size_t offset) {
  const bool at_end = offset >= text.size();
  const char before = offset > 0 && offset <= text.size() ? text[offset - 1] : '\0';
  switch (code) {
    case rapidjson::kParseErrorDocumentEmpty:
    case rapidjson::kParseErrorValueInvalid:
      if (before == '-') return "invalid number";
      if (at_end) return "EOF while parsing a value";
      if (before >= 'a' && before <= 'z') return "invalid literal";
      return "expected value";
    case rapidjson::kParseErrorDocumentRootNotSingular:
      return "trailing characters";
    case rapidjson::kParseErrorObjectMissName:
      return at_end ? "EOF while parsing an object" : "key must be a string";
    case rapidjson::kParseErrorObjectMissColon:
      return at_end ? "EOF while parsing an object" : "expected ':'";
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
      return at_end ? "EOF while parsing an object" : "expected ',' or '}'";
    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
      return at_end ? "EOF while parsing an array" : "expected ',' or ']'";
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
      return "invalid escape";
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
      return "invalid unicode code point";
    case rapidjson::kParseErrorStringEscapeInvalid:
      // Reported both for a bad escape (at its backslash) and for a raw control character.
      if (!at_end && static_cast<unsigned char>(text[offset]) < 0x20) {
        return "control character in string";
      }
      if (offset + 1 >= text.size()) return "EOF while parsing a string";
      return "invalid escape";
    case rapidjson::kParseErrorStringMissQuotationMark:
      // The reader stops at a zero byte; inside the text that is a control character.
      return at_end ? "EOF while parsing a string" : "control character in string";
    case rapidjson::kParseErrorStringInvalidEncoding:
      return "invalid UTF-8 in string";
    case rapidjson::kParseErrorNumberMissFraction:
    case rapidjson::kParseErrorNumberMissExponent:
    case rapidjson::kParseErrorNumberTooBig:
      return "invalid number";
    case rapidjson::kParseErrorTermination:
    case rapidjson::kParseErrorUnspecificSyntaxError:
    case rapidjson::kParseErrorNone:
      break;
  }
  return "syntax error";
}

std::string located(const char* description, std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t last_break = before.rfind('\n');
  const std::size_t column =
      offset - (last_break == std::string_view::npos ? 0 : last_break + 1) + 1;
  std::string out = description;
  out += " at line ";
  out += std::to_string(line);
  out += " column ";
  out += std::to_string(column);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Writing

// 0: written as is; 1: short escape; 2: \u00xx.
constexpr auto kEscapeClass = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = 2;
  for (unsigned char c : {'\b', '\f', '\n', '\r', '\t', '"', '\\'}) t[c] = 1;
  return t;
}();

void append_quoted(std::string_view s, std::string& out) {
  out.push_back('"');
  const char* p = s.data();
  const char* const end = p + s.size();
  const char* run = p;
  for (; p != end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const unsigned char kind = kEscapeClass[c];
    if (kind == 0) [[likely]]
      continue;
    out.append(run, static_cast<std::size_t>(p - run));
    run = p + 1;
    char buf[6] = {'\\', 0, 0, 0, 0, 0};
    if (kind == 1) {
      switch (c) {
        case '\b':
          buf[1] = 'b';
          break;
        case '\f':
          buf[1] = 'f';
          break;
        case '\n':
          buf[1] = 'n';
          break;
        case '\r':
          buf[1] = 'r';
          break;
        case '\t':
          buf[1] = 't';
          break;
        default:
          buf[1] = static_cast<char>(c);
          break;
      }
      out.append(buf, 2);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      buf[1] = 'u';
      buf[2] = '0';
      buf[3] = '0';
      buf[4] = kHex[c >> 4];
      buf[5] = kHex[c & 0xF];
      out.append(buf, 6);
    }
  }
  out.append(run, static_cast<std::size_t>(end - run));
  out.push_back('"');
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Value

Value Value::boolean(bool b) {
  return Value(Storage(b));
}

std::optional<Value> Value::number(std::string text) {
  if (!is_number_text(text)) return std::nullopt;
  return Value(Storage(Number{std::move(text)}));
}

Value Value::integer(std::int64_t n) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  return Value(Storage(Number{std::string(buf, r.ptr)}));
}

Value Value::unsigned_integer(std::uint64_t n) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  return Value(Storage(Number{std::string(buf, r.ptr)}));
}

Value Value::real(double d) {
  if (!std::isfinite(d)) return Value();
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);  // shortest text that reads back as d
  return Value(Storage(Number{std::string(buf, r.ptr)}));
}

Value Value::string(std::string s) {
  return Value(Storage(std::move(s)));
}
Value Value::array(Array items) {
  return Value(Storage(std::move(items)));
}
Value Value::object(Object members) {
  return Value(Storage(std::move(members)));
}

bool Value::as_bool() const {
  return held<bool>(*this, "a boolean");
}
const std::string& Value::number_text() const {
  return held<Number>(*this, "a number").text;
}
const std::string& Value::as_string() const {
  return held<std::string>(*this, "a string");
}
const Array& Value::items() const {
  return held<Array>(*this, "an array");
}
Array& Value::items() {
  return held<Array>(*this, "an array");
}
const Object& Value::members() const {
  return held<Object>(*this, "an object");
}
Object& Value::members() {
  return held<Object>(*this, "an object");
}

void Value::release_children() noexcept {
  // Moves every non-empty container below this one onto a list and empties them one by one, so
  // each destructor only meets leaves and empty containers.
  std::vector<Value> pending;
  auto take_children = [&pending](Value& v) {
    auto defer = [&pending](Value& child) {
      if (const Array* a = std::get_if<Array>(&child.storage_); a != nullptr && !a->empty()) {
        pending.push_back(std::move(child));
      } else if (const Object* o = std::get_if<Object>(&child.storage_);
                 o != nullptr && !o->empty()) {
        pending.push_back(std::move(child));
      }
    };
    if (Array* a = std::get_if<Array>(&v.storage_)) {
      for (Value& item : *a) defer(item);
    } else if (Object* o = std::get_if<Object>(&v.storage_)) {
      for (Member& m : *o) defer(m.second);
    }
  };
  take_children(*this);
  while (!pending.empty()) {
    Value v = std::move(pending.back());
    pending.pop_back();
    take_children(v);
  }
}

std::optional<double> Value::to_double() const {
  const Number* n = std::get_if<Number>(&storage_);
  if (n == nullptr) return std::nullopt;
  const std::string& t = n->text;
  double d = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), d);
  if (r.ec == std::errc()) return d;
  // Out of range: from_chars reports overflow and underflow alike; the decimal exponent of the
  // first significant digit tells them apart.
  const NumberParts p = split_number(t);
  std::int64_t magnitude = 0;
  if (p.integer != "0") {
    magnitude = p.exponent + static_cast<std::int64_t>(p.integer.size()) - 1;
  } else {
    const std::size_t first = p.fraction.find_first_not_of('0');
    magnitude =
        p.exponent - static_cast<std::int64_t>(first == std::string_view::npos ? 0 : first + 1);
  }
  const double result = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return p.negative ? -result : result;
}

std::optional<std::int64_t> Value::to_int64() const {
  const Number* n = std::get_if<Number>(&storage_);
  if (n == nullptr) return std::nullopt;
  const NumberParts p = split_number(n->text);
  // The value is digits x 10^scale, with the fraction's digits appended to the integer's.
  std::string digits;
  digits.reserve(p.integer.size() + p.fraction.size());
  digits.append(p.integer);
  digits.append(p.fraction);
  std::int64_t scale = p.exponent - static_cast<std::int64_t>(p.fraction.size());
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;  // "0", "-0", "0.0e5"
  const std::size_t last = digits.find_last_not_of('0');
  scale += static_cast<std::int64_t>(digits.size() - 1 - last);
  std::string_view significant = std::string_view(digits).substr(first, last - first + 1);
  if (scale < 0) return std::nullopt;  // a fraction remains
  if (static_cast<std::int64_t>(significant.size()) + scale > 19) return std::nullopt;
  // At most 19 digits: fits unsigned 64-bit arithmetic.
  std::uint64_t magnitude = 0;
  for (char c : significant) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  for (std::int64_t i = 0; i < scale; ++i) {
    if (magnitude > std::numeric_limits<std::uint64_t>::max() / 10) return std::nullopt;
    magnitude *= 10;
  }
  constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int64_t>::max();
  if (p.negative) {
    if (magnitude > kMaxPositive + 1) return std::nullopt;
    return magnitude == kMaxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                         : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMaxPositive) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

const Value* Value::find(std::string_view key) const {
  const Object* o = std::get_if<Object>(&storage_);
  if (o == nullptr) return nullptr;
  for (const Member& m : *o) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value&>(*this).find(key));
}

void Value::set(std::string key, Value value) {
  Object& o = held<Object>(*this, "an object");
  for (Member& m : o) {
    if (m.first == key) {
      m.second = std::move(value);
      return;
    }
  }
  o.emplace_back(std::move(key), std::move(value));
}

bool Value::erase(std::string_view key) {
  Object* o = std::get_if<Object>(&storage_);
  if (o == nullptr) return false;
  for (auto it = o->begin(); it != o->end(); ++it) {
    if (it->first == key) {
      o->erase(it);
      return true;
    }
  }
  return false;
}

bool operator==(const Value& a, const Value& b) {
  // A work list of pairs still to compare, instead of recursion.
  std::vector<std::pair<const Value*, const Value*>> pending;
  pending.emplace_back(&a, &b);
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x->storage_.index() != y->storage_.index()) return false;
    switch (x->kind()) {
      case Kind::kNull:
        break;
      case Kind::kBool:
        if (std::get<bool>(x->storage_) != std::get<bool>(y->storage_)) return false;
        break;
      case Kind::kNumber:
        if (std::get<Number>(x->storage_).text != std::get<Number>(y->storage_).text) return false;
        break;
      case Kind::kString:
        if (std::get<std::string>(x->storage_) != std::get<std::string>(y->storage_)) return false;
        break;
      case Kind::kArray: {
        const Array& xa = std::get<Array>(x->storage_);
        const Array& ya = std::get<Array>(y->storage_);
        if (xa.size() != ya.size()) return false;
        for (std::size_t i = 0; i < xa.size(); ++i) pending.emplace_back(&xa[i], &ya[i]);
        break;
      }
      case Kind::kObject: {
        const Object& xo = std::get<Object>(x->storage_);
        const Object& yo = std::get<Object>(y->storage_);
        if (xo.size() != yo.size()) return false;
        if (xo.size() <= 32) {
          for (const Member& m : xo) {
            const Value* other = y->find(m.first);
            if (other == nullptr) return false;
            pending.emplace_back(&m.second, other);
          }
        } else {
          std::unordered_map<std::string_view, const Value*> index;
          index.reserve(yo.size());
          for (const Member& m : yo) index.try_emplace(m.first, &m.second);
          for (const Member& m : xo) {
            const auto it = index.find(m.first);
            if (it == index.end()) return false;
            pending.emplace_back(&m.second, it->second);
          }
        }
        break;
      }
    }
  }
  return true;
}

bool is_number_text(std::string_view text) {
  return !text.empty() && number_length(text) == text.size();
}

// ---------------------------------------------------------------------------------------------
// parse

struct Parser::State {
  std::string buffer;
  Stacks stacks;
};

Parser::Parser(ParseOptions options) : options_(options), state_(std::make_unique<State>()) {}
Parser::~Parser() = default;
Parser::Parser(Parser&&) noexcept = default;
Parser& Parser::operator=(Parser&&) noexcept = default;

std::expected<Value, std::string> Parser::parse(std::string_view text) {
  constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag |
                              rapidjson::kParseIterativeFlag;
  constexpr unsigned kCheckingFlags = kFlags | rapidjson::kParseValidateEncodingFlag;
  canonical_ = false;
  // In-place reading needs a writable, zero-terminated buffer; it is also the fastest mode, as
  // strings and numbers are handed out without an extra copy. The reader's UTF-8 check takes
  // every byte a lead byte announces (up to three) before it judges them, also past the end of
  // the text; its string scan loads aligned blocks of 16 bytes. Zero bytes after the text (the
  // first ends it for the reader) keep both inside the buffer.
  constexpr std::size_t kPadding = 16;
  std::string& buffer = state_->buffer;
  const auto fill = [&](std::string_view source) {
    buffer.reserve(source.size() + kPadding);
    buffer.assign(source);
    buffer.append(kPadding, '\0');
  };
  fill(text);
  const bool check_surrogates = has_low_surrogate_escape(text);
  // A text that is valid UTF-8 throughout is read without the reader's own check, which goes
  // byte by byte, and so with its faster string scan; any other text, and one with a control
  // character that scan misses, is read with it, so that its fault is told as always.
  const bool checked_before = text::is_utf8(text) && !has_control_the_scan_misses(text);
  for (int attempt = 0;; ++attempt) {
    rapidjson::InsituStringStream stream(buffer.data());
    Builder builder(buffer.data(), text, options_.max_depth, check_surrogates, attempt > 0, stream,
                    state_->stacks);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = checked_before
                                              ? reader.Parse<kFlags>(stream, builder)
                                              : reader.Parse<kCheckingFlags>(stream, builder);
    if (!result.IsError()) {
      // The reader stops at a zero byte as at the end of the text.
      if (stream.Tell() < text.size())
        return std::unexpected(located("trailing characters", text, stream.Tell()));
      canonical_ = builder.canonical(text.size());
      return builder.take_result();
    }
    const std::size_t offset = result.Offset();
    if (result.Code() == rapidjson::kParseErrorNumberTooBig && attempt == 0) {
      fill(text);
      mask_numbers(buffer);
      continue;
    }
    if (result.Code() == rapidjson::kParseErrorTermination) {
      switch (builder.stopped()) {
        case Stop::kDepth:
          return std::unexpected(located("recursion limit exceeded", text, offset));
        case Stop::kSurrogate:
          return std::unexpected(
              located("invalid unicode code point", text, lone_surrogate_offset(text, offset)));
        case Stop::kNumber:
          return std::unexpected(located("invalid number", text, builder.stop_offset()));
        case Stop::kNone:
          break;
      }
    }
    return std::unexpected(located(describe(result.Code(), text, offset), text, offset));
  }
}

std::expected<Value, std::string> parse(std::string_view text, ParseOptions options) {
  return Parser(options).parse(text);
}

// ---------------------------------------------------------------------------------------------
// write

std::optional<std::size_t> value_length(std::string_view text) {
  // The end of the string whose opening quote is at `at`, just past its closing quote.
  const auto string_end = [text](std::size_t at) -> std::optional<std::size_t> {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
      if (text[i] == '\\') {
        ++i;
      } else if (text[i] == '"') {
        return i + 1;
      }
    }
    return std::nullopt;
  };
  if (text.empty()) return std::nullopt;
  if (text[0] == '"') return string_end(0);
  if (text[0] != '{' && text[0] != '[') {
    const std::size_t end = text.find_first_of(",]}: \t\n\r");
    return end == std::string_view::npos ? text.size() : end;
  }
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      const auto end = string_end(i);
      if (!end) return std::nullopt;
      i = *end - 1;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return std::nullopt;
}

void write_to(const Value& value, std::string& out) {
  // One frame per open container: the container and the index of its next child.
  struct Frame {
    const Value* container;
    std::size_t next;
  };
  std::vector<Frame> open;
  const Value* current = &value;
  for (;;) {
    const Storage& s = Access::storage(*current);
    switch (current->kind()) {
      case Kind::kNull:
        out.append("null");
        break;
      case Kind::kBool:
        out.append(std::get<bool>(s) ? "true" : "false");
        break;
      case Kind::kNumber:
        out.append(std::get<Number>(s).text);
        break;
      case Kind::kString:
        append_quoted(std::get<std::string>(s), out);
        break;
      case Kind::kArray:
        out.push_back('[');
        open.push_back({current, 0});
        break;
      case Kind::kObject:
        out.push_back('{');
        open.push_back({current, 0});
        break;
    }
    current = nullptr;
    while (current == nullptr && !open.empty()) {
      Frame& f = open.back();
      const Storage& cs = Access::storage(*f.container);
      if (const Array* a = std::get_if<Array>(&cs)) {
        if (f.next < a->size()) {
          if (f.next > 0) out.push_back(',');
          current = &(*a)[f.next++];
        } else {
          out.push_back(']');
          open.pop_back();
        }
      } else {
        const Object& o = std::get<Object>(cs);
        if (f.next < o.size()) {
          if (f.next > 0) out.push_back(',');
          const Member& m = o[f.next++];
          append_quoted(m.first, out);
          out.push_back(':');
          current = &m.second;
        } else {
          out.push_back('}');
          open.pop_back();
        }
      }
    }
    if (current == nullptr) return;
  }
}

std::string write(const Value& value) {
  std::string out;
  write_to(value, out);
  return out;
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  append_quoted(s, out);
  return out;
}

}  // namespace qelvo::json
