/*
 * Runs the update module's HTTPS GET requests over libcurl. perform sets up a handle from the
 * network settings, follows redirects on https only, and routes header lines to on_header and body
 * pieces to on_write through one Transfer. fetch_text and download fill that Transfer with their
 * own checks: on_headers judges the final status and announced length, and on_body takes the
 * bytes. A callback stops the transfer by setting Transfer::refusal, and perform returns that
 * refusal in place of libcurl's error. An empty refusal means the caller supplies the text,
 * typically its size-limit message.
 */
#include "update/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace qelvo::update {
namespace {

// Progress events are held back until at least this many bytes (65,536) have arrived since the
// last one.
constexpr std::uint64_t kProgressStep = 64 * 1024;

void global_init() {
  static std::once_flag once;
  // curl_global_init is not thread-safe and must run before any handle is made, so call_once runs
  // it a single time for every perform.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// What one transfer's callbacks share.
struct Transfer {
  // Set by perform before the transfer starts, so that on_header can read the response code
  // through it.
  CURL* curl = nullptr;
  // on_write refuses the piece that would take `received` past this.
  std::uint64_t max_bytes = 0;
  // Called at the end of the final response's headers with its status; answers a refusal to
  // stop the transfer.
  std::function<std::optional<std::string>(long status, std::optional<std::uint64_t> length)>
      on_headers;
  std::function<bool(std::span<const char>)> on_body;
  std::optional<std::string> refusal;  // why a callback stopped the transfer
  // The status of the final non-informational, non-redirect response. It stays 0 until on_header
  // sees one.
  long status = 0;
  std::uint64_t received = 0;
};

bool is_redirect(long status) {
  return status >= 300 && status < 400;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // libcurl calls this once per header line. Only the blank line that ends a header block matters,
  // because by then the response code and length are known.
  if (line != "\r\n" && line != "\n") return size * count;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  // Informational and redirect responses are not the answer (redirects are followed).
  if (status < 200 || is_redirect(status)) return size * count;
  t.status = status;
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  std::optional<std::uint64_t> known;
  if (length >= 0) known = static_cast<std::uint64_t>(length);
  if (t.on_headers) {
    if (auto refusal = t.on_headers(status, known)) {
      t.refusal = std::move(refusal);
      // Returning fewer bytes than given makes libcurl abort the transfer. `refusal` records why,
      // and perform prefers it over libcurl's own text.
      return 0;
    }
  }
  return size * count;
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // Example: with max_bytes 100 and 90 already received, a 16-byte piece gives 106 > 100 and stops
  // the transfer. This bounds a body even when no Content-Length was announced.
  if (t.received + bytes > t.max_bytes) {
    t.refusal = std::string();  // the caller names the limit
    return 0;
  }
  t.received += bytes;
  if (!t.on_body(std::span<const char>(data, bytes))) {
    // Keeps a text that a callback already set. Otherwise the empty refusal tells the caller to
    // name the failure.
    if (!t.refusal) t.refusal = std::string();
    return 0;
  }
  return bytes;
}

// Runs the transfer; the failure is the refusal or libcurl's own text after `lead`.
std::expected<void, std::string> perform(const std::string& url, const NetworkSettings& network,
                                         long total_timeout, Transfer& transfer,
                                         std::string_view lead) {
  global_init();
  // CurlDeleter cleans up the handle on every return path below.
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected(std::string(lead) + "libcurl could not start");
  transfer.curl = curl.get();
  // libcurl writes its detailed message here. The buffer lives until perform returns, which covers
  // curl_easy_perform.
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // Keeps libcurl from using signals for timeouts, which matters when transfers run off the main
  // thread.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Both the first URL and every redirect target are limited to https.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (network.ca_file) {
    curl_easy_setopt(c, CURLOPT_CAINFO, network.ca_file->c_str());
    // Clearing CAPATH leaves the given file as the only source of trusted certificates.
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  if (network.proxy) curl_easy_setopt(c, CURLOPT_PROXY, network.proxy->c_str());
  if (!network.user_agent.empty()) {
    curl_easy_setopt(c, CURLOPT_USERAGENT, network.user_agent.c_str());
  }
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, network.connect_timeout_seconds);
  // A transfer that stays below 1 byte per second for stall_seconds is aborted.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, network.stall_seconds);
  // A total_timeout of 0 or less leaves the whole transfer unbounded in time; download passes 0.
  if (total_timeout > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, total_timeout);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(c);
  // A refusal outranks the CURLcode, because libcurl reports a write error after a callback
  // returns 0.
  if (transfer.refusal) return std::unexpected(*transfer.refusal);
  if (code != CURLE_OK) {
    return std::unexpected(std::string(lead) + (error[0] ? error : curl_easy_strerror(code)));
  }
  if (transfer.status == 0) {
    // The last response was a redirect that named nowhere to go.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    transfer.status = status;
  }
  return {};
}

}  // namespace

std::expected<TextResponse, std::string> fetch_text(const std::string& url,
                                                    const NetworkSettings& network,
                                                    std::uint64_t max_bytes) {
  TextResponse response;
  // Built once, so that an announced length that is too large and an empty refusal from on_write
  // report the same text.
  const std::string too_large =
      "The update service's answer is larger than " + std::to_string(max_bytes) + " bytes";
  Transfer transfer;
  transfer.max_bytes = max_bytes;
  transfer.on_headers = [&](long status,
                            std::optional<std::uint64_t> length) -> std::optional<std::string> {
    if (status != 200 && status != 204) {
      return "The update service answered with HTTP status " + std::to_string(status);
    }
    if (length && *length > max_bytes) return too_large;
    return std::nullopt;
  };
  transfer.on_body = [&](std::span<const char> piece) {
    response.body.append(piece.data(), piece.size());
    return true;
  };
  auto done = perform(url, network, network.manifest_timeout_seconds, transfer,
                      "Could not reach the update service: ");
  // Here an empty error can only come from on_write's size limit, since on_body never refuses.
  if (!done) return std::unexpected(done.error().empty() ? too_large : done.error());
  // Also catches a status the header callback never judged, such as a final redirect that perform
  // copied into transfer.status.
  if (transfer.status != 200 && transfer.status != 204) {
    return std::unexpected("The update service answered with HTTP status " +
                           std::to_string(transfer.status));
  }
  response.status = transfer.status;
  // A 204 carries no content, so callers always see an empty body for it.
  if (response.status == 204) response.body.clear();
  return response;
}

std::expected<void, std::string> download(const std::string& url, const NetworkSettings& network,
                                          std::uint64_t max_bytes,
                                          const std::function<bool(std::span<const char>)>& sink,
                                          const DownloadEvents& events) {
  const std::string too_large =
      "The package is larger than the " + std::to_string(max_bytes) + " bytes an update may have";
  // The announced length, kept so the received count can be checked against it at the end.
  std::optional<std::uint64_t> total;
  std::uint64_t unreported = 0;
  bool sink_failed = false;
  Transfer transfer;
  transfer.max_bytes = max_bytes;
  transfer.on_headers = [&](long status,
                            std::optional<std::uint64_t> length) -> std::optional<std::string> {
    if (status != 200) {
      return "The package download failed with HTTP status " + std::to_string(status);
    }
    if (length && *length > max_bytes) return too_large;
    total = length;
    // Started is sent once, from the final headers, before any body bytes reach the sink.
    events({DownloadEvent::Kind::kStarted, total, 0});
    return std::nullopt;
  };
  transfer.on_body = [&](std::span<const char> piece) {
    if (!sink(piece)) {
      // Remembered so that the empty refusal is passed on as the sink's own failure rather than as
      // the size message.
      sink_failed = true;
      return false;
    }
    unreported += piece.size();
    if (unreported >= kProgressStep) {
      events({DownloadEvent::Kind::kProgress, std::nullopt, unreported});
      unreported = 0;
    }
    return true;
  };
  auto done = perform(url, network, 0, transfer, "The package download failed: ");
  if (!done) {
    // An empty failure text tells the caller that its sink stopped the transfer, so the text is
    // its own.
    if (sink_failed) return std::unexpected(std::string());
    return std::unexpected(done.error().empty() ? too_large : done.error());
  }
  if (transfer.status != 200) {
    return std::unexpected("The package download failed with HTTP status " +
                           std::to_string(transfer.status));
  }
  // Example: 1,000 bytes announced and 600 received fails with "ended after 600 of 1000 bytes",
  // even when libcurl returned success.
  if (total && transfer.received != *total) {
    return std::unexpected("The package download ended after " + std::to_string(transfer.received) +
                           " of " + std::to_string(*total) + " bytes");
  }
  // Flushes the remainder below 64 KiB, so the Progress amounts add up to the bytes received
  // before Finished.
  if (unreported > 0) events({DownloadEvent::Kind::kProgress, std::nullopt, unreported});
  events({DownloadEvent::Kind::kFinished, std::nullopt, 0});
  return {};
}

}  // namespace qelvo::update
