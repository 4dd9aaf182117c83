// The one UTF-8 decoder. Texts that come from the disk, the system or the page (file contents,
// paths, links) are checked or decoded here before they become JSON text or are looked at
// character by character.
//
// Valid UTF-8 is the strict form: no overlong forms, no surrogates (U+D800 to U+DFFF), nothing
// above U+10FFFF, no sequence cut short.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qelvo::text {

// The failure of a read whose bytes are not valid UTF-8.
inline constexpr std::string_view kInvalidUtf8Stream = "stream did not contain valid UTF-8";

// One step of decoding: the code point at the start of a text and the bytes it takes. A sequence
// that is not valid UTF-8 is `valid` false, with `length` the bytes of its longest valid
// beginning, at least one (the unit that one U+FFFD stands for, and where the next step starts),
// and `cut_short` true when the text ended inside that beginning.
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;
  bool valid = false;
  bool cut_short = false;
};
// `text` must not be empty.
CodePoint next_code_point(std::string_view text);

bool is_utf8(std::string_view text);

// `text` with every invalid sequence replaced by U+FFFD, one per unit as above.
std::string utf8_lossy(std::string_view text);

}  // namespace qelvo::text
