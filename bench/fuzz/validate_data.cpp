// Any JSON value the page or a file can produce is checked without a crash, and the check reads
// the value alone: its written form, read back, is equal and gets the same answer.
#include <string>

#include "harness.h"
#include "json/json.h"
#include "validation/validation.h"

using namespace qelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = json::parse(fuzz::as_text(data, size));
  if (!value) return 0;
  const auto answer = validation::validate_data(*value);
  if (!answer) {
    const std::string& text = answer.error();
    fuzz::require(text.starts_with("INVALID_SNAPSHOT: ") && text.ends_with("; no data was changed"),
                  "a fault reads INVALID_SNAPSHOT: <path>: expected ...; no data was changed");
  }
  const auto again = json::parse(json::write(*value));
  fuzz::require(again.has_value(), "a written value reads back");
  fuzz::require(*again == *value, "a written value reads back equal");
  fuzz::require(validation::validate_data(*again) == answer, "equal values get the same answer");
  return 0;
}
