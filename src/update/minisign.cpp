// minisign's formats: a public key is "Ed", an 8-byte key id and a 32-byte Ed25519 key; a
// signature line is the algorithm ("Ed" or "ED"), the key id and a 64-byte signature; the file
// has four lines: untrusted comment, signature, trusted comment, and the global signature over
// the signature and the trusted comment's text.
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/file_system.h"
#include "update/update.h"

namespace qelvo::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kBadSignature = "The package's signature is not a minisign signature";
constexpr std::string_view kBadKey = "The update public key is not a minisign public key";

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// The lines of a text file, each without its "\n" or "\r\n".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Whether the comment lines are as minisign's own verifier takes them: it reads each line into a
// buffer that holds 1,023 bytes of the untrusted one and 8,191 of the trusted one, line end
// included, refuses a line whose end does not fit, reads a NUL as the end of the text (and so
// misses the line's end), and ends the trusted comment at a CR. `lines` are those of `file`,
// without their ends.
bool comments_fit(std::string_view file, const std::vector<std::string_view>& lines) {
  // The line with its "\r", if it had one, and its "\n".
  const auto length_with_end = [file](std::string_view line) {
    const std::size_t end = static_cast<std::size_t>(line.data() - file.data()) + line.size();
    return line.size() + (end < file.size() && file[end] == '\r' ? 2 : 1);
  };
  const std::string_view untrusted = lines[0];
  const std::string_view trusted = lines[2].substr(kTrustedPrefix.size());
  return length_with_end(untrusted) <= 1023 && length_with_end(lines[2]) <= 8191 &&
         untrusted.find('\0') == std::string_view::npos &&
         trusted.find_first_of(std::string_view("\0\r", 2)) == std::string_view::npos;
}

// The hash of the whole file, read in pieces.
std::expected<void, std::string> hash_file(int fd,
                                           std::uint8_t (&hash)[crypto_generichash_BYTES_MAX]) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, sizeof hash);
  std::vector<std::uint8_t> buffer(1 << 16);
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      return std::unexpected("Could not read the package: " + platform::os_error_text(errno));
    if (got == 0) break;
    crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(got));
  }
  crypto_generichash_final(&state, hash, sizeof hash);
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> read_all(int fd) {
  std::vector<std::uint8_t> content;
  std::uint8_t buffer[1 << 16];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      return std::unexpected("Could not read the package: " + platform::os_error_text(errno));
    if (got == 0) return content;
    content.insert(content.end(), buffer, buffer + got);
  }
}

}  // namespace

std::string key_id_text(const std::uint8_t (&key_id)[8]) {
  // minisign reads the id as a little-endian number and prints it in hexadecimal.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 7; i >= 0; --i) {
    text += kHex[key_id[i] >> 4];
    text += kHex[key_id[i] & 0xf];
  }
  return text;
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_text) {
  auto file = from_base64(base64_text);
  if (!file) return std::unexpected(std::string(kBadKey));
  const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  // The key line alone is also a key: it is the Base64 text itself.
  std::string_view key_line = base64_text;
  if (text.starts_with(kUntrustedPrefix)) {
    const auto lines = lines_of(text);
    if (lines.size() < 2) return std::unexpected(std::string(kBadKey));
    key_line = lines[1];
  }
  auto key = from_base64(key_line);
  if (!key || key->size() != 42 || (*key)[0] != 'E' || (*key)[1] != 'd') {
    return std::unexpected(std::string(kBadKey));
  }
  PublicKey parsed;
  std::memcpy(parsed.key_id, key->data() + 2, 8);
  std::memcpy(parsed.key, key->data() + 10, 32);
  return parsed;
}

std::expected<void, std::string> verify_minisign(const std::string& path,
                                                 std::string_view signature_base64,
                                                 const PublicKey& key) {
  if (!sodium_ready()) return std::unexpected("The signature check could not start");
  auto file = from_base64(signature_base64);
  if (!file) return std::unexpected(std::string(kBadSignature));
  const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  const auto lines = lines_of(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix) || !comments_fit(text, lines)) {
    return std::unexpected(std::string(kBadSignature));
  }
  auto signature = from_base64(lines[1]);
  auto global = from_base64(lines[3]);
  if (!signature || signature->size() != 74 || !global || global->size() != crypto_sign_BYTES ||
      (*signature)[0] != 'E') {
    return std::unexpected(std::string(kBadSignature));
  }
  const bool prehashed = (*signature)[1] == 'D';
  if (!prehashed && (*signature)[1] != 'd') {
    return std::unexpected("The package's signature uses an unknown algorithm");
  }
  std::uint8_t signed_id[8];
  std::memcpy(signed_id, signature->data() + 2, 8);
  if (std::memcmp(signed_id, key.key_id, 8) != 0) {
    return std::unexpected("The package was signed with the key " + key_id_text(signed_id) +
                           ", not with the update key " + key_id_text(key.key_id));
  }
  const std::uint8_t* content_signature = signature->data() + 10;

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected("Could not read the package: " + platform::os_error_text(errno));
  bool valid = false;
  if (prehashed) {
    std::uint8_t hash[crypto_generichash_BYTES_MAX];
    auto hashed = hash_file(fd, hash);
    ::close(fd);
    if (!hashed) return std::unexpected(hashed.error());
    valid = crypto_sign_verify_detached(content_signature, hash, sizeof hash, key.key) == 0;
  } else {
    auto content = read_all(fd);
    ::close(fd);
    if (!content) return std::unexpected(content.error());
    valid = crypto_sign_verify_detached(content_signature, content->data(), content->size(),
                                        key.key) == 0;
  }
  if (!valid) return std::unexpected("The package's signature does not match its content");

  const std::string_view trusted = lines[2].substr(kTrustedPrefix.size());
  std::vector<std::uint8_t> covered(content_signature, content_signature + crypto_sign_BYTES);
  covered.insert(covered.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), covered.data(), covered.size(), key.key) != 0) {
    return std::unexpected("The signature's trusted comment does not match its global signature");
  }
  return {};
}

}  // namespace qelvo::update
