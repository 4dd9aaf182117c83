// The page's own origin and the navigation guard of the main window.
#pragma once

#include <string_view>

namespace qelvo {

// The embedded interface is served only on this origin, by the shell's own scheme.
inline constexpr std::string_view kAssetScheme = "qelvo";
inline constexpr std::string_view kAssetHost = "localhost";
inline constexpr std::string_view kAssetOrigin = "qelvo://localhost";

// True when `url` lies on the asset origin: exactly "qelvo://localhost" (the letter case too, as
// the asset scheme serves it), no user name, no port, followed by nothing or by a path, query or
// fragment. The shell's asset scheme serves exactly these addresses.
bool is_asset_origin_url(std::string_view url);

// The navigation guard: allows the asset origin, "about:blank" and "about:srcdoc" (frames pass
// through here too), and refuses everything else: http and https on any host, file, data,
// blob, mailto, javascript and every other scheme.
bool is_allowed_navigation(std::string_view url);

}  // namespace qelvo
