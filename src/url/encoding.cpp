/*
 * Holds the URL parser's text helpers: decoding UTF-8 into code points, encoding code points back,
 * and percent-encoding. in_encode_set decides whether a code point must be escaped for a given
 * part of a URL. append_percent_encoded then writes either the plain UTF-8 bytes or each byte as
 * "%XX".
 */
#include "url/internal.h"

#include "text/utf8.h"

namespace qelvo::url::detail {

std::u32string decode_utf8(std::string_view text) {
  // The Encoding Standard's UTF-8 decoder: a broken sequence becomes one U+FFFD and the byte
  // that broke it starts the next sequence.
  std::u32string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const text::CodePoint point = text::next_code_point(text);
    // An invalid sequence yields one U+FFFD per call, and that call's length is what gets skipped.
    out.push_back(point.valid ? point.value : U'\uFFFD');
    text.remove_prefix(point.length);
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  // The code point's range picks 1 to 4 bytes. For example, U+20AC becomes E2 82 AC: 0xE0|2,
  // 0x80|((0x20AC>>6)&0x3F)=0x82, and 0x80|0x2C=0xAC.
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool in_encode_set(char32_t c, EncodeSet set) {
  // Controls, DEL and everything non-ASCII are escaped in every set. Space passes this test and is
  // escaped only by the sets that list it.
  if (c < 0x20 || c > 0x7E) return true;
  // Each set's extra characters are spelled out in full rather than built from the smaller sets.
  const std::u32string_view extra = [set] {
    switch (set) {
      case EncodeSet::kC0Control:
        return std::u32string_view{};
      case EncodeSet::kFragment:
        return std::u32string_view{U" \"<>`"};
      case EncodeSet::kQuery:
        return std::u32string_view{U" \"#<>"};
      case EncodeSet::kSpecialQuery:
        return std::u32string_view{U" \"#<>'"};
      case EncodeSet::kPath:
        return std::u32string_view{U" \"#<>?`{}"};
      case EncodeSet::kUserinfo:
        return std::u32string_view{U" \"#<>?`{}/:;=@[\\]^|"};
    }
    return std::u32string_view{};
  }();
  return extra.find(c) != std::u32string_view::npos;
}

void append_percent_encoded(std::string& out, char32_t c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    append_utf8(out, c);
    return;
  }
  // The UTF-8 bytes are built first so that each one gets its own escape: U+00E9 becomes "%C3%A9".
  std::string bytes;
  append_utf8(bytes, c);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
}

}  // namespace qelvo::url::detail
