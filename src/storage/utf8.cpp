// The legacy file's UTF-8 check, with the error positions and lengths of the maximal-subpart
// rule: a bad sequence is as long as the longest start of a valid sequence found there.
#include <string>

#include "storage/storage.h"
#include "text/utf8.h"

namespace qelvo::storage {

std::expected<void, std::string> check_utf8(std::string_view bytes) {
  for (std::size_t index = 0; index < bytes.size();) {
    const text::CodePoint point = text::next_code_point(bytes.substr(index));
    if (point.cut_short) {
      return std::unexpected("incomplete utf-8 byte sequence from index " + std::to_string(index));
    }
    if (!point.valid) {
      return std::unexpected("invalid utf-8 sequence of " + std::to_string(point.length) +
                             " bytes from index " + std::to_string(index));
    }
    index += point.length;
  }
  return {};
}

}  // namespace qelvo::storage
