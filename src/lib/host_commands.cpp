/*
 * Serves the interface's questions about the application's own state: the data paths as a JSON
 * object, the portable flag, and a restart request. add_host_commands registers all three as quick
 * commands, and the two readers are wrapped so each call first fetches the published AppState from
 * the registry, failing with the registry's error until one exists. The paths are answered only if
 * every one of them passes is_valid_utf8.
 */
#include "lib/host_commands.h"

#include <cstdint>

namespace qelvo {

// Decodes one sequence at a time: the lead byte fixes the length and the top payload bits, and
// each continuation byte adds six more bits before the finished code point is checked.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
      code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      code = lead & 0x07;
    } else {
      // Leads 0x80–0xc1 and 0xf5–0xff are refused here: continuation bytes, the overlong-only
      // leads c0 and c1, and leads past the Unicode range.
      return false;
    }
    // A sequence cut off by the end of the text fails before any byte beyond the end is read.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    // Example: e0 80 af decodes to 0x2f, which is below 0x800, so it is an overlong three-byte
    // form and is refused.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

Answer get_data_paths(const AppState& state) {
  for (const std::string* path : {&state.database, &state.backups, &state.cache}) {
    if (!is_valid_utf8(*path)) return std::unexpected("path contains invalid UTF-8 characters");
  }
  return json::Value::object({{"database", json::Value::string(state.database)},
                              {"backups", json::Value::string(state.backups)},
                              {"cache", json::Value::string(state.cache)}});
}

Answer get_is_portable(const AppState& state) {
  return json::Value::boolean(state.portable);
}

void add_host_commands(CommandRouter& router, const HostCommandServices& services) {
  const AppStateRegistry& registry = services.state;
  // The registry is captured by reference, so services.state must outlive every call routed to
  // these commands.
  auto with_state = [&registry](std::string_view name, Answer (*body)(const AppState&)) {
    return [&registry, name, body](const json::Value&) -> Answer {
      auto state = registry.get(name);
      if (!state) return std::unexpected(state.error());
      return body(**state);
    };
  };
  router.add("get_data_paths", Runs::kQuick, with_state("get_data_paths", &get_data_paths));
  router.add("get_is_portable", Runs::kQuick, with_state("get_is_portable", &get_is_portable));
  router.add("restart_app", Runs::kQuick, [restart = services.restart](const json::Value&) {
    restart();
    return Answer(json::Value());  // not reached: the process has ended
  });
}

}  // namespace qelvo
