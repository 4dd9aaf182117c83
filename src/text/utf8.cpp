#include "text/utf8.h"

#include <cstdint>
#include <cstring>

namespace qelvo::text {

CodePoint next_code_point(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t width;
  char32_t value;
  // The range the second byte must fall in; it rules out overlong forms, surrogates and values
  // above U+10FFFF. Later bytes are plain continuation bytes.
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    width = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    width = 3, value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    width = 4, value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {0, 1, false};
  }
  for (std::size_t k = 1; k < width; ++k) {
    if (k >= text.size()) return {0, k, false, true};
    const std::uint8_t b = byte(k);
    const bool fits = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!fits) return {0, k, false};
    value = (value << 6) | (b & 0x3F);
  }
  return {value, width, true};
}

bool is_utf8(std::string_view text) {
  // Whole texts are checked before they are read (every JSON text is): runs of ASCII are passed
  // eight bytes at a time and two-byte sequences (Arabic letters) without a full decode.
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if ((word & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    const auto lead = static_cast<std::uint8_t>(*p);
    if (lead < 0x80) {
      ++p;
    } else if (lead >= 0xC2 && lead <= 0xDF && end - p >= 2 &&
               (static_cast<std::uint8_t>(p[1]) & 0xC0) == 0x80) {
      p += 2;
    } else {
      const CodePoint cp = next_code_point(std::string_view(p, static_cast<std::size_t>(end - p)));
      if (!cp.valid) return false;
      p += cp.length;
    }
  }
  return true;
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const CodePoint cp = next_code_point(text);
    if (cp.valid) {
      out.append(text.substr(0, cp.length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    text.remove_prefix(cp.length);
  }
  return out;
}

}  // namespace qelvo::text
