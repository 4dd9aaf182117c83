#include "files/paths.h"

#include <cstdint>
#include <cstdio>

namespace qelvo::files::detail {

std::optional<std::string> parent_folder(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return std::nullopt;
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return std::string();
  std::size_t folder_end = slash;
  while (folder_end > 0 && path[folder_end - 1] == '/') --folder_end;
  return folder_end == 0 ? std::string("/") : path.substr(0, folder_end);
}

std::string join_path(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string joined = folder;
  if (joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

namespace {

// Length of the valid UTF-8 sequence at the start of `s` and its code point, or 0 when the
// first byte does not begin one.
std::size_t decode_utf8(std::string_view s, char32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length;
  char32_t min;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  if (code_point < min || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return 0;
  }
  return length;
}

void append_hex(std::string& out, const char* format, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, value);
  out += buffer;
}

}  // namespace

std::string quote_path(std::string_view path) {
  std::string out = "\"";
  while (!path.empty()) {
    char32_t c;
    const std::size_t length = decode_utf8(path, c);
    if (length == 0) {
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
