#include "files/files.h"
#include "files/paths.h"

namespace qelvo::files {

std::expected<void, std::string> verify_file_contents(platform::FileSystem& fs,
                                                      const std::string& path,
                                                      std::string_view expected) {
  auto content = fs.read_file(path);
  if (!content) return std::unexpected(content.error().text);
  if (*content != expected) return std::unexpected("Saved file verification failed");
  return {};
}

std::expected<void, std::string> verify_file_contents(const std::string& path,
                                                      std::string_view expected) {
  return verify_file_contents(platform::default_file_system(), path, expected);
}

std::expected<void, std::string> move_into_place(platform::FileSystem& fs,
                                                 const std::string& temporary,
                                                 const std::string& target, bool replace,
                                                 FileMode mode) {
  // The temporary file was created readable by its owner only (less whatever the umask took); a
  // document gets the mode any new file of the user would get, the household's own files stay
  // the owner's alone.
  auto moded =
      mode == FileMode::kDocument ? fs.set_normal_mode(temporary) : fs.set_private_mode(temporary);
  if (!moded) return std::unexpected(moded.error().text);
  auto moved =
      replace ? fs.rename_replace(temporary, target) : fs.rename_no_replace(temporary, target);
  if (!moved) return std::unexpected(moved.error().text);
  // The rename is only durable once the folder's entries are on disk.
  if (const auto folder = detail::parent_folder(target)) {
    auto synced = fs.sync_directory(folder->empty() ? std::string(".") : *folder);
    if (!synced) return std::unexpected(synced.error().text);
  }
  return {};
}

std::expected<void, std::string> move_into_place(const std::string& temporary,
                                                 const std::string& target, bool replace,
                                                 FileMode mode) {
  return move_into_place(platform::default_file_system(), temporary, target, replace, mode);
}

std::expected<void, std::string> write_file_atomically(platform::FileSystem& fs,
                                                       const std::string& target,
                                                       std::string_view bytes, bool replace,
                                                       FileMode mode) {
  // Leaving this function by any path releases `temp`, which deletes the temporary file unless
  // it has been moved into place.
  auto temp = create_owned_temp_file(fs, target, ".tmp");
  if (!temp) return std::unexpected(std::move(temp.error()));

  if (auto written = platform::write_all(fs, temp->fd(), bytes); !written) {
    const platform::FsError& error = written.error();
    return std::unexpected(error.code == 0 ? error.text
                                           : detail::at_path(error.text, temp->path()));
  }
  if (auto synced = fs.sync(temp->fd()); !synced) return std::unexpected(synced.error().text);
  if (auto verified = verify_file_contents(fs, temp->path(), bytes); !verified) return verified;
  temp->close_handle();

  if (auto moved = move_into_place(fs, temp->path(), target, replace, mode); !moved) {
    return moved;
  }
  return verify_file_contents(fs, target, bytes);
}

std::expected<void, std::string> write_file_atomically(const std::string& target,
                                                       std::string_view bytes, bool replace,
                                                       FileMode mode) {
  return write_file_atomically(platform::default_file_system(), target, bytes, replace, mode);
}

}  // namespace qelvo::files
