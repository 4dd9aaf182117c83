/*
 * Parses absolute URLs and serialises them again. parse decodes UTF-8, trims C0 controls and
 * spaces from both ends, drops every tab and line break, and hands the code points to Parser.
 * Parser's run walks them once through a state machine, filling a Url: the scheme, the userinfo,
 * the host through detail::parse_host, the port, the path segments, the query and the fragment,
 * each percent-encoded for its part. Url::serialize and pathname rebuild the text from those
 * fields. file_url_from_path builds a file URL from an absolute POSIX path.
 */
#include "url/url.h"

#include <algorithm>
#include <array>

#include "url/internal.h"

namespace qelvo::url {
namespace {

using detail::append_percent_encoded;
using detail::append_utf8;
using detail::EncodeSet;

// Answered by at() outside the input, so it is a value no code point can take.
constexpr char32_t kEof = 0xFFFFFFFF;

bool is_ascii_alpha(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
bool is_ascii_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}
char32_t ascii_lower(char32_t c) {
  return (c >= U'A' && c <= U'Z') ? c + 32 : c;
}

// A port equal to the scheme's default is dropped while parsing; other schemes have none.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// "C:" and "C|" both count; only the ":" form is normalised.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(static_cast<unsigned char>(x)) ==
                  ascii_lower(static_cast<unsigned char>(y));
         });
}
bool is_single_dot_segment(std::string_view s) {
  // Percent-encoded dots count too, in any case: "%2E" is ".", and ".%2e" or "%2E%2E" is "..".
  return s == "." || equals_ignoring_case(s, "%2e");
}
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0])) {
    return;
  }
  if (!url.path.empty()) url.path.pop_back();
}

std::string to_utf8(std::u32string_view points) {
  std::string out;
  for (const char32_t c : points) append_utf8(out, c);
  return out;
}

enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialAuthoritySlashes,
  kPathOrAuthority,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// The basic URL parser without a base URL and without a state override.
class Parser {
 public:
  explicit Parser(std::u32string input) : input_(std::move(input)) {}

  // Each turn reads at(p_), and the loop then adds one. A state that does "--p_" therefore
  // re-reads the same code point in its new state. The loop stops only after a turn at or past the
  // end, so a state that steps back on kEof hands kEof to its successor too.
  std::expected<Url, std::string> run() {
    State state = State::kSchemeStart;
    // `p` may step one before the start ("decrease pointer by 1" at the first code point), so it
    // is signed.
    for (p_ = 0;; ++p_) {
      const char32_t c = at(p_);
      switch (state) {
        case State::kSchemeStart:
          // A URL must start with a letter; anything else ends in kNoScheme, which fails.
          if (is_ascii_alpha(c)) {
            buffer_.push_back(ascii_lower(c));
            state = State::kScheme;
          } else {
            state = State::kNoScheme;
            --p_;
          }
          break;

        case State::kScheme:
          if (is_ascii_alpha(c) || is_ascii_digit(c) || c == U'+' || c == U'-' || c == U'.') {
            buffer_.push_back(ascii_lower(c));
          } else if (c == U':') {
            url_.scheme = to_utf8(buffer_);
            buffer_.clear();
            if (url_.scheme == "file") {
              state = State::kFile;
            } else if (url_.is_special()) {
              state = State::kSpecialAuthoritySlashes;
            } else if (at(p_ + 1) == U'/') {
              state = State::kPathOrAuthority;
              ++p_;
            } else {
              // A non-special scheme without "/", such as "mailto:x", gets a single opaque path
              // segment.
              url_.opaque_path = true;
              url_.path.assign(1, std::string());
              state = State::kOpaquePath;
            }
          } else {
            buffer_.clear();
            state = State::kNoScheme;
            p_ = -1;
          }
          break;

        case State::kNoScheme:
          // There is no base URL, so every relative reference fails here.
          return std::unexpected(std::string(kRelativeWithoutBase));

        case State::kSpecialAuthoritySlashes:
          // Special schemes tolerate any number of slashes or backslashes, including none:
          // "http:host" still reaches the authority.
          if (c == U'/' && at(p_ + 1) == U'/') {
            state = State::kSpecialAuthorityIgnoreSlashes;
            ++p_;
          } else {
            state = State::kSpecialAuthorityIgnoreSlashes;
            --p_;
          }
          break;

        case State::kPathOrAuthority:
          if (c == U'/') {
            state = State::kAuthority;
          } else {
            state = State::kPath;
            --p_;
          }
          break;

        case State::kSpecialAuthorityIgnoreSlashes:
          if (c != U'/' && c != U'\\') {
            state = State::kAuthority;
            --p_;
          }
          break;

        case State::kAuthority:
          if (c == U'@') {
            // A later "@" means the earlier one was part of the userinfo. With "a@b@c", the first
            // "@" sets username "a", the second prefixes "%40" to "b" so username becomes "a%40b",
            // and "c" is the host.
            if (at_sign_seen_) buffer_.insert(0, U"%40");
            at_sign_seen_ = true;
            for (const char32_t b : buffer_) {
              // Only the first ":" splits user from password; later ones are written into the
              // password as "%3A".
              if (b == U':' && !password_token_seen_) {
                password_token_seen_ = true;
                continue;
              }
              append_percent_encoded(password_token_seen_ ? url_.password : url_.username, b,
                                     EncodeSet::kUserinfo);
            }
            buffer_.clear();
          } else if (c == kEof || c == U'/' || c == U'?' || c == U'#' ||
                     (url_.is_special() && c == U'\\')) {
            if (at_sign_seen_ && buffer_.empty()) return std::unexpected(std::string(kEmptyHost));
            p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
            buffer_.clear();
            state = State::kHost;
          } else {
            buffer_.push_back(c);
          }
          break;

        case State::kHost:
          // A colon inside "[...]" belongs to an IPv6 address, not to a port.
          if (c == U':' && !inside_brackets_) {
            if (buffer_.empty()) return std::unexpected(std::string(kEmptyHost));
            auto host = detail::parse_host(buffer_, !url_.is_special());
            if (!host) return std::unexpected(host.error());
            url_.host = std::move(*host);
            buffer_.clear();
            state = State::kPort;
          } else if (c == kEof || c == U'/' || c == U'?' || c == U'#' ||
                     (url_.is_special() && c == U'\\')) {
            --p_;
            // Special schemes need a host. For other schemes an empty buffer parses as an empty
            // opaque host.
            if (url_.is_special() && buffer_.empty()) {
              return std::unexpected(std::string(kEmptyHost));
            }
            auto host = detail::parse_host(buffer_, !url_.is_special());
            if (!host) return std::unexpected(host.error());
            url_.host = std::move(*host);
            buffer_.clear();
            state = State::kPathStart;
          } else {
            if (c == U'[') inside_brackets_ = true;
            if (c == U']') inside_brackets_ = false;
            buffer_.push_back(c);
          }
          break;

        case State::kPort:
          if (is_ascii_digit(c)) {
            buffer_.push_back(c);
          } else if (c == kEof || c == U'/' || c == U'?' || c == U'#' ||
                     (url_.is_special() && c == U'\\')) {
            if (!buffer_.empty()) {
              std::uint32_t port = 0;
              for (const char32_t d : buffer_) {
                // The check runs after each digit, so a long digit run fails before the 32-bit
                // value could overflow.
                port = port * 10 + (d - U'0');
                if (port > 65535) return std::unexpected(std::string(kInvalidPort));
              }
              if (default_port(url_.scheme) == port) {
                url_.port.reset();
              } else {
                url_.port = static_cast<std::uint16_t>(port);
              }
              buffer_.clear();
            }
            state = State::kPathStart;
            --p_;
          } else {
            // Any other character, as in "h:8a", makes the port invalid.
            return std::unexpected(std::string(kInvalidPort));
          }
          break;

        case State::kFile:
          url_.scheme = "file";
          url_.host = std::string();
          if (c == U'/' || c == U'\\') {
            state = State::kFileSlash;
          } else {
            state = State::kPath;
            --p_;
          }
          break;

        case State::kFileSlash:
          if (c == U'/' || c == U'\\') {
            state = State::kFileHost;
          } else {
            state = State::kPath;
            --p_;
          }
          break;

        case State::kFileHost:
          if (c == kEof || c == U'/' || c == U'\\' || c == U'?' || c == U'#') {
            --p_;
            const std::string text = to_utf8(buffer_);
            if (is_windows_drive_letter(text)) {
              // A drive letter where the host would be: it becomes the first path segment.
              path_buffer_ = text;
              buffer_.clear();
              state = State::kPath;
            } else if (buffer_.empty()) {
              url_.host = std::string();
              state = State::kPathStart;
            } else {
              auto host = detail::parse_host(buffer_, false);
              if (!host) return std::unexpected(host.error());
              // "localhost" is stored as the empty host.
              url_.host = (*host == "localhost") ? std::string() : std::move(*host);
              buffer_.clear();
              state = State::kPathStart;
            }
          } else {
            buffer_.push_back(c);
          }
          break;

        case State::kPathStart:
          if (url_.is_special()) {
            state = State::kPath;
            // For special schemes, a leading slash or backslash is consumed as the separator;
            // anything else is re-read as path text.
            if (c != U'/' && c != U'\\') --p_;
          } else if (c == U'?') {
            url_.query = std::string();
            state = State::kQuery;
          } else if (c == U'#') {
            url_.fragment = std::string();
            state = State::kFragment;
          } else if (c != kEof) {
            state = State::kPath;
            if (c != U'/') --p_;
          }
          break;

        case State::kPath: {
          const bool slash = c == U'/' || (url_.is_special() && c == U'\\');
          if (c == kEof || slash || c == U'?' || c == U'#') {
            // ".." drops the last segment. If no slash follows, an empty segment is added so the
            // path keeps its trailing slash: "/a/b/.." gives "/a/". "." adds nothing before a
            // slash and an empty segment at the end.
            if (is_double_dot_segment(path_buffer_)) {
              shorten_path(url_);
              if (!slash) url_.path.emplace_back();
            } else if (is_single_dot_segment(path_buffer_) && !slash) {
              url_.path.emplace_back();
            } else if (!is_single_dot_segment(path_buffer_)) {
              if (url_.scheme == "file" && url_.path.empty() &&
                  is_windows_drive_letter(path_buffer_)) {
                // A first file segment such as "C|" is stored as "C:".
                path_buffer_[1] = ':';
              }
              url_.path.push_back(path_buffer_);
            }
            path_buffer_.clear();
            if (c == U'?') {
              url_.query = std::string();
              state = State::kQuery;
            } else if (c == U'#') {
              url_.fragment = std::string();
              state = State::kFragment;
            }
          } else {
            append_percent_encoded(path_buffer_, c, EncodeSet::kPath);
          }
          break;
        }

        case State::kOpaquePath:
          if (c == U'?') {
            url_.query = std::string();
            state = State::kQuery;
          } else if (c == U'#') {
            url_.fragment = std::string();
            state = State::kFragment;
          } else if (c != kEof) {
            // An opaque path grows as one segment, with only C0 controls and non-ASCII escaped.
            append_percent_encoded(url_.path[0], c, EncodeSet::kC0Control);
          }
          break;

        case State::kQuery:
          if (c == U'#') {
            url_.fragment = std::string();
            state = State::kFragment;
          } else if (c != kEof) {
            // Special schemes also escape "'" in the query.
            append_percent_encoded(
                *url_.query, c, url_.is_special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
          }
          break;

        case State::kFragment:
          if (c != kEof) append_percent_encoded(*url_.fragment, c, EncodeSet::kFragment);
          break;
      }
      if (p_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
    }
    return std::move(url_);
  }

 private:
  char32_t at(std::ptrdiff_t i) const {
    // Negative indexes also answer kEof, which covers p_ stepping to -1.
    return (i >= 0 && i < static_cast<std::ptrdiff_t>(input_.size())) ? input_[i] : kEof;
  }

  std::u32string input_;
  std::ptrdiff_t p_ = 0;
  Url url_;
  std::u32string buffer_;
  std::string path_buffer_;
  // Set once an "@" has been handled, so a later one keeps the earlier text in the userinfo.
  bool at_sign_seen_ = false;
  // Tracks "[...]" so colons inside an IPv6 address are not read as the port separator.
  bool inside_brackets_ = false;
  // Set at the first ":" of the userinfo; later text goes to the password.
  bool password_token_seen_ = false;
};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

bool Url::is_special() const {
  return is_special_scheme(scheme);
}

std::string Url::pathname() const {
  // An opaque path is its single stored string. Otherwise each segment gets a leading "/", so an
  // empty path gives "" and [""] gives "/".
  if (opaque_path) return path.empty() ? std::string() : path[0];
  std::string out;
  for (const std::string& segment : path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string Url::serialize() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    // "@" is written only when there is a username or a password, and ":" only before a non-empty
    // password.
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out.push_back('@');
    }
    out += *host;
    // port holds only non-default values, since the parser drops defaults.
    if (port) out += ":" + std::to_string(*port);
  } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
    // Keeps "//" at the start of the path from being read back as an authority.
    out += "/.";
  }
  out += pathname();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::expected<Url, std::string> parse(std::string_view input) {
  std::u32string points = detail::decode_utf8(input);
  // Trims code points up to U+0020 at both ends; tabs, LF and CR are then removed everywhere in
  // between.
  const auto is_c0_or_space = [](char32_t c) { return c <= 0x20; };
  const auto first = std::find_if_not(points.begin(), points.end(), is_c0_or_space);
  const auto last = std::find_if_not(points.rbegin(), points.rend(), is_c0_or_space).base();
  std::u32string trimmed;
  // When every code point is trimmed, first reaches the end and last the start, so trimmed stays
  // empty. The parser then fails in kNoScheme.
  if (first < last) {
    for (auto it = first; it != last; ++it) {
      if (*it != U'\t' && *it != U'\n' && *it != U'\r') trimmed.push_back(*it);
    }
  }
  return Parser(std::move(trimmed)).run();
}

std::optional<std::string> file_url_from_path(std::string_view absolute_path) {
  // Only absolute paths qualify; anything else answers nullopt.
  if (absolute_path.empty() || absolute_path.front() != '/') return std::nullopt;
  std::string out = "file://";
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Byte by byte: a POSIX path is bytes, and every byte of a non-ASCII character is encoded
  // whether or not the path is valid UTF-8.
  for (const char ch : absolute_path) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '/') {
      out.push_back('/');
    } else if (detail::in_encode_set(b, EncodeSet::kPath) || b == '%' || b == '\\') {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

}  // namespace qelvo::url
