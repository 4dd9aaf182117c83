/*
 * Test doubles for update code. They include an HTTPS server on loopback with a fresh CA and
 * server certificate per instance, a CONNECT proxy, minisign-style keys and signatures made with
 * libsodium and deliberately spoiled copies of them, tar.gz archives built with libarchive, and a
 * description of a folder tree. LoopbackListener owns one listening socket and one thread that
 * accepts connections and hands each to a callback, one at a time, closing it afterwards.
 * HttpsServer serves through such a listener. Its routes and recorded request paths are shared
 * between the test thread and that listener thread under mutex_.
 */
#include "testing/update_fixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qelvo::update::testing {
namespace {

std::string base64(const void* data, std::size_t size) {
  // The encoded length includes the terminating NUL, so the string is trimmed to the text's real
  // length after encoding.
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), size,
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string unbase64(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  // Decoded data is never longer than its Base64 text, so `out` is large enough. "\n" is passed as
  // the set of characters to skip, so line breaks inside the text are ignored.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), "\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    ADD_FAILURE() << "not Base64: " << text;
  }
  out.resize(length);
  return out;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  // The issuer and subject are given to the context so that values like "hash" and "keyid" can be
  // computed from their keys.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  // Being an ASSERT in a void function, a failure returns early from this helper only, leaving the
  // certificate without that extension.
  ASSERT_NE(extension, nullptr) << value;
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for `key` named `common_name`, signed by `issuer_key` (itself when no issuer).
X509* make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                       long serial) {
  X509* cert = X509_new();
  // The value 2 selects X.509 version 3, because the field counts from zero.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // The certificate is valid from one hour before the current time to seven days after it.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // Without an issuer, the certificate is self-signed: its issuer name is its own subject name.
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert;
  add_extension(cert, signer, NID_subject_key_identifier, "hash");
  if (issuer == nullptr) {
    add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert, signer, NID_authority_key_identifier, "keyid");
    add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert, signer, NID_key_usage, "critical,digitalSignature");
    add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
    add_extension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1");
  }
  // The signature uses the issuer's key, or the certificate's own key when it is self-signed.
  X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256());
  return cert;
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    default:
      // Any status not listed gets the phrase "Status".
      return "Status";
  }
}

bool send_all(int fd, std::string_view text) {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE. A
    // result of 0 or below ends the attempt with false, and partial sends continue from where they
    // stopped.
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

}  // namespace

HttpsServer::HttpsServer(std::string ca_file) : ca_file_(std::move(ca_file)) {
  EVP_PKEY* ca_key = EVP_EC_gen("P-256");
  EVP_PKEY* server_key = EVP_EC_gen("P-256");
  X509* ca = make_certificate(ca_key, "Qelvora test CA", nullptr, nullptr, 1);
  X509* server = make_certificate(server_key, "127.0.0.1", ca, ca_key, 2);
  // The CA certificate is written as PEM to ca_file, for clients to trust. The CA's key is freed
  // below, so no further certificates can be issued.
  FILE* out = std::fopen(ca_file_.c_str(), "w");
  PEM_write_X509(out, ca);
  std::fclose(out);

  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  // The SSL context takes its own references to the certificate and key, which is why the local
  // references are freed right after.
  SSL_CTX_use_certificate(context, server);
  SSL_CTX_use_PrivateKey(context, server_key);
  // Kept as an untyped pointer and cast back to SSL_CTX* wherever it is used.
  ssl_context_ = context;
  X509_free(server);
  X509_free(ca);
  EVP_PKEY_free(server_key);
  EVP_PKEY_free(ca_key);

  // The listener starts last, so answer() never runs before the SSL context is set.
  listener_ = std::make_unique<LoopbackListener>([this](int client) { answer(client); });
}

HttpsServer::~HttpsServer() {
  // The listener's thread is stopped first, so no connection still uses the context when it is
  // freed.
  listener_.reset();
  SSL_CTX_free(static_cast<SSL_CTX*>(ssl_context_));
}

void HttpsServer::route(const std::string& path, Response response) {
  std::lock_guard lock(mutex_);
  // A later route for the same path replaces the earlier one. The lock is needed because answer()
  // reads routes_ on the listener thread.
  routes_[path] = std::move(response);
}

std::string HttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port()) + path;
}

std::vector<std::string> HttpsServer::requests() const {
  std::lock_guard lock(mutex_);
  // A copy is taken under the lock, so the caller can read it while requests keep arriving.
  return requests_;
}

LoopbackListener::LoopbackListener(std::function<void(int client)> handle)
    : handle_(std::move(handle)) {
  // The address is zeroed, so bind asks for port 0. The system then picks a free loopback port,
  // which getsockname reads back into port_.
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(socket_, 16);
  socklen_t length = sizeof address;
  ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The thread blocks SIGPIPE for itself only. It accepts connections until stopping_ is set,
  // handling and closing each one before it accepts the next.
  thread_ = std::thread([this] {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!stopping_) {
      const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
      // Failed accepts are simply retried. The loop condition is what ends the thread once
      // stopping_ is set.
      if (client < 0) continue;
      handle_(client);
      ::close(client);
    }
  });
}

LoopbackListener::~LoopbackListener() {
  // stopping_ is set before the shutdown, so the accept that the shutdown makes return finds the
  // loop condition false.
  stopping_ = true;
  ::shutdown(socket_, SHUT_RDWR);
  // The thread is joined before the socket is closed, so it never uses a closed descriptor.
  thread_.join();
  ::close(socket_);
}

void HttpsServer::answer(int client) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ssl_context_));
  SSL_set_fd(ssl, client);
  // A failed TLS handshake drops the connection without any answer or record.
  if (SSL_accept(ssl) != 1) {
    SSL_free(ssl);
    return;
  }
  std::string request;
  char buffer[4096];
  // Reads only until the blank line that ends the header block. A request body is ignored, and end
  // of stream or an error stops the read early.
  while (request.find("\r\n\r\n") == std::string::npos) {
    const int got = SSL_read(ssl, buffer, sizeof buffer);
    if (got <= 0) break;
    request.append(buffer, got);
  }
  // The path is the request line's second word. For example, "GET /a HTTP/1.1" gives start 4 and
  // path "/a".
  const std::size_t start = request.find(' ') + 1;
  const std::string path = request.substr(start, request.find(' ', start) - start);
  Response response;
  {
    std::lock_guard lock(mutex_);
    // Each path is recorded before routing, unrouted ones included.
    requests_.push_back(path);
    if (auto found = routes_.find(path); found != routes_.end()) {
      response = found->second;
    } else {
      // An unrouted path gets a 404 with an empty body.
      response.status = 404;
    }
  }
  // The hook runs after the request is recorded but before anything is written, and outside the
  // lock, so it may call route().
  if (response.before) response.before();
  std::string head =
      "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  // A 204 is sent without Content-Length. Every other status states the full body size.
  if (response.status != 204)
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  // cut_after shortens what is sent, while Content-Length still states the full size. For example,
  // a 100-byte body with cut_after 10 sends 10 bytes under "Content-Length: 100".
  const std::string body =
      response.body.substr(0, response.cut_after.value_or(response.body.size()));
  const std::string whole = head + body;
  // Partial TLS writes continue from where they stopped, and a failed write abandons the rest.
  for (std::size_t sent = 0; sent < whole.size();) {
    const int wrote = SSL_write(ssl, whole.data() + sent, static_cast<int>(whole.size() - sent));
    if (wrote <= 0) break;
    sent += static_cast<std::size_t>(wrote);
  }
  SSL_shutdown(ssl);
  SSL_free(ssl);
}

std::string ConnectProxy::url() const {
  // The proxy itself speaks plain HTTP, so its address uses the http scheme.
  return "http://127.0.0.1:" + std::to_string(listener_.port());
}

std::vector<std::string> ConnectProxy::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

void ConnectProxy::tunnel(int client) {
  // The request head, a byte at a time: whatever follows it belongs to the tunnel.
  std::string head;
  char c = 0;
  while (!head.ends_with("\r\n\r\n") && ::recv(client, &c, 1, 0) == 1) head += c;
  const std::string method = "CONNECT 127.0.0.1:";
  if (!head.starts_with(method)) {
    send_all(client, "HTTP/1.1 405 Method Not Allowed\r\n\r\n");
    return;
  }
  const std::string target = head.substr(8, head.find(' ', 8) - 8);
  {
    std::lock_guard lock(mutex_);
    targets_.push_back(target);
  }
  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(target.substr(10))));
  if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    send_all(client, "HTTP/1.1 502 Bad Gateway\r\n\r\n");
    ::close(server);
    return;
  }
  send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n");
  // Both ends are polled, and whatever arrives on one is sent on to the other. End of stream, a
  // receive error or a failed send on either side closes the tunnel. The client socket itself is
  // closed by the listener.
  pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
  char buffer[16 * 1024];
  for (bool open = true; open;) {
    if (::poll(ends, 2, -1) < 0) break;
    for (int i = 0; i < 2 && open; ++i) {
      if (ends[i].revents == 0) continue;
      const ssize_t got = ::recv(ends[i].fd, buffer, sizeof buffer, 0);
      open = got > 0 && send_all(ends[1 - i].fd, {buffer, static_cast<std::size_t>(got)});
    }
  }
  ::close(server);
}

std::string base64_of(const std::string& bytes) {
  return base64(bytes.data(), bytes.size());
}

std::string bytes_of_base64(const std::string& text) {
  return unbase64(text);
}

std::string TestKey::setting() const {
  // The key line is "Ed", the 8-byte key id, then the 32-byte public key: 42 bytes, Base64-encoded
  // as the second line of a public key file. The whole file is then Base64-encoded again.
  std::string line(2 + 8 + 32, '\0');
  std::memcpy(line.data(), "Ed", 2);
  std::memcpy(line.data() + 2, id, 8);
  std::memcpy(line.data() + 10, public_key, 32);
  const std::string file =
      "untrusted comment: minisign public key\n" + base64(line.data(), line.size()) + "\n";
  return base64(file.data(), file.size());
}

TestKey make_key() {
  // sodium_init must run before any other libsodium call, and 0 or above means the library is
  // ready.
  EXPECT_GE(sodium_init(), 0);
  TestKey key;
  crypto_sign_keypair(key.public_key, key.secret_key);
  // Each key gets a random 8-byte id, which sign() copies into every signature line.
  randombytes_buf(key.id, sizeof key.id);
  return key;
}

std::string sign(const std::string& content, const TestKey& key, const SignOptions& options) {
  unsigned char signature[crypto_sign_BYTES];
  // In prehashed mode, a 64-byte generic hash of the content is signed and the line is marked
  // "ED". Otherwise the content itself is signed and the line is marked "Ed".
  if (options.prehashed) {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(content.data()),
                       content.size(), nullptr, 0);
    crypto_sign_detached(signature, nullptr, hash, sizeof hash, key.secret_key);
  } else {
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(content.data()),
                         content.size(), key.secret_key);
  }
  // The signature line is 2 bytes of marker, 8 of key id and 64 of signature, 74 bytes in all.
  std::string line(2 + 8 + 64, '\0');
  std::memcpy(line.data(), options.prehashed ? "ED" : "Ed", 2);
  std::memcpy(line.data() + 2, key.id, 8);
  // Replaces only the first byte of the key id recorded in the signature.
  if (options.key_id_first_byte) line[2] = static_cast<char>(*options.key_id_first_byte);
  std::memcpy(line.data() + 10, signature, 64);
  // The global signature covers the 64 signature bytes followed by the trusted comment text.
  std::string covered(reinterpret_cast<const char*>(signature), 64);
  covered += options.trusted_comment;
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(covered.data()),
                       covered.size(), key.secret_key);
  const std::string& end = options.line_end;
  // The file has four lines, each ended with options.line_end: untrusted comment, signature line,
  // trusted comment and global signature. The whole file is Base64-encoded again.
  const std::string file = "untrusted comment: " + options.untrusted_comment + end +
                           base64(line.data(), line.size()) + end +
                           "trusted comment: " + options.trusted_comment + end +
                           base64(global, sizeof global) + end;
  return base64(file.data(), file.size());
}

namespace {

// Decodes the outer Base64 and splits the file on "\n". For a file from sign() with "\n" endings,
// the lines are the untrusted comment, the signature line, the trusted comment and the global
// signature.
std::vector<std::string> file_lines(const std::string& signature_base64) {
  const std::string file = unbase64(signature_base64);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < file.size()) {
    const std::size_t end = file.find('\n', at);
    lines.push_back(file.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string file;
  // Every line, the last included, gets a "\n", and the file is Base64-encoded again.
  for (const auto& line : lines) file += line + "\n";
  return base64(file.data(), file.size());
}

}  // namespace

std::string flip_signature_byte(const std::string& signature_base64) {
  auto lines = file_lines(signature_base64);
  std::string line = unbase64(lines[1]);
  // The decoded line is 74 bytes, and the signature occupies bytes 10 to 73. Byte 40 therefore
  // lies inside the signature, so the key id still matches but the signature no longer verifies.
  line[40] = static_cast<char>(line[40] ^ 0x01);
  lines[1] = base64(line.data(), line.size());
  return join_lines(lines);
}

std::string change_trusted_comment(const std::string& signature_base64) {
  auto lines = file_lines(signature_base64);
  // The trusted comment grows by one character, so the global signature no longer matches it.
  lines[2] += "x";
  return join_lines(lines);
}

std::string tar_gz(const std::vector<Entry>& entries) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_set_bytes_in_last_block(a, 1);  // no padding after the gzip stream
  // The archive is written straight into `out` through this write callback. It accepts every byte,
  // so no write is ever short.
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* user, const void* data, size_t size) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
  for (const Entry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    // Every entry gets the same fixed modification time instead of the current time.
    archive_entry_set_mtime(entry, 1735689600, 0);
    switch (e.kind) {
      case Entry::Kind::kFile:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case Entry::Kind::kFolder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case Entry::Kind::kSymlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        // For symbolic links and hard links, `content` holds the link target rather than file
        // data.
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case Entry::Kind::kHardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
      case Entry::Kind::kFifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    archive_write_header(a, entry);
    // Only regular files carry data. Hard links are written as regular-file headers with no data.
    if (e.kind == Entry::Kind::kFile) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

std::map<std::string, std::string> tree_of(const std::string& folder) {
  std::map<std::string, std::string> tree;
  namespace fs = std::filesystem;
  // The map is keyed by path relative to `folder`. Each value is st_mode in decimal followed by a
  // space, then "-> target" for a symbolic link, the content for a regular file, or nothing else
  // for any other type.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(entry.path(), folder).string();
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    std::string description = std::to_string(st.st_mode) + " ";
    if (S_ISLNK(st.st_mode)) {
      description += "-> " + fs::read_symlink(entry.path()).string();
    } else if (S_ISREG(st.st_mode)) {
      std::ifstream in(entry.path(), std::ios::binary);
      description += std::string(std::istreambuf_iterator<char>(in), {});
    }
    tree[relative] = description;
  }
  return tree;
}

}  // namespace qelvo::update::testing
