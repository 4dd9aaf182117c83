// Checks the table the build embedded against the files the interface build produced.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "host/app_context.h"
#include "host/assets.h"
#include "host/embedded_assets.h"
#include "qelvo/build_settings.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes. If the file cannot be opened, a failure is recorded and the text
// comes back empty, so the test goes on to report the mismatch.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The build passes its folders through environment variables; a missing one records a failure and
// gives an empty path.
fs::path env_path(const char* name) {
  const char* value = std::getenv(name);
  if (!value) ADD_FAILURE() << name << " is not set";
  return value ? fs::path(value) : fs::path();
}

// Builds a policy hash source: "sha256-" followed by the standard, padded Base64 of the digest.
// The encoded length includes the NUL that sodium_bin2base64 writes, so b64 converts as a C
// string; 32 digest bytes give 44 characters.
std::string sha256_source(const std::string& data) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("sha256-") + b64;
}

// Serves every regular file of the interface build through serve_asset and compares the bytes.
// Comparing the two path sets then shows that nothing is embedded that was not built, and nothing
// built is left out.
TEST(EmbeddedAssets, EveryBuiltFileIsServedByteIdentical) {
  const fs::path dist = env_path("QELVO_UI_DIST");
  const AppContext context = build_app_context(embedded_assets());
  std::set<std::string> built;
  size_t largest = 0;
  std::string largest_path;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    // The generic form uses '/' on every platform, e.g. "assets/app.js" under dist becomes the
    // request path "/assets/app.js".
    const std::string path = "/" + fs::relative(entry.path(), dist).generic_string();
    built.insert(path);
    const std::string expected = read_file(entry.path());
    if (expected.size() > largest) {
      largest = expected.size();
      largest_path = path;
    }
    auto served = serve_asset(context, path);
    ASSERT_TRUE(served) << served.error();
    EXPECT_EQ(served->path, path);
    EXPECT_TRUE(served->body == expected) << path << " differs from the built file";
    EXPECT_NE(served->content_type, "application/octet-stream") << path;
  }
  std::set<std::string> embedded;
  for (const auto& file : embedded_assets().files) embedded.insert(std::string(file.path));
  EXPECT_EQ(embedded, built);
  // Requires that at least one file over 100000 bytes went through the serving path.
  EXPECT_GT(largest, 100000u) << "the largest file, " << largest_path << ", was checked too";
}

TEST(EmbeddedAssets, PolicyCarriesTheHashesOfTheInjectedScripts) {
  // sodium_init returns 0, or 1 when libsodium is already initialised, and must succeed before
  // hashing.
  ASSERT_EQ(sodium_init() >= 0, true);
  const fs::path page_scripts = env_path("QELVO_SOURCE_DIR") / "src/desktop/page";
  // The order matters: each hash is compared by index with script_hashes, which follows injection
  // order.
  const std::string expected[] = {sha256_source(read_file(page_scripts / "bridge.js")),
                                  sha256_source(read_file(page_scripts / "window_events.js")),
                                  sha256_source(read_file(page_scripts / "freeze.js"))};
  for (size_t i = 0; i < kInjectedScriptCount; ++i) {
    EXPECT_EQ(embedded_assets().script_hashes[i], expected[i]);
  }

  const AppContext context = build_app_context(embedded_assets());
  auto page = serve_asset(context, "/");
  ASSERT_TRUE(page) << page.error();
  const std::string& policy = page->content_security_policy;
  // A SHA-256 digest in Base64 is 43 alphabet characters plus one '=' pad; the single quotes
  // belong to the policy's source syntax.
  const std::regex hash_source("'sha256-[A-Za-z0-9+/]{43}='");
  const auto count = std::distance(std::sregex_iterator(policy.begin(), policy.end(), hash_source),
                                   std::sregex_iterator());
  EXPECT_EQ(count, 3);
  // Each quoted source is 2 quotes + 7 for "sha256-" + 44 Base64 = 53 characters, and the expected
  // length allows 54 per hash over the base policy.
  EXPECT_EQ(policy.size(), content_security_policy(build::kMakerHost).size() + 3 * 54);
}

// The page and the script carry the same product title, version and identity as the host.
TEST(EmbeddedAssets, InterfaceAgreesWithTheHostSettings) {
  const AppContext context = build_app_context(embedded_assets());
  auto page = serve_asset(context, "/index.html");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<title>" + context.windows[0].title + "</title>"), std::string::npos)
      << page->body;
  EXPECT_NE(page->body.find("<html lang=\"ar\" dir=\"rtl\">"), std::string::npos);

  std::smatch match;
  ASSERT_TRUE(std::regex_search(
      page->body, match, std::regex("<script type=\"module\" crossorigin src=\"([^\"]+)\"")));
  auto script = serve_asset(context, match[1].str());
  ASSERT_TRUE(script);
  EXPECT_EQ(script->content_type, "text/javascript");
  // The page's script is a small entry; the interface it loads, which the page names to be
  // fetched beside it, holds the settings.
  ASSERT_TRUE(std::regex_search(
      page->body, match, std::regex("<link rel=\"modulepreload\" crossorigin href=\"([^\"]+)\"")));
  auto interface_script = serve_asset(context, match[1].str());
  ASSERT_TRUE(interface_script);
  EXPECT_EQ(interface_script->content_type, "text/javascript");
  // The minifier may write the text with any of the three quote marks.
  std::string version = std::regex_replace(context.identity.version, std::regex("\\."), "\\.");
  EXPECT_TRUE(std::regex_search(interface_script->body, std::regex("[\"'`]" + version + "[\"'`]")))
      << "the interface's script does not carry the host's version";
  // Nothing inline: the policy forbids inline script.
  EXPECT_EQ(std::regex_search(page->body, std::regex("<script(?![^>]*\\bsrc=)[^>]*>")), false);
}

}  // namespace
}  // namespace qelvo
