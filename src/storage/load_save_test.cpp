// Loading and saving: revisions, refusals that change nothing, rollback of a failed write, the
// rows a save leaves, JSON fidelity, corrupted rows, and the two commands under the lock.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "storage/sql.h"
#include "storage/storage.h"
#include "testing/fixtures.h"
#include "testing/sqlite_rows.h"
#include "testing/test_household.h"
#include "validation/validation.h"

namespace qelvo::storage {
namespace {

using namespace testing;

// The household with `edit` applied to its parsed text's object.
template <class Edit>
json::Value edited(std::size_t transactions, Edit edit) {
  // Each call builds a fresh household, so the cases below never share an edited value; the edit
  // changes this local value in place before it is returned.
  json::Value data = make_household(transactions);
  edit(data);
  return data;
}

// Each test gets a fresh folder with its own store in it. c() exposes the store's raw connection,
// so a test can read and change rows behind the storage functions.
class LoadSaveTest : public ::testing::Test {
 protected:
  LoadSaveTest() : db_(open_or_die(dir_ / "data", dir_ / "legacy/tauri-migration.json")) {}

  sqlite3* c() const { return db_.connection(); }

  // Saves and answers the new revision, failing the test on a refusal.
  std::int64_t save(const json::Value& data, std::int64_t expected) {
    // On a refusal the test is marked failed but keeps running, and -1 comes back. No successful
    // save answers -1, since the first save answers 1 and each later one answers one more.
    auto saved = save_snapshot_checked(db_, data, expected);
    EXPECT_TRUE(saved) << saved.error();
    return saved.value_or(-1);
  }

  // A failed load marks the test failed and answers a default RevisionedSnapshot, so the caller
  // can still read its fields.
  RevisionedSnapshot load() {
    auto loaded = load_stored_snapshot(db_);
    EXPECT_TRUE(loaded) << loaded.error();
    return loaded ? std::move(*loaded) : RevisionedSnapshot{};
  }

  // dir_ must stay declared above db_. Members are built in declaration order, and the constructor
  // opens db_ inside dir_. They are destroyed in reverse order, so the store closes before its
  // folder is destroyed.
  TestFolder dir_;
  SnapshotDatabase db_;
};

// A first load on an empty store answers null data at revision 0, yet it writes. The import
// state's second field turns from 0 to 1, and the meta row then ends with '{}'.
TEST_F(LoadSaveTest, ANewStoreLoadsNullAtRevisionZeroAndDecidesTheImport) {
  EXPECT_EQ(import_state(c()), "0,0,NULL\n");
  EXPECT_EQ(json::write(to_json(load())), R"({"data":null,"revision":0})");
  EXPECT_EQ(import_state(c()), "0,1,NULL\n");
  EXPECT_EQ(rows(c(), "SELECT * FROM meta"), "1,0,0,1,NULL,'{}'\n");
}

// Two saves in a row: expected 0 answers 1, then expected 1 answers 2. Each load returns the
// latest data, compared as written JSON text.
TEST_F(LoadSaveTest, EachSaveAnswersTheNextRevisionAndLoadsGiveBackWhatWasSaved) {
  const json::Value first = make_household(5);
  EXPECT_EQ(save(first, 0), 1);
  RevisionedSnapshot loaded = load();
  EXPECT_EQ(loaded.revision, 1);
  EXPECT_EQ(json::write(loaded.data), json::write(first));

  const json::Value second = make_household(7, 1);
  EXPECT_EQ(save(second, 1), 2);
  loaded = load();
  EXPECT_EQ(loaded.revision, 2);
  EXPECT_EQ(json::write(loaded.data), json::write(second));
  EXPECT_EQ(rows(c(), "SELECT initialized,revision FROM meta"), "1,2\n");
}

TEST_F(LoadSaveTest, AStaleOrImpossibleExpectedRevisionIsRefusedAndChangesNothing) {
  ASSERT_EQ(save(make_household(2), 0), 1);
  ASSERT_EQ(save(make_household(3), 1), 2);
  // The whole database is taken as text once, after two saves; every refused case below must leave
  // it identical.
  const std::string before = dump(c());
  struct Case {
    std::int64_t expected;
    std::string error;
  };
  // Only the current revision 2 would be accepted. Older, newer, negative and extreme values, even
  // INT64_MIN and kMaxRevision, all get the same conflict text naming both numbers.
  const std::vector<Case> cases = {
      {1, "REVISION_CONFLICT: expected 1, current 2; reload before saving"},
      {0, "REVISION_CONFLICT: expected 0, current 2; reload before saving"},
      {3, "REVISION_CONFLICT: expected 3, current 2; reload before saving"},
      {-1, "REVISION_CONFLICT: expected -1, current 2; reload before saving"},
      {INT64_MIN,
       "REVISION_CONFLICT: expected -9223372036854775808, current 2; reload before saving"},
      {kMaxRevision,
       "REVISION_CONFLICT: expected 9007199254740991, current 2; reload before saving"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.expected);
    auto saved = save_snapshot_checked(db_, make_household(9), k.expected);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), k.error);
    EXPECT_EQ(dump(c()), before);
  }
  // The right expectation still works after six refusals and answers 3, so the refusals left
  // nothing in the way of the next save.
  EXPECT_EQ(save(make_household(4), 2), 3);
}

TEST_F(LoadSaveTest, AtTheLastRevisionSavesAreExhaustedAfterTheConflictTestAndLoadsStillWork) {
  const json::Value data = make_household(2);
  ASSERT_EQ(save(data, 0), 1);
  // Sets the revision straight in meta to kMaxRevision - 1 instead of saving that many times. exec
  // answers an empty text on success.
  ASSERT_EQ(exec(c(), "UPDATE meta SET revision=9007199254740990"), "");
  EXPECT_EQ(save(data, kMaxRevision - 1), kMaxRevision);  // the last revision that can be written

  const std::string before = dump(c());
  struct Case {
    std::int64_t expected;
    std::string error;
  };
  // At kMaxRevision the order of checks shows. The matching expectation gets REVISION_EXHAUSTED,
  // while any other value, even INT64_MAX, still gets the conflict text.
  const std::vector<Case> cases = {
      {kMaxRevision, "REVISION_EXHAUSTED"},
      {kMaxRevision - 1,
       "REVISION_CONFLICT: expected 9007199254740990, current 9007199254740991; reload before "
       "saving"},
      {INT64_MAX,
       "REVISION_CONFLICT: expected 9223372036854775807, current 9007199254740991; reload before "
       "saving"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.expected);
    auto saved = save_snapshot_checked(db_, data, k.expected);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), k.error);
    EXPECT_EQ(dump(c()), before);
  }
  // Exhaustion blocks only saves; the store still loads at the last revision.
  EXPECT_EQ(load().revision, kMaxRevision);
}

TEST_F(LoadSaveTest, AnInvalidSnapshotIsRefusedWithTheValidatorsTextAndNothingChanges) {
  ASSERT_EQ(save(make_household(2), 0), 1);
  const std::string before = dump(c());
  struct Case {
    const char* name;
    json::Value data;
    std::string error;
  };
  // Refusal texts read INVALID_SNAPSHOT: path: reason; no data was changed, where the path names
  // the failing member, such as transactions[1].id for the second transaction. A default
  // json::Value is not an object, so it is reported at the path data.
  const std::vector<Case> cases = {
      {"empty wallets", edited(2, [](json::Value& d) { d.set("wallets", json::Value::array()); }),
       "INVALID_SNAPSHOT: wallets: expected at least one wallet; no data was changed"},
      {"not an object", json::Value(),
       "INVALID_SNAPSHOT: data: expected object; no data was changed"},
      {"a transaction without id",
       edited(2, [](json::Value& d) { d.find("transactions")->items()[1].erase("id"); }),
       "INVALID_SNAPSHOT: transactions[1].id: expected string; no data was changed"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Expected 1 is the current revision, so each refusal here comes from validation rather than
    // the revision check.
    auto saved = save_snapshot_checked(db_, k.data, 1);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), k.error);
    EXPECT_EQ(dump(c()), before);
  }
}

TEST_F(LoadSaveTest, AnEngineFailureInsideTheWriteRollsBackEveryRowAndTheRevision) {
  ASSERT_EQ(save(make_household(4), 0), 1);
  const std::string before = dump(c());
  // Temporary triggers live in this connection only and make one statement of the write fail
  // after the earlier ones have already changed rows: one of each kind the save runs.
  const std::vector<std::string> triggers = {
      "BEFORE DELETE ON main.transactions",
      "BEFORE INSERT ON main.transactions WHEN NEW.position=3",
      "BEFORE UPDATE ON main.wallets WHEN NEW.position<3",  // after a row was parked
      "BEFORE UPDATE OF payload ON main.exchangeRates",
      "BEFORE INSERT ON main.reminders",
      "BEFORE UPDATE ON main.settings WHEN NEW.name='security'",
      "BEFORE UPDATE ON main.meta",
  };
  // Every pass reuses the trigger name fail_write, so it has to be dropped within the pass;
  // otherwise the next CREATE would fail on a name already in use.
  for (const std::string& when : triggers) {
    SCOPED_TRACE(when);
    ASSERT_EQ(exec(c(), "CREATE TEMP TRIGGER fail_write " + when +
                            " BEGIN SELECT RAISE(ABORT,'injected write failure'); END"),
              "");
    // Other transactions, the first and last wallets swapped, a rate and the security settings
    // changed, one more reminder.
    json::Value next = make_household(6, 2);
    json::Array& wallets = next.find("wallets")->items();
    std::swap(wallets.front(), wallets.back());
    // json::Value::number takes the number's text and answers an optional, dereferenced here, so
    // the second rate's payload changes to exactly 131.
    next.find("exchangeRates")->items()[1].set("rateToSYP", *json::Value::number("131"));
    next.find("security")->set("hideAmountsOnHome", json::Value::boolean(true));
    next.find("reminders")
        ->items()
        .push_back(parse_or_fail(
            R"({"id":"rem-1","title":"t","date":"2026-09-01","type":"bill","isRead":false,"isSystem":false})"));
    // Expected 1 is current, so the failure can only come from the trigger firing inside the
    // write.
    auto saved = save_snapshot_checked(db_, next, 1);
    // The trigger is dropped before any assertion. Even a save that wrongly succeeds leaves no
    // trigger behind for the next pass or the final save.
    ASSERT_EQ(exec(c(), "DROP TRIGGER temp.fail_write"), "");
    ASSERT_FALSE(saved);
    // The RAISE message comes back as the save's whole error text, with no prefix.
    EXPECT_EQ(saved.error(), "injected write failure");
    EXPECT_EQ(dump(c()), before);
    EXPECT_TRUE(sqlite3_get_autocommit(c())) << "the transaction was ended";
  }
  // Expected 1 still matches after seven failed writes, so none of them moved the revision.
  EXPECT_EQ(save(make_household(1), 1), 2);
}

TEST_F(LoadSaveTest, ASaveReplacesTheRowsRemovedItemsVanishAndPositionsFollowTheArray) {
  json::Value data = make_household(4);
  json::Array& items = data.find("transactions")->items();
  auto id_of = [&](std::size_t i) { return "'" + items[i].find("id")->as_string() + "'"; };
  // Named c3 because c would hide the fixture's c() used just below. Each id is quoted to match
  // how rows prints text values.
  const std::string a = id_of(0), b = id_of(1), c3 = id_of(2), d = id_of(3);
  ASSERT_EQ(save(data, 0), 1);
  EXPECT_EQ(rows(c(), "SELECT id,position FROM transactions ORDER BY position"),
            a + ",0\n" + b + ",1\n" + c3 + ",2\n" + d + ",3\n");
  // Removing the third and then the first item, and swapping the two left, turns a, b, c, d into
  // d, b. The save must give d position 0 and b position 1, and drop the rows of a and c.
  items.erase(items.begin() + 2);
  items.erase(items.begin());
  std::swap(items[0], items[1]);
  ASSERT_EQ(save(data, 1), 2);
  EXPECT_EQ(rows(c(), "SELECT id,position FROM transactions ORDER BY position"),
            d + ",0\n" + b + ",1\n");
  // The stored payload is the item's written JSON, byte for byte.
  EXPECT_EQ(rows(c(), "SELECT payload FROM transactions WHERE id=" + d),
            "'" + json::write(items[0]) + "'\n");
  EXPECT_EQ(rows(c(), "SELECT count(*) FROM settings"), "2\n");
}

TEST_F(LoadSaveTest, MemberOrderNumberTextsAndFurtherKeysSurviveASaveAndALoad) {
  // Further keys first and last, a transaction whose first members are amount, id, type, and
  // number texts that a conversion to double would change.
  json::Value data =
      parse_or_fail(R"({"zFirst":{"b":1.50,"a":[1e2,-0.0,12345678901234567890]},)" +
                    household_text(0).substr(1, household_text(0).size() - 2) + R"(,"aLast":"x"})");
  json::Value tx = parse_or_fail(
      R"({"amount":1.50,"id":"tx-a","type":"expense","originalCurrency":"SYP","exchangeRate":1,)"
      R"("amountInBase":1.50,"categoryId":"cat-home","walletId":"wal-syp",)"
      R"("date":"2026-08-01T09:30:00.000Z"})");
  data.find("transactions")->items().push_back(tx);
  // Validation has to accept unknown top-level keys and a transaction whose members come in
  // another order, or the save below would be refused.
  ASSERT_TRUE(validation::validate_data(data));
  ASSERT_EQ(save(data, 0), 1);

  // Only keys that belong to no part go to meta's extra_payload. They keep their order and their
  // exact number texts, such as 1.50, 1e2 and -0.0.
  EXPECT_EQ(rows(c(), "SELECT extra_payload FROM meta"),
            R"('{"zFirst":{"b":1.50,"a":[1e2,-0.0,12345678901234567890]},"aLast":"x"}')"
            "\n");
  EXPECT_EQ(rows(c(), "SELECT payload FROM transactions"), "'" + json::write(tx) + "'\n");

  // After a load the further keys come first, so aLast moves ahead of familyProfile even though it
  // was last in the saved text.
  const std::string loaded = json::write(load().data);
  const std::string expected_start =
      R"({"zFirst":{"b":1.50,"a":[1e2,-0.0,12345678901234567890]},"aLast":"x","familyProfile":)";
  EXPECT_EQ(loaded.substr(0, expected_start.size()), expected_start);
  std::vector<std::string> order;
  const json::Value reread = parse_or_fail(loaded);
  // The member names of the reread text give the full order: the further keys, then the parts in
  // the order listed below.
  for (const auto& [key, value] : reread.members()) order.push_back(key);
  const std::vector<std::string> expected_order = {
      "zFirst",         "aLast",         "familyProfile", "security",     "familyMembers",
      "wallets",        "exchangeRates", "categories",    "transactions", "recurringExpenses",
      "annualExpenses", "budgets",       "debtsPayable",  "receivables",  "associations",
      "reminders"};
  EXPECT_EQ(order, expected_order);
  // With zero household transactions, tx-a is the only item. The array must open with it, and its
  // members must still read amount, id, type.
  EXPECT_NE(loaded.find(R"([{"amount":1.50,"id":"tx-a","type":"expense",)"), std::string::npos);
}

// Each case builds its own folder and store, so one hand edit never reaches the next case.
TEST_F(LoadSaveTest, AStoredSnapshotChangedByHandFailsTheLoadAndChangesNothing) {
  struct Case {
    const char* name;
    std::string sql;
    std::string error;
  };
  // Validation faults come back as DATABASE_VALIDATION_FAILED: followed by the validator's text,
  // with wal-usd at index 1. A reader failure or a missing row comes back as its own text, without
  // that prefix.
  const std::vector<Case> cases = {
      {"a balance that is not a number",
       R"(UPDATE wallets SET payload=json_set(payload,'$.balance','lots') WHERE id='wal-usd')",
       "DATABASE_VALIDATION_FAILED: INVALID_SNAPSHOT: wallets[1].balance: expected finite "
       "number; no data was changed"},
      {"a rate removed", "DELETE FROM exchangeRates WHERE id='rate-try'",
       "DATABASE_VALIDATION_FAILED: INVALID_SNAPSHOT: exchangeRates: expected positive rates for "
       "SYP, USD and TRY; no data was changed"},
      {"a payload the engine takes for JSON but the reader refuses",
       R"(UPDATE wallets SET payload='{"id":"wal-usd","name":"\ud800"}' WHERE id='wal-usd')",
       "invalid unicode code point at line 1 column 25"},
      {"a missing settings row", "DELETE FROM settings WHERE name='security'",
       "Query returned no rows"},
      {"a missing meta row", "DELETE FROM meta", "Query returned no rows"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestFolder dir;
    SnapshotDatabase db = open_or_die(dir / "data", dir / "legacy.json");
    ASSERT_TRUE(save_snapshot_checked(db, make_household(3), 0));
    ASSERT_EQ(exec(db.connection(), k.sql), "");
    const std::string before = dump(db.connection());
    // Loading twice shows the failure repeats. The first load neither repairs nor records
    // anything, and leaves no transaction open.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto loaded = load_stored_snapshot(db);
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error(), k.error);
      EXPECT_EQ(dump(db.connection()), before);
      EXPECT_TRUE(sqlite3_get_autocommit(db.connection()));
    }
  }
}

// Calls the row writer directly, inside a transaction the test opens and rolls back, so each case
// starts from the same rows.
TEST_F(LoadSaveTest, TheRowWritersOwnGuardsAndTheTablesRefuseWhatValidationLetsThrough) {
  struct Case {
    const char* name;
    json::Value data;
    std::string error;
  };
  // The first three cases stop at the writer's own shape checks; the rest reach the tables. There
  // a missing part fails the payload CHECK, an id that is not a string ends up NULL and fails NOT
  // NULL, and a repeated id breaks UNIQUE.
  const std::vector<Case> cases = {
      {"not an object", json::Value::array(), "Snapshot must be an object"},
      {"a missing collection", edited(1, [](json::Value& d) { d.erase("budgets"); }),
       "Snapshot collection must be an array"},
      {"a collection that is an object",
       edited(1, [](json::Value& d) { d.set("reminders", json::Value::object()); }),
       "Snapshot collection must be an array"},
      {"a missing settings part", edited(1, [](json::Value& d) { d.erase("security"); }),
       "CHECK constraint failed: json_valid(payload) AND json_type(payload)='object'"},
      {"an item without a string id",
       edited(1,
              [](json::Value& d) {
                d.find("wallets")->items()[0].set("id", json::Value::integer(7));
              }),
       "NOT NULL constraint failed: wallets.id"},
      {"an item that is not an object",
       edited(
           1,
           [](json::Value& d) { d.find("budgets")->items().push_back(json::Value::string("b")); }),
       "NOT NULL constraint failed: budgets.id"},
      {"two items with one id",
       edited(1,
              [](json::Value& d) {
                auto& items = d.find("wallets")->items();
                items.push_back(items[0]);
              }),
       "UNIQUE constraint failed: wallets.id"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(exec(c(), "BEGIN IMMEDIATE"), "");
    auto written = write_snapshot_rows(c(), k.data, 1);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), k.error);
    // The rollback is the test's job: after a failure the writer leaves the transaction to its
    // caller.
    ASSERT_EQ(exec(c(), "ROLLBACK"), "");
  }
  // The writer neither begins nor ends a transaction of its own.
  ASSERT_EQ(exec(c(), "BEGIN IMMEDIATE"), "");
  // A valid snapshot, passed with 5, is written but never committed.
  ASSERT_TRUE(write_snapshot_rows(c(), make_household(1), 5));
  EXPECT_FALSE(sqlite3_get_autocommit(c()));
  ASSERT_EQ(exec(c(), "ROLLBACK"), "");
  // After the rollback meta is back to 0,0, so nothing the writer did outlived the caller's
  // transaction.
  EXPECT_EQ(rows(c(), "SELECT initialized,revision FROM meta"), "0,0\n");
}

TEST_F(LoadSaveTest, ABusyDatabaseAnswersTheEnginesTextAndWorksOnceFreed) {
  sqlite3_busy_timeout(c(), 20);  // the shipped 5 s would only slow the test
  sqlite3* other = nullptr;
  // A second connection to the same file takes the write lock with BEGIN IMMEDIATE and holds it
  // while both calls run.
  ASSERT_EQ(sqlite3_open(db_.database_path().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(exec(other, "BEGIN IMMEDIATE"), "");
  // Even the load is refused with the engine's own text once the 20 ms run out.
  auto loaded = load_stored_snapshot(db_);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "database is locked");
  auto saved = save_snapshot_checked(db_, make_household(1), 0);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "database is locked");
  // Neither failed call left a transaction open on the store's connection.
  EXPECT_TRUE(sqlite3_get_autocommit(c()));
  ASSERT_EQ(exec(other, "ROLLBACK"), "");
  sqlite3_close(other);
  // Once the other connection has rolled back and closed, a save with expected 0 succeeds, so the
  // refused save changed nothing.
  EXPECT_EQ(save(make_household(1), 0), 1);
}

// The load command answers its text row by row, taking the stored texts as they are; whatever
// the file holds, the answer is the text of the loaded values, or the same failure.
TEST(LoadAnswerTest, TheAnswerIsTheLoadedSnapshotsTextOrTheSameFailure) {
  struct Case {
    const char* name;
    std::vector<std::string> sql;  // run after a save of the household
    std::size_t transactions = 3;  // 6,000: read in runs of rows on several threads
  };
  // At 6,000 transactions the rows are read in several runs; positions 2000, 5000 and 5990 fall in
  // different runs.
  constexpr std::size_t kLong = 6000;
  // Each case's statements damage or reshape rows after a valid save. Where a case holds two
  // faults, the answer must report the same one the loaded path reports, whichever that is.
  const std::vector<Case> cases = {
      {"as saved", {}},
      {"a payload with blanks and escapes",
       {R"(UPDATE transactions SET payload=json_set(payload,'$.notes','a'||char(10)||'b') )"
        R"(WHERE position=1)",
        R"(UPDATE transactions SET payload=' '||replace(replace(replace(payload,',"',' , "'),)"
        R"('":','" : '),'"notes" : "','"notes" : "\u0041\/')||' ' WHERE position=1)"}},
      {"a payload with a repeated key",
       {R"(UPDATE wallets SET payload=json_set(payload,'$.name','x')||'' WHERE id='wal-usd')",
        R"(UPDATE wallets SET payload=substr(payload,1,length(payload)-1)||',"name":"y"}' )"
        R"(WHERE id='wal-usd')"}},
      {"settings written by hand",
       {R"(UPDATE settings SET payload=replace(payload,',',' ,'||char(10)||' '))"}},
      {"further keys", {R"(UPDATE meta SET extra_payload='{"note":{"a":1.50},"z":[ 1 ]}')"}},
      {"further keys that repeat a part's name",
       {R"(UPDATE meta SET extra_payload='{"security":{"a":1},"note":2}')"}},
      {"no snapshot yet", {"UPDATE meta SET initialized=0,revision=0", "DELETE FROM settings"}},
      {"the rows emptied", {"DELETE FROM transactions", "DELETE FROM reminders"}},
      {"no wallet", {"DELETE FROM wallets"}},
      {"a fault in the first collection and an unreadable row in a later one",
       {R"(UPDATE familyMembers SET payload=json_set(payload,'$.isActive','yes'))",
        R"(UPDATE wallets SET payload='{"id":"'||id||'","name":"\ud800"}' WHERE position=1)"}},
      {"a fault in a late row and one in a later collection",
       {R"(UPDATE transactions SET payload=json_set(payload,'$.amount','x') WHERE position=2)",
        R"(UPDATE budgets SET payload=json_set(payload,'$.limit','x'))"}},
      {"a rate removed", {"DELETE FROM exchangeRates WHERE id='rate-try'"}},
      {"an id twice, by hand",
       {R"(UPDATE categories SET payload=json_set(payload,'$.id','c'), )"
        R"(id='c' WHERE position IN (0))",
        R"(UPDATE categories SET payload=json_set(payload,'$.id','c') )"
        R"(WHERE position=1)"}},
      {"a settings row missing", {"DELETE FROM settings WHERE name='familyProfile'"}},
      {"the meta row missing", {"DELETE FROM meta"}},
      {"a long collection as saved", {}, kLong},
      {"a long collection's late payload with blanks",
       {R"(UPDATE transactions SET payload=replace(payload,',"',' , "') WHERE position=5990)"},
       kLong},
      {"faults in two runs of a long collection",
       {R"(UPDATE transactions SET payload=json_set(payload,'$.amount','x') )"
        R"(WHERE position IN (2000,5000))"},
       kLong},
      {"a fault in an early row and an unreadable one in a late run",
       {R"(UPDATE transactions SET payload=json_set(payload,'$.amount','x') WHERE position=10)",
        R"(UPDATE transactions SET payload='{"id":"'||id||'","name":"\ud800"}' )"
        R"(WHERE position=5990)"},
       kLong},
      {"an id of the first run again in the last",
       {R"(UPDATE transactions SET payload=json_set(payload,'$.id',)"
        R"((SELECT id FROM transactions WHERE position=0)) WHERE position=5990)"},
       kLong},
      {"a long collection after a fault in an earlier one",
       {R"(UPDATE familyMembers SET payload=json_set(payload,'$.isActive','yes'))"},
       kLong},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestFolder dir;
    SnapshotDatabase db = open_or_die(dir / "data", dir / "legacy.json");
    ASSERT_TRUE(save_snapshot_checked(db, make_household(k.transactions), 0));
    // Lets the hand edits store payloads that the tables' CHECK constraints would otherwise
    // refuse.
    ASSERT_EQ(exec(db.connection(), "PRAGMA ignore_check_constraints=1"), "");
    for (const std::string& statement : k.sql) ASSERT_EQ(exec(db.connection(), statement), "");
    const std::string before = dump(db.connection());
    auto loaded = load_stored_snapshot(db);
    auto answer = load_snapshot_answer(db);
    // On a mismatch the message shows whichever side is present: the answer's text or its error.
    ASSERT_EQ(answer.has_value(), loaded.has_value()) << (answer ? *answer : answer.error());
    if (loaded) {
      // The answer must equal, byte for byte, the written text of to_json applied to the loaded
      // snapshot.
      EXPECT_EQ(*answer, json::write(to_json(std::move(*loaded))));
    } else {
      EXPECT_EQ(answer.error(), loaded.error());
    }
    // Neither call may write, repair or leave a transaction open, whatever the rows hold.
    EXPECT_EQ(dump(db.connection()), before);
    EXPECT_TRUE(sqlite3_get_autocommit(db.connection()));
  }
}

// The answer is given room for the file's pages at once; texts stored in fewer bytes than their
// UTF-8 (a file kept in UTF-16, letters of three UTF-8 bytes) need more, which the rows read on
// several threads then make while those threads parse.
TEST(LoadAnswerTest, AnAnswerLargerThanTheFileIsStillTheLoadedSnapshotsText) {
  TestFolder dir;
  const std::string folder = dir / "data";
  std::filesystem::create_directories(folder);
  {
    sqlite3* raw = nullptr;
    // Uses the file name the store opens in its data folder, so the store takes over this UTF-16le
    // file.
    ASSERT_EQ(sqlite3_open((folder + "/qelvo.sqlite").c_str(), &raw), SQLITE_OK);
    // SQLite fixes the encoding only when the file first gets content, so a table is created and
    // dropped to fix UTF-16le before the store opens the file.
    ASSERT_EQ(exec(raw, "PRAGMA encoding='UTF-16le'; CREATE TABLE t(a); DROP TABLE t;"), "");
    sqlite3_close(raw);
  }
  SnapshotDatabase db = open_or_die(folder, dir / "legacy.json");
  std::string notes;
  // Each note is 1,400 letters of three UTF-8 bytes: 4,200 bytes in the answer, but 2,800 in a
  // UTF-16 file. Over 4,100 transactions that comes to about 17.2 MB of notes against about 11.5
  // MB stored.
  for (int i = 0; i < 1400; ++i) notes += "\xE6\x97\xA5";  // 日
  json::Value data = edited(4100, [&](json::Value& d) {
    for (json::Value& t : d.find("transactions")->items())
      t.set("notes", json::Value::string(notes));
  });
  ASSERT_TRUE(save_snapshot_checked(db, data, 0));
  auto loaded = load_stored_snapshot(db);
  ASSERT_TRUE(loaded) << loaded.error();
  auto answer = load_snapshot_answer(db);
  ASSERT_TRUE(answer) << answer.error();
  auto pages = sql::read_int64(db.connection(), "PRAGMA page_count");
  auto page_size = sql::read_int64(db.connection(), "PRAGMA page_size");
  ASSERT_TRUE(pages && page_size);
  // The answer is larger than page_count times page_size, the file's size in bytes, and it still
  // equals the loaded snapshot's text.
  EXPECT_GT(answer->size(), static_cast<std::size_t>(*pages * *page_size));
  EXPECT_EQ(*answer, json::write(to_json(std::move(*loaded))));
}

TEST(StoreCommandsTest, TheCommandsAnswerJsonAndAThrowUnderTheLockPoisonsThemForGood) {
  TestFolder dir;
  std::shared_ptr<DatabaseLock> store =
      make_database_lock(open_or_die(dir / "data", dir / "legacy.json"));
  // A new store loads null data at revision 0. A save then answers its new revision as JSON text,
  // 1.
  auto loaded = load_snapshot(*store);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(json::write(*loaded), R"({"data":null,"revision":0})");
  const json::Value data = make_household(2);
  auto saved = save_snapshot(*store, data, 0);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(json::write(*saved), "1");
  // Expected 0 is stale now that the revision is 1.
  auto stale = save_snapshot(*store, data, 0);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), "REVISION_CONFLICT: expected 0, current 1; reload before saving");
  loaded = load_snapshot(*store);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(json::write(*loaded), R"({"data":)" + json::write(data) + R"(,"revision":1})");

  // A worker that ends abnormally while it holds the lock.
  std::thread worker([&] {
    try {
      // Taking the guard and throwing while it is held poisons the lock. The throw is caught
      // inside the thread, so the thread itself ends normally.
      auto guard = store->lock();
      ASSERT_TRUE(guard);
      throw std::runtime_error("stopped half-way");
    } catch (const std::runtime_error&) {
    }
  });
  worker.join();

  // Both commands answer the poisoned text on each of two attempts, so the poison does not clear.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto load_after = load_snapshot(*store);
    ASSERT_FALSE(load_after);
    EXPECT_EQ(load_after.error(), "Database lock is poisoned");
    auto save_after = save_snapshot(*store, data, 1);
    ASSERT_FALSE(save_after);
    EXPECT_EQ(save_after.error(), "Database lock is poisoned");
  }
  // Nothing ran: the stored revision is still 1.
  SnapshotDatabase other = open_or_die(dir / "data", dir / "legacy.json");
  // A second store opened on the same folder reads revision 1, so neither refused save reached the
  // database.
  EXPECT_EQ(rows(other.connection(), "SELECT revision FROM meta"), "1\n");
}

// Another program that holds the file's write lock makes a save wait for it, beyond the busy
// timeout: once the lock is gone the save goes through; without the time to wait it answers the
// engine's text and changes nothing.
TEST(StoreCommandsTest, ASaveWaitsForAnotherProgramsLockWithinItsBound) {
  TestFolder dir;
  std::shared_ptr<DatabaseLock> store =
      make_database_lock(open_or_die(dir / "data", dir / "legacy.json"));
  const json::Value first = make_household(1);
  const json::Value second = make_household(2);
  ASSERT_TRUE(save_snapshot(*store, first, 0));

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "data/qelvo.sqlite").c_str(), &other), SQLITE_OK);
  // The other connection's exclusive transaction holds the file's write lock; its UPDATE leaves
  // every value as it was.
  ASSERT_EQ(exec(other, "BEGIN EXCLUSIVE; UPDATE meta SET revision=revision"), "");

  std::vector<std::string> steps;
  const SaveTrace trace = [&steps](std::string_view step) { steps.emplace_back(step); };
  // With a wait bound of zero the save is refused at once with the engine's text and records no
  // busy step.
  auto refused = save_snapshot(*store, second, 1, trace, std::chrono::milliseconds(0));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(is_busy_failure(refused.error())) << refused.error();
  EXPECT_EQ(refused.error(), "database is locked");
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "busy"), 0);

  // Waited for: the lock goes once the save has found it busy.
  std::mutex mutex;
  std::condition_variable changed;
  bool busy_seen = false;
  // Only the busy step matters: it is flagged under the mutex and wakes the main thread.
  const SaveTrace waits = [&](std::string_view step) {
    if (step != "busy") return;
    std::lock_guard lock(mutex);
    busy_seen = true;
    changed.notify_all();
  };
  // Starts as an error, so the assertion shows "not run" if the thread never assigns a result.
  std::expected<json::Value, std::string> saved = std::unexpected(std::string("not run"));
  std::thread saving([&] { saved = save_snapshot(*store, second, 1, waits); });
  {
    std::unique_lock lock(mutex);
    // The predicate covers both a notify sent before the wait begins and spurious wakeups.
    changed.wait(lock, [&] { return busy_seen; });
  }
  // The commit comes only after the save has reported busy, so the save must have waited and then
  // gone through, answering 2.
  EXPECT_EQ(exec(other, "COMMIT"), "");
  saving.join();
  sqlite3_close(other);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(json::write(*saved), "2");
  auto loaded = load_snapshot(*store);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(json::write(*loaded), R"({"data":)" + json::write(second) + R"(,"revision":2})");
}

// The load read ahead at start-up is the next load's answer only while nothing has changed the
// database since: a save of ours, or a commit of another connection, makes that load read again.
TEST(StoreCommandsTest, ALoadReadAheadAnswersTheNextLoadOnlyWhileTheDatabaseIsUnchanged) {
  TestFolder dir;
  std::shared_ptr<DatabaseLock> store =
      make_database_lock(open_or_die(dir / "data", dir / "legacy.json"));
  ASSERT_TRUE(save_snapshot(*store, make_household(3), 0));
  // fresh reads an answer directly with load_snapshot_answer under the store's lock; each
  // load_snapshot_text result is compared with it.
  auto fresh = [&] {
    return store->run([](SnapshotDatabase& db) { return load_snapshot_answer(db); });
  };
  const auto at_one = fresh();
  ASSERT_TRUE(at_one) << at_one.error();

  read_load_ahead(*store);
  // Nothing changed after the read-ahead, so the next load's text equals a direct read.
  EXPECT_EQ(load_snapshot_text(*store), at_one);

  read_load_ahead(*store);
  // A save between the read-ahead and the load makes the load read again, so its text shows
  // revision 2.
  ASSERT_TRUE(save_snapshot(*store, make_household(4), 1));
  auto after_save = load_snapshot_text(*store);
  ASSERT_TRUE(after_save) << after_save.error();
  EXPECT_NE(after_save->find(R"(,"revision":2})"), std::string::npos);
  EXPECT_EQ(after_save, fresh());

  read_load_ahead(*store);
  sqlite3* other = nullptr;
  const std::string database = dir / "data/qelvo.sqlite";
  ASSERT_EQ(sqlite3_open(database.c_str(), &other), SQLITE_OK);
  // A commit from another connection that changes only meta's revision must also be seen: the next
  // load shows 7.
  EXPECT_EQ(exec(other, "UPDATE meta SET revision=7"), "");
  sqlite3_close(other);
  auto after_other = load_snapshot_text(*store);
  ASSERT_TRUE(after_other) << after_other.error();
  EXPECT_NE(after_other->find(R"(,"revision":7})"), std::string::npos);

  // A load that fails keeps nothing: the next one fails the same way of its own accord.
  store->run([](SnapshotDatabase& db) -> std::expected<void, std::string> {
    // Runs on the store's own connection under its lock and gives every wallet a payload holding
    // only an id, so the next load fails validation.
    EXPECT_EQ(exec(db.connection(), "PRAGMA ignore_check_constraints=1"), "");
    EXPECT_EQ(exec(db.connection(), "UPDATE wallets SET payload='{\"id\":\"wal-syp\"}'"), "");
    return {};
  });
  read_load_ahead(*store);
  const auto failed = load_snapshot_text(*store);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("DATABASE_VALIDATION_FAILED: ")) << failed.error();
  EXPECT_EQ(failed, fresh());
}

// What the database file itself holds, leaving the write-ahead log aside.
std::string revision_in_file(const std::string& database) {
  sqlite3* file = nullptr;
  // With immutable=1 SQLite reads the file as if nothing could change it and takes no locks, so
  // only what has been checkpointed into the file shows.
  const std::string uri = "file:" + database + "?immutable=1";
  EXPECT_EQ(sqlite3_open_v2(uri.c_str(), &file, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr),
            SQLITE_OK);
  // rows answers the text form, such as 1 followed by a newline.
  std::string revision = rows(file, "SELECT revision FROM meta");
  sqlite3_close(file);
  return revision;
}

TEST(StoreCommandsTest, ASaveLeavesItsLogForTheCheckpointThatFollowsIt) {
  TestFolder dir;
  std::shared_ptr<DatabaseLock> store =
      make_database_lock(open_or_die(dir / "data", dir / "legacy.json"));
  const std::string database = dir / "data/qelvo.sqlite";
  // 12,000 transactions make each save write a large amount. After the explicit checkpoint the
  // file itself reads revision 1.
  ASSERT_TRUE(save_snapshot(*store, make_household(12000), 0));
  checkpoint_snapshot_log(*store);
  EXPECT_EQ(revision_in_file(database), "1\n");
  // The commit only appends to the log, however much it wrote (here more than the engine's own
  // checkpoints would let grow)...
  ASSERT_TRUE(save_snapshot(*store, make_household(12000, 1), 1));
  // Right after the second save the file still reads 1, while a load through the store reads 2.
  EXPECT_EQ(revision_in_file(database), "1\n");
  auto loaded = load_snapshot(*store);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(json::write(*loaded->find("revision")), "2");
  // ...and the checkpoint brings the file up to date.
  checkpoint_snapshot_log(*store);
  EXPECT_EQ(revision_in_file(database), "2\n");

  // Under a poisoned lock it does nothing and throws nothing.
  std::thread([&] {
    try {
      // Poisons the lock the same way as in the commands test: a guard held while the thread
      // throws.
      auto guard = store->lock();
      throw std::runtime_error("stopped half-way");
    } catch (const std::runtime_error&) {
    }
  }).join();
  checkpoint_snapshot_log(*store);
  // The checkpoint returned without throwing, and the file still reads 2.
  EXPECT_EQ(revision_in_file(database), "2\n");
}

}  // namespace
}  // namespace qelvo::storage
