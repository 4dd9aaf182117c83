// Path and text helpers shared by the file helpers' implementation files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qelvo::files::detail {

// The folder part of `path`: "/a/b" -> "/a", "/a" -> "/", "a" -> "" (the current folder).
// A path that is empty or only slashes has none.
std::optional<std::string> parent_folder(const std::string& path);

// `folder` joined with `name` by one slash; an empty folder leaves `name` alone.
std::string join_path(const std::string& folder, std::string_view name);

// The path in double quotes, with quotes and backslashes escaped, control characters written as
// escapes and bytes that are not UTF-8 as \xNN, so that any path reads unambiguously in a text.
std::string quote_path(std::string_view path);

// `text` + " at path " + quote_path(path).
std::string at_path(const std::string& text, std::string_view path);

}  // namespace qelvo::files::detail
