// Links come from the household's records and the maker's news: any text parses to a URL or
// fails with one of the parser's texts. A parsed URL serialises to printable ASCII that parses
// back to the same URL.
#include <algorithm>
#include <string>

#include "harness.h"
#include "url/url.h"

using namespace qelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto url = url::parse(fuzz::as_text(data, size));
  if (!url) {
    const std::string_view known[] = {url::kRelativeWithoutBase, url::kEmptyHost,
                                      url::kInvalidPort,         url::kInvalidIpv4,
                                      url::kInvalidIpv6,         url::kInvalidDomainCharacter,
                                      url::kInvalidIdn};
    fuzz::require(std::ranges::find(known, url.error()) != std::end(known),
                  "a failure is one of the parser's texts");
    return 0;
  }
  const std::string href = url->serialize();
  fuzz::require(std::ranges::all_of(href, [](char c) { return c >= 0x20 && c <= 0x7E; }),
                "the serialised URL is printable ASCII");
  fuzz::require(url->is_special() == url::is_special_scheme(url->scheme),
                "is_special agrees with the scheme");
  const auto again = url::parse(href);
  fuzz::require(again.has_value(), "the serialised URL parses again");
  fuzz::require(again->serialize() == href, "the serialised URL is a fixed point");
  fuzz::require(again->host == url->host && again->port == url->port && again->path == url->path &&
                    again->query == url->query && again->fragment == url->fragment,
                "parsing the serialised URL gives the same components");
  return 0;
}
