// UTF-8 checking with the error positions and lengths of the maximal-subpart rule: a bad
// sequence is as long as the longest start of a valid sequence found there (at least one byte).
#include <cstdint>
#include <string>

#include "storage/storage.h"

namespace qelvo::storage {

std::expected<void, std::string> check_utf8(std::string_view bytes) {
  const std::size_t size = bytes.size();
  auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  auto invalid = [](std::size_t length, std::size_t index) {
    return std::unexpected("invalid utf-8 sequence of " + std::to_string(length) +
                           " bytes from index " + std::to_string(index));
  };
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t lead = at(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t width;
    // The range the second byte must fall in; later bytes are plain continuation bytes.
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      width = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      width = 3;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      width = 4;
      if (lead == 0xF0) low = 0x90;   // no overlong forms
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return invalid(1, i);
    }
    for (std::size_t k = 1; k < width; ++k) {
      if (i + k >= size) {
        return std::unexpected("incomplete utf-8 byte sequence from index " + std::to_string(i));
      }
      const std::uint8_t b = at(i + k);
      const bool fits = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
      if (!fits) return invalid(k, i);
    }
    i += width;
  }
  return {};
}

}  // namespace qelvo::storage
