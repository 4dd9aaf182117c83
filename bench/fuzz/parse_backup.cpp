// A backup file is whatever the user picks: any text ends in validated snapshot data or one
// failure text.
#include <string_view>

#include "harness.h"
#include "validation/validation.h"

using namespace qelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed = validation::parse_backup(fuzz::as_text(data, size));
  if (!parsed) {
    const std::string& text = parsed.error();
    fuzz::require(text.starts_with("INVALID_BACKUP: ") || text.starts_with("INVALID_SNAPSHOT: "),
                  "a failure names the backup or the snapshot");
    return 0;
  }
  fuzz::require(validation::validate_data(*parsed).has_value(), "the data handed out is valid");
  for (const validation::LegacyStorageKey& pair : validation::legacyStorageKeys) {
    fuzz::require(parsed->find(pair.storage_name) == nullptr, "no storage name is left over");
  }
  return 0;
}
