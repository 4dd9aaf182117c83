/*
 * Writes JSON bytes to a new file in a folder it first creates, naming the file from a prefix and
 * the clock's time in milliseconds since the epoch. The number starts at the current millisecond
 * and counts up past names that already exist. The bytes then go through write_file_atomically
 * without replacing, readable by the owner only. The written path is returned, and each failure
 * returns its error text.
 */
#include <algorithm>

#include "files/files.h"
#include "files/paths.h"

namespace qelvo::files {

namespace {

using Millis = unsigned __int128;

// The do-while gives "0" for zero. Other values are built least-significant digit first and then
// reversed, so 5123 is pushed as "3215".
std::string decimal(Millis value) {
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

}  // namespace

std::expected<std::string, std::string> write_timestamped_json(platform::FileSystem& fs,
                                                               const std::string& folder,
                                                               std::string_view prefix,
                                                               std::string_view bytes,
                                                               const Clock& clock) {
  if (auto made = fs.create_directories(folder); !made) return std::unexpected(made.error().text);

  const auto since_epoch = clock().time_since_epoch();
  if (since_epoch < since_epoch.zero()) {
    return std::unexpected("second time provided was later than self");
  }
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // Whole seconds and the remainder are converted separately. For example, 5'123'456'789 ns gives
  // 5 s and 123'456'789 ns, so millis is 5 * 1000 + 123 = 5123.
  const auto seconds = static_cast<Millis>(nanos / 1'000'000'000);
  const auto subsecond_nanos = static_cast<Millis>(nanos % 1'000'000'000);
  Millis millis = seconds * 1000 + subsecond_nanos / 1'000'000;

  // Looking first only narrows the race with another writer: the move below never replaces, so
  // a name taken meanwhile fails the write instead of losing a file.
  std::string path;
  // Each step builds prefix + number + ".json" and stops at the first name that does not exist. An
  // error from the existence check ends the write.
  for (;; ++millis) {
    std::string name(prefix);
    name += decimal(millis);
    name += ".json";
    path = detail::join_path(folder, name);
    auto taken = fs.exists(path);
    if (!taken) return std::unexpected(taken.error().text);
    if (!*taken) break;
  }

  if (auto written = write_file_atomically(fs, path, bytes, false, FileMode::kPrivate); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return path;
}

std::expected<std::string, std::string> write_timestamped_json(const std::string& folder,
                                                               std::string_view prefix,
                                                               std::string_view bytes) {
  // This overload uses the real file system and stamps names with the system clock.
  return write_timestamped_json(platform::default_file_system(), folder, prefix, bytes,
                                [] { return std::chrono::system_clock::now(); });
}

}  // namespace qelvo::files
