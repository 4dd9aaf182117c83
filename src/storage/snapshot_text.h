// The household snapshot as a text the host keeps: a load's answer, a save's arguments.
//
// A save's text is mostly the text of the save before it (or of the load's answer): the page
// sends the pieces that changed (host/call_texts.h). Whoever read the earlier text leaves a note
// on it, where each collection item that passed the checks stands and what its check found,
// so that the next save reads only what is not a copy of such an item: a copied item is the same
// item again, already parsed, checked and found in its written form. What a save read this way
// validates, writes and answers is exactly what it would have with the whole text parsed.
// The whole route of a save, page to store, one line per hop: the README's layout section.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/call_text.h"
#include "json/json.h"
#include "storage/storage.h"
#include "validation/validation.h"

namespace qelvo::storage {

// One item of a collection in a text: it passed the checks, and its text is its written form.
struct ItemMark {
  std::size_t start = 0;  // the item's first byte in the text
  std::size_t length = 0;
  std::size_t id_at = 0;  // where the item's id stands in the note's own copy of the ids
  std::size_t id_length = 0;
  unsigned currency_bit = 0;  // exchangeRates: the check's currency bit
};

// What the store found in a snapshot text it read or wrote: the sound items of each collection
// (by the collection's place in kCollections), in the order in which they stand.
class SnapshotTextNote final : public TextNote {
 public:
  // Items are added in the order of their starts within each collection.
  void add(std::size_t collection, std::size_t start, std::size_t length, std::string_view id,
           unsigned currency_bit);

  const std::vector<ItemMark>& marks(std::size_t collection) const { return marks_[collection]; }
  std::string_view id(const ItemMark& mark) const {
    return std::string_view(ids_).substr(mark.id_at, mark.id_length);
  }
  // The collection's item that starts at `start`, if one does. `hint`: where the caller's last
  // find ended (items are mostly asked for in order), updated.
  const ItemMark* find(std::size_t collection, std::size_t start, std::size_t& hint) const;

 private:
  std::array<std::vector<ItemMark>, kCollections.size()> marks_;
  std::string ids_;
};

// A collection item as it stands in a save's text.
struct TextItem {
  std::string_view id;
  std::string_view payload;  // the item's written form
};

// A save's arguments read from their text. Everything but the collections' items is held as
// values in `args`; each collection whose value is an array has its items taken out (an empty
// array stands in their place) and held as texts, with what their checks found.
struct SaveText {
  // {"data":..., "expectedRevision":..., ...} as the text has them.
  json::Value args;
  // By the collection's place in kCollections; `taken` false: the data's own value stands.
  struct Collection {
    bool taken = false;
    std::vector<TextItem> items;
    std::vector<validation::SnapshotChecker::ElementFacts> facts;
  };
  std::array<Collection, kCollections.size()> collections;
  // What this read found, for the text's slot once the snapshot passed the checks.
  std::shared_ptr<const SnapshotTextNote> note;
  std::shared_ptr<TextNoteSlot> note_slot;

  // How many items were parsed; the others were taken from the base text's note.
  std::size_t items_parsed = 0;

  // What the views above point into.
  struct Held;
  std::shared_ptr<const Held> held;

  // The data object the arguments hold, if any.
  const json::Value* data() const { return args.find("data"); }
  // The whole data with its items put back, as parsing the text would have made it.
  json::Value whole_data() const;
  // The facts of the collections taken out, for validate_data over data().
  validation::GivenFacts given_facts() const;
};

// Reads a save's arguments, taking the items the call copied from an item the base text's note
// names as that item; every other byte is parsed. Nothing when the text is not one the whole
// reading would take without a failure, or holds a repeated key at the levels read here (the
// whole reading gives the texts, and the merge, of those): the caller then parses the text.
std::optional<SaveText> read_save_text(const CallText& call);

// save_snapshot_checked for a save read from its text: the same checks, failure texts, rows and
// answer as for the data parsed from the whole text. Once the data passed the checks, the note
// goes into the text's slot.
std::expected<std::int64_t, std::string> save_snapshot_checked(SnapshotDatabase& db,
                                                               const SaveText& save,
                                                               std::int64_t expected_revision,
                                                               const SaveTrace& trace = {});
std::expected<json::Value, std::string> save_snapshot(
    DatabaseLock& store, const SaveText& save, std::int64_t expected_revision,
    const SaveTrace& trace = {}, std::chrono::milliseconds busy_for = kBusyRetryFor);

// write_changed_snapshot_rows for the data of a save read from its text.
std::expected<void, std::string> write_changed_snapshot_rows(sqlite3* connection,
                                                             const SaveText& save,
                                                             std::int64_t revision);

}  // namespace qelvo::storage
