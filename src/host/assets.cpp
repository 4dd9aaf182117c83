/*
 * Serves the interface's files from the embedded table. A request path is percent-decoded and
 * mapped to a table path, falling back to "/index.html", and the file's Brotli data is streamed
 * through the decoder into the response body. The content type follows the path's extension, and
 * only HTML pages carry the policy with the script hashes. Failures come back as text instead of a
 * body.
 */
#include "host/assets.h"

#include <brotli/decode.h>

#include <array>
#include <memory>

namespace qelvo {
namespace {

// Returns -1 for any character that is not a hex digit, which percent_decode treats as a broken
// escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only characters of `s` are lowered, so the suffix must already be lowercase, as every extension
// in the table is.
bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = s[s.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // An escape needs two more characters, so "%zz", or a "%" too close to the end, is copied as
    // it stands. Decoding runs once: "a%20b" gives "a b" and "%2541" gives "%41".
    if (in[i] == '%' && i + 2 < in.size()) {
      const int hi = hex_value(in[i + 1]);
      const int lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += in[i];
  }
  return out;
}

const EmbeddedFile* find_embedded_file(const EmbeddedAssets& assets, std::string_view table_path) {
  for (const auto& file : assets.files) {
    if (file.path == table_path) return &file;
  }
  return nullptr;
}

std::string resolve_asset_path(const EmbeddedAssets& assets, std::string_view request_path) {
  // One trailing slash is dropped before decoding and one leading slash after it, and an empty
  // path means the start page.
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  // The path as given is tried first, then with ".html" added, so "/about" serves "/about.html"
  // when only that exists. Anything else gets the start page, so a request fails later only when
  // "/index.html" itself is missing.
  if (find_embedded_file(assets, "/" + path)) return "/" + path;
  if (find_embedded_file(assets, "/" + path + ".html")) return "/" + path + ".html";
  return "/index.html";
}

std::string_view content_type_for(std::string_view path) {
  struct Kind {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Kind kKinds[] = {
      {".html", "text/html"},      {".htm", "text/html"},         {".js", "text/javascript"},
      {".mjs", "text/javascript"}, {".css", "text/css"},          {".json", "application/json"},
      {".png", "image/png"},       {".svg", "image/svg+xml"},     {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},     {".webp", "image/webp"},       {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},    {".woff", "font/woff"},        {".ttf", "font/ttf"},
      {".txt", "text/plain"},      {".wasm", "application/wasm"},
  };
  for (const auto& kind : kKinds) {
    // The first matching extension in table order wins, ignoring case, so "LOGO.PNG" is image/png.
    // Anything unmatched is octet-stream.
    if (ends_with_ci(path, kind.extension)) return kind.type;
  }
  return "application/octet-stream";
}

std::expected<void, std::string> decompress_embedded_file(
    const EmbeddedFile& file, const std::function<void(std::span<const char>)>& sink) {
  // The unique_ptr destroys the decoder on every return.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::unexpected("failed to start the Brotli decoder");
  std::array<uint8_t, kDecompressBufferSize> buffer;
  size_t available_in = file.brotli.size();
  const uint8_t* next_in = file.brotli.data();
  for (;;) {
    size_t available_out = buffer.size();
    uint8_t* next_out = buffer.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    const size_t produced = buffer.size() - available_out;
    if (produced > 0) {
      // Output is passed on before the result is checked, so the sink may already hold part of a
      // file when an error is returned.
      sink(std::span<const char>(reinterpret_cast<const char*>(buffer.data()), produced));
    }
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Success with input still left means bytes follow the end of the stream.
        if (available_in != 0) return std::unexpected("embedded file has trailing data");
        return {};
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      // All input was handed over at the start, so a request for more means the data ends early.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return std::unexpected("embedded file is truncated: " + std::string(file.path));
      case BROTLI_DECODER_RESULT_ERROR:
        return std::unexpected(std::string("failed to decompress embedded file ") +
                               std::string(file.path) + ": " +
                               BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
  }
}

std::expected<ServedAsset, std::string> serve_asset(const AppContext& context,
                                                    std::string_view request_path) {
  // The context's assets pointer must be set, as build_app_context does.
  const EmbeddedAssets& assets = *context.assets;
  ServedAsset served;
  served.path = resolve_asset_path(assets, request_path);
  const EmbeddedFile* file = find_embedded_file(assets, served.path);
  if (!file) return std::unexpected("the interface has no page " + served.path);
  served.content_type = std::string(content_type_for(served.path));
  served.body.reserve(file->size);
  auto done = decompress_embedded_file(
      *file, [&](std::span<const char> bytes) { served.body.append(bytes.data(), bytes.size()); });
  if (!done) return std::unexpected(done.error());
  if (served.content_type == "text/html") {
    served.content_security_policy =
        served_content_security_policy(context.content_security_policy, assets.script_hashes);
  }
  return served;
}

}  // namespace qelvo
