/*
 * Tests validate_data, the SnapshotChecker it is built on, and is_iso_date. Most cases copy a
 * fixture snapshot, apply slash-path edits, and compare the single error string against text built
 * by fault, with an empty string meaning valid. The cases pin the order of checks. The settings
 * objects come first, then the collections in a fixed order, then each record's fields in turn,
 * and a collection-wide rule such as id uniqueness or the exchange-rate set only after an
 * element's own fields. Later tests feed SnapshotChecker one element at a time, or hand
 * validate_data precomputed element facts, and require the same answer as a plain validate_data
 * call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/fixtures.h"
#include "testing/test_household.h"
#include "validation/validation.h"

namespace qelvo::validation {
namespace {

using testing::drop;
using testing::Edit;
using testing::fixture;
using testing::parse_or_fail;
using testing::put;

// The expected validation text, spelled out here rather than through the code under test.
std::string fault(std::string_view path, std::string_view expected) {
  // Builds the one fixed message form, so fault("wallets", "array") gives "INVALID_SNAPSHOT:
  // wallets: expected array; no data was changed"; any change to the validator's wording breaks
  // every comparison at once.
  return "INVALID_SNAPSHOT: " + std::string(path) + ": expected " + std::string(expected) +
         "; no data was changed";
}

// Kind text for every currency field, with the three codes in the order the validator lists them;
// a reordered list would fail these tests.
constexpr std::string_view kCurrency = "SYP | USD | TRY";
// Success marker; every expected fault starts with INVALID_SNAPSHOT, so it can never be confused
// with a real error.
constexpr std::string_view kValid = "";

// Folds the std::expected into one string so each EXPECT_EQ compares success and failure alike,
// and gtest prints the actual error text on a mismatch.
std::string outcome(const json::Value& data) {
  // Any JSON value may be passed; the top-level kind check is part of what is tested.
  std::expected<void, std::string> result = validate_data(data);
  // Success yields kValid, failure yields the validator's message unchanged.
  return result ? std::string(kValid) : result.error();
}

// Every run case starts from snapshot-complete.json, so if this fixture ever failed, every case
// expecting "" would fail with it.
TEST(ValidateData, FixturesPass) {
  EXPECT_EQ(outcome(fixture("snapshot-minimal.json")), kValid);
  EXPECT_EQ(outcome(fixture("snapshot-complete.json")), kValid);
}

// Spells out the whole message rather than using fault, so it also guards the set-level path
// "exchangeRates" and its kind wording.
TEST(ValidateData, ErrorTextHasTheFixedForm) {
  EXPECT_EQ(outcome(fixture("snapshot-missing-rate.json")),
            "INVALID_SNAPSHOT: exchangeRates: expected positive rates for SYP, USD and TRY; no "
            "data was changed");
}

// Each non-object JSON kind at the top, including null, numbers and booleans, is reported under
// the path "data".
TEST(ValidateData, WholeValueMustBeAnObject) {
  // The source text is streamed after the expectation so a failure names which input broke.
  for (const char* text : {"[]", "\"snapshot\"", "null", "0", "true"}) {
    EXPECT_EQ(outcome(parse_or_fail(text)), fault("data", "object")) << text;
  }
}

// One named scenario: edits applied in order to a fresh complete fixture, and the exact outcome
// expected.
struct Case {
  const char* name;
  std::vector<Edit> edits;  // applied to snapshot-complete.json
  std::string expected;     // empty: valid
};

// Runs each case on its own copy of snapshot-complete.json, so edits from one case never leak into
// the next; the case name labels any failure.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Reloaded inside the loop on purpose; hoisting it out would make cases depend on each other's
    // edits.
    json::Value data = fixture("snapshot-complete.json");
    testing::apply(data, c.edits);
    EXPECT_EQ(outcome(data), c.expected) << c.name;
  }
}

// Only the earliest fault in the validator's order is reported. For example, dropping
// familyProfile while breaking wallets and transactions reports just familyProfile. A repeated
// wallet id is reported before that wallet's null notes, while a null notes field comes before a
// missing name at an earlier index only if its element comes first.
TEST(ValidateData, FirstFaultInOrderWins) {
  run({
      {"missing profile hides broken collections",
       {drop("familyProfile"), put("wallets", "[]"), put("transactions", "5")},
       fault("familyProfile", "object")},
      {"profile that is an array", {put("familyProfile", "[]")}, fault("familyProfile", "object")},
      {"profile fields before security",
       {put("familyProfile/name", "1"), drop("security")},
       fault("familyProfile.name", "string")},
      {"missing security before collections",
       {drop("security"), put("wallets", "[]")},
       fault("security", "object")},
      {"null security", {put("security", "null")}, fault("security", "object")},
      {"collections in their fixed order",
       {put("familyMembers", "3"), drop("wallets"), put("reminders", "{}")},
       fault("familyMembers", "array")},
      {"wallets checked before the rates",
       {drop("wallets"), put("exchangeRates", "[]")},
       fault("wallets", "array")},
      {"categories before transactions",
       {drop("categories"), put("transactions/0/amount", "\"5\"")},
       fault("categories", "array")},
      {"reminders last", {put("reminders", "null")}, fault("reminders", "array")},
      {"first field of a row",
       {drop("familyProfile/name"), drop("familyProfile/primaryUser")},
       fault("familyProfile.name", "string")},
      {"second field of a row",
       {drop("familyProfile/primaryUser")},
       fault("familyProfile.primaryUser", "string")},
      {"rows in order",
       {drop("familyProfile/isConfigured"), put("familyProfile/memberCount", "\"4\"")},
       fault("familyProfile.memberCount", "finite number")},
      {"elements in order",
       {drop("wallets/1/id"), drop("wallets/0/name")},
       fault("wallets[0].name", "string")},
      {"id before notes",
       {put("wallets/1/id", "\"wal-syp\""), put("wallets/1/notes", "null")},
       fault("wallets[1].id", "unique ID within collection")},
      {"notes before the collection's rules",
       {put("wallets/0/notes", "null"), drop("wallets/0/name")},
       fault("wallets[0].notes", "string")},
      {"type checked before currency",
       {put("transactions/0/type", "\"refund\""),
        put("transactions/0/originalCurrency", "\"EUR\"")},
       fault("transactions[0].type", "expense | income | transfer")},
      {"duplicate code with missing isManual reports isManual",
       {put("exchangeRates/1/code", "\"SYP\""), drop("exchangeRates/1/isManual")},
       fault("exchangeRates[1].isManual", "boolean")},
      {"element rules before the currency set",
       {drop("exchangeRates/2"), put("exchangeRates/0/rateToSYP", "0")},
       fault("exchangeRates[0].rateToSYP", "positive finite rate")},
  });
}

// Settings checks: counts need no range, so memberCount -2.5 and monthStartDay 40 pass, but 1e400
// overflows a double during parsing and fails as not finite. Unknown keys are ignored in both
// settings objects and at the top level, and a PIN must be a string, not a number.
TEST(ValidateData, SettingsObjects) {
  run({
      {"lower-case currency",
       {put("familyProfile/baseCurrency", "\"syp\"")},
       fault("familyProfile.baseCurrency", kCurrency)},
      {"base currency EUR",
       {put("familyProfile/baseCurrency", "\"EUR\"")},
       fault("familyProfile.baseCurrency", kCurrency)},
      {"configured as text",
       {put("familyProfile/isConfigured", "\"true\"")},
       fault("familyProfile.isConfigured", "boolean")},
      {"counts need no range",
       {put("familyProfile/memberCount", "-2.5"), put("familyProfile/monthStartDay", "40")},
       ""},
      {"month start day too large",
       {put("familyProfile/monthStartDay", "1e400")},
       fault("familyProfile.monthStartDay", "finite number")},
      {"unknown keys ignored",
       {put("familyProfile/theme", "null"), put("security/extra", "[1]")},
       ""},
      {"no lastUnlockedTime", {drop("security/lastUnlockedTime")}, ""},
      {"lastUnlockedTime as text",
       {put("security/lastUnlockedTime", "\"yesterday\"")},
       fault("security.lastUnlockedTime", "finite number")},
      {"plain PIN digits", {put("security/pinCode", "\"1234\"")}, ""},
      {"PIN as a number", {put("security/pinCode", "1234")}, fault("security.pinCode", "string")},
      {"biometrics checked after PIN flag",
       {drop("security/useBiometrics"), drop("security/hideAmountsOnHome")},
       fault("security.useBiometrics", "boolean")},
      {"auto-lock null",
       {put("security/autoLockMinutes", "null")},
       fault("security.autoLockMinutes", "finite number")},
      {"extra top-level key", {put("qelvo_extra_setting", "{\"a\":[null]}")}, ""},
  });
}

// Only wallets must be non-empty. Ids must be strings, and an empty string counts. Uniqueness
// holds within one collection, is compared byte for byte so "WAL-SYP" differs from "wal-syp", and
// is reported at the later element, wallets[1].
TEST(ValidateData, ElementsAndIds) {
  run({
      {"no wallets", {put("wallets", "[]")}, fault("wallets", "at least one wallet")},
      {"empty collections pass",
       {put("familyMembers", "[]"), put("transactions", "[]"), put("reminders", "[]"),
        put("categories", "[]"), put("budgets", "[]")},
       ""},
      {"element not an object", {put("wallets/1", "5")}, fault("wallets[1]", "object")},
      {"null element", {put("reminders/1", "null")}, fault("reminders[1]", "object")},
      {"id missing", {drop("wallets/1/id")}, fault("wallets[1].id", "string")},
      {"id a number", {put("categories/1/id", "7")}, fault("categories[1].id", "string")},
      {"empty id is a string", {put("wallets/0/id", "\"\"")}, ""},
      {"repeated id reports the later element",
       {put("wallets/1/id", "\"wal-syp\"")},
       fault("wallets[1].id", "unique ID within collection")},
      {"same id in two collections", {put("categories/0/id", "\"wal-syp\"")}, ""},
      {"ids compared exactly", {put("wallets/1/id", "\"WAL-SYP\"")}, ""},
      {"notes a number", {put("reminders/0/notes", "0")}, fault("reminders[0].notes", "string")},
  });
}

// "finite number" accepts negatives, -0, and 1e-400, which underflows to 0. A rate must be finite
// and above zero, so 0, -0.0 and 1e-400 fail while 5e-324, the smallest positive double, passes.
// No cross-field rule exists: a remaining amount above the original, or fractional and negative
// counts, pass.
TEST(ValidateData, NumbersAndRates) {
  run({
      {"negative amount", {put("transactions/0/amount", "-5")}, ""},
      {"amount as text",
       {put("transactions/0/amount", "\"5\"")},
       fault("transactions[0].amount", "finite number")},
      {"balance 1e400",
       {put("wallets/0/balance", "1e400")},
       fault("wallets[0].balance", "finite number")},
      {"balance -1e400",
       {put("wallets/0/balance", "-1e400")},
       fault("wallets[0].balance", "finite number")},
      {"balance 1e-400 underflows to zero", {put("wallets/0/balance", "1e-400")}, ""},
      {"balance -0", {put("wallets/0/balance", "-0")}, ""},
      {"balance 1.0", {put("wallets/0/balance", "1.0")}, ""},
      {"balance at the double limit", {put("wallets/0/balance", "1.7976931348623157e308")}, ""},
      {"rate zero",
       {put("exchangeRates/0/rateToSYP", "0")},
       fault("exchangeRates[0].rateToSYP", "positive finite rate")},
      {"rate minus zero",
       {put("exchangeRates/0/rateToSYP", "-0.0")},
       fault("exchangeRates[0].rateToSYP", "positive finite rate")},
      {"rate negative",
       {put("exchangeRates/1/rateToSYP", "-130")},
       fault("exchangeRates[1].rateToSYP", "positive finite rate")},
      {"rate too large",
       {put("exchangeRates/1/rateToSYP", "1e400")},
       fault("exchangeRates[1].rateToSYP", "positive finite rate")},
      {"rate that rounds to zero",
       {put("exchangeRates/1/rateToSYP", "1e-400")},
       fault("exchangeRates[1].rateToSYP", "positive finite rate")},
      {"tiny positive rate", {put("exchangeRates/1/rateToSYP", "5e-324")}, ""},
      {"rate as text",
       {put("exchangeRates/2/rateToSYP", "\"2.8\"")},
       fault("exchangeRates[2].rateToSYP", "positive finite rate")},
      {"buy rate zero",
       {put("exchangeRates/0/buyRate", "0")},
       fault("exchangeRates[0].buyRate", "positive finite rate")},
      {"sell rate checked after buy rate",
       {put("exchangeRates/1/sellRate", "-1")},
       fault("exchangeRates[1].sellRate", "positive finite rate")},
      {"transaction rate zero",
       {put("transactions/1/exchangeRate", "0")},
       fault("transactions[1].exchangeRate", "positive finite rate")},
      {"debt rate zero",
       {put("debtsPayable/0/rateAtCreation", "0")},
       fault("debtsPayable[0].rateAtCreation", "positive finite rate")},
      {"remaining above original", {put("debtsPayable/0/remainingAmount", "1e9")}, ""},
      {"fractional counts",
       {put("associations/0/totalInstallments", "2.5"),
        put("recurringExpenses/0/alertDaysBefore", "-1")},
       ""},
  });
}

// Each currency code may appear once, with a repeat reported at the later element. After all
// elements, SYP, USD and TRY must all be present, in any order. An unknown code like EUR fails at
// the element's code field first.
TEST(ValidateData, ExchangeRateSet) {
  run({
      {"two SYP rates",
       {put("exchangeRates/1/code", "\"SYP\"")},
       fault("exchangeRates[1]", "one exchange rate per currency")},
      {"a fourth rate",
       {put("exchangeRates/3", R"({"id":"rate-usd-2","code":"USD","rateToSYP":131,
           "updatedAt":"","source":"","isManual":true})")},
       fault("exchangeRates[3]", "one exchange rate per currency")},
      {"TRY missing",
       {drop("exchangeRates/2")},
       fault("exchangeRates", "positive rates for SYP, USD and TRY")},
      {"no rates",
       {put("exchangeRates", "[]")},
       fault("exchangeRates", "positive rates for SYP, USD and TRY")},
      {"rates in another order",
       {drop("exchangeRates/0"), put("exchangeRates/2", R"({"id":"s","code":"SYP",
           "rateToSYP":1,"updatedAt":"","source":"","isManual":false})")},
       ""},
      {"unknown code",
       {put("exchangeRates/0/code", "\"EUR\"")},
       fault("exchangeRates[0].code", kCurrency)},
  });
}

// Every enumeration is matched case-sensitively, so "usd", "Expense" and "Debt" fail, and each
// kind text lists the accepted values in order. Overdue and cancelled are valid stored states for
// debts and receivables.
TEST(ValidateData, EnumerationsInTheirListedOrder) {
  run({
      {"wallet currency",
       {put("wallets/1/currency", "\"usd\"")},
       fault("wallets[1].currency", kCurrency)},
      {"category type",
       {put("categories/0/type", "\"Expense\"")},
       fault("categories[0].type", "expense | income")},
      {"transfer is a transaction type", {put("transactions/0/type", "\"transfer\"")}, ""},
      {"transaction currency",
       {put("transactions/0/originalCurrency", "null")},
       fault("transactions[0].originalCurrency", kCurrency)},
      {"refType in capitals",
       {put("transactions/0/refType", "\"Debt\"")},
       fault("transactions[0].refType", "debt | receivable | association | recurring | annual")},
      {"bill frequency",
       {put("recurringExpenses/0/frequency", "\"daily\"")},
       fault("recurringExpenses[0].frequency", "monthly | weekly | yearly")},
      {"bill status",
       {put("recurringExpenses/0/status", "\"overdue\"")},
       fault("recurringExpenses[0].status", "pending | paid")},
      {"annual currency",
       {put("annualExpenses/0/currency", "\"\"")},
       fault("annualExpenses[0].currency", kCurrency)},
      {"budget type",
       {put("budgets/1/type", "\"wallet\"")},
       fault("budgets[1].type", "overall | category | member")},
      {"debt status",
       {put("debtsPayable/0/status", "\"collected\"")},
       fault("debtsPayable[0].status", "active | partial | overdue | paid | cancelled")},
      {"receivable status",
       {put("receivables/0/status", "\"paid\"")},
       fault("receivables[0].status", "pending | partial | overdue | collected | cancelled")},
      {"association frequency",
       {put("associations/0/frequency", "\"yearly\"")},
       fault("associations[0].frequency", "monthly | weekly")},
      {"reminder type",
       {put("reminders/0/type", "\"note\"")},
       fault("reminders[0].type", "bill | debt | receivable | association | budget | exchange")},
      {"overdue and cancelled are stored states",
       {put("debtsPayable/0/status", "\"cancelled\""), put("receivables/0/status", "\"overdue\"")},
       ""},
  });
}

// Subcategories must be an array whose items are all strings; an empty array passes, but missing,
// null or object values fail. obligationDueDate is the only date checked as a real calendar day;
// other date fields accept any text, even "2025-02-30".
TEST(ValidateData, SubcategoriesAndDueDates) {
  run({
      {"number among subcategories",
       {put("categories/0/subcategories", R"(["خبز", 5])")},
       fault("categories[0].subcategories", "string array")},
      {"no subcategories",
       {drop("categories/0/subcategories")},
       fault("categories[0].subcategories", "string array")},
      {"subcategories null",
       {put("categories/1/subcategories", "null")},
       fault("categories[1].subcategories", "string array")},
      {"subcategories an object",
       {put("categories/1/subcategories", "{}")},
       fault("categories[1].subcategories", "string array")},
      {"empty subcategories", {put("categories/0/subcategories", "[]")}, ""},
      {"due date leap day", {put("transactions/0/obligationDueDate", "\"2024-02-29\"")}, ""},
      {"due date not a day",
       {put("transactions/0/obligationDueDate", "\"2025-02-29\"")},
       fault("transactions[0].obligationDueDate", "valid ISO date YYYY-MM-DD")},
      {"due date with time",
       {put("transactions/0/obligationDueDate", "\"2025-01-05T10:00\"")},
       fault("transactions[0].obligationDueDate", "valid ISO date YYYY-MM-DD")},
      {"due date a number",
       {put("transactions/0/obligationDueDate", "20250105")},
       fault("transactions[0].obligationDueDate", "valid ISO date YYYY-MM-DD")},
      {"other dates are any text",
       {put("transactions/0/date", "\"not a date\""), put("recurringExpenses/0/dueDate", "\"\""),
        put("debtsPayable/0/dueDate", "\"2025-02-30\"")},
       ""},
  });
}

// Every optional field of snapshot-complete.json: absent passes, present null fails.
TEST(ValidateData, OptionalFieldsMayBeAbsentButNeverNull) {
  // The same field written two ways: slash form for drop and put, and the dotted, bracketed form
  // the validator reports.
  struct Optional {
    const char* edit_path;
    const char* error_path;
    const char* kind;
  };
  // Each optional field present in snapshot-complete.json, with the kind its null value must be
  // reported as.
  const Optional fields[] = {
      {"familyProfile/notes", "familyProfile.notes", "string"},
      {"security/lastUnlockedTime", "security.lastUnlockedTime", "finite number"},
      {"familyMembers/0/avatarUrl", "familyMembers[0].avatarUrl", "string"},
      {"familyMembers/0/notes", "familyMembers[0].notes", "string"},
      {"wallets/0/isDefault", "wallets[0].isDefault", "boolean"},
      {"exchangeRates/0/buyRate", "exchangeRates[0].buyRate", "positive finite rate"},
      {"exchangeRates/0/sellRate", "exchangeRates[0].sellRate", "positive finite rate"},
      {"exchangeRates/1/notes", "exchangeRates[1].notes", "string"},
      {"categories/0/isDefault", "categories[0].isDefault", "boolean"},
      {"transactions/0/subcategory", "transactions[0].subcategory", "string"},
      {"transactions/0/memberId", "transactions[0].memberId", "string"},
      {"transactions/0/payeeOrSource", "transactions[0].payeeOrSource", "string"},
      {"transactions/0/refId", "transactions[0].refId", "string"},
      {"transactions/0/obligationPreviousLastPaidDate",
       "transactions[0].obligationPreviousLastPaidDate", "string"},
      {"transactions/0/obligationDueDate", "transactions[0].obligationDueDate",
       "valid ISO date YYYY-MM-DD"},
      {"transactions/0/isEssential", "transactions[0].isEssential", "boolean"},
      {"transactions/0/isPaid", "transactions[0].isPaid", "boolean"},
      {"transactions/0/refType", "transactions[0].refType",
       "debt | receivable | association | recurring | annual"},
      {"transactions/0/notes", "transactions[0].notes", "string"},
      {"recurringExpenses/0/lastPaidDate", "recurringExpenses[0].lastPaidDate", "string"},
      {"recurringExpenses/0/notes", "recurringExpenses[0].notes", "string"},
      {"annualExpenses/0/notes", "annualExpenses[0].notes", "string"},
      {"budgets/1/targetId", "budgets[1].targetId", "string"},
      {"budgets/1/notes", "budgets[1].notes", "string"},
      {"debtsPayable/0/creditorPhone", "debtsPayable[0].creditorPhone", "string"},
      {"debtsPayable/0/notes", "debtsPayable[0].notes", "string"},
      {"receivables/0/debtorPhone", "receivables[0].debtorPhone", "string"},
      {"receivables/0/notes", "receivables[0].notes", "string"},
      {"associations/0/notes", "associations[0].notes", "string"},
      {"reminders/0/linkedId", "reminders[0].linkedId", "string"},
      {"reminders/0/notes", "reminders[0].notes", "string"},
  };
  // Two cases per field. Dropping it must pass, and setting it to null must fail with its own
  // kind, so null is never treated as absent.
  for (const Optional& f : fields) {
    run({{f.edit_path, {drop(f.edit_path)}, ""},
         {f.edit_path, {put(f.edit_path, "null")}, fault(f.error_path, f.kind)}});
  }
}

// Every required field, left out of snapshot-complete.json, is reported with its own path and
// kind: this guards the field names and kinds of every record.
TEST(ValidateData, EveryRequiredFieldIsReportedByName) {
  // One record in the fixture, with every field it requires and the kind reported when that field
  // is dropped.
  struct Record {
    const char* edit_path;
    const char* error_path;
    std::vector<std::pair<const char*, std::string_view>> fields;
  };
  // Short names keep the table below readable; the texts must match the validator's kind wording
  // exactly.
  const std::string_view s = "string", b = "boolean", n = "finite number",
                         r = "positive finite rate";
  // Dropping each field alone gives exactly one fault, so the order of fields in a row does not
  // matter here, only their names and kinds.
  const Record records[] = {
      {"familyProfile",
       "familyProfile",
       {{"name", s},
        {"primaryUser", s},
        {"memberCount", n},
        {"monthStartDay", n},
        {"baseCurrency", kCurrency},
        {"isConfigured", b}}},
      {"security",
       "security",
       {{"isPinEnabled", b},
        {"useBiometrics", b},
        {"hideAmountsOnHome", b},
        {"pinCode", s},
        {"autoLockMinutes", n}}},
      {"familyMembers/0",
       "familyMembers[0]",
       {{"id", s}, {"name", s}, {"relation", s}, {"isActive", b}}},
      {"wallets/1",
       "wallets[1]",
       {{"id", s}, {"name", s}, {"icon", s}, {"currency", kCurrency}, {"balance", n}}},
      {"exchangeRates/2",
       "exchangeRates[2]",
       {{"id", s},
        {"code", kCurrency},
        {"rateToSYP", r},
        {"updatedAt", s},
        {"source", s},
        {"isManual", b}}},
      {"categories/1",
       "categories[1]",
       {{"id", s},
        {"name", s},
        {"icon", s},
        {"color", s},
        {"type", "expense | income"},
        {"subcategories", "string array"}}},
      {"transactions/1",
       "transactions[1]",
       {{"id", s},
        {"type", "expense | income | transfer"},
        {"originalCurrency", kCurrency},
        {"amount", n},
        {"amountInBase", n},
        {"exchangeRate", r},
        {"categoryId", s},
        {"walletId", s},
        {"date", s}}},
      {"recurringExpenses/0",
       "recurringExpenses[0]",
       {{"id", s},
        {"title", s},
        {"categoryId", s},
        {"dueDate", s},
        {"currency", kCurrency},
        {"expectedAmount", n},
        {"alertDaysBefore", n},
        {"frequency", "monthly | weekly | yearly"},
        {"status", "pending | paid"},
        {"isFixed", b}}},
      {"annualExpenses/0",
       "annualExpenses[0]",
       {{"id", s},
        {"title", s},
        {"categoryId", s},
        {"targetDate", s},
        {"totalAmount", n},
        {"currency", kCurrency}}},
      {"budgets/0",
       "budgets[0]",
       {{"id", s},
        {"type", "overall | category | member"},
        {"monthlyLimit", n},
        {"alertThresholdPercent", n},
        {"currency", kCurrency}}},
      {"debtsPayable/0",
       "debtsPayable[0]",
       {{"id", s},
        {"originalAmount", n},
        {"remainingAmount", n},
        {"rateAtCreation", r},
        {"currency", kCurrency},
        {"startDate", s},
        {"creditorName", s},
        {"dueDate", s},
        {"paidAmount", n},
        {"status", "active | partial | overdue | paid | cancelled"}}},
      {"receivables/0",
       "receivables[0]",
       {{"id", s},
        {"originalAmount", n},
        {"remainingAmount", n},
        {"rateAtCreation", r},
        {"currency", kCurrency},
        {"startDate", s},
        {"debtorName", s},
        {"expectedCollectionDate", s},
        {"collectedAmount", n},
        {"status", "pending | partial | overdue | collected | cancelled"}}},
      {"associations/0",
       "associations[0]",
       {{"id", s},
        {"title", s},
        {"startDate", s},
        {"expectedPayoutDate", s},
        {"payoutTurnAmount", n},
        {"totalInstallments", n},
        {"myTurnOrder", n},
        {"paidInstallmentsCount", n},
        {"currency", kCurrency},
        {"frequency", "monthly | weekly"},
        {"isPayoutReceived", b}}},
      {"reminders/0",
       "reminders[0]",
       {{"id", s},
        {"title", s},
        {"date", s},
        {"type", "bill | debt | receivable | association | budget | exchange"},
        {"isRead", b},
        {"isSystem", b}}},
  };
  // Each required field becomes its own run, so one missing field cannot hide another.
  for (const Record& rec : records) {
    for (const auto& [field, kind] : rec.fields) {
      const std::string edit = std::string(rec.edit_path) + "/" + field;
      // edit outlives the run call, so its c_str stays valid as the case name.
      run({{edit.c_str(), {drop(edit)}, fault(std::string(rec.error_path) + "." + field, kind)}});
    }
  }
}

// Builds a collection of 200000 reminders to check that uniqueness holds at scale and names the
// exact index.
TEST(ValidateData, LargeCollectionReportsTheLaterDuplicate) {
  json::Value data = fixture("snapshot-minimal.json");
  // Appends to the minimal fixture's own reminders array in place.
  json::Array& reminders = data.find("reminders")->items();
  const std::size_t count = 200000;
  // Reserving up front avoids repeated reallocation across 200000 pushes.
  reminders.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Every id is rem-i except the last, which reuses rem-17, so the only duplicate is at index
    // 199999 and must be reported there, not at 17.
    const std::string id = "rem-" + std::to_string(i == count - 1 ? 17 : i);
    reminders.push_back(parse_or_fail(R"({"id":")" + id +
                                      R"(","title":"","date":"","type":"bill","isRead":false,)"
                                      R"("isSystem":true})"));
  }
  // The expected index also requires the minimal fixture to contribute no reminders ahead of the
  // appended ones.
  EXPECT_EQ(outcome(data), fault("reminders[199999].id", "unique ID within collection"));
}

// A reader may not know a collection's length before its end: the ids are told apart however
// many more elements come than were announced.
TEST(ValidateData, ACollectionLongerThanAnnouncedStillTellsARepeatedId) {
  // Both settings of the checker's constructor flag must give the same answer.
  for (const bool copy_ids : {false, true}) {
    // A fresh checker for each flag value, so the ids seen under one setting are not carried into
    // the other.
    SnapshotChecker checker(copy_ids);
    // Announces zero elements and then feeds 1000, so the id tracking cannot rely on the announced
    // size.
    ASSERT_TRUE(checker.begin_collection("reminders", 0));
    // Keeps every fed element alive for the checker's whole life.
    std::vector<json::Value> reminders;
    for (std::size_t i = 0; i < 1000; ++i) {
      // Each element is built from its own text with id rem-i, so all 1000 ids differ.
      reminders.push_back(parse_or_fail(R"({"id":"rem-)" + std::to_string(i) +
                                        R"(","title":"","date":"","type":"bill","isRead":false,)"
                                        R"("isSystem":true})"));
      // Each of the 1000 distinct ids must be accepted; the index labels any failure.
      ASSERT_TRUE(checker.element(reminders.back())) << i;
    }
    // A separate copy of element 3, so the repeat is found by id text, not by object identity.
    const json::Value again = reminders[3];
    auto repeated = checker.element(again);
    ASSERT_FALSE(repeated);
    // As the 1001st element it is reported at index 1000.
    EXPECT_EQ(repeated.error(), fault("reminders[1000].id", "unique ID within collection"));
  }
}

// The checker fed one element at a time, in order: what a long collection's checks on several
// threads must answer.
std::expected<void, std::string> element_by_element(const json::Value& data) {
  // Drives the checker in the order validate_data's answer depends on: the two settings objects,
  // then each collection in kCollectionOrder, with begin_collection first, every element, and
  // end_collection last. It stops at the first fault.
  SnapshotChecker checker(false);
  for (std::string_view key : {std::string_view("familyProfile"), std::string_view("security")}) {
    // data.find(key) is handed over unchecked; the settings step judges whatever it receives.
    if (auto ok = checker.settings(key, data.find(key)); !ok) return ok;
  }
  for (std::string_view key : kCollectionOrder) {
    // Dereferences find without a check, so this is used only on data where every collection
    // exists, as in the household below.
    const json::Array& items = data.find(key)->items();
    // Unlike the test above, the true element count is announced.
    if (auto ok = checker.begin_collection(key, items.size()); !ok) return ok;
    for (const json::Value& element : items) {
      if (auto ok = checker.element(element); !ok) return ok;
    }
    // Runs after the last element, so any collection-level fault can surface only once every
    // element has passed.
    if (auto ok = checker.end_collection(); !ok) return ok;
  }
  return {};
}

// Three routes must agree on a 6000-transaction household: the element-by-element checker,
// validate_data on the data, and validate_data given precomputed element facts.
TEST(ValidateData, ALongCollectionGivesTheFaultOfItsFirstFaultyElement) {
  using Change = std::function<void(json::Value&)>;
  // Makes a Change that sets one field of a transaction to a value parsed from JSON text.
  const auto set = [](const char* name, const char* value) -> Change {
    return [=](json::Value& v) { v.set(name, parse_or_fail(value)); };
  };
  struct Case {
    const char* name;
    // Changes are applied in listed order, so two changes to one transaction both take effect.
    std::vector<std::pair<std::size_t, Change>> changes;  // by transaction
    std::string expected;
  };
  // The expected faults follow element position, not edit order. In "faults in two runs", index
  // 2000 is reported although 5000 is edited first. In the id case, index 3 repeats tx-1 and is
  // reported before the non-object at 5990.
  const std::vector<Case> cases = {
      {"valid", {}, std::string(kValid)},
      {"a fault in the last run",
       {{5990, set("amount", R"("x")")}},
       fault("transactions[5990].amount", "finite number")},
      {"faults in two runs",
       {{5000, set("type", R"("gift")")}, {2000, set("amount", "null")}},
       fault("transactions[2000].amount", "finite number")},
      {"an id of the first run again in the last",
       {{5990, set("id", R"("tx-0")")}},
       fault("transactions[5990].id", "unique ID within collection")},
      {"an early id repeated before a late element that is no object",
       {{5990, [](json::Value& v) { v = parse_or_fail("[]"); }}, {3, set("id", R"("tx-1")")}},
       fault("transactions[3].id", "unique ID within collection")},
      {"the notes before the rules",
       {{4500, set("notes", "5")}, {4500, set("amount", "true")}},
       fault("transactions[4500].notes", "string")},
  };
  // The household's transaction ids are renumbered tx-0 onward so the cases know exactly which ids
  // exist.
  json::Value household = testing::make_household(6000);
  std::size_t n = 0;
  for (json::Value& t : household.find("transactions")->items()) {
    t.set("id", json::Value::string("tx-" + std::to_string(n++)));
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case edits its own copy of the household.
    json::Value data = household;
    json::Array& transactions = data.find("transactions")->items();
    // Applies this case's changes to the chosen transactions.
    for (const auto& [index, change] : k.changes) change(transactions[index]);
    // The element-by-element route, called on the same edited copy.
    const auto one_by_one = element_by_element(data);
    // The checker's answer is folded into one string like outcome's, so both routes compare to the
    // same expected text.
    EXPECT_EQ(one_by_one ? std::string(kValid) : one_by_one.error(), k.expected);
    // The plain validate_data route must give the same text.
    EXPECT_EQ(outcome(data), k.expected);

    // The same told as facts found elsewhere: the data's own value under the key is not read.
    std::vector<SnapshotChecker::ElementFacts> facts;
    // Facts are taken per transaction with its index, before the data is altered.
    for (std::size_t i = 0; i < transactions.size(); ++i) {
      // Each entry records what the checker needs from one transaction.
      facts.push_back(SnapshotChecker::element_facts("transactions", i, transactions[i]));
    }
    // Replaces the collection with a string, so reading it would give an array-kind fault instead
    // of the expected text.
    json::Value elsewhere = data;
    *elsewhere.find("transactions") = json::Value::string("not read");
    // The lookup supplies facts only for transactions; every other key gets nullptr and is read
    // from the data.
    const auto given = validate_data(elsewhere, [&facts](std::string_view key) {
      return key == "transactions" ? &facts : nullptr;
    });
    // The facts route must match both answers above.
    EXPECT_EQ(given ? std::string(kValid) : given.error(), k.expected);
  }
}

// A value of the wrong kind is rejected by its kind alone; neither strings nor string arrays are
// descended into, and unknown keys are never inspected.
TEST(ValidateData, DeepValuesAreNotDescended) {
  // Nested as deep as the reader allows, in places where a string or a string array is expected.
  const std::string deep = std::string(120, '[') + std::string(120, ']');
  // Three placements of the deep array: a notes field, a subcategory item, and an unknown key that
  // must be ignored.
  run({
      {"deep notes", {put("familyProfile/notes", deep)}, fault("familyProfile.notes", "string")},
      {"deep subcategory",
       {put("categories/0/subcategories/2", deep)},
       fault("categories[0].subcategories", "string array")},
      {"deep unknown key", {put("wallets/0/layout", deep)}, ""},
  });

  // Values built in code have no reader's limit.
  json::Value very_deep;
  // Wraps the previous value a million times, moving each level in so the chain is never copied.
  for (int i = 0; i < 1000000; ++i) {
    json::Array one;
    one.push_back(std::move(very_deep));
    very_deep = json::Value::array(std::move(one));
  }
  // Attaches the deep chain inside the complete fixture's first category.
  json::Value data = fixture("snapshot-complete.json");
  data.find("categories")
      ->items()[0]
      .find("subcategories")
      ->items()
      .push_back(std::move(very_deep));
  // Only the outer element's kind decides the fault: an array where a string belongs.
  EXPECT_EQ(outcome(data), fault("categories[0].subcategories", "string array"));
}

// Accepts only real calendar days in exact YYYY-MM-DD form. The year runs from 1000 to 9999, and
// the leap rule treats 2000 as a leap year but not 1900. Month, day, length and ASCII digits are
// all checked, with no spaces or other separators.
TEST(IsIsoDate, RealCalendarDatesOnly) {
  struct Row {
    const char* text;
    bool valid;
  };
  // Each row pairs a date text with whether it must be accepted.
  const Row rows[] = {
      {"2024-02-29", true},
      {"2000-02-29", true},
      {"1000-01-01", true},
      {"9999-12-31", true},
      {"2025-01-31", true},
      {"2025-04-30", true},
      {"2025-02-28", true},
      {"2025-02-29", false},
      {"1900-02-29", false},
      {"0999-12-31", false},
      {"2025-13-01", false},
      {"2025-00-10", false},
      {"2025-04-31", false},
      {"2025-01-00", false},
      {"2025-01-32", false},
      {"2025-1-05", false},
      {"2025-01-5", false},
      {"2025-01-05T10:00", false},
      {"2025-01-05 ", false},
      {" 2025-01-05", false},
      {"2025/01/05", false},
      {"+025-01-05", false},
      {"2025-0a-05", false},
      {"", false},
      // Arabic-Indic digits: ٢٠٢٥-٠١-٠٥
      {"\xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa5-\xd9\xa0\xd9\xa1-\xd9\xa0\xd9\xa5", false},
      // Full-width digit one in place of the last digit, 12 bytes.
      {"2025-01-0\xef\xbc\x91", false},
  };
  // Each row's text is streamed after the expectation so a failure names it.
  for (const Row& row : rows) EXPECT_EQ(is_iso_date(row.text), row.valid) << row.text;
  // The view's length is 10 with a NUL as the last day digit, so the check must use the given
  // length and reject the NUL as a non-digit rather than stop at it.
  EXPECT_FALSE(is_iso_date(std::string_view("2025-01-0\0", 10)));
}

}  // namespace
}  // namespace qelvo::validation
