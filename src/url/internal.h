// Pieces of the URL parser shared by its source files and tested on their own. Not part of the
// module's contract.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace qelvo::url::detail {

// UTF-8 to code points; each invalid sequence becomes one U+FFFD.
std::u32string decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t c);

// The standard's percent-encode sets, each a superset of the one before it except
// kSpecialQuery, which adds "'" to kQuery.
enum class EncodeSet { kC0Control, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

bool in_encode_set(char32_t c, EncodeSet set);
// Appends `c` as UTF-8, each byte written "%XX" (upper-case hex) when `c` is in `set`.
void append_percent_encoded(std::string& out, char32_t c, EncodeSet set);

// The host parser: `input` is the text between the authority's "@" (if any) and its port or
// path. `is_opaque` is true for non-special schemes. Answers the serialised host.
std::expected<std::string, std::string> parse_host(std::u32string_view input, bool is_opaque);

// The standard's domain to ASCII (not strict), through libidn2 for international labels.
std::expected<std::string, std::string> domain_to_ascii(std::u32string_view domain);

}  // namespace qelvo::url::detail
