#include <string>
#include <utility>

#include "validation/validation.h"

namespace qelvo::validation {

std::expected<json::Value, std::string> parse_backup(std::string_view text) {
  std::expected<json::Value, std::string> parsed = json::parse(text);
  if (!parsed) return std::unexpected("INVALID_BACKUP: " + parsed.error());
  json::Value& backup = *parsed;
  if (!backup.is_object()) return std::unexpected(make_snapshot_error("backup", "object"));

  // 1, 1.0 and 1e0 are all the number 1; the text "1" is not.
  const json::Value* schema_version = backup.find("schemaVersion");
  if (schema_version == nullptr || !schema_version->is_number() ||
      schema_version->to_double() != 1.0) {
    return std::unexpected("INVALID_BACKUP: schemaVersion must be the number 1");
  }

  json::Value* found = backup.find("data");
  if (found == nullptr || !found->is_object()) {
    return std::unexpected(make_snapshot_error("backup.data", "object"));
  }
  // The parsed document is ours alone, so the data is taken out of it rather than copied.
  json::Value data = std::move(*found);

  // Older editions stored the parts under their versioned storage names. A part present under
  // both names must hold the same value (numbers compared by their written text).
  for (const LegacyStorageKey& pair : legacyStorageKeys) {
    json::Value* stored = data.find(pair.storage_name);
    if (stored == nullptr) continue;
    json::Value value = std::move(*stored);
    data.erase(pair.storage_name);
    if (const json::Value* current = data.find(pair.key); current != nullptr) {
      if (!(*current == value)) {
        std::string message = "INVALID_BACKUP: conflicting ";
        message += pair.key;
        message += " and ";
        message += pair.storage_name;
        return std::unexpected(std::move(message));
      }
    } else {
      data.set(std::string(pair.key), std::move(value));
    }
  }

  if (std::expected<void, std::string> valid = validate_data(data); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  return data;
}

}  // namespace qelvo::validation
