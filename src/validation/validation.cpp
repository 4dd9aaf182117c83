#include "validation/validation.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qelvo::validation {
namespace {

using json::Value;
using Result = std::expected<void, std::string>;

enum class Kind { kString, kBoolean, kFiniteNumber, kPositiveRate, kEnum, kStringArray, kIsoDate };

// One row of a record's rules: several fields tested for one kind, in the order listed.
struct FieldRule {
  Kind kind;
  bool required;
  std::vector<std::string_view> fields;
  std::vector<std::string_view> allowed;  // an enumeration's values, in the order they are listed
  std::string expected;                   // the text after "expected" in the error
};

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
        if (!expected.empty()) expected += " | ";
        expected += value;
      }
      break;
  }
  return {kind, required, std::move(fields), std::move(allowed), std::move(expected)};
}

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

struct Collection {
  std::string_view key;
  std::vector<FieldRule> rules;
};

struct Schema {
  std::vector<FieldRule> family_profile;
  std::vector<FieldRule> security;
  std::vector<Collection> collections;  // in the order in which they are checked
};

const Schema& schema() {
  static const Schema kSchema = [] {
    using enum Kind;
    const std::vector<std::string_view> currency = {"SYP", "USD", "TRY"};
    Schema s;
    s.family_profile = {
        required(kString, {"name", "primaryUser"}),
        required(kFiniteNumber, {"memberCount", "monthStartDay"}),
        required_enum("baseCurrency", currency),
        required(kBoolean, {"isConfigured"}),
        optional(kString, {"notes"}),
    };
    s.security = {
        required(kBoolean, {"isPinEnabled", "useBiometrics", "hideAmountsOnHome"}),
        required(kString, {"pinCode"}),
        required(kFiniteNumber, {"autoLockMinutes"}),
        optional(kFiniteNumber, {"lastUnlockedTime"}),
    };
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
  std::string_view key;
  std::size_t index = 0;
  bool is_element = false;

  std::string path() const {
    std::string out(key);
    if (is_element) out += "[" + std::to_string(index) + "]";
    return out;
  }
  std::string field_path(std::string_view field) const {
    std::string out = path();
    out += '.';
    out += field;
    return out;
  }
};

std::unexpected<std::string> fault(std::string_view path, std::string_view expected) {
  return std::unexpected(make_snapshot_error(path, expected));
}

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
      return is_finite_number(v, &d) && d > 0;
    }
    case Kind::kEnum:
      if (!v.is_string()) return false;
      for (std::string_view allowed : r.allowed) {
        if (v.as_string() == allowed) return true;
      }
      return false;
    case Kind::kStringArray:
      if (!v.is_array()) return false;
      for (const Value& item : v.items()) {
        if (!item.is_string()) return false;
      }
      return true;
    case Kind::kIsoDate:
      return v.is_string() && is_iso_date(v.as_string());
  }
  return false;
}

Result check_fields(const Value& object, const Place& place, const FieldRule& r) {
  for (std::string_view field : r.fields) {
    const Value* v = object.find(field);
    if (v == nullptr ? r.required : !matches(*v, r)) {
      return fault(place.field_path(field), r.expected);
    }
  }
  return {};
}

Result check_rules(const Value& object, const Place& place, const std::vector<FieldRule>& rules) {
  for (const FieldRule& r : rules) {
    if (Result ok = check_fields(object, place, r); !ok) return ok;
  }
  return {};
}

// Bit of a currency code for the one-rate-per-currency rule; the code was checked before.
unsigned currency_bit(const Value& code) {
  const std::string& c = code.as_string();
  return c == "SYP" ? 1u : c == "USD" ? 2u : 4u;
}

Result check_collection(const Value& data, const Collection& collection) {
  const Value* list = data.find(collection.key);
  if (list == nullptr || !list->is_array()) return fault(collection.key, "array");
  const bool is_wallets = collection.key == "wallets";
  const bool is_rates = collection.key == "exchangeRates";
  if (is_wallets && list->items().empty()) return fault(collection.key, "at least one wallet");

  static const FieldRule kId = required(Kind::kString, {"id"});
  static const FieldRule kNotes = optional(Kind::kString, {"notes"});

  // Views into the ids of the elements; the value is not changed while they live.
  std::unordered_set<std::string_view> ids;
  ids.reserve(list->items().size());
  unsigned codes_seen = 0;
  Place place{collection.key, 0, true};
  for (const Value& element : list->items()) {
    if (!element.is_object()) return fault(place.path(), "object");
    if (Result ok = check_fields(element, place, kId); !ok) return ok;
    if (!ids.insert(element.find("id")->as_string()).second) {
      return fault(place.field_path("id"), "unique ID within collection");
    }
    if (Result ok = check_fields(element, place, kNotes); !ok) return ok;
    if (Result ok = check_rules(element, place, collection.rules); !ok) return ok;
    if (is_rates) {
      const unsigned bit = currency_bit(*element.find("code"));
      if (codes_seen & bit) return fault(place.path(), "one exchange rate per currency");
      codes_seen |= bit;
    }
    ++place.index;
  }
  if (is_rates && codes_seen != 7u) {
    return fault(collection.key, "positive rates for SYP, USD and TRY");
  }
  return {};
}

int digit(char c) {
  return c - '0';
}

}  // namespace

std::string make_snapshot_error(std::string_view path, std::string_view expected) {
  std::string out = "INVALID_SNAPSHOT: ";
  out += path;
  out += ": expected ";
  out += expected;
  out += "; no data was changed";
  return out;
}

bool is_iso_date(std::string_view text) {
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
  if (year < 1000 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = month == 2 && leap ? 29 : kDays[month - 1];
  return day <= last;
}

std::expected<void, std::string> validate_data(const json::Value& data) {
  if (!data.is_object()) return fault("data", "object");
  const Schema& s = schema();
  const std::pair<std::string_view, const std::vector<FieldRule>*> settings[] = {
      {"familyProfile", &s.family_profile}, {"security", &s.security}};
  for (const auto& [key, rules] : settings) {
    const Value* object = data.find(key);
    if (object == nullptr || !object->is_object()) return fault(key, "object");
    if (Result ok = check_rules(*object, Place{key}, *rules); !ok) return ok;
  }
  for (const Collection& collection : s.collections) {
    if (Result ok = check_collection(data, collection); !ok) return ok;
  }
  return {};
}

}  // namespace qelvo::validation
