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

extern char** environ;

namespace qelvo::update {
namespace {

using ::qelvo::testing::read_file;
using ::qelvo::testing::TestFolder;
using ::qelvo::testing::write_file;
namespace t = testing;

const std::string kContent = "the package's bytes\n" + std::string(100'000, 'q');

TEST(MinisignTest, BothFormsOfAGoodSignatureAreAccepted) {
  TestFolder folder;
  write_file(folder / "package", kContent);
  const t::TestKey key = t::make_key();
  auto parsed = parse_public_key(key.setting());
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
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
  flipped[5000] = static_cast<char>(flipped[5000] ^ 0x20);
  write_file(folder / "flipped", flipped);
  const t::TestKey key = t::make_key();
  const t::TestKey other = t::make_key();
  const PublicKey parsed = *parse_public_key(key.setting());
  const std::string good = t::sign(kContent, key);

  std::uint8_t wrong_id[8];
  std::copy(std::begin(key.id), std::end(key.id), wrong_id);
  wrong_id[0] = static_cast<std::uint8_t>(key.id[0] ^ 0xff);
  struct Case {
    const char* what;
    std::string file;
    std::string signature;
    std::string failure;
  };
  t::TestKey impostor = other;
  std::copy(std::begin(key.id), std::end(key.id), impostor.id);  // another key claiming the id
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

  for (const char* bad : {"", "not base64", "aGVsbG8=", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK"}) {
    auto parsed = parse_public_key(bad);
    ASSERT_FALSE(parsed.has_value()) << bad;
    EXPECT_EQ(parsed.error(), "The update public key is not a minisign public key");
  }
}

TEST(MinisignTest, TheBuildsKeySettingIsAKey) {
  std::ifstream in(std::string(std::getenv("QELVO_SOURCE_DIR")) + "/settings/product.json");
  const std::string settings(std::istreambuf_iterator<char>(in), {});
  const std::string key_field = "\"updatePublicKey\": \"";
  const auto at = settings.find(key_field) + key_field.size();
  const std::string setting = settings.substr(at, settings.find('"', at) - at);
  EXPECT_EQ(setting.size(), 152u);
  EXPECT_TRUE(parse_public_key(setting).has_value());
}

int run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Its chatter on the standard output is of no interest here.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &quiet, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MinisignTest, ASignatureMadeByMinisignIsAccepted) {
  const std::string minisign = "/usr/bin/minisign";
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
    if (legacy) argv.push_back("-l");
    ASSERT_EQ(run(argv), 0);
    const std::string pub = read_file(folder / "key.pub");
    const std::string sig = read_file(folder / "package.minisig");
    auto key = parse_public_key(t::base64_of(pub));
    ASSERT_TRUE(key.has_value()) << key.error();
    auto verified = verify_minisign(folder / "package", t::base64_of(sig), *key);
    EXPECT_TRUE(verified.has_value()) << (legacy ? "legacy: " : "prehashed: ") << verified.error();
  }
}

}  // namespace
}  // namespace qelvo::update
