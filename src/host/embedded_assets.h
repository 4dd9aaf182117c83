// The interface files built into the executable, and the hashes of the scripts the shell injects
// into the page. The table is generated at build time by tools/embed-assets.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace qelvo {

// The shell injects this many scripts into the page; the policy allows each by its hash.
inline constexpr std::size_t kInjectedScriptCount = 3;

struct EmbeddedFile {
  std::string_view path;                  // from the root of the page, e.g. "/index.html"
  std::span<const unsigned char> brotli;  // the file's bytes, Brotli-compressed
  std::size_t size;                       // the decompressed size
};

struct EmbeddedAssets {
  std::span<const EmbeddedFile> files;  // sorted by path
  // "sha256-" and the Base64 SHA-256 digest of each injected script, in injection order.
  std::array<std::string_view, kInjectedScriptCount> script_hashes;
};

const EmbeddedAssets& embedded_assets();

// The texts of the scripts the shell injects, in injection order (generated from
// src/desktop/page/ at build time, like the hashes above).
std::span<const std::string_view> injected_page_scripts();

// The program's icon as PNG files, smallest first (drawn from resources/desktop/icon.svg at build
// time): the window's icon, so that the desktop shows it wherever the program runs from.
std::span<const std::string_view> program_icon_pngs();

}  // namespace qelvo
