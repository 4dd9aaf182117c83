// The host's shape check of a household snapshot, and the one way backup text becomes snapshot
// data.
//
// - `validate_data` answers "valid" or the text of the first fault, in a fixed order, naming the
//   fault's path: "INVALID_SNAPSHOT: <path>: expected <kind or rule>; no data was changed".
//   It only reads its input, costs one pass (hash sets for id and code uniqueness) and never
//   descends deeper than the snapshot's own fixed shape, so no input can exhaust the stack.
// - `parse_backup` reads a backup file's text: the JSON envelope, `schemaVersion` 1, the `data`
//   object with older files' storage names folded back to their keys, then `validate_data`.
//   Envelope faults read "INVALID_BACKUP: ...", faults of the snapshot "INVALID_SNAPSHOT: ...".
#pragma once

#include <array>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "qelvo/snapshot_keys.h"

namespace qelvo::validation {

// A snapshot part's key and the versioned storage name older files (and the browser store's
// local-storage keys) use for it.
using snapshot_keys::LegacyStorageKey;

// The fourteen parts of a snapshot, in the order in which backups fold their names.
inline constexpr const auto& legacyStorageKeys = snapshot_keys::kLegacyStorageKeys;

// Checks a household snapshot. Succeeds with nothing or fails with the first fault's text.
std::expected<void, std::string> validate_data(const json::Value& data);

// The twelve collections in the order validate_data checks them (and every step of the store
// handles them).
inline constexpr const auto& kCollectionOrder = snapshot_keys::kCollections;

// validate_data for a reader that has the snapshot one part at a time (the store's load reads it
// row by row and lets each go): the same checks with the same texts, given in validate_data's
// order: settings("familyProfile", ...) and settings("security", ...) (null for a missing part),
// then for each collection of kCollectionOrder begin_collection, element for each of its
// elements in order, and end_collection. Each answers the fault it found, if any; the caller
// stops at the first one, which is then validate_data's answer for the whole snapshot.
// `copy_ids`: the elements do not outlive their check, so the checker keeps copies of their ids.
class SnapshotChecker {
 public:
  explicit SnapshotChecker(bool copy_ids);
  ~SnapshotChecker();
  SnapshotChecker(const SnapshotChecker&) = delete;
  SnapshotChecker& operator=(const SnapshotChecker&) = delete;

  std::expected<void, std::string> settings(std::string_view key, const json::Value* part);
  std::expected<void, std::string> begin_collection(std::string_view key, std::size_t size);
  std::expected<void, std::string> element(const json::Value& element);
  std::expected<void, std::string> end_collection();

  // element() in two halves, for a reader that checks a collection's elements on several
  // threads: what an element shows by itself (any thread, any order), then, for each element in
  // order, what needs the elements before it (the unique id, one rate per currency).
  struct ElementFacts {
    std::optional<std::string> fault_before_id;  // not an object, or no string id
    std::string_view id;                         // a view into the element
    std::optional<std::string> fault_after_id;   // a field that breaks the collection's rules
    unsigned currency_bit = 0;                   // exchangeRates: the element's currency
  };
  // `index`: the element's place in the collection `key`.
  static ElementFacts element_facts(std::string_view key, std::size_t index,
                                    const json::Value& element);
  // The next element of the collection begun, by its facts; `facts.id` need only live until
  // this returns.
  std::expected<void, std::string> element(const ElementFacts& facts);

 private:
  struct Elements;
  std::unique_ptr<Elements> elements_;
};

// validate_data for a reader that already knows what some collections' elements show by
// themselves (their facts, in order, as element_facts finds them): for a key that `given`
// answers, the facts stand for the collection and the data's own value under that key is not
// looked at. Every other part is checked in the data.
using GivenFacts =
    std::function<const std::vector<SnapshotChecker::ElementFacts>*(std::string_view key)>;
std::expected<void, std::string> validate_data(const json::Value& data, const GivenFacts& given);

// True when `text` is a real calendar date written YYYY-MM-DD with ASCII digits, year >= 1000.
bool is_iso_date(std::string_view text);

// "INVALID_SNAPSHOT: " + path + ": expected " + expected + "; no data was changed".
std::string make_snapshot_error(std::string_view path, std::string_view expected);

// Reads a backup file's text and returns its normalised, validated `data` object.
std::expected<json::Value, std::string> parse_backup(std::string_view text);

}  // namespace qelvo::validation
