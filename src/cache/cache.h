// The channel cache: three small JSON texts the interface keeps between runs (the last news
// manifest, the last product list, the state of the update check), each in a file of its own in
// the data folder's "cache" folder. The host only checks a text's syntax; what it holds is the
// interface's business.
//
// - The channel names are exactly "news", "updater" and "products", compared byte for byte:
//   they are the only inputs that ever reach the file system (as "<name>.json"), so no other
//   text, with or without a path in it, can name a file.
// - A text is stored exactly as received and loaded back unchanged: never re-serialised.
// - No lock: each save replaces its file in one move, so the file always holds one whole text
//   (the last writer's) and a load sees either the old or the new one.
// - The cache folder is made when the database is opened; nothing here creates folders.
// - Blocks on the disk: call on a worker thread.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace qelvo::cache {

enum class CacheChannel { kNews, kUpdater, kProducts };

inline constexpr std::size_t max_channel_cache_bytes = 2'097'152;
// The nesting a cached text may have: "[[]]" is 2 deep.
inline constexpr std::size_t kMaxChannelCacheDepth = 128;

inline constexpr std::string_view kUnknownChannel = "Unknown cache channel";
inline constexpr std::string_view kTooLarge = "Channel cache exceeds the size limit";

// The channel `name` stands for; nothing for any other text.
std::optional<CacheChannel> cache_channel(std::string_view name);

// `cache_folder` joined with "<name>.json", or kUnknownChannel when `name` is not a channel.
std::expected<std::string, std::string> channel_cache_path(const std::string& cache_folder,
                                                           std::string_view name);

// The whole file as text; nothing when it, or a folder on its path, does not exist (ENOENT,
// ENOTDIR). Bytes that are not UTF-8 fail with text::kInvalidUtf8Stream, other failures with the
// system's text.
std::expected<std::optional<std::string>, std::string> read_channel_cache(platform::FileSystem& fs,
                                                                          const std::string& path);

// `load_channel_cache` {name}: channel_cache_path (kUnknownChannel before the disk is
// touched), then read_channel_cache. Nothing answers null.
std::expected<std::optional<std::string>, std::string> load_channel_cache(
    platform::FileSystem& fs, const std::string& cache_folder, std::string_view name);
std::expected<std::optional<std::string>, std::string> load_channel_cache(
    const std::string& cache_folder, std::string_view name);

// The checks of a text to be cached, in this order: kTooLarge for more than
// max_channel_cache_bytes bytes; the JSON reader's text unless `json` is exactly one JSON value
// (blanks around it allowed) nested at most kMaxChannelCacheDepth deep.
std::expected<void, std::string> check_channel_cache_text(std::string_view json);

// `save_channel_cache` {name, json}, in this order, each stopping at its failure:
// kUnknownChannel; check_channel_cache_text; then write_file_atomically of `json` as received,
// replacing the channel's file (0600: the household's own), with its failure texts. Nothing is
// written unless every check passed.
std::expected<void, std::string> save_channel_cache(platform::FileSystem& fs,
                                                    const std::string& cache_folder,
                                                    std::string_view name, std::string_view json);
std::expected<void, std::string> save_channel_cache(const std::string& cache_folder,
                                                    std::string_view name, std::string_view json);

}  // namespace qelvo::cache
