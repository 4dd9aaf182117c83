// UTF-8 checks for texts that come from the disk or the system (file contents, paths) before
// they become JSON text, which must be valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qelvo::text {

// One step of decoding: the code point at the start of a text and the bytes it takes. A sequence
// that is not valid UTF-8 (overlong, a surrogate, above U+10FFFF, cut short) is `valid` false,
// with `length` the bytes of its longest valid beginning, at least one: the unit that one
// U+FFFD stands for.
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;
  bool valid = false;
};
// `text` must not be empty.
CodePoint next_code_point(std::string_view text);

bool is_utf8(std::string_view text);

// `text` with every invalid sequence replaced by U+FFFD, one per unit as above.
std::string utf8_lossy(std::string_view text);

}  // namespace qelvo::text
