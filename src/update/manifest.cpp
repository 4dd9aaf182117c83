/*
 * Parses a release manifest and decides whether it offers a version newer than current_version. An
 * older or equal version gives an empty optional, not an error. When a `platforms` member exists,
 * the package's url and signature come from its kPlatformKey entry; otherwise they come from the
 * manifest's top level. The whole manifest is kept in `raw`.
 */
#include "update/update.h"

namespace qelvo::update {
namespace {

// Returns null both when the key is absent and when its value is not a string, so the two cases
// are treated alike.
const std::string* text_member(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  return value != nullptr && value->is_string() ? &value->as_string() : nullptr;
}

}  // namespace

std::expected<std::optional<Release>, std::string> parse_release_manifest(
    std::string_view text, std::string_view current_version) {
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return std::unexpected(std::string(kNotAValidRelease));
  const json::Value& manifest = *parsed;
  const std::string* version = text_member(manifest, "version");
  if (version == nullptr) return std::unexpected(std::string(kNotAValidRelease));
  if (!is_version_text(*version)) {
    return std::unexpected("The release's version is not a version number: " + *version);
  }
  // The version is compared before anything else is checked, so an up-to-date manifest with faults
  // elsewhere is not an error.
  if (!is_newer_version(*version, current_version)) return std::optional<Release>();

  Release release;
  release.version = *version;
  release.current_version = std::string(current_version);
  if (const std::string* notes = text_member(manifest, "notes")) release.notes = *notes;
  // A null pub_date counts as absent. Any other value must be a string in RFC 3339 form.
  if (const json::Value* date = manifest.find("pub_date"); date != nullptr && !date->is_null()) {
    if (!date->is_string() || !is_rfc3339_date_time(date->as_string())) {
      return std::unexpected(std::string("The release's pub_date is not an RFC 3339 date-time: ") +
                             (date->is_string() ? date->as_string() : json::write(*date)));
    }
    release.date = date->as_string();
  }

  const json::Value* package = &manifest;
  if (const json::Value* platforms = manifest.find("platforms")) {
    package = platforms->is_object() ? platforms->find(kPlatformKey) : nullptr;
    if (package == nullptr || !package->is_object()) {
      return std::unexpected("The release offers no package for " + std::string(kPlatformKey));
    }
  }
  const std::string* url = text_member(*package, "url");
  const std::string* signature = text_member(*package, "signature");
  if (url == nullptr || signature == nullptr || signature->empty()) {
    return std::unexpected("The release names no package address and signature for " +
                           std::string(kPlatformKey));
  }
  // Only https addresses are accepted, matching the https-only transfers.
  if (!url->starts_with("https://")) {
    return std::unexpected("The release's package address must use https: " + *url);
  }
  release.url = *url;
  release.signature = *signature;
  release.raw = manifest;
  return release;
}

}  // namespace qelvo::update
