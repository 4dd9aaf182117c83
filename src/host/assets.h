// Serving the embedded interface files to the web view.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "host/app_context.h"
#include "host/embedded_assets.h"

namespace qelvo {

// The fixed buffer through which an embedded file is decompressed.
inline constexpr std::size_t kDecompressBufferSize = 4096;

// The table path ("/index.html", "/assets/…") that a requested path resolves to:
// one trailing "/" removed, percent-escapes decoded, the empty path meaning "index.html", one
// leading "/" removed; then the path itself, else the path with ".html", else "index.html".
std::string resolve_asset_path(const EmbeddedAssets& assets, std::string_view request_path);

// Decodes "%XX" escapes; a "%" not followed by two hexadecimal digits stays as it is.
std::string percent_decode(std::string_view in);

const EmbeddedFile* find_embedded_file(const EmbeddedAssets& assets, std::string_view table_path);

// The Content-Type for a file name, by its extension.
std::string_view content_type_for(std::string_view path);

// Decompresses `file`, handing the bytes to `sink` in pieces of at most kDecompressBufferSize.
std::expected<void, std::string> decompress_embedded_file(
    const EmbeddedFile& file, const std::function<void(std::span<const char>)>& sink);

struct ServedAsset {
  std::string path;  // the table path served
  std::string content_type;
  std::string body;
  std::string content_security_policy;  // empty for files other than pages
};

// Answers a request of the web view for the page's own origin.
std::expected<ServedAsset, std::string> serve_asset(const AppContext& context,
                                                    std::string_view request_path);

}  // namespace qelvo
