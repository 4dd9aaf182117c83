// What the update tests make for themselves: a throw-away certificate authority and an HTTPS
// server on 127.0.0.1 that answers from a table, minisign keys and signatures, and tar.gz
// packages, each made at test time.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qelvo::update::testing {

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Sends only this many bytes of the body (Content-Length still names all of it), then closes.
  std::optional<std::size_t> cut_after;
  // Runs on the server's thread before it answers (a test holds a download open with it).
  std::function<void()> before;
};

// A socket on a free port of 127.0.0.1 and a thread that hands each connection to `handle`, one
// at a time, until the listener goes. The thread blocks SIGPIPE: a client that hangs up early
// (a refused download) makes a write fail instead of ending the tests.
class LoopbackListener {
 public:
  explicit LoopbackListener(std::function<void(int client)> handle);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  int port() const { return port_; }

 private:
  std::function<void(int)> handle_;
  int socket_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

class HttpsServer {
 public:
  // Makes the CA and the server's certificate for 127.0.0.1, writes the CA to `ca_file`, and
  // listens on a free port.
  explicit HttpsServer(std::string ca_file);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  void route(const std::string& path, Response response);
  // "https://127.0.0.1:<port><path>"
  std::string url(const std::string& path) const;
  int port() const { return listener_->port(); }
  const std::string& ca_file() const { return ca_file_; }
  // Paths asked for, in order.
  std::vector<std::string> requests() const;

 private:
  void answer(int client);

  std::string ca_file_;
  void* ssl_context_ = nullptr;  // SSL_CTX
  mutable std::mutex mutex_;
  std::map<std::string, Response> routes_;
  std::vector<std::string> requests_;
  std::unique_ptr<LoopbackListener> listener_;  // goes first, before what it uses
};

// An HTTP proxy on 127.0.0.1 that opens CONNECT tunnels to ports of 127.0.0.1 and relays them,
// one at a time.
class ConnectProxy {
 public:
  // "http://127.0.0.1:<port>"
  std::string url() const;
  // The targets of the tunnels asked for ("127.0.0.1:<port>"), in order.
  std::vector<std::string> targets() const;

 private:
  void tunnel(int client);

  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
  LoopbackListener listener_{[this](int client) { tunnel(client); }};  // declared last: goes first
};

struct TestKey {
  std::uint8_t id[8];
  std::uint8_t public_key[32];
  std::uint8_t secret_key[64];
  // The build setting: Base64 of the minisign public key file's text.
  std::string setting() const;
};
TestKey make_key();

struct SignOptions {
  bool prehashed = true;
  std::string trusted_comment = "timestamp:1735689600\tfile:package.tar.gz";
  std::optional<std::uint8_t> key_id_first_byte;  // a different id in the signature
  std::string untrusted_comment = "signature from the tests";
  std::string line_end = "\n";
};
std::string base64_of(const std::string& bytes);
std::string bytes_of_base64(const std::string& text);

// Base64 of a minisign signature file for `content`.
std::string sign(const std::string& content, const TestKey& key, const SignOptions& options = {});

// The same signature file with one byte of the content signature flipped, or with its trusted
// comment changed (the global signature left as it was).
std::string flip_signature_byte(const std::string& signature_base64);
std::string change_trusted_comment(const std::string& signature_base64);

struct Entry {
  enum class Kind { kFile, kFolder, kSymlink, kHardlink, kFifo } kind = Kind::kFile;
  std::string path;
  std::string content;  // a file's bytes, or a link's target
  mode_t mode = 0644;
};
inline Entry file(std::string path, std::string content, mode_t mode = 0644) {
  return {Entry::Kind::kFile, std::move(path), std::move(content), mode};
}
inline Entry folder(std::string path) {
  return {Entry::Kind::kFolder, std::move(path), {}, 0755};
}
inline Entry symlink(std::string path, std::string target) {
  return {Entry::Kind::kSymlink, std::move(path), std::move(target), 0777};
}
// A gzip-compressed tar (pax) archive of the entries, in order.
std::string tar_gz(const std::vector<Entry>& entries);

// Every entry under `folder` (relative path -> kind, mode and content or link target), to compare
// a folder before and after.
std::map<std::string, std::string> tree_of(const std::string& folder);

}  // namespace qelvo::update::testing
