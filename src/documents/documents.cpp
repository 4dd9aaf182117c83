/*
 * Checks the names and paths a dialog deals in, and saves documents and reads backups through the
 * dialogs. save_document checks the kind, then pick_save_target builds the suggested name, shows
 * the save dialog, refuses URLs of another extension, appends the extension to a path without one
 * and refuses folders. It then writes atomically, replacing an existing file only under a name the
 * dialog confirmed. read_backup shows a JSON open dialog, refuses URLs, folders and paths without
 * a name, and requires UTF-8 contents. The overloads without a FileSystem use the default one.
 */
#include "documents/documents.h"

#include <sys/stat.h>

#include <utility>

#include "files/files.h"
#include "text/utf8.h"

namespace qelvo::documents {

namespace {

// Refused in default names in addition to the control characters that allowed_in_name rejects.
constexpr std::string_view kForbiddenInNames = "\"*/:<>?\\|";

// Where a path's last component lies: trailing slashes and "." components do not count, and a
// path that is empty, only slashes, "." or ends in ".." has none.
struct Component {
  std::size_t begin;
  std::size_t end;
};

// Trace: "/a/b/./" drops the trailing slash, skips "." and yields "b" as {3,4}. "a/..", ".", "/"
// and "" yield nothing.
std::optional<Component> last_component(std::string_view path) {
  std::size_t end = path.size();
  for (;;) {
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return std::nullopt;
    const std::size_t slash = path.rfind('/', end - 1);
    const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view name = path.substr(begin, end - begin);
    if (name == "..") return std::nullopt;
    if (name != ".") return Component{begin, end};
    if (begin == 0) return std::nullopt;
    end = begin;
  }
}

// The position of the dot that begins a name's extension: its last dot, unless that is the
// name's first character. A name ending in a dot has an empty extension.
std::optional<std::size_t> extension_dot(std::string_view name) {
  // ".bashrc" has no extension, "a.tar.gz" has "gz", and "a." has an empty one.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return dot;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Only ASCII letters are folded; any other bytes must match exactly.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string ascii_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return upper;
}

// Whether a path with a last component names a folder: written as one ("…/", "…/.") or one of
// that name exists (links followed).
bool names_a_folder(const std::string& path) {
  // Decided from the text alone. Otherwise stat follows links, and a failing stat (for example,
  // nothing there) counts as not a folder.
  if (path.ends_with('/') || path.ends_with("/.")) return true;
  struct stat there {};
  return ::stat(path.c_str(), &there) == 0 && S_ISDIR(there.st_mode);
}

bool allowed_in_name(const text::CodePoint& cp) {
  if (!cp.valid) return false;
  // Invalid UTF-8, C0 controls, DEL and the C1 range are refused.
  if (cp.value <= 0x1F || (cp.value >= 0x7F && cp.value <= 0x9F)) return false;
  // The char cast is reached only for ASCII values, because anything above 0x7F has already
  // returned true.
  return cp.value > 0x7F || kForbiddenInNames.find(char(cp.value)) == std::string_view::npos;
}

}  // namespace

json::Value to_json(const SelectedBackupFile& file) {
  return json::Value::object({
      {"name", json::Value::string(file.name)},
      {"contents", json::Value::string(file.contents)},
  });
}

std::expected<std::string, std::string> check_default_name(std::string_view default_name,
                                                           std::string_view extension) {
  // "." and ".." pass the character walk below, so they are refused here.
  if (default_name.empty() || default_name == "." || default_name == "..") {
    return std::unexpected(std::string(kNotAFileName));
  }
  for (std::string_view rest = default_name; !rest.empty();) {
    const text::CodePoint cp = text::next_code_point(rest);
    if (!allowed_in_name(cp)) return std::unexpected(std::string(kNotAFileName));
    rest.remove_prefix(cp.length);
  }
  // Trace with "csv": "report.txt" gives "report.csv", ".env" gives ".env.csv", and "data." gives
  // "data.csv". "a/b" never gets here because '/' is forbidden.
  const std::size_t stem_end = extension_dot(default_name).value_or(default_name.size());
  std::string suggested(default_name.substr(0, stem_end));
  suggested += '.';
  suggested += extension;
  return suggested;
}

std::expected<void, std::string> check_path_extension(std::string_view path,
                                                      std::string_view extension) {
  if (const auto component = last_component(path)) {
    const std::string_view name = path.substr(component->begin, component->end - component->begin);
    if (const auto dot = extension_dot(name);
        dot && equal_ignoring_ascii_case(name.substr(*dot + 1), extension)) {
      return {};
    }
  }
  return std::unexpected("Choose a ." + std::string(extension) + " file");
}

bool url_has_extension(std::string_view url, std::string_view extension) {
  std::string_view path = url.substr(0, url.find('#'));
  path = path.substr(0, path.find('?'));
  if (const std::size_t colon = path.find(':'); colon != std::string_view::npos) {
    path.remove_prefix(colon + 1);
  }
  if (path.starts_with("//")) {
    path.remove_prefix(2);
    const std::size_t slash = path.find('/');
    // An authority with no path leaves an empty segment, which passes.
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  const std::size_t slash = path.rfind('/');
  const std::string_view segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = segment.rfind('.');
  return dot == std::string_view::npos ||
         equal_ignoring_ascii_case(segment.substr(dot + 1), extension);
}

std::expected<SaveTarget, std::string> pick_save_target(Dialogs& dialogs,
                                                        std::string_view default_name,
                                                        std::string_view extension) {
  auto suggested = check_default_name(default_name, extension);
  if (!suggested) return std::unexpected(std::move(suggested.error()));
  auto answer = dialogs.save(SaveDialogOptions{
      std::move(*suggested), DialogFilter{ascii_upper(extension), {std::string(extension)}}});
  if (!answer) return std::unexpected(std::move(answer.error()));

  switch (answer->kind) {
    case DialogAnswer::Kind::kNothing:
      // A cancelled dialog is a default target, not an error.
      return SaveTarget{};
    case DialogAnswer::Kind::kUrl:
      if (!url_has_extension(answer->text, extension)) {
        return std::unexpected("Save target must be a ." + std::string(extension) + " file");
      }
      return SaveTarget{SaveTarget::Kind::kUrl, std::move(answer->text)};
    case DialogAnswer::Kind::kPath:
      break;
  }
  SaveTarget target{SaveTarget::Kind::kPath, std::move(answer->text)};
  // A path without a last component skips the extension step and fails the check below.
  if (const auto component = last_component(target.text)) {
    if (names_a_folder(target.text)) return std::unexpected(std::string(kChooseAFile));
    const std::string_view name =
        std::string_view(target.text).substr(component->begin, component->end - component->begin);
    // Trace: "/home/u/summary" becomes "/home/u/summary.csv" and is marked as added. "/x/name."
    // keeps its empty extension and fails below.
    if (!extension_dot(name)) {
      target.text.resize(component->end);
      target.text += '.';
      target.text += extension;
      target.extension_added = true;
      // The completed name can itself be an existing folder.
      if (names_a_folder(target.text)) return std::unexpected(std::string(kChooseAFile));
    }
  }
  // This also refuses a confirmed name with another extension, for example "/x/a.txt" when saving
  // csv.
  if (auto checked = check_path_extension(target.text, extension); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return target;
}

std::expected<std::optional<std::string>, std::string> save_document(
    Dialogs& dialogs, platform::FileSystem& fs, std::string_view kind, std::string_view content,
    std::string_view default_name) {
  // The kind doubles as the extension and the filter.
  if (kind != "json" && kind != "csv") return std::unexpected(std::string(kBadKind));
  auto target = pick_save_target(dialogs, default_name, kind);
  if (!target) return std::unexpected(std::move(target.error()));
  switch (target->kind) {
    case SaveTarget::Kind::kCancelled:
      return std::nullopt;
    case SaveTarget::Kind::kUrl:
      // URL targets pass pick_save_target, but this save cannot write to them.
      return std::unexpected(std::string(kContentUrlsUnsupported));
    case SaveTarget::Kind::kPath:
      break;
  }
  // A name the dialog confirmed may be replaced; one whose extension was added afterwards was
  // never confirmed, so an existing file of that name fails the save instead of being lost.
  if (auto written = files::write_file_atomically(
          fs, target->text, content, !target->extension_added, files::FileMode::kDocument);
      !written) {
    return std::unexpected(std::move(written.error()));
  }
  // The file is written under the exact path bytes; only the reported path is converted lossily to
  // UTF-8.
  return text::utf8_lossy(target->text);
}

std::expected<std::optional<std::string>, std::string> save_document(
    Dialogs& dialogs, std::string_view kind, std::string_view content,
    std::string_view default_name) {
  // Same as above, with the default file system.
  return save_document(dialogs, platform::default_file_system(), kind, content, default_name);
}

std::expected<std::optional<SelectedBackupFile>, std::string> read_backup(
    Dialogs& dialogs, platform::FileSystem& fs) {
  // The filter is always JSON, whatever the file holds.
  auto answer = dialogs.open(OpenDialogOptions{DialogFilter{"JSON", {"json"}}});
  if (!answer) return std::unexpected(std::move(answer.error()));
  switch (answer->kind) {
    case DialogAnswer::Kind::kNothing:
      return std::nullopt;
    case DialogAnswer::Kind::kUrl:
      return std::unexpected(std::string(kContentUrlsUnsupported));
    case DialogAnswer::Kind::kPath:
      break;
  }
  const std::string& path = answer->text;
  const auto component = last_component(path);
  if (!component) return std::unexpected(std::string(kNoFileName));
  // Checked after the name, so a path without one reports kNoFileName instead.
  if (names_a_folder(path)) return std::unexpected(std::string(kChooseAFile));
  auto bytes = fs.read_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error().text));
  // The contents must be strictly valid UTF-8 and are returned unchanged; only the name is
  // converted lossily.
  if (!text::is_utf8(*bytes)) return std::unexpected(std::string(text::kInvalidUtf8Stream));
  return SelectedBackupFile{text::utf8_lossy(std::string_view(path).substr(
                                component->begin, component->end - component->begin)),
                            std::move(*bytes)};
}

std::expected<std::optional<SelectedBackupFile>, std::string> read_backup(Dialogs& dialogs) {
  // Same as above, with the default file system.
  return read_backup(dialogs, platform::default_file_system());
}

}  // namespace qelvo::documents
