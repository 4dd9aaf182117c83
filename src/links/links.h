// Outside links and the installed help pages: the work of the commands `open_external` and
// `open_help`. Both end in `open_with_shell`, which starts the system's link opener (an absolute
// program path, by default the build setting kLinkOpener) with the URL as its only argument.
//
// - Plain functions with no state: each call checks and starts afresh, nothing is retried or
//   logged. Two calls at once start two openers.
// - Seams are parameters: the opener's path, the folders to search and the reaper of started
//   openers. The program resolves the opener once at start-up with `effective_link_opener`
//   (tests point it at a recorder through the environment variable QELVO_TEST_LINK_OPENER).
// - The opener is started with posix_spawn and an argument array, never through a shell. It
//   inherits the environment, the working folder and the standard streams; no other descriptor
//   of ours reaches it, and it starts with an empty signal mask and SIGPIPE at its default.
// - Nothing here waits for the opener: a call answers once the opener has started and hands it
//   to the reaper (platform/child_reaper.h), which reaps it whenever it ends. A slow opener
//   therefore holds neither the main thread (`open_help`) nor a worker (`open_external`), and
//   how an opener ends is not reported.
// - Every failure is one text, given below.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_reaper.h"
#include "url/url.h"

namespace qelvo::links {

inline constexpr std::string_view kInvalidExternalUrl = "Invalid external URL";
inline constexpr std::string_view kSchemeNotAllowed =
    "External URL scheme must be http, https, mailto or tel";
inline constexpr std::string_view kHttpWithoutHost = "External HTTP URL must have a host";
inline constexpr std::string_view kUnknownHelpPage = "Unknown help page: ";
inline constexpr std::string_view kHelpNotInstalled =
    "Help page is not installed beside the app. Searched: ";
inline constexpr std::string_view kHelpPathNotUrl =
    "Help page path cannot be turned into a file URL";
inline constexpr std::string_view kOpenerUnavailable = "The system link opener is unavailable";
inline constexpr std::string_view kOpenerNotAbsolute = "The system link opener must be absolute";

// The test switch naming another opener program.
inline constexpr std::string_view kTestOpenerVariable = "QELVO_TEST_LINK_OPENER";

// The opener to use: the value of QELVO_TEST_LINK_OPENER when it is set and not empty (pass
// std::getenv's answer, read once at start-up), else the build setting.
std::string effective_link_opener(const char* test_opener_value);

// Checks an outside link, in this order: every code point must be neither U+0022 nor a control
// character (U+0000-U+001F, U+007F-U+009F), and the text must be valid UTF-8, else
// "Invalid external URL"; it must parse as an absolute URL (else the parser's text, see
// url/url.h); its scheme must be http, https, mailto or tel; http and https need a host.
// Answers the parsed URL, whose `serialize()` is the text to open.
std::expected<url::Url, std::string> check_external_url(std::string_view text);

// Starts `opener` with exactly one argument, `url_text`, hands it to `reaper` and answers at
// once. Failures: an empty opener path "The system link opener is unavailable"; a relative one
// "The system link opener must be absolute"; a start that fails (a missing or non-executable
// program among them), the system's message and " (os error N)".
std::expected<void, std::string> open_with_shell(std::string_view url_text,
                                                 const std::string& opener,
                                                 platform::ChildReaper& reaper);

// `check_external_url`, then `open_with_shell` with the serialised URL.
std::expected<void, std::string> open_external(std::string_view url, const std::string& opener,
                                               platform::ChildReaper& reaper);

// Where help pages are looked for. Each folder is absent when it cannot be determined; its
// candidate is then left out without a message.
struct HelpFolders {
  // The application's resource folder as the shell resolves it (ours: the executable's folder).
  std::optional<std::string> resource_folder;
  // The folder of the running executable (from /proc/self/exe).
  std::optional<std::string> executable_folder;
};

// The candidate help files for a file name, in order: resource_folder/"resources"/"help"/name,
// then executable_folder/"resources/help"/name.
std::vector<std::string> help_page_candidates(std::string_view file_name,
                                              const HelpFolders& folders);

// The body of `open_help`. `page` may end in one ".html" (lower case), which is removed; the rest
// must be 1 to 16 characters of "a"-"z", "0"-"9" and "-", else "Unknown help page: " + page as
// given. The first candidate that is a regular file (links followed) is opened as a file URL and
// its path answered; later candidates are never tried, whatever happens then. None is a file:
// "Help page is not installed beside the app. Searched: " + the candidates joined by " | ".
std::expected<std::string, std::string> open_help_page(std::string_view page,
                                                       const HelpFolders& folders,
                                                       const std::string& opener,
                                                       platform::ChildReaper& reaper);

}  // namespace qelvo::links
