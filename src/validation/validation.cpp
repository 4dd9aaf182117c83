/*
 * Checks a household snapshot's shape against field rules that are built once. The two settings
 * parts are checked against flat rule lists, then each collection element by element. Each
 * element's check has two halves: what the element shows by itself, found by facts_of and possibly
 * computed on several threads, and what depends on the elements before it (a unique id and one
 * exchange rate per currency). The second half is held in the checker's Elements state between
 * begin_collection and end_collection. validate_data drives the checker in a fixed order and
 * returns the first fault text; threaded or given facts pass through the same ordered step, so the
 * answer is the same on every path.
 */
#include "validation/validation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/parallel_runs.h"
#include "validation/id_table.h"

namespace qelvo::validation {
namespace {

using json::Value;
using Result = std::expected<void, std::string>;

// kEnum alone uses the rule's allowed list; the other kinds test the JSON type and, for rates and
// dates, also the value.
enum class Kind { kString, kBoolean, kFiniteNumber, kPositiveRate, kEnum, kStringArray, kIsoDate };

// One row of a record's rules: several fields tested for one kind, in the order listed.
struct FieldRule {
  Kind kind;
  // When false, an absent field passes, but a present one must still match the kind.
  bool required;
  // Each field is tested on its own, in this order, and the first that fails ends the check.
  std::vector<std::string_view> fields;
  std::vector<std::string_view> allowed;  // an enumeration's values, in the order they are listed
  std::string expected;                   // the text after "expected" in the error
};

// Builds a rule with its error text worked out in advance, so reporting a fault formats nothing
// about the kind. For an enum the allowed values are joined with " | ": {"expense", "income"}
// gives "expense | income".
FieldRule rule(Kind kind, bool required, std::vector<std::string_view> fields,
               std::vector<std::string_view> allowed = {}) {
  std::string expected;
  switch (kind) {
    case Kind::kString:
      expected = "string";
      break;
    case Kind::kBoolean:
      expected = "boolean";
      break;
    case Kind::kFiniteNumber:
      expected = "finite number";
      break;
    case Kind::kPositiveRate:
      expected = "positive finite rate";
      break;
    case Kind::kStringArray:
      expected = "string array";
      break;
    case Kind::kIsoDate:
      expected = "valid ISO date YYYY-MM-DD";
      break;
    case Kind::kEnum:
      for (std::string_view value : allowed) {
        // The separator goes only between values, so the first value gets none.
        if (!expected.empty()) expected += " | ";
        expected += value;
      }
      break;
  }
  return {kind, required, std::move(fields), std::move(allowed), std::move(expected)};
}

// Shorthands for rule; the enum forms take a single field, because each enum field carries its own
// allowed list.
FieldRule required(Kind kind, std::vector<std::string_view> fields) {
  return rule(kind, true, std::move(fields));
}
FieldRule optional(Kind kind, std::vector<std::string_view> fields) {
  return rule(kind, false, std::move(fields));
}
FieldRule required_enum(std::string_view field, std::vector<std::string_view> allowed) {
  return rule(Kind::kEnum, true, {field}, std::move(allowed));
}
FieldRule optional_enum(std::string_view field, std::vector<std::string_view> allowed) {
  return rule(Kind::kEnum, false, {field}, std::move(allowed));
}

// The rules each element of this collection must meet, on top of the id and notes rules that
// facts_of applies to every element.
struct Collection {
  std::string_view key;
  std::vector<FieldRule> rules;
};

struct Schema {
  std::vector<FieldRule> family_profile;
  std::vector<FieldRule> security;
  std::vector<Collection> collections;  // in the order in which they are checked
};

// A function-local static, so the table is built once, on first call, even if several threads call
// it first at the same time, as C++ guarantees.
const Schema& schema() {
  static const Schema kSchema = [] {
    using enum Kind;
    // One shared list, so every currency field accepts exactly the same three codes.
    const std::vector<std::string_view> currency = {"SYP", "USD", "TRY"};
    Schema s;
    s.family_profile = {
        required(kString, {"name", "primaryUser"}),
        required(kFiniteNumber, {"memberCount", "monthStartDay"}),
        required_enum("baseCurrency", currency),
        required(kBoolean, {"isConfigured"}),
        optional(kString, {"notes"}),
    };
    // Fields are checked in the listed order and the first fault is reported, so a missing pinCode
    // is reported before a bad autoLockMinutes.
    s.security = {
        required(kBoolean, {"isPinEnabled", "useBiometrics", "hideAmountsOnHome"}),
        required(kString, {"pinCode"}),
        required(kFiniteNumber, {"autoLockMinutes"}),
        optional(kFiniteNumber, {"lastUnlockedTime"}),
    };
    // Each element's id and notes are checked before these rows, so a row's fields can only fault
    // once the element has a string id.
    s.collections = {
        {"familyMembers",
         {
             required(kString, {"name", "relation"}),
             required(kBoolean, {"isActive"}),
             optional(kString, {"avatarUrl"}),
         }},
        {"wallets",
         {
             required(kString, {"name", "icon"}),
             required_enum("currency", currency),
             required(kFiniteNumber, {"balance"}),
             optional(kBoolean, {"isDefault"}),
         }},
        {"exchangeRates",
         {
             required_enum("code", currency),
             required(kPositiveRate, {"rateToSYP"}),
             optional(kPositiveRate, {"buyRate", "sellRate"}),
             required(kString, {"updatedAt", "source"}),
             required(kBoolean, {"isManual"}),
         }},
        {"categories",
         {
             required(kString, {"name", "icon", "color"}),
             required_enum("type", {"expense", "income"}),
             optional(kBoolean, {"isDefault"}),
             required(kStringArray, {"subcategories"}),
         }},
        {"transactions",
         {
             required_enum("type", {"expense", "income", "transfer"}),
             required_enum("originalCurrency", currency),
             required(kFiniteNumber, {"amount", "amountInBase"}),
             required(kPositiveRate, {"exchangeRate"}),
             required(kString, {"categoryId", "walletId", "date"}),
             optional(kString, {"subcategory", "memberId", "payeeOrSource", "refId",
                                "obligationPreviousLastPaidDate"}),
             optional(kIsoDate, {"obligationDueDate"}),
             optional(kBoolean, {"isEssential", "isPaid"}),
             optional_enum("refType", {"debt", "receivable", "association", "recurring", "annual"}),
         }},
        {"recurringExpenses",
         {
             required(kString, {"title", "categoryId", "dueDate"}),
             required_enum("currency", currency),
             required(kFiniteNumber, {"expectedAmount", "alertDaysBefore"}),
             required_enum("frequency", {"monthly", "weekly", "yearly"}),
             required_enum("status", {"pending", "paid"}),
             required(kBoolean, {"isFixed"}),
             optional(kString, {"lastPaidDate"}),
         }},
        {"annualExpenses",
         {
             required(kString, {"title", "categoryId", "targetDate"}),
             required(kFiniteNumber, {"totalAmount"}),
             required_enum("currency", currency),
         }},
        {"budgets",
         {
             required_enum("type", {"overall", "category", "member"}),
             optional(kString, {"targetId"}),
             required(kFiniteNumber, {"monthlyLimit", "alertThresholdPercent"}),
             required_enum("currency", currency),
         }},
        {"debtsPayable",
         {
             required(kFiniteNumber, {"originalAmount", "remainingAmount"}),
             required(kPositiveRate, {"rateAtCreation"}),
             required_enum("currency", currency),
             required(kString, {"startDate"}),
             required(kString, {"creditorName", "dueDate"}),
             optional(kString, {"creditorPhone"}),
             required(kFiniteNumber, {"paidAmount"}),
             required_enum("status", {"active", "partial", "overdue", "paid", "cancelled"}),
         }},
        {"receivables",
         {
             required(kFiniteNumber, {"originalAmount", "remainingAmount"}),
             required(kPositiveRate, {"rateAtCreation"}),
             required_enum("currency", currency),
             required(kString, {"startDate"}),
             required(kString, {"debtorName", "expectedCollectionDate"}),
             optional(kString, {"debtorPhone"}),
             required(kFiniteNumber, {"collectedAmount"}),
             required_enum("status", {"pending", "partial", "overdue", "collected", "cancelled"}),
         }},
        {"associations",
         {
             required(kString, {"title", "startDate", "expectedPayoutDate"}),
             required(kFiniteNumber, {"payoutTurnAmount", "totalInstallments", "myTurnOrder",
                                      "paidInstallmentsCount"}),
             required_enum("currency", currency),
             required_enum("frequency", {"monthly", "weekly"}),
             required(kBoolean, {"isPayoutReceived"}),
         }},
        {"reminders",
         {
             required(kString, {"title", "date"}),
             required_enum("type",
                           {"bill", "debt", "receivable", "association", "budget", "exchange"}),
             required(kBoolean, {"isRead", "isSystem"}),
             optional(kString, {"linkedId"}),
         }},
    };
    return s;
  }();
  return kSchema;
}

// The place of an object being checked: a top-level key, or an element of a collection. Paths
// are only spelled out when a fault is reported.
struct Place {
  // The top-level part's key, or the collection key for an element.
  std::string_view key;
  // The element's position; in Elements it also counts the elements accepted so far.
  std::size_t index = 0;
  bool is_element = false;

  // Key "wallets" with index 2 as an element gives "wallets[2]"; a settings part gives just its
  // key.
  std::string path() const {
    std::string out(key);
    if (is_element) out += "[" + std::to_string(index) + "]";
    return out;
  }
  // For example "wallets[2].balance", or "security.pinCode" for a settings part.
  std::string field_path(std::string_view field) const {
    std::string out = path();
    out += '.';
    out += field;
    return out;
  }
};

// Wraps the formatted text so it converts to any std::expected<void, std::string> result.
std::unexpected<std::string> fault(std::string_view path, std::string_view expected) {
  return std::unexpected(make_snapshot_error(path, expected));
}

// A failed to_double counts as not finite, as do NaN and infinities. `out` is written only when
// the result is true.
bool is_finite_number(const Value& v, double* out = nullptr) {
  if (!v.is_number()) return false;
  const std::optional<double> d = v.to_double();
  if (!d || !std::isfinite(*d)) return false;
  if (out) *out = *d;
  return true;
}

// Null matches no kind, so a present null fails whether the field is required or optional.
bool matches(const Value& v, const FieldRule& r) {
  switch (r.kind) {
    case Kind::kString:
      return v.is_string();
    case Kind::kBoolean:
      return v.is_bool();
    case Kind::kFiniteNumber:
      return is_finite_number(v);
    case Kind::kPositiveRate: {
      double d = 0;
      // Zero and negative values fail, so 0 is rejected while 0.5 passes.
      return is_finite_number(v, &d) && d > 0;
    }
    case Kind::kEnum:
      // The comparison is exact and case-sensitive, so "usd" fails a currency field.
      if (!v.is_string()) return false;
      for (std::string_view allowed : r.allowed) {
        if (v.as_string() == allowed) return true;
      }
      return false;
    case Kind::kStringArray:
      // An empty array passes; otherwise every item must be a string.
      if (!v.is_array()) return false;
      for (const Value& item : v.items()) {
        if (!item.is_string()) return false;
      }
      return true;
    case Kind::kIsoDate:
      return v.is_string() && is_iso_date(v.as_string());
  }
  // Reached only for a value outside the enumeration.
  return false;
}

// The ternary means an absent field faults only when required, while a present field faults
// whenever it fails to match, null included.
Result check_fields(const Value& object, const Place& place, const FieldRule& r) {
  for (std::string_view field : r.fields) {
    const Value* v = object.find(field);
    if (v == nullptr ? r.required : !matches(*v, r)) {
      return fault(place.field_path(field), r.expected);
    }
  }
  return {};
}

// The first failing rule wins, so the order of rows in the schema decides which fault is reported
// when an object has several.
Result check_rules(const Value& object, const Place& place, const std::vector<FieldRule>& rules) {
  for (const FieldRule& r : rules) {
    if (Result ok = check_fields(object, place, r); !ok) return ok;
  }
  return {};
}

// Bits of the currency codes for the one-rate-per-currency rule, and all three together: the
// rate table is whole when every one of them was seen.
constexpr unsigned kSypBit = 1u;
constexpr unsigned kUsdBit = 2u;
constexpr unsigned kTryBit = 4u;
// Equals 7; end_collection compares codes_seen with it.
constexpr unsigned kEveryCurrency = kSypBit | kUsdBit | kTryBit;

// Bit of a currency code; the code was checked before.
unsigned currency_bit(const Value& code) {
  // Any string other than SYP or USD yields the TRY bit, which is why the code must already have
  // passed the currency enum.
  const std::string& c = code.as_string();
  return c == "SYP" ? kSypBit : c == "USD" ? kUsdBit : kTryBit;
}

}  // namespace

// The checks of one collection's elements, kept between elements. The ids seen are views into
// the elements, or, for a caller that lets each element go once it was checked, into copies.
struct SnapshotChecker::Elements {
  explicit Elements(bool copy_ids) : copy_ids(copy_ids) {}

  // Records an id and answers whether it is new. With copy_ids, the bytes are appended to blocks
  // reserved at 64 KiB or more. A new block starts when the current one's spare capacity cannot
  // hold the id, so a block is never reallocated. The views given to the IdTable therefore stay
  // valid until begin_collection clears the blocks. An id longer than 64 KiB gets a block of
  // exactly its size.
  bool add_id(std::string_view id) {
    if (copy_ids) {
      if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < id.size()) {
        blocks.emplace_back();
        blocks.back().reserve(std::max<std::size_t>(id.size(), 64 * 1024));
      }
      std::string& block = blocks.back();
      const std::size_t at = block.size();
      block.append(id);  // within the capacity: the block's earlier views stay valid
      id = std::string_view(block).substr(at, id.size());
    }
    return ids.insert(id);
  }

  const bool copy_ids;
  // Set by begin_collection and read by element and end_collection.
  const Collection* collection = nullptr;
  IdTable ids;
  std::vector<std::string> blocks;
  // The bits, ORed together, of the exchange rates accepted so far in this collection.
  unsigned codes_seen = 0;
  // Its index is the next element's position, advanced only after an element passes.
  Place place;
};

// The Elements state sits behind a pointer, so the header only needs its forward declaration.
SnapshotChecker::SnapshotChecker(bool copy_ids) : elements_(std::make_unique<Elements>(copy_ids)) {}
SnapshotChecker::~SnapshotChecker() = default;

std::expected<void, std::string> SnapshotChecker::settings(std::string_view key,
                                                           const json::Value* part) {
  const Schema& s = schema();
  // Any key other than "familyProfile" gets the security rules; validate_data passes only these
  // two keys.
  const std::vector<FieldRule>& rules = key == "familyProfile" ? s.family_profile : s.security;
  // A missing part arrives as null and gets the same "object" fault as a non-object.
  if (part == nullptr || !part->is_object()) return fault(key, "object");
  return check_rules(*part, Place{key}, rules);
}

// Resets all per-collection state, so one checker serves every collection in turn. Sizing the id
// table from `size` means that many inserts cause no growth: 3000 gives 8192 slots, and 3000 ids
// fill at most 6000 of them.
std::expected<void, std::string> SnapshotChecker::begin_collection(std::string_view key,
                                                                   std::size_t size) {
  Elements& e = *elements_;
  const Collection* collection = nullptr;
  // Collection keys are distinct, so at most one entry matches.
  for (const Collection& c : schema().collections) {
    if (c.key == key) collection = &c;
  }
  e.collection = collection;
  e.ids.clear(size);
  e.blocks.clear();
  e.codes_seen = 0;
  e.place = Place{collection->key, 0, true};
  // Only the wallets collection must be non-empty; this fault comes before any element is seen.
  if (key == "wallets" && size == 0) return fault(key, "at least one wallet");
  return {};
}

namespace {

// The same lookup as in begin_collection, but it aborts when no collection has the key.
const Collection& collection_of(std::string_view key) {
  for (const Collection& c : schema().collections) {
    if (c.key == key) return c;
  }
  std::abort();  // only the twelve collections are ever checked
}

// Uses only its arguments and static rules, so it can run on any thread in any order. A fault that
// comes before a string id is found leaves the id empty. A fault found after the id keeps the id,
// so element can check uniqueness before reporting that later fault.
SnapshotChecker::ElementFacts facts_of(const Collection& collection, std::size_t index,
                                       const json::Value& element) {
  // Shared by every collection and built once, like the schema.
  static const FieldRule kId = required(Kind::kString, {"id"});
  static const FieldRule kNotes = optional(Kind::kString, {"notes"});
  const Place place{collection.key, index, true};
  SnapshotChecker::ElementFacts facts;
  if (!element.is_object()) {
    facts.fault_before_id = make_snapshot_error(place.path(), "object");
    return facts;
  }
  if (Result ok = check_fields(element, place, kId); !ok) {
    facts.fault_before_id = std::move(ok.error());
    return facts;
  }
  // A view into the element's own string, so the facts must not outlive the element unless add_id
  // copies the id.
  facts.id = element.find("id")->as_string();
  if (Result ok = check_fields(element, place, kNotes); !ok) {
    facts.fault_after_id = std::move(ok.error());
  } else if (Result ok = check_rules(element, place, collection.rules); !ok) {
    facts.fault_after_id = std::move(ok.error());
  } else if (collection.key == "exchangeRates") {
    facts.currency_bit = currency_bit(*element.find("code"));
  }
  return facts;
}

}  // namespace

SnapshotChecker::ElementFacts SnapshotChecker::element_facts(std::string_view key,
                                                             std::size_t index,
                                                             const json::Value& element) {
  return facts_of(collection_of(key), index, element);
}

std::expected<void, std::string> SnapshotChecker::element(const json::Value& element) {
  // The position comes from place, which counts accepted elements; because the caller stops at the
  // first fault, this equals the element's index.
  return this->element(facts_of(*elements_->collection, elements_->place.index, element));
}

std::expected<void, std::string> SnapshotChecker::element(const ElementFacts& facts) {
  Elements& e = *elements_;
  Place& place = e.place;
  // The order matters: a duplicate id is reported before any later field fault. For example, an
  // element that repeats an earlier id and lacks "name" gets the fault "familyMembers[3].id:
  // expected unique ID within collection".
  if (facts.fault_before_id) return std::unexpected(*facts.fault_before_id);
  if (!e.add_id(facts.id)) return fault(place.field_path("id"), "unique ID within collection");
  if (facts.fault_after_id) return std::unexpected(*facts.fault_after_id);
  // Nonzero only for exchangeRates elements that passed every rule.
  if (facts.currency_bit != 0) {
    // USD seen once sets bit 2; a second USD gives 2 & 2, which is nonzero, so the fault names
    // that element's path.
    if (e.codes_seen & facts.currency_bit)
      return fault(place.path(), "one exchange rate per currency");
    e.codes_seen |= facts.currency_bit;
  }
  ++place.index;
  return {};
}

std::expected<void, std::string> SnapshotChecker::end_collection() {
  const Elements& e = *elements_;
  // SYP and USD alone give 3 rather than 7, so the collection faults once all its elements are
  // seen.
  if (e.collection->key == "exchangeRates" && e.codes_seen != kEveryCurrency) {
    return fault(e.collection->key, "positive rates for SYP, USD and TRY");
  }
  return {};
}

namespace {

// The caller has already checked that c is an ASCII digit.
int digit(char c) {
  return c - '0';
}

}  // namespace

// Path "wallets[0].currency" with expected "SYP | USD | TRY" gives "INVALID_SNAPSHOT:
// wallets[0].currency: expected SYP | USD | TRY; no data was changed".
std::string make_snapshot_error(std::string_view path, std::string_view expected) {
  std::string out = "INVALID_SNAPSHOT: ";
  out += path;
  out += ": expected ";
  out += expected;
  out += "; no data was changed";
  return out;
}

bool is_iso_date(std::string_view text) {
  // The text must be exactly ten characters, with dashes at offsets 4 and 7 and digits elsewhere,
  // so "2024-1-05" fails.
  if (text.size() != 10) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool ok = (i == 4 || i == 7) ? c == '-' : (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  const int year =
      digit(text[0]) * 1000 + digit(text[1]) * 100 + digit(text[2]) * 10 + digit(text[3]);
  const int month = digit(text[5]) * 10 + digit(text[6]);
  const int day = digit(text[8]) * 10 + digit(text[9]);
  // Month 00 or 13 fails, as does day 00 and any year below 1000 such as "0999".
  if (year < 1000 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The Gregorian rule: 2024 and 2000 are leap years, 1900 is not, so "1900-02-29" fails and
  // "2000-02-29" passes.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = month == 2 && leap ? 29 : kDays[month - 1];
  return day <= last;
}

namespace {

// A collection at least this long has what its elements show by themselves found on several
// threads (at most kMaxCheckThreads), each taking a run of them; the checks that need the
// elements before follow in order.
constexpr std::size_t kElementsForThreads = 4096;
constexpr std::size_t kMaxCheckThreads = 4;

// Run r takes the indices from size*r/runs up to size*(r+1)/runs. With 4100 items and 4 runs this
// gives 0–1025, 1025–2050, 2050–3075 and 3075–4100. The slices cover every index exactly once, so
// each slot of facts is written by a single run.
std::vector<SnapshotChecker::ElementFacts> facts_on_threads(const Collection& collection,
                                                            const json::Array& items) {
  std::vector<SnapshotChecker::ElementFacts> facts(items.size());
  const std::size_t runs = platform::parallel_runs(kMaxCheckThreads);
  platform::run_in_parallel(runs, [&](std::size_t r) {
    for (std::size_t i = items.size() * r / runs; i < items.size() * (r + 1) / runs; ++i) {
      facts[i] = facts_of(collection, i, items[i]);
    }
  });
  // The facts hold views into items, which stay alive for the whole of validate_data.
  return facts;
}

}  // namespace

std::expected<void, std::string> validate_data(const json::Value& data) {
  // With no given facts, every part is read from the data.
  return validate_data(data, {});
}

std::expected<void, std::string> validate_data(const json::Value& data, const GivenFacts& given) {
  // No copies of ids are kept, because the data outlives the whole check.
  if (!data.is_object()) return fault("data", "object");
  SnapshotChecker checker(false);
  for (std::string_view key : {std::string_view("familyProfile"), std::string_view("security")}) {
    if (Result ok = checker.settings(key, data.find(key)); !ok) return ok;
  }
  // A collection's checks over the facts of its elements, made beforehand.
  const auto check_facts = [&checker](std::string_view key,
                                      const std::vector<SnapshotChecker::ElementFacts>& facts) {
    if (Result ok = checker.begin_collection(key, facts.size()); !ok) return ok;
    for (const SnapshotChecker::ElementFacts& element : facts) {
      if (Result ok = checker.element(element); !ok) return ok;
    }
    return checker.end_collection();
  };
  // When `given` answers a key, the data's value under that key is never read, even if it is
  // missing.
  for (std::string_view key : kCollectionOrder) {
    if (const auto* facts = given ? given(key) : nullptr) {
      if (Result ok = check_facts(key, *facts); !ok) return ok;
      continue;
    }
    const Value* list = data.find(key);
    // A missing collection gets the same "array" fault as a non-array value.
    if (list == nullptr || !list->is_array()) return fault(key, "array");
    const json::Array& items = list->items();
    // Long collections have their facts found on threads first, then pass through the same ordered
    // checks, which stop at the first fault. The first fault reported is therefore the one the
    // element-by-element path would report.
    if (items.size() >= kElementsForThreads) {
      if (Result ok = check_facts(key, facts_on_threads(collection_of(key), items)); !ok) return ok;
      continue;
    }
    if (Result ok = checker.begin_collection(key, items.size()); !ok) return ok;
    for (const Value& element : items) {
      if (Result ok = checker.element(element); !ok) return ok;
    }
    if (Result ok = checker.end_collection(); !ok) return ok;
  }
  return {};
}

}  // namespace qelvo::validation
