// The update client's two requests over libcurl: a small text (the manifest) and a streamed
// file (the package). HTTPS only, redirects included; within the module only.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "update/update.h"

namespace qelvo::update {

struct TextResponse {
  long status = 0;  // 200 or 204; every other status is a failure
  std::string body;
};

// GET `url`; fails for statuses other than 200 and 204 and for bodies over `max_bytes`.
std::expected<TextResponse, std::string> fetch_text(const std::string& url,
                                                    const NetworkSettings& network,
                                                    std::uint64_t max_bytes);

// GET `url` with status 200, handing the body to `sink` piece by piece, with the events of
// DownloadEvent (Progress coalesced to pieces of at least 64 KiB, the rest before Finished).
// A body over `max_bytes`, announced or received, is refused; so is one shorter than
// announced. `sink` answers false to stop (its failure text is then the caller's).
std::expected<void, std::string> download(const std::string& url, const NetworkSettings& network,
                                          std::uint64_t max_bytes,
                                          const std::function<bool(std::span<const char>)>& sink,
                                          const DownloadEvents& events);

}  // namespace qelvo::update
