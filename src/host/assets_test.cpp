/*
 * Checks the embedded-asset helpers against a small table built in memory. FakeTable
 * Brotli-compresses each file's text when it is made, then pairs paths, compressed bytes and
 * uncompressed sizes with three script hashes. Path resolution and content types are checked
 * against tables of requests and expected results. serve_asset runs through an AppContext built
 * from the fake table. Decompression is checked for the size of its pieces and for its errors on
 * truncated or malformed data.
 */
#include "host/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelvo {
namespace {

// BrotliEncoderCompress reads `size` as the buffer's capacity and replaces it with the bytes
// written, so the resize cuts the buffer down to the compressed stream. A failed compression fails
// the test through EXPECT_TRUE, but the buffer is still returned.
std::vector<unsigned char> brotli(const std::string& data) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                    reinterpret_cast<const uint8_t*>(data.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

// A small table in the shape the build makes.
struct FakeTable {
  // contents keeps the uncompressed texts that the tests compare against. packed owns the
  // compressed bytes that each entry of files views, so both must live as long as files and
  // assets.
  std::vector<std::string> contents;
  std::vector<std::vector<unsigned char>> packed;
  std::vector<EmbeddedFile> files;
  EmbeddedAssets assets;

  FakeTable() {
    const std::pair<const char*, std::string> entries[] = {
        {"/about.html", "<p>about</p>"},
        {"/assets/index-BbLkyXiB.css", "body{color:red}"},
        {"/assets/index-tSqGJWTU.js", std::string(100000, 'x') + "console.log(1)"},
        {"/assets/cairo-arabic-400-normal.woff2", std::string("wOF2\0\1", 6)},
        {"/index.html", "<!doctype html><title>t</title>"},
        {"/qelvo-logo.png", std::string("\x89PNG\r\n\x1a\n", 8)},
        {"/icons/mark.svg", "<svg/>"},
        {"/data/products.json", "[]"},
    };
    for (const auto& [path, content] : entries) {
      contents.push_back(content);
      packed.push_back(brotli(content));
    }
    // The third entry is 100014 bytes of script, the one file large enough to pass through the
    // decompression buffer many times.
    for (size_t i = 0; i < contents.size(); ++i) {
      files.push_back({entries[i].first, packed[i], contents[i].size()});
    }
    // These are the hashes that the page-policy test expects after 'self' in script-src, in this
    // order.
    assets = {files, {"sha256-one", "sha256-two", "sha256-three"}};
  }
};

// Traced: "/about/" loses its trailing and leading "/" to give "about", which is not in the table,
// so "about.html" is tried and found. "/%7" keeps its "%7" and matches neither as it stands nor
// with ".html", so it falls back to "/index.html". Matching is case-sensitive, so "/ASSETS/…"
// falls back too.
TEST(ResolveAssetPath, Table) {
  FakeTable table;
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"//", "/index.html"},
      {"/index", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index.html/", "/index.html"},
      {"/%69ndex.html", "/index.html"},
      {"/deep/link/", "/index.html"},
      {"/deep/link", "/index.html"},
      {"/no-such-file.js", "/index.html"},
      {"/about", "/about.html"},
      {"/about/", "/about.html"},
      {"/assets/index-tSqGJWTU.js", "/assets/index-tSqGJWTU.js"},
      {"/assets/index-BbLkyXiB.css", "/assets/index-BbLkyXiB.css"},
      {"/assets%2Findex-BbLkyXiB.css", "/assets/index-BbLkyXiB.css"},
      {"/qelvo-logo.png", "/qelvo-logo.png"},
      {"qelvo-logo.png", "/qelvo-logo.png"},
      {"/%7", "/index.html"},
      {"/%zzindex.html", "/index.html"},
      {"/ASSETS/index-BbLkyXiB.css", "/index.html"},
  };
  for (const auto& [request, expected] : cases) {
    EXPECT_EQ(resolve_asset_path(table.assets, request), expected) << "request: " << request;
  }
}

// Extensions match regardless of case ("/LOGO.PNG"), and a name without an extension gets
// application/octet-stream.
TEST(ContentType, EveryKindTheBuildEmits) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-tSqGJWTU.js", "text/javascript"},
      {"/assets/index-BbLkyXiB.css", "text/css"},
      {"/qelvo-logo.png", "image/png"},
      {"/icons/mark.svg", "image/svg+xml"},
      {"/assets/cairo-arabic-400-normal.woff2", "font/woff2"},
      {"/assets/cairo-arabic-400-normal.woff", "font/woff"},
      {"/data/products.json", "application/json"},
      {"/LOGO.PNG", "image/png"},
      {"/README", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

// Each request that resolves to the page gets the hashes in its policy. A script gets its own
// type, its full 100014-byte text and an empty policy.
TEST(ServeAsset, PageCarriesThePolicyWithTheHashes) {
  FakeTable table;
  AppContext context = build_app_context(table.assets);
  for (std::string_view request : {"", "/", "/deep/link/"}) {
    auto served = serve_asset(context, request);
    ASSERT_TRUE(served) << served.error();
    EXPECT_EQ(served->path, "/index.html");
    EXPECT_EQ(served->content_type, "text/html");
    EXPECT_EQ(served->body, "<!doctype html><title>t</title>");
    EXPECT_NE(served->content_security_policy.find(
                  "script-src 'self' 'sha256-one' 'sha256-two' 'sha256-three'; "),
              std::string::npos)
        << served->content_security_policy;
  }
  auto script = serve_asset(context, "/assets/index-tSqGJWTU.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->content_type, "text/javascript");
  EXPECT_EQ(script->body, table.contents[2]);
  EXPECT_TRUE(script->content_security_policy.empty());
}

TEST(DecompressEmbeddedFile, StreamsThroughTheFixedBuffer) {
  FakeTable table;
  const EmbeddedFile* file = find_embedded_file(table.assets, "/assets/index-tSqGJWTU.js");
  ASSERT_NE(file, nullptr);
  std::string joined;
  size_t pieces = 0;
  auto done = decompress_embedded_file(*file, [&](std::span<const char> piece) {
    EXPECT_LE(piece.size(), kDecompressBufferSize);
    joined.append(piece.data(), piece.size());
    ++pieces;
  });
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(joined, table.contents[2]);
  // 100014 bytes through a 4096-byte buffer take at least 24 pieces, which is the floor this bound
  // checks.
  EXPECT_GE(pieces, joined.size() / kDecompressBufferSize);
}

TEST(DecompressEmbeddedFile, CorruptOrTruncatedDataIsAnError) {
  FakeTable table;
  const EmbeddedFile& good = table.files[2];
  // Half of the compressed stream ends before the stream does, and the error names the file's
  // path. The six bytes further down are expected to be refused as well.
  const EmbeddedFile truncated{good.path, good.brotli.first(good.brotli.size() / 2), good.size};
  auto sink = [](std::span<const char>) {};
  auto result = decompress_embedded_file(truncated, sink);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "embedded file is truncated: /assets/index-tSqGJWTU.js");

  const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x12};
  const EmbeddedFile bad{"/bad.js", garbage, 10};
  EXPECT_FALSE(decompress_embedded_file(bad, sink));
}

}  // namespace
}  // namespace qelvo
