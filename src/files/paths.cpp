/*
 * Small string helpers for paths: finding a path's folder, joining a folder and a name, and
 * quoting a path for messages. quote_path walks the path one UTF-8 code point at a time and writes
 * each one either as itself or as an escape. at_path builds on it to append a quoted path to an
 * error text.
 */
#include "files/paths.h"

#include <cstdint>
#include <cstdio>

#include "text/utf8.h"

namespace qelvo::files::detail {

// Trailing slashes are ignored, and a run of slashes before the last name counts as one: "a//b/"
// gives "a" and "/a/b/" gives "/a".
std::optional<std::string> parent_folder(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return std::nullopt;
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return std::string();
  std::size_t folder_end = slash;
  while (folder_end > 0 && path[folder_end - 1] == '/') --folder_end;
  // A folder made only of slashes, as in "/a" or "//a", is the root.
  return folder_end == 0 ? std::string("/") : path.substr(0, folder_end);
}

std::string join_path(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string joined = folder;
  // A folder that already ends in a slash gets none added, so "/" and "x" give "/x".
  if (joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

namespace {

void append_hex(std::string& out, const char* format, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, value);
  out += buffer;
}

}  // namespace

std::string quote_path(std::string_view path) {
  std::string out = "\"";
  while (!path.empty()) {
    const text::CodePoint point = text::next_code_point(path);
    const char32_t c = point.value;
    const std::size_t length = point.length;
    // Each byte of a broken sequence is written on its own.
    if (!point.valid) {
      append_hex(out, "\\x%02X", static_cast<std::uint8_t>(path[0]));
      path.remove_prefix(1);
      continue;
    }
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          append_hex(out, "\\u{%x}", static_cast<unsigned>(c));
        } else {
          out.append(path.substr(0, length));
        }
    }
    path.remove_prefix(length);
  }
  out += '"';
  return out;
}

std::string at_path(const std::string& text, std::string_view path) {
  return text + " at path " + quote_path(path);
}

}  // namespace qelvo::files::detail
