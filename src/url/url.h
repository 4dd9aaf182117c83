// URL parsing and serialisation by the URL Standard's basic parser, for absolute URLs only (there
// is never a base URL: a text without a scheme fails).
//
// - Input is UTF-8 text (invalid sequences count as U+FFFD). Leading and trailing C0 controls and
//   blanks are removed and every tab, line feed and carriage return inside is dropped, as the
//   standard says; callers that must refuse such characters check them first.
// - Special schemes (http, https, ws, wss, ftp, file) get host parsing: IPv6 in brackets with
//   "::" compression, IPv4 in its decimal, octal, hexadecimal and shorter forms, and domain names
//   percent-decoded and turned to ASCII (lower case, international labels in their "xn--" form).
//   Default ports are dropped, dot segments resolved, backslashes count as slashes.
// - Other schemes get an opaque host (percent-encoded) or, without "//", an opaque path
//   ("mailto:", "tel:", "javascript:").
// - Every component is kept in its serialised form, so `serialize` only joins them.
// - A failure is one short text naming the problem (texts below), never an exception.
//
// Domain names go through libidn2 (UTS #46 non-transitional mapping, then IDNA2008 checks,
// label by label). Where IDNA2008 is stricter than the standard's UTS #46 settings, this parser
// refuses names that a browser accepts: labels with symbols or emoji ("☃", "😀"), international
// labels that begin or end with "-" or have "--" in third and fourth place, and international
// labels longer than 63 bytes once encoded. Plain ASCII labels are only lower-cased, as the
// standard says, so "-x", "ab--c" and long ASCII labels pass. The bidirectional rule is checked
// within each label, not across labels. Labels holding a code point that libidn2's table reads
// otherwise than the standard's current one (U+1E9E capital sharp s, U+1171E) are refused too.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo::url {

// Failure texts.
inline constexpr std::string_view kRelativeWithoutBase = "relative URL without a base";
inline constexpr std::string_view kEmptyHost = "empty host";
inline constexpr std::string_view kInvalidPort = "invalid port number";
inline constexpr std::string_view kInvalidIpv4 = "invalid IPv4 address";
inline constexpr std::string_view kInvalidIpv6 = "invalid IPv6 address";
inline constexpr std::string_view kInvalidDomainCharacter = "invalid domain character";
inline constexpr std::string_view kInvalidIdn = "invalid international domain name";

struct Url {
  std::string scheme;    // lower case, without the ":"
  std::string username;  // percent-encoded; empty when none
  std::string password;  // percent-encoded; empty when none
  // The serialised host: a domain in ASCII, a dotted IPv4 address, an IPv6 address in brackets,
  // an opaque host, or empty ("file:///x"). Absent when the URL has no authority at all.
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;  // absent when none was given or it is the default
  // With an opaque path, `path` holds exactly one item, the whole path text.
  bool opaque_path = false;
  std::vector<std::string> path;        // percent-encoded segments
  std::optional<std::string> query;     // without the "?"
  std::optional<std::string> fragment;  // without the "#"

  bool is_special() const;
  // "/" + segments joined by "/", or the opaque path.
  std::string pathname() const;
  // The standard's URL serialiser (the href).
  std::string serialize() const;
};

std::expected<Url, std::string> parse(std::string_view input);

// True for http, https, ws, wss, ftp and file.
bool is_special_scheme(std::string_view scheme);

// A "file:" URL for an absolute POSIX path: "file://" then the path with each segment
// percent-encoded (the standard's path set, plus "%" and "\" so that the URL names exactly this
// path when parsed back). Empty when the path is not absolute.
std::optional<std::string> file_url_from_path(std::string_view absolute_path);

}  // namespace qelvo::url
