/*
 * Tests parse_backup: the reader's syntax errors, the envelope's schemaVersion and data checks,
 * the folding of parts stored under older storage names into their keys, and the order and values
 * the result keeps. Most cases take the minimal snapshot fixture as data, apply put and drop
 * edits, and compare outcome, which reduces a result to one string: kValid on success, the error
 * text otherwise.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fixtures.h"
#include "validation/validation.h"

namespace qelvo::validation {
namespace {

using testing::drop;
using testing::Edit;
using testing::fixture;
using testing::fixture_text;
using testing::parse_or_fail;
using testing::put;

constexpr std::string_view kValid = "";
constexpr std::string_view kSchemaVersion = "INVALID_BACKUP: schemaVersion must be the number 1";

// Lets each table row state success and every failure alike in a single EXPECT_EQ.
std::string outcome(std::string_view text) {
  std::expected<json::Value, std::string> result = parse_backup(text);
  return result ? std::string(kValid) : result.error();
}

std::vector<std::string> keys_of(const json::Value& object) {
  std::vector<std::string> keys;
  for (const json::Member& m : object.members()) keys.push_back(m.first);
  return keys;
}

// A backup built from the minimal snapshot with the edits applied to the whole envelope.
std::string backup_text(const std::vector<Edit>& edits) {
  // Edit paths such as "data/wallets" reach into the data member, so one edit list can change the
  // envelope and the snapshot alike; the value is written back to text so parse_backup reads it as
  // it would a file.
  json::Value backup = parse_or_fail(R"({"schemaVersion":1})");
  backup.set("data", fixture("snapshot-minimal.json"));
  testing::apply(backup, edits);
  return json::write(backup);
}

// Compared through json::write, so member order and number spelling must match too, not just the
// values.
TEST(ParseBackup, ValidFileGivesItsData) {
  std::expected<json::Value, std::string> data = parse_backup(fixture_text("backup-valid.json"));
  ASSERT_TRUE(data.has_value()) << data.error();
  const json::Value expected = fixture("snapshot-minimal.json");
  EXPECT_EQ(json::write(*data), json::write(expected));
}

// An older file's parts come back under their keys, in the snapshot's order whatever their
// order in the file; parts already under their keys stay first, in the file's order, and the
// folded ones follow in the snapshot's order. The two fixtures list the same parts in the same
// order, one under the storage names, the other under the keys.
TEST(ParseBackup, OlderNamesComeBackUnderTheKeys) {
  const json::Value legacy = *parse_or_fail(fixture_text("backup-legacy-names.json")).find("data");
  const json::Value minimal = fixture("snapshot-minimal.json");
  const std::vector<std::string> old_names = keys_of(legacy);
  const std::vector<std::string> keys = keys_of(minimal);
  ASSERT_EQ(old_names.size(), keys.size());
  // One table entry per snapshot part; the third case's expected list names fourteen places.
  ASSERT_EQ(keys.size(), legacyStorageKeys.size());

  struct Case {
    const char* name;
    std::vector<std::size_t> order;     // the parts' places in the fixtures, as the file has them
    std::vector<bool> under_key;        // by place in the fixtures: written under its key
    std::vector<std::size_t> expected;  // the parts' places, as the answer has them
  };
  std::vector<std::size_t> in_order(keys.size());
  for (std::size_t i = 0; i < in_order.size(); ++i) in_order[i] = i;
  const std::vector<std::size_t> reversed(in_order.rbegin(), in_order.rend());
  const std::vector<bool> all_old(keys.size(), false);
  std::vector<bool> wallets_and_security_under_keys(keys.size(), false);
  // For the third case the file holds places 13 down to 0, with 13 and 2 under their keys; those
  // stay first in file order (13, 2), then the twelve folded parts follow in table order 0, 1, 3 …
  // 12.
  wallets_and_security_under_keys[2] = wallets_and_security_under_keys[13] = true;
  const std::vector<Case> cases = {
      {"every part under its old name", in_order, all_old, in_order},
      {"the old names in reverse order", reversed, all_old, in_order},
      {"two parts under their keys, the others under old names, reversed",
       reversed,
       wallets_and_security_under_keys,
       {13, 2, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json::Object data;
    for (std::size_t i : c.order) {
      // Each part goes either under its key with the minimal snapshot's value or under its old
      // name with the legacy fixture's value, so every case carries the same content.
      data.emplace_back(c.under_key[i] ? keys[i] : old_names[i],
                        c.under_key[i] ? *minimal.find(keys[i]) : *legacy.find(old_names[i]));
    }
    json::Value backup = parse_or_fail(R"({"schemaVersion":1})");
    backup.set("data", json::Value::object(std::move(data)));
    std::expected<json::Value, std::string> parsed = parse_backup(json::write(backup));
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    std::vector<std::string> expected_keys;
    for (std::size_t i : c.expected) expected_keys.push_back(keys[i]);
    // Order is checked on its own, because == on the next line ignores member order, as the
    // "another member order" case below shows.
    EXPECT_EQ(keys_of(*parsed), expected_keys);
    EXPECT_TRUE(*parsed == minimal);
  }
}

TEST(ParseBackup, BrokenFixtures) {
  // The missing-security error comes from validate_data after folding, so it has no INVALID_BACKUP
  // prefix.
  EXPECT_EQ(outcome(fixture_text("backup-conflict.json")),
            "INVALID_BACKUP: conflicting wallets and qelvo_wallets_v1");
  EXPECT_EQ(outcome(fixture_text("backup-schema-version-text.json")), kSchemaVersion);
  EXPECT_EQ(outcome(fixture_text("backup-missing-security.json")),
            "INVALID_SNAPSHOT: security: expected object; no data was changed");
}

TEST(ParseBackup, SyntaxErrorsCarryTheReadersLineAndColumn) {
  const std::string truncated = fixture_text("backup-truncated.json");
  // Each text, the hundred-thousand-deep array included, must be refused by the reader itself; the
  // ASSERT below fails the test otherwise.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  for (const std::string& text : {std::string(), std::string("  \n"), truncated,
                                  std::string("{\"schemaVersion\":1,}"), deep}) {
    const std::expected<json::Value, std::string> reader = json::parse(text);
    ASSERT_FALSE(reader.has_value());
    // parse_backup adds only the prefix to the reader's message, so the line and column reach the
    // caller unchanged.
    EXPECT_EQ(outcome(text), "INVALID_BACKUP: " + reader.error());
    EXPECT_NE(reader.error().find(" at line "), std::string::npos) << reader.error();
    EXPECT_NE(reader.error().find(" column "), std::string::npos) << reader.error();
  }
}

TEST(ParseBackup, Envelope) {
  const std::string backup_object =
      "INVALID_SNAPSHOT: backup: expected object; no data was changed";
  const std::string data_object =
      "INVALID_SNAPSHOT: backup.data: expected object; no data was changed";
  EXPECT_EQ(outcome("[]"), backup_object);
  EXPECT_EQ(outcome("null"), backup_object);
  EXPECT_EQ(outcome("\"backup\""), backup_object);

  struct Case {
    const char* name;
    std::vector<Edit> edits;
    std::string expected;
  };
  // 1.0, 1e0 and 10e-1 pass because schemaVersion is compared by its double value; "1", true and
  // null are not numbers. With both members dropped the schemaVersion error wins because it is
  // checked first. Other envelope keys are ignored, and validate_data's errors come back as they
  // are.
  const Case cases[] = {
      {"schemaVersion 1.0", {put("schemaVersion", "1.0")}, ""},
      {"schemaVersion 1e0", {put("schemaVersion", "1e0")}, ""},
      {"schemaVersion 10e-1", {put("schemaVersion", "10e-1")}, ""},
      {"schemaVersion as text", {put("schemaVersion", "\"1\"")}, std::string(kSchemaVersion)},
      {"schemaVersion 2", {put("schemaVersion", "2")}, std::string(kSchemaVersion)},
      {"schemaVersion true", {put("schemaVersion", "true")}, std::string(kSchemaVersion)},
      {"schemaVersion null", {put("schemaVersion", "null")}, std::string(kSchemaVersion)},
      {"schemaVersion 0.5", {put("schemaVersion", "0.5")}, std::string(kSchemaVersion)},
      {"no schemaVersion", {drop("schemaVersion")}, std::string(kSchemaVersion)},
      {"schemaVersion before data",
       {drop("schemaVersion"), drop("data")},
       std::string(kSchemaVersion)},
      {"no data", {drop("data")}, data_object},
      {"data null", {put("data", "null")}, data_object},
      {"data an array", {put("data", "[]")}, data_object},
      {"information keys are not read",
       {put("app", "7"), put("version", "null"), put("developer", "[]"), put("exportedAt", "{}"),
        put("comment", "\"extra envelope key\"")},
       ""},
      {"snapshot faults come back unchanged",
       {put("data/wallets", "[]")},
       "INVALID_SNAPSHOT: wallets: expected at least one wallet; no data was changed"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(backup_text(c.edits)), c.expected) << c.name;
}

// The key against storage-name comparison ignores member order but compares numbers by their
// written text, so 100 against 100.0 or 1e2 is a conflict.
TEST(ParseBackup, FoldingStorageNames) {
  const std::string wallet_a =
      R"([{"id":"wal-syp","name":"n","currency":"SYP","balance":100,"icon":"Banknote"}])";
  const std::string wallet_a_reordered =
      R"([{"icon":"Banknote","balance":100,"currency":"SYP","name":"n","id":"wal-syp"}])";
  const std::string wallet_a_100_0 =
      R"([{"id":"wal-syp","name":"n","currency":"SYP","balance":100.0,"icon":"Banknote"}])";
  const std::string wallet_a_1e2 =
      R"([{"id":"wal-syp","name":"n","currency":"SYP","balance":1e2,"icon":"Banknote"}])";
  const std::string wallets_conflict = "INVALID_BACKUP: conflicting wallets and qelvo_wallets_v1";

  struct Case {
    const char* name;
    std::vector<Edit> edits;
    std::string expected;
  };
  // The conflict reported follows the storage-name table, not the file; every conflict is found
  // before validate_data runs, so a dropped familyProfile goes unreported; a storage name alone is
  // moved under its key and validated there; an upper-case copy is not folded, so it stays as an
  // extra member and the missing wallets key fails validation.
  const Case cases[] = {
      {"equal values in another member order",
       {put("data/wallets", wallet_a), put("data/qelvo_wallets_v1", wallet_a_reordered)},
       ""},
      {"100 against 100.0",
       {put("data/wallets", wallet_a), put("data/qelvo_wallets_v1", wallet_a_100_0)},
       wallets_conflict},
      {"1e2 against 100",
       {put("data/wallets", wallet_a), put("data/qelvo_wallets_v1", wallet_a_1e2)},
       wallets_conflict},
      {"different lengths",
       {put("data/qelvo_family_members_v1", R"([{"id":"m"}])")},
       "INVALID_BACKUP: conflicting familyMembers and qelvo_family_members_v1"},
      {"null against an empty list",
       {put("data/qelvo_budgets_v1", "null")},
       "INVALID_BACKUP: conflicting budgets and qelvo_budgets_v1"},
      {"first conflict in table order, not file order",
       {drop("data/security"), put("data/qelvo_security_v1", "{}"), put("data/security", "[]"),
        put("data/qelvo_wallets_v1", "[]")},
       wallets_conflict},
      {"conflicts before snapshot faults",
       {drop("data/familyProfile"), put("data/qelvo_reminders_v1", "5")},
       "INVALID_BACKUP: conflicting reminders and qelvo_reminders_v1"},
      {"a storage name alone is checked under its key",
       {drop("data/wallets"), put("data/qelvo_wallets_v1", "[]")},
       "INVALID_SNAPSHOT: wallets: expected at least one wallet; no data was changed"},
      {"names are exact",
       {drop("data/wallets"), put("data/QELVO_WALLETS_V1", wallet_a)},
       "INVALID_SNAPSHOT: wallets: expected array; no data was changed"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(backup_text(c.edits)), c.expected) << c.name;
}

// With equal copies the storage-name member is removed and the key's value kept where it stood, so
// the written result matches the fixture exactly, member order included.
TEST(ParseBackup, EqualDuplicateKeepsTheKeysValueAndPlace) {
  // The storage-name copy lists the wallet's members in another order; the key's value wins.
  const std::string text = backup_text({put(
      "data/qelvo_wallets_v1",
      R"j([{"icon":"Banknote","balance":0,"currency":"SYP","name":"صندوق البيت (ليرة سورية)",)j"
      R"j("id":"wal-syp"}])j")});
  std::expected<json::Value, std::string> data = parse_backup(text);
  ASSERT_TRUE(data.has_value()) << data.error();
  EXPECT_EQ(json::write(*data), json::write(fixture("snapshot-minimal.json")));
}

// Unknown members of data pass through, qelvo_nav_mode stays under its own name, and numbers keep
// their written form, 1.50 and 1e2.
TEST(ParseBackup, ExtraKeysInsideDataAreKept) {
  const std::string extra = R"({"theme":"dark","scores":[1.50,1e2,null]})";
  std::expected<json::Value, std::string> data = parse_backup(
      backup_text({put("data/deviceSettings", extra), put("data/qelvo_nav_mode", "\"sidebar\"")}));
  ASSERT_TRUE(data.has_value()) << data.error();
  const json::Value* kept = data->find("deviceSettings");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(json::write(*kept), R"({"theme":"dark","scores":[1.50,1e2,null]})");
  ASSERT_NE(data->find("qelvo_nav_mode"), nullptr);
  EXPECT_EQ(json::write(*data->find("qelvo_nav_mode")), "\"sidebar\"");
}

}  // namespace
}  // namespace qelvo::validation
