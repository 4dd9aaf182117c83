#include "host/navigation.h"

#include <algorithm>

namespace qelvo {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Blanks and control characters have no place in a URL the web view hands us; refusing them
// keeps the comparison from being fooled by what a lenient parser would strip.
bool has_blank_or_control(std::string_view url) {
  return std::ranges::any_of(url, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
}

}  // namespace

bool is_asset_origin_url(std::string_view url) {
  if (has_blank_or_control(url)) return false;
  // Byte for byte: WebKit keeps the letter case of a host under a scheme of its own (only
  // http-like schemes have their hosts lowered), so "qelvo://LOCALHOST/" is another origin, one
  // that the asset scheme does not serve and the bridge does not answer.
  if (!url.starts_with(kAssetOrigin)) return false;
  const std::string_view rest = url.substr(kAssetOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_allowed_navigation(std::string_view url) {
  if (is_asset_origin_url(url)) return true;
  constexpr std::string_view kAbout = "about:";
  if (url.size() > kAbout.size() && equals_ignoring_case(url.substr(0, kAbout.size()), kAbout)) {
    const std::string_view page = url.substr(kAbout.size());
    return page == "blank" || page == "srcdoc";
  }
  return false;
}

}  // namespace qelvo
