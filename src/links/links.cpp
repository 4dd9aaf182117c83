/*
 * Checks outside links and help page names, then starts the opener through open_with_shell.
 * check_external_url refuses quotes, controls and broken UTF-8 before parsing, then allows only
 * http or https with a host, mailto and tel. open_help_page strips one ".html", checks the name,
 * and opens the first candidate that is a regular file as a file URL, else lists every path
 * searched.
 */
#include "links/links.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "qelvo/build_settings.h"
#include "text/utf8.h"

namespace qelvo::links {
namespace {

// Walks the text code point by code point (strict UTF-8: a broken sequence fails too, so that a
// refused character cannot hide in one). Checking bytes instead would refuse every Arabic letter,
// whose UTF-8 form uses the bytes 0x80-0x9F.
bool has_only_allowed_code_points(std::string_view text) {
  while (!text.empty()) {
    const text::CodePoint point = text::next_code_point(text);
    if (!point.valid) return false;
    const char32_t c = point.value;
    // Refuses U+0022 and the C0 and C1 controls: U+0085 (bytes C2 85) fails, while the Arabic
    // U+0645 (bytes D9 85) passes.
    if (c == U'"' || c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return false;
    text.remove_prefix(point.length);
  }
  return true;
}

bool is_allowed_page_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool is_regular_file(const std::string& path) {
  std::error_code error;
  // The error_code overload answers false instead of throwing when the path cannot be examined,
  // and it follows symbolic links.
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::string effective_link_opener(const char* test_opener_value) {
  // An empty value counts as unset, so the build setting applies.
  if (test_opener_value != nullptr && *test_opener_value != '\0') return test_opener_value;
  return std::string(build::kLinkOpener);
}

std::expected<url::Url, std::string> check_external_url(std::string_view text) {
  if (!has_only_allowed_code_points(text)) return std::unexpected(std::string(kInvalidExternalUrl));
  std::expected<url::Url, std::string> parsed = url::parse(text);
  if (!parsed) return parsed;
  const std::string& scheme = parsed->scheme;
  if (scheme == "http" || scheme == "https") {
    // The parser never leaves a special URL without a host; the test stays for the rule's sake.
    if (!parsed->host || parsed->host->empty()) {
      return std::unexpected(std::string(kHttpWithoutHost));
    }
  } else if (scheme != "mailto" && scheme != "tel") {
    return std::unexpected(std::string(kSchemeNotAllowed));
  }
  return parsed;
}

std::expected<void, std::string> open_external(std::string_view url, const std::string& opener,
                                               platform::ChildReaper& reaper) {
  const std::expected<url::Url, std::string> checked = check_external_url(url);
  if (!checked) return std::unexpected(checked.error());
  return open_with_shell(checked->serialize(), opener, reaper);
}

std::vector<std::string> help_page_candidates(std::string_view file_name,
                                              const HelpFolders& folders) {
  std::vector<std::string> candidates;
  // An absent folder adds no candidate; with neither folder the list is empty and nothing follows
  // "Searched: ".
  if (folders.resource_folder) {
    candidates.push_back(
        (std::filesystem::path(*folders.resource_folder) / "resources" / "help" / file_name)
            .string());
  }
  if (folders.executable_folder) {
    candidates.push_back(
        (std::filesystem::path(*folders.executable_folder) / "resources/help" / file_name)
            .string());
  }
  return candidates;
}

std::expected<std::string, std::string> open_help_page(std::string_view page,
                                                       const HelpFolders& folders,
                                                       const std::string& opener,
                                                       platform::ChildReaper& reaper) {
  std::string_view name = page;
  // Only one lower-case ".html" is stripped: "index.html.html" leaves "index.html", whose dot then
  // fails the character check.
  if (name.size() >= 5 && name.ends_with(".html")) name.remove_suffix(5);
  // The bound applies to the name without ".html": "abcdefghij-12345" (16 characters) passes, and
  // one more character fails.
  if (name.empty() || name.size() > 16 ||
      !std::all_of(name.begin(), name.end(), is_allowed_page_character)) {
    return std::unexpected(std::string(kUnknownHelpPage) + std::string(page));
  }
  const std::string file_name = std::string(name) + ".html";
  const std::vector<std::string> candidates = help_page_candidates(file_name, folders);
  for (const std::string& candidate : candidates) {
    // Directories and links to nothing are skipped, and the next candidate is tried.
    if (!is_regular_file(candidate)) continue;
    const std::optional<std::string> file_url = url::file_url_from_path(candidate);
    // A path that cannot become a file URL, such as a relative folder, ends the search without
    // trying later candidates.
    if (!file_url) return std::unexpected(std::string(kHelpPathNotUrl));
    const std::expected<void, std::string> opened = open_with_shell(*file_url, opener, reaper);
    if (!opened) return std::unexpected(opened.error());
    return candidate;
  }
  std::string message(kHelpNotInstalled);
  // Two candidates A and B give "Searched: A | B".
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0) message += " | ";
    message += candidates[i];
  }
  return std::unexpected(message);
}

}  // namespace qelvo::links
