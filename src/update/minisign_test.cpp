// Signature checks with keys and signatures made here, and one made by the minisign program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "testing/test_folder.h"
#include "testing/update_fixtures.h"
#include "update/update.h"

// Passed to posix_spawn so that the spawned minisign runs with this test's environment.
extern char** environ;

namespace qelvo::update {
namespace {

using ::qelvo::testing::read_file;
using ::qelvo::testing::TestFolder;
using ::qelvo::testing::write_file;
namespace t = testing;

// The content is over 100,000 bytes, so reading or hashing the package takes more than one 64 KiB
// read.
const std::string kContent = "the package's bytes\n" + std::string(100'000, 'q');

TEST(MinisignTest, BothFormsOfAGoodSignatureAreAccepted) {
  TestFolder folder;
  write_file(folder / "package", kContent);
  const t::TestKey key = t::make_key();
  auto parsed = parse_public_key(key.setting());
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  // Covers both signature forms: prehashed ("ED", signed over the BLAKE2b hash of the file) and
  // legacy ("Ed", signed over the raw bytes).
  for (bool prehashed : {true, false}) {
    const std::string signature = t::sign(kContent, key, {.prehashed = prehashed});
    auto verified = verify_minisign(folder / "package", signature, *parsed);
    EXPECT_TRUE(verified.has_value()) << prehashed << ": " << verified.error();
  }
}

TEST(MinisignTest, EachFaultIsRefusedWithItsText) {
  TestFolder folder;
  write_file(folder / "package", kContent);
  std::string flipped = kContent;
  // XOR with 0x20 at offset 5000 changes one byte inside the 'q' run. The size stays the same, so
  // only the content check can fail.
  flipped[5000] = static_cast<char>(flipped[5000] ^ 0x20);
  write_file(folder / "flipped", flipped);
  const t::TestKey key = t::make_key();
  const t::TestKey other = t::make_key();
  const PublicKey parsed = *parse_public_key(key.setting());
  const std::string good = t::sign(kContent, key);

  std::uint8_t wrong_id[8];
  std::copy(std::begin(key.id), std::end(key.id), wrong_id);
  // The id differs only in its first byte, which key_id_text prints last.
  wrong_id[0] = static_cast<std::uint8_t>(key.id[0] ^ 0xff);
  struct Case {
    const char* what;
    std::string file;
    std::string signature;
    std::string failure;
  };
  t::TestKey impostor = other;
  // The same id with a different secret key passes the id check, and only the Ed25519 verification
  // catches it.
  std::copy(std::begin(key.id), std::end(key.id), impostor.id);  // another key claiming the id
  // Each case changes a single thing against `good`, so the expected text names the first check
  // that fails.
  const Case cases[] = {
      {"wrong key id", "package", t::sign(kContent, key, {.key_id_first_byte = wrong_id[0]}),
       "The package was signed with the key " + key_id_text(wrong_id) +
           ", not with the update key " + key_id_text(key.id)},
      {"flipped package byte", "flipped", good,
       "The package's signature does not match its content"},
      {"flipped signature byte", "package", t::flip_signature_byte(good),
       "The package's signature does not match its content"},
      {"changed trusted comment", "package", t::change_trusted_comment(good),
       "The signature's trusted comment does not match its global signature"},
      {"another key with the same id", "package", t::sign(kContent, impostor),
       "The package's signature does not match its content"},
      {"legacy form, flipped package byte", "flipped", t::sign(kContent, key, {.prehashed = false}),
       "The package's signature does not match its content"},
      {"not Base64", "package", "not a signature!",
       "The package's signature is not a minisign signature"},
      {"Base64 of something else", "package",
       "aGVsbG8=", "The package's signature is not a minisign signature"},
  };
  for (const Case& c : cases) {
    auto verified = verify_minisign(folder / c.file, c.signature, parsed);
    // ASSERT rather than EXPECT, so error() is never read from a success.
    ASSERT_FALSE(verified.has_value()) << c.what;
    EXPECT_EQ(verified.error(), c.failure) << c.what;
  }
}

TEST(MinisignTest, PublicKeySettingIsAKeyFileOrAKeyLine) {
  const t::TestKey key = t::make_key();
  auto from_file = parse_public_key(key.setting());
  ASSERT_TRUE(from_file.has_value());
  EXPECT_TRUE(std::equal(std::begin(key.public_key), std::end(key.public_key), from_file->key));
  EXPECT_TRUE(std::equal(std::begin(key.id), std::end(key.id), from_file->key_id));

  // Empty text, non-Base64 text and Base64 that does not decode to a 42-byte "Ed" key or a key
  // file all give the same text.
  for (const char* bad : {"", "not base64", "aGVsbG8=", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK"}) {
    auto parsed = parse_public_key(bad);
    ASSERT_FALSE(parsed.has_value()) << bad;
    EXPECT_EQ(parsed.error(), "The update public key is not a minisign public key");
  }
}

TEST(MinisignTest, TheBuildsKeySettingIsAKey) {
  // Reads the shipped settings from the source tree named by QELVO_SOURCE_DIR and takes the
  // updatePublicKey string by text search, not by JSON parsing.
  std::ifstream in(std::string(std::getenv("QELVO_SOURCE_DIR")) + "/settings/product.json");
  const std::string settings(std::istreambuf_iterator<char>(in), {});
  const std::string key_field = "\"updatePublicKey\": \"";
  const auto at = settings.find(key_field) + key_field.size();
  const std::string setting = settings.substr(at, settings.find('"', at) - at);
  // A bare key line (42 bytes) encodes to 56 Base64 characters; this count pins the setting's
  // exact form.
  EXPECT_EQ(setting.size(), 152u);
  EXPECT_TRUE(parse_public_key(setting).has_value());
}

// Runs a program by absolute path without a shell. Returns its exit status, or -1 when it cannot
// start or does not exit normally.
int run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Its chatter on the standard output is of no interest here.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  // Only descriptor 1 is redirected, so minisign's standard error still reaches the test log.
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &quiet, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -1;
  int status = 0;
  // Waiting reaps the child and gives its exit status.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MinisignTest, ASignatureMadeByMinisignIsAccepted) {
  const std::string minisign = "/usr/bin/minisign";
  // The test is skipped, not failed, where minisign is absent.
  if (!std::filesystem::exists(minisign)) GTEST_SKIP() << "minisign is not installed";
  TestFolder folder;
  write_file(folder / "package", kContent);
  // -W: a key without a password, so nothing is asked.
  ASSERT_EQ(run({minisign, "-G", "-W", "-p", folder / "key.pub", "-s", folder / "key.sec"}), 0);
  for (bool legacy : {false, true}) {
    std::vector<std::string> argv = {minisign, "-S",
                                     "-s",     folder / "key.sec",
                                     "-m",     folder / "package",
                                     "-x",     folder / "package.minisig",
                                     "-t",     "release 1.3.0"};
    // -l makes minisign write the legacy form, whose algorithm bytes are "Ed".
    if (legacy) argv.push_back("-l");
    ASSERT_EQ(run(argv), 0);
    const std::string pub = read_file(folder / "key.pub");
    const std::string sig = read_file(folder / "package.minisig");
    // The .pub and .minisig files are wrapped in Base64 because parse_public_key and
    // verify_minisign take the whole file as Base64.
    auto key = parse_public_key(t::base64_of(pub));
    ASSERT_TRUE(key.has_value()) << key.error();
    auto verified = verify_minisign(folder / "package", t::base64_of(sig), *key);
    EXPECT_TRUE(verified.has_value()) << (legacy ? "legacy: " : "prehashed: ") << verified.error();
  }
}

// The comments of a signature file are read as minisign's own verifier reads them: the untrusted
// comment's line ends within 1,023 bytes and holds no NUL, the trusted comment's line ends within
// 8,191 bytes and the comment holds neither NUL nor CR. Each case is also put to that verifier
// when it is installed, so the table says what it says.
TEST(MinisignTest, CommentsAreReadAsTheReferenceVerifierReadsThem) {
  TestFolder folder;
  write_file(folder / "package", kContent);
  const t::TestKey key = t::make_key();
  const PublicKey parsed = *parse_public_key(key.setting());
  const std::string kBad = "The package's signature is not a minisign signature";
  // The line "untrusted comment: " + comment + "\n" fits 1,023 bytes; so does
  // "trusted comment: " + comment + "\n" fit 8,191.
  const std::size_t longest_untrusted = 1023 - 1 - 19;
  // With the 19-byte "untrusted comment: " prefix, the 17-byte "trusted comment: " prefix and one
  // "\n", the longest comments are 1,003 and 8,173 bytes.
  const std::size_t longest_trusted = 8191 - 1 - 17;
  struct Case {
    const char* what;
    t::SignOptions options;
    std::string failure;  // empty: accepted
  };
  // CR LF lines take one byte more, so the CR LF cases fail at the lengths the LF cases pass and
  // pass one byte shorter. A CR is refused only in the trusted comment.
  const Case cases[] = {
      {"longest untrusted comment", {.untrusted_comment = std::string(longest_untrusted, 'u')}, ""},
      {"untrusted comment a byte too long",
       {.untrusted_comment = std::string(longest_untrusted + 1, 'u')},
       kBad},
      {"untrusted comment far too long", {.untrusted_comment = std::string(5000, 'u')}, kBad},
      {"untrusted comment with NUL", {.untrusted_comment = std::string("a\0b", 3)}, kBad},
      {"untrusted comment with CR", {.untrusted_comment = "a\rb"}, ""},
      {"empty untrusted comment", {.untrusted_comment = ""}, ""},
      {"longest trusted comment", {.trusted_comment = std::string(longest_trusted, 't')}, ""},
      {"trusted comment a byte too long",
       {.trusted_comment = std::string(longest_trusted + 1, 't')},
       kBad},
      {"trusted comment far too long", {.trusted_comment = std::string(20000, 't')}, kBad},
      {"trusted comment with NUL", {.trusted_comment = std::string("timestamp:1\0x", 13)}, kBad},
      {"trusted comment with CR", {.trusted_comment = "timestamp:1\rx"}, kBad},
      // Its CR reads as a line end: the comment read is not the one signed.
      {"trusted comment ending in CR",
       {.trusted_comment = "timestamp:1\r"},
       "The signature's trusted comment does not match its global signature"},
      {"empty trusted comment", {.trusted_comment = ""}, ""},
      {"trusted comment in Arabic", {.trusted_comment = "إصدار 1.3.0\tملف"}, ""},
      {"lines ending in CR LF", {.line_end = "\r\n"}, ""},
      {"longest comments, lines ending in CR LF",
       {.trusted_comment = std::string(longest_trusted - 1, 't'),
        .untrusted_comment = std::string(longest_untrusted - 1, 'u'),
        .line_end = "\r\n"},
       ""},
      {"trusted comment a byte too long, lines ending in CR LF",
       {.trusted_comment = std::string(longest_trusted, 't'), .line_end = "\r\n"},
       kBad},
      {"untrusted comment a byte too long, lines ending in CR LF",
       {.untrusted_comment = std::string(longest_untrusted, 'u'), .line_end = "\r\n"},
       kBad},
  };
  const std::string minisign = "/usr/bin/minisign";
  const bool reference = std::filesystem::exists(minisign);
  if (reference) {
    // Writes the same key as a minisign .pub file ("Ed", id, key) so the reference verifier checks
    // with the key the code under test uses.
    std::string line(2, 'E');
    line[1] = 'd';
    line.append(reinterpret_cast<const char*>(key.id), 8);
    line.append(reinterpret_cast<const char*>(key.public_key), 32);
    write_file(folder / "key.pub", "untrusted comment: key\n" + t::base64_of(line) + "\n");
  }
  for (const Case& c : cases) {
    const std::string signature = t::sign(kContent, key, c.options);
    auto verified = verify_minisign(folder / "package", signature, parsed);
    // An empty expected failure means verification must succeed.
    EXPECT_EQ(verified.has_value() ? "" : verified.error(), c.failure) << c.what;
    if (!reference) continue;
    // The reference verifier reads the raw signature file, so the Base64 wrapper is removed.
    write_file(folder / "package.minisig", t::bytes_of_base64(signature));
    const int status = run({minisign, "-V", "-q", "-p", folder / "key.pub", "-m",
                            folder / "package", "-x", folder / "package.minisig"});
    // Only acceptance is compared with minisign, not the failure texts.
    EXPECT_EQ(status == 0, c.failure.empty()) << "the reference verifier on: " << c.what;
  }
}

}  // namespace
}  // namespace qelvo::update
