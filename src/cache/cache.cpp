/*
 * Maps the three known channel names to files named "<name>.json" in a cache folder and reads or
 * writes their text. Loading yields an empty optional when no file exists yet, an error for other
 * read failures or for bytes that are not UTF-8, and the text otherwise. Saving runs
 * check_channel_cache_text on the text first, then writes it atomically with the private file
 * mode. The overloads without a file system pass in the default one.
 */
#include "cache/cache.h"

#include <cerrno>

#include "files/files.h"
#include "text/utf8.h"

namespace qelvo::cache {

std::optional<CacheChannel> cache_channel(std::string_view name) {
  if (name == "news") return CacheChannel::kNews;
  if (name == "updater") return CacheChannel::kUpdater;
  if (name == "products") return CacheChannel::kProducts;
  return std::nullopt;
}

std::expected<std::string, std::string> channel_cache_path(const std::string& cache_folder,
                                                           std::string_view name) {
  // Only the names that cache_channel accepts get through, so no other name is ever turned into a
  // path.
  if (!cache_channel(name)) return std::unexpected(std::string(kUnknownChannel));
  std::string path = cache_folder;
  // The slash is added only when missing: "/c" with "news" gives "/c/news.json", "/c/" gives the
  // same, and an empty folder gives "news.json".
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  path += ".json";
  return path;
}

std::expected<std::optional<std::string>, std::string> read_channel_cache(platform::FileSystem& fs,
                                                                          const std::string& path) {
  auto bytes = fs.read_file(path);
  if (!bytes) {
    const int code = bytes.error().code;
    // A missing file, or a path part that is not a folder, means no cache yet rather than a
    // failure.
    if (code == ENOENT || code == ENOTDIR) return std::nullopt;
    return std::unexpected(std::move(bytes.error().text));
  }
  if (!text::is_utf8(*bytes)) return std::unexpected(std::string(text::kInvalidUtf8Stream));
  return std::move(*bytes);
}

std::expected<std::optional<std::string>, std::string> load_channel_cache(
    platform::FileSystem& fs, const std::string& cache_folder, std::string_view name) {
  auto path = channel_cache_path(cache_folder, name);
  if (!path) return std::unexpected(std::move(path.error()));
  return read_channel_cache(fs, *path);
}

std::expected<std::optional<std::string>, std::string> load_channel_cache(
    const std::string& cache_folder, std::string_view name) {
  return load_channel_cache(platform::default_file_system(), cache_folder, name);
}

std::expected<void, std::string> save_channel_cache(platform::FileSystem& fs,
                                                    const std::string& cache_folder,
                                                    std::string_view name, std::string_view json) {
  auto path = channel_cache_path(cache_folder, name);
  if (!path) return std::unexpected(std::move(path.error()));
  // The check runs before the write, so a rejected text leaves the file on disk untouched.
  if (auto checked = check_channel_cache_text(json); !checked) return checked;
  return files::write_file_atomically(fs, *path, json, true, files::FileMode::kPrivate);
}

std::expected<void, std::string> save_channel_cache(const std::string& cache_folder,
                                                    std::string_view name, std::string_view json) {
  return save_channel_cache(platform::default_file_system(), cache_folder, name, json);
}

}  // namespace qelvo::cache
