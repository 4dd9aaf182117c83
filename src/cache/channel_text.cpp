// The syntax check on its own, so that it can be exercised without a file system.
#include "cache/cache.h"
#include "json/json.h"

namespace qelvo::cache {

std::expected<void, std::string> check_channel_cache_text(std::string_view json) {
  if (json.size() > max_channel_cache_bytes) return std::unexpected(std::string(kTooLarge));
  if (auto parsed = json::parse(json, json::ParseOptions{.max_depth = kMaxChannelCacheDepth});
      !parsed) {
    return std::unexpected(std::move(parsed.error()));
  }
  return {};
}

}  // namespace qelvo::cache
