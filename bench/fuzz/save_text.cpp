// A save's text read in pieces holds exactly what parsing the whole text holds: the same
// arguments, the same items and written forms, the same answer of the checks. The input is an
// earlier text and the new one, split at the first NUL byte (the whole input is both when there
// is none). The earlier text is read first; its note, and the stretches the two texts share at
// their start and end, then serve the reading of the new one, as a page's patch would.
#include <algorithm>
#include <string>

#include "harness.h"
#include "json/json.h"
#include "storage/snapshot_text.h"
#include "validation/validation.h"

using namespace qelvo;

namespace {

// Stops the run unless `save`, when read, holds what the whole `text` parses to.
void require_same_as_whole(const std::optional<storage::SaveText>& save, std::string_view text) {
  if (!save) return;
  const auto whole = json::parse(text);
  fuzz::require(whole.has_value(), "a text read in pieces parses whole");
  fuzz::require(whole->is_object(), "a text read in pieces is an object");
  json::Value args = save->args;
  if (json::Value* data = args.find("data")) *data = save->whole_data();
  fuzz::require(json::write(args) == json::write(*whole), "the pieces make the whole text's value");

  const json::Value* data = whole->find("data");
  if (data == nullptr || !data->is_object()) return;
  for (std::size_t c = 0; c < storage::kCollections.size(); ++c) {
    const auto& collection = save->collections[c];
    if (!collection.taken) continue;
    const json::Array& items = data->find(storage::kCollections[c])->items();
    fuzz::require(collection.items.size() == items.size(), "every item is read");
    for (std::size_t i = 0; i < items.size(); ++i) {
      fuzz::require(collection.items[i].payload == json::write(items[i]),
                    "an item's payload is its written form");
    }
  }
  fuzz::require(validation::validate_data(*save->data(), save->given_facts()) ==
                    validation::validate_data(*data),
                "the checks answer as for the whole data");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view input = fuzz::as_text(bytes, size);
  const std::size_t split = input.find('\0');
  const std::string_view earlier = input.substr(0, split);
  const std::string_view next = split == std::string_view::npos ? input : input.substr(split + 1);

  const CallText first{std::string(earlier)};
  const auto read_first = storage::read_save_text(first);
  require_same_as_whole(read_first, earlier);

  CallText second{std::string(next)};
  if (read_first) {
    second.base_note = read_first->note;
    std::size_t lead = 0;
    while (lead < earlier.size() && lead < next.size() && earlier[lead] == next[lead]) ++lead;
    std::size_t tail = 0;
    while (tail < earlier.size() - lead && tail < next.size() - lead &&
           earlier[earlier.size() - 1 - tail] == next[next.size() - 1 - tail]) {
      ++tail;
    }
    if (lead > 0) second.copies.push_back({0, 0, lead});
    if (tail > 0) second.copies.push_back({next.size() - tail, earlier.size() - tail, tail});
  }
  require_same_as_whole(storage::read_save_text(second), next);
  return 0;
}
