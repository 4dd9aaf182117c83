/*
 * Parses the host part of a URL into its serialised form, or an error message constant. parse_host
 * sends "[...]" to parse_ipv6 and non-special schemes to parse_opaque_host. Every other host is
 * percent-decoded, turned back into code points, converted by domain_to_ascii, checked for
 * forbidden code points, and, when its last label looks numeric, parsed as IPv4. domain_to_ascii
 * only lower-cases an all-ASCII domain with no "xn--" label. Otherwise it goes label by label,
 * passing international or ACE labels to libidn2.
 */
#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "url/internal.h"
#include "url/url.h"

namespace qelvo::url::detail {
namespace {

bool is_ascii_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}
bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
// Only meaningful for a hex digit; callers check is_ascii_hex_digit first.
int hex_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
  return static_cast<int>(c - U'A' + 10);
}
char32_t ascii_lower(char32_t c) {
  return (c >= U'A' && c <= U'Z') ? c + 32 : c;
}

bool is_forbidden_host_code_point(char32_t c) {
  // The explicit 16 covers exactly the listed characters, and NUL is tested separately.
  return std::u32string_view{U"\t\n\r #/:<>?@[\\]^|", 16}.find(c) != std::u32string_view::npos ||
         c == 0;
}
bool is_forbidden_domain_code_point(char32_t c) {
  // The domain set adds every C0 control, "%" and DEL to the host set.
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == U'%' || c == 0x7F;
}

// Empty parts are kept: "a..b" gives {"a", "", "b"} and "" gives {""}. The vector is never empty,
// which callers rely on when they use back().
std::vector<std::u32string_view> split(std::u32string_view text, char32_t separator) {
  std::vector<std::u32string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::u32string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// The IPv4 number parser. Values are saturated just above 2^32: anything that large fails the
// address anyway, and the saturation keeps long digit runs from overflowing.
std::optional<std::uint64_t> parse_ipv4_number(std::u32string_view input) {
  // A "0x" or "0X" prefix selects hex. A leading "0" followed by anything selects octal, while "0"
  // alone stays decimal. "0x" with nothing after it reads as 0.
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == U'0' && (input[1] == U'x' || input[1] == U'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == U'0') {
    input.remove_prefix(1);
    radix = 8;
  }
  constexpr std::uint64_t kCap = (std::uint64_t{1} << 32) + 1;
  std::uint64_t value = 0;
  for (const char32_t c : input) {
    int digit = -1;
    if (radix == 16 && is_ascii_hex_digit(c)) digit = hex_value(c);
    if (radix == 10 && is_ascii_digit(c)) digit = static_cast<int>(c - U'0');
    if (radix == 8 && c >= U'0' && c <= U'7') digit = static_cast<int>(c - U'0');
    if (digit < 0) return std::nullopt;
    // value never exceeds kCap before the multiply, so value * 16 cannot overflow 64 bits.
    value =
        std::min(kCap, value * static_cast<std::uint64_t>(radix) + static_cast<unsigned>(digit));
  }
  return value;
}

// A single trailing empty label from a final dot is ignored, so "1.2.3.4." ends in "4". The last
// label counts as a number if it is all digits or parses as an IPv4 number: "example.0x1f"
// qualifies, and so would "example.1".
bool ends_in_a_number(std::u32string_view input) {
  std::vector<std::u32string_view> parts = split(input, U'.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::u32string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

std::expected<std::string, std::string> parse_ipv4(std::u32string_view input) {
  std::vector<std::u32string_view> parts = split(input, U'.');
  // One trailing dot is allowed, as in "1.2.3.4.".
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::unexpected(std::string(kInvalidIpv4));
  std::vector<std::uint64_t> numbers;
  for (const std::u32string_view part : parts) {
    const std::optional<std::uint64_t> n = parse_ipv4_number(part);
    if (!n) return std::unexpected(std::string(kInvalidIpv4));
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    // Every number except the last must fit in one byte.
    if (numbers[i] > 255) return std::unexpected(std::string(kInvalidIpv4));
  }
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::unexpected(std::string(kInvalidIpv4));
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  // Prints the four bytes from highest to lowest in dotted decimal.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift > 0) out.push_back('.');
  }
  return out;
}

std::expected<std::string, std::string> parse_ipv6(std::u32string_view input) {
  const auto fail = [] { return std::unexpected(std::string(kInvalidIpv6)); };
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  std::optional<int> compress;
  std::size_t p = 0;
  // Reading past the end answers kEof, so every lookahead below is bounds-free.
  const auto at = [&](std::size_t i) -> char32_t {
    return i < input.size() ? input[i] : 0xFFFFFFFF;
  };
  constexpr char32_t kEof = 0xFFFFFFFF;

  // A leading ":" must be "::". Piece 0 is left as the start of the compressed run, and compress
  // records the index after it.
  if (at(p) == U':') {
    if (at(p + 1) != U':') return fail();
    p += 2;
    compress = ++piece_index;
  }
  while (at(p) != kEof) {
    if (piece_index == 8) return fail();
    // After a piece, its colon has already been consumed, so a colon here is a second colon, which
    // means "::". Only one "::" is allowed.
    if (at(p) == U':') {
      if (compress) return fail();
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // At most four hex digits make a piece. A fifth digit is followed by neither ":", "." nor the
    // end, so it fails below.
    while (length < 4 && is_ascii_hex_digit(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p, ++length;
    }
    // A dot means the digits just read begin an embedded IPv4 address. They are re-read as
    // decimal, and they need two free pieces, so piece_index must be 6 or less.
    if (at(p) == U'.') {
      if (length == 0) return fail();
      p -= static_cast<std::size_t>(length);
      if (piece_index > 6) return fail();
      int numbers_seen = 0;
      while (at(p) != kEof) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == U'.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail();
          }
        }
        if (!is_ascii_digit(at(p))) return fail();
        while (is_ascii_digit(at(p))) {
          const unsigned number = at(p) - U'0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return fail();
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return fail();
          ++p;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return fail();
      break;
    }
    if (at(p) == U':') {
      ++p;
      // A single trailing colon, as in "1:", is refused.
      if (at(p) == kEof) return fail();
    } else if (at(p) != kEof) {
      return fail();
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // The pieces after the "::" are moved to the end, last first. For "1::2", pieces are [1, 2],
  // compress is 1 and swaps is 1, so address[7] trades with address[1], giving [1, 0, 0, 0, 0, 0,
  // 0, 2].
  if (compress) {
    int swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index, --swaps;
    }
  } else if (piece_index != 8) {
    return fail();
  }

  // Serialise: the first longest run of two or more zero pieces becomes "::".
  int best_start = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) best_start = i, best_length = j - i;
    i = j;
  }
  std::string out = "[";
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      // At the start the run writes "::". Otherwise the previous piece already wrote its ":", so
      // one more is enough; a run that ends at piece 7 yields a trailing "::".
      out += (i == 0) ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    const unsigned piece = address[i];
    bool started = false;
    // Lower-case hex without leading zeros, and "0" for a zero piece.
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

std::expected<std::string, std::string> parse_opaque_host(std::u32string_view input) {
  for (const char32_t c : input) {
    // "%" is not forbidden here, so an opaque host may carry its own escapes. Everything else
    // outside printable ASCII is escaped below.
    if (is_forbidden_host_code_point(c))
      return std::unexpected(std::string(kInvalidDomainCharacter));
  }
  std::string out;
  for (const char32_t c : input) append_percent_encoded(out, c, EncodeSet::kC0Control);
  return out;
}

// Only "%" followed by two hex digits decodes, so "%zz" and a trailing "%4" stay as text. The
// result may be invalid UTF-8, which decode_utf8 later turns into U+FFFD.
std::string percent_decode(std::string_view text) {
  const auto hex = [&](std::size_t i) {
    return i < text.size() && is_ascii_hex_digit(static_cast<unsigned char>(text[i]));
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && hex(i + 1) && hex(i + 2)) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(text[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(text[i + 2]))));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool is_label_separator(char32_t c) {
  // Full stop and the three dots that UTS #46 maps to it.
  return c == U'.' || c == U'\u3002' || c == U'\uFF0E' || c == U'\uFF61';
}

// Code points that the system's libidn2 (Debian 12: 2.3.3) reads with an older Unicode table
// than the standard's current one, so that a label holding one would name another host than the
// one a browser goes to, or one a browser refuses: U+1E9E (capital sharp s) maps to "ss" there
// and to "ß" now; U+1171E (an Ahom sign) became a spacing mark, which the bidirectional rule
// refuses in a right-to-left label. Found by comparing what this parser makes of every code point
// alone, after "a" or an Arabic letter, before an Arabic letter, and on either side of a
// zero-width non-joiner with what the standard's reference implementation (whatwg-url, Unicode
// 17) makes of it: these two were the only ones accepted differently. A label holding one is
// refused rather than sent on to a host the link does not name.
constexpr std::array<char32_t, 2> kOlderInTheSystemTable = {U'\U00001E9E', U'\U0001171E'};

bool starts_with_ace_prefix(std::u32string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == U'x' && ascii_lower(label[1]) == U'n' &&
         label[2] == U'-' && label[3] == U'-';
}

}  // namespace

// The shortcut applies only when every code point is ASCII and no "."-separated label starts with
// "xn--" in any case. The domain is then just lower-cased.
std::expected<std::string, std::string> domain_to_ascii(std::u32string_view domain) {
  const bool ascii = std::all_of(domain.begin(), domain.end(), [](char32_t c) { return c < 0x80; });
  std::string out;
  if (ascii) {
    const std::vector<std::u32string_view> labels = split(domain, U'.');
    if (std::none_of(labels.begin(), labels.end(), starts_with_ace_prefix)) {
      for (const char32_t c : domain) out.push_back(static_cast<char>(ascii_lower(c)));
      if (out.empty()) return std::unexpected(std::string(kInvalidIdn));
      return out;
    }
  }
  // Label by label, so that plain ASCII labels stay as the standard keeps them (libidn2 would
  // apply IDNA2008's hyphen and length rules to them too).
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < domain.size() && !is_label_separator(domain[end])) ++end;
    const std::u32string_view label = domain.substr(start, end - start);
    const bool ascii_label =
        std::all_of(label.begin(), label.end(), [](char32_t c) { return c < 0x80; });
    if (ascii_label && !starts_with_ace_prefix(label)) {
      for (const char32_t c : label) out.push_back(static_cast<char>(ascii_lower(c)));
    } else {
      // These code points are refused before libidn2 sees the label.
      if (std::find_first_of(label.begin(), label.end(), kOlderInTheSystemTable.begin(),
                             kOlderInTheSystemTable.end()) != label.end()) {
        return std::unexpected(std::string(kInvalidIdn));
      }
      std::string utf8;
      // ASCII letters are lower-cased before the label goes to libidn2 as UTF-8.
      for (const char32_t c : label) append_utf8(utf8, ascii_lower(c));
      char* converted = nullptr;
      // NFC-normalised input with nontransitional mapping. libidn2 allocates converted, and it is
      // released with idn2_free on both the failure and the success path.
      const int rc =
          idn2_to_ascii_8z(utf8.c_str(), &converted, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
      if (rc != IDN2_OK) {
        idn2_free(converted);
        return std::unexpected(std::string(kInvalidIdn));
      }
      out += converted;
      idn2_free(converted);
    }
    // A trailing separator leaves a final empty label that adds nothing, so "a." stays "a.".
    if (end >= domain.size()) break;
    out.push_back('.');
    start = end + 1;
  }
  if (out.empty()) return std::unexpected(std::string(kInvalidIdn));
  return out;
}

std::expected<std::string, std::string> parse_host(std::u32string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == U'[') {
    // The brackets are stripped before parse_ipv6, which sees only the address text.
    if (input.back() != U']' || input.size() < 2) return std::unexpected(std::string(kInvalidIpv6));
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (is_opaque) return parse_opaque_host(input);
  std::string utf8;
  for (const char32_t c : input) append_utf8(utf8, c);
  // Re-encoding to UTF-8 lets "%XX" escapes decode into bytes, which are then read back as code
  // points.
  const std::u32string domain = decode_utf8(percent_decode(utf8));
  std::expected<std::string, std::string> ascii = domain_to_ascii(domain);
  if (!ascii) return ascii;
  // Forbidden characters are checked on the converted text, so one produced by decoding or mapping
  // is refused too.
  for (const char c : *ascii) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return std::unexpected(std::string(kInvalidDomainCharacter));
    }
  }
  const std::u32string ascii_points = decode_utf8(*ascii);
  if (ends_in_a_number(ascii_points)) return parse_ipv4(ascii_points);
  return ascii;
}

}  // namespace qelvo::url::detail
