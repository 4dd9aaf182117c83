// The save writes only the rows that changed, and leaves the file exactly as the full rewrite
// would: the same rows, positions, payload texts, settings and meta, for every kind of edit, and
// the same failure text for every snapshot the engine refuses.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "storage/storage.h"
#include "testing/fixtures.h"
#include "testing/sqlite_rows.h"
#include "testing/test_household.h"

namespace qelvo::storage {
namespace {

using namespace testing;

// The collection is taken to be present and an array; only for snapshots built from base() or the
// household maker.
json::Array& items(json::Value& data, std::string_view collection) {
  return data.find(collection)->items();
}

// The id and amount are spliced into the text unescaped, so neither may hold a quote; the same
// amount goes into amount and amountInBase, matching the rate of 1.
json::Value transaction(std::string id, std::string_view amount) {
  return parse_or_fail(
      R"({"id":")" + id + R"(","type":"expense","amount":)" + std::string(amount) +
      R"(,"originalCurrency":"SYP","exchangeRate":1,"amountInBase":)" + std::string(amount) +
      R"(,"categoryId":"cat-home","walletId":"wal-syp","date":"2026-09-02T08:00:00.000Z"})");
}

// Every member but the id is fixed, so two reminders differ only by id.
json::Value reminder(std::string id) {
  return parse_or_fail(
      R"({"id":")" + id +
      R"(","title":"فاتورة الكهرباء","date":"2026-09-20","type":"bill","isRead":false,)"
      R"("isSystem":true})");
}

// The stored snapshot that every case starts from: twelve transactions and four reminders.
json::Value base() {
  // The household maker supplies the collections and both settings parts; the four reminders rem-0
  // to rem-3 are appended after whatever it holds.
  json::Value data = make_household(12);
  for (int i = 0; i < 4; ++i)
    items(data, "reminders").push_back(reminder("rem-" + std::to_string(i)));
  return data;
}

using Edit = std::function<void(json::Value&)>;

// The saved snapshot differs from the stored one by exactly the after edit, because before is
// applied to both.
struct Case {
  const char* name;
  Edit before;  // applied to base() for the stored snapshot
  Edit after;   // applied to base() for the saved one
};

// The edit that changes nothing, for a side of a case that stays as base().
void nothing(json::Value&) {}

// A store in its own folder holding `stored` at revision 1.
struct Store {
  // dir is declared before db, so the folder already exists when db is opened in it; saving
  // against revision 0 leaves the store at revision 1.
  explicit Store(const json::Value& stored)
      : db(open_or_die(dir / "data", dir / "legacy/tauri-migration.json")) {
    auto saved = save_snapshot_checked(db, stored, 0);
    EXPECT_TRUE(saved) << saved.error();
  }
  sqlite3* c() const { return db.connection(); }
  TestFolder dir;
  SnapshotDatabase db;
};

// Writes `data` at revision 2 with `writer` in one transaction of its own and commits.
template <class Writer>
void write_with(Store& store, const json::Value& data, Writer writer) {
  // The row writers open no transaction themselves, so this gives write_snapshot_rows one, as the
  // save gives the changed path.
  ASSERT_EQ(exec(store.c(), "BEGIN IMMEDIATE"), "");
  // Revision 2 is the one save_snapshot_checked reports after saving against 1, so the meta rows
  // compare equal in the dumps.
  auto written = writer(store.c(), data, 2);
  ASSERT_TRUE(written) << written.error();
  ASSERT_EQ(exec(store.c(), "COMMIT"), "");
}

TEST(ChangedRowsTest, ASaveLeavesTheFileAsAFullRewriteOfTheSameSnapshotWould) {
  const std::vector<Case> cases = {
      {"nothing changed", nothing, nothing},
      {"a transaction added at the front", nothing,
       [](json::Value& d) {
         // Every stored row now belongs one item later: items 1 to 12 stand on stored positions 0
         // to 11 and position 12 is free, so move_rows builds a single chain from item 1 to item
         // 12 and moves item 12 first, down to item 1; item 0 is then inserted as a new row.
         auto& t = items(d, "transactions");
         t.insert(t.begin(), transaction("tx-new", "2500"));
       }},
      {"three transactions added at the front", nothing,
       [](json::Value& d) {
         auto& t = items(d, "transactions");
         for (const char* id : {"tx-c", "tx-b", "tx-a"}) t.insert(t.begin(), transaction(id, "1"));
       }},
      {"a transaction edited in the middle", nothing,
       [](json::Value& d) {
         items(d, "transactions")[6].set("amount", *json::Value::number("7.50"));
       }},
      {"a transaction deleted", nothing,
       [](json::Value& d) {
         auto& t = items(d, "transactions");
         t.erase(t.begin() + 4);
       }},
      {"the first and the last transactions deleted", nothing,
       [](json::Value& d) {
         auto& t = items(d, "transactions");
         t.pop_back();
         t.erase(t.begin());
       }},
      {"transactions in reverse order", nothing,
       [](json::Value& d) {
         // Item i stood on position 11-i, so each pair forms a ring of two: with the highest
         // position 11 and a count of 12, parking is 13; item 0 parks there, item 11 drops onto
         // 11, then item 0 onto 0.
         auto& t = items(d, "transactions");
         std::reverse(t.begin(), t.end());
       }},
      {"the last transaction moved to the front", nothing,
       [](json::Value& d) {
         auto& t = items(d, "transactions");
         // Item 0 stood on 11 and items 1 to 11 on 0 to 10, one ring of twelve: item 0 parks on
         // 13, items 11 down to 1 are set down, then item 0.
         std::rotate(t.begin(), t.end() - 1, t.end());
       }},
      {"two wallets swapped", nothing,
       [](json::Value& d) {
         auto& w = items(d, "wallets");
         // A ring of two rows in another collection, opened through the parking position.
         std::swap(w.front(), w.back());
       }},
      {"the members of a transaction in another order", nothing,
       [](json::Value& d) {
         // The item keeps its id and position, but its written text changes, so only its payload
         // is rewritten.
         auto& members = items(d, "transactions")[2].members();
         std::swap(members[1], members[2]);
       }},
      {"a number written differently", nothing,
       [](json::Value& d) {
         // Whatever text the writer gives this number, the changed path must store the same text
         // as the full rewrite.
         items(d, "wallets")[0].set("balance", *json::Value::number("2.5e5"));
       }},
      {"the transactions emptied", nothing,
       [](json::Value& d) { items(d, "transactions").clear(); }},
      {"transactions added to an empty collection",
       [](json::Value& d) { items(d, "transactions").clear(); }, nothing},
      {"every transaction replaced", nothing,
       [](json::Value& d) {
         *d.find("transactions") = *make_household(20, 1).find("transactions");
       }},
      {"an extra top-level key added first", nothing,
       [](json::Value& d) {
         // Not a collection or settings part, so it lands in meta's extra_payload, which keeps the
         // snapshot's member order.
         d.members().insert(d.members().begin(),
                            {"note", parse_or_fail(R"({"from":"نسخة أقدم"})")});
       }},
      {"an extra top-level key removed",
       [](json::Value& d) { d.set("zz", parse_or_fail("[1,2.50]")); }, nothing},
      {"the security settings changed", nothing,
       [](json::Value& d) {
         // write_changed_settings compares each part's written text with its stored row, so only
         // the security row is updated.
         d.find("security")->set("hideAmountsOnHome", json::Value::boolean(true));
       }},
      {"several at once", nothing,
       [](json::Value& d) {
         auto& t = items(d, "transactions");
         t.erase(t.begin() + 7);
         // Together with the erase this moves rows both ways in one save, and the swap below adds
         // a ring of two.
         t.insert(t.begin(), transaction("tx-new", "10"));
         t[3].set("notes", json::Value::string("مصحح"));
         std::swap(t[9], t[10]);
         auto& r = items(d, "reminders");
         r.insert(r.begin(), reminder("rem-new"));
         r.pop_back();
         d.find("familyProfile")->set("name", json::Value::string("عائلة الأمين الكريمة"));
         d.set("extra", json::Value::boolean(true));
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Both snapshots are built separately from base(), so editing saved never touches stored.
    json::Value stored = base(), saved = base();
    k.before(stored);
    k.before(saved);
    k.after(saved);

    // Two stores holding the same stored snapshot, one written by each writer.
    Store changed(stored), rewritten(stored);
    auto revision = save_snapshot_checked(changed.db, saved, 1);
    ASSERT_TRUE(revision) << revision.error();
    EXPECT_EQ(*revision, 2);
    write_with(rewritten, saved, write_snapshot_rows);
    // The dumps cover every table, so positions, payload texts, settings and meta must all match.
    EXPECT_EQ(dump(changed.c()), dump(rewritten.c()));

    auto loaded = load_stored_snapshot(changed.db);
    ASSERT_TRUE(loaded) << loaded.error();
    auto reference = load_stored_snapshot(rewritten.db);
    ASSERT_TRUE(reference) << reference.error();
    // Loading both back guards against rows that dump alike but read back differently.
    EXPECT_EQ(json::write(to_json(*loaded)), json::write(to_json(*reference)));
  }
}

// A collection of thousands of rows has its payloads compared in runs, each on a thread of its
// own: a change in any run, and a payload changed behind the store's back, are still written.
TEST(ChangedRowsTest, ALongCollectionComparedInRunsLeavesTheFileAsAFullRewriteWould) {
  // Where at least two threads are available and the count reaches kRowsForThreads,
  // compare_payloads splits the kept payloads into runs from total*r/runs to total*(r+1)/runs;
  // with four runs of 6000 these are 0–1499, 1500–2999, 3000–4499 and 4500–5999.
  const json::Value stored = make_household(6000);
  const std::vector<std::pair<const char*, Edit>> cases = {
      {"nothing changed", nothing},
      {"one transaction edited in each run",
       [](json::Value& d) {
         auto& t = items(d, "transactions");
         // For four runs these touch both ends of the first two runs and the inside of the last
         // two.
         for (std::size_t i : {0, 1499, 1500, 3001, 4700, 5999}) {
           t[i].set("notes", json::Value::string("مراجعة " + std::to_string(i)));
         }
       }},
      {"a transaction added at the front and the last one edited",
       [](json::Value& d) {
         auto& t = items(d, "transactions");
         // Every item shifts by one, so each compared payload belongs to the item after its stored
         // position.
         t.insert(t.begin(), transaction("tx-new", "2500"));
         t.back().set("amount", *json::Value::number("7.50"));
       }},
  };
  for (const auto& [name, edit] : cases) {
    SCOPED_TRACE(name);
    json::Value saved = stored;
    edit(saved);
    Store changed(stored), rewritten(stored);
    // Behind the store's back, in the last run: the save puts it right too.
    for (Store* store : {&changed, &rewritten}) {
      // A leading space changes the stored text but not the item, so only a comparison against the
      // file's own text catches it.
      ASSERT_EQ(
          exec(store->c(), "UPDATE transactions SET payload=' '||payload WHERE position=5998"), "");
    }
    ASSERT_TRUE(save_snapshot_checked(changed.db, saved, 1));
    write_with(rewritten, saved, write_snapshot_rows);
    EXPECT_EQ(dump(changed.c()), dump(rewritten.c()));
  }
}

TEST(ChangedRowsTest, RowsAreComparedWithWhatTheFileHoldsNotWithTheLastSave) {
  // Payloads changed behind the store's back (one in content, one only in its spacing) and a
  // position changed by hand are all put right, as a full rewrite would.
  json::Value data = base();
  // The second transaction's id, used to target its row by id rather than position.
  const std::string id = items(data, "transactions")[1].find("id")->as_string();
  Store changed(data), rewritten(data);
  for (Store* store : {&changed, &rewritten}) {
    // The stored payload now differs in content from the item the save writes.
    ASSERT_EQ(exec(store->c(),
                   "UPDATE transactions SET payload=json_set(payload,'$.amount',1) "
                   "WHERE id='" +
                       id + "'"),
              "");
    // The same item with only its spacing changed still fails the text comparison and is
    // rewritten.
    ASSERT_EQ(exec(store->c(), "UPDATE wallets SET payload=' '||payload WHERE id='wal-usd'"), "");
    // rem-3 moves to 40, which raises the highest position; moving back, it finds position 3 free
    // and is set down directly, without parking.
    ASSERT_EQ(exec(store->c(), "UPDATE reminders SET position=40 WHERE id='rem-3'"), "");
  }
  ASSERT_TRUE(save_snapshot_checked(changed.db, data, 1));
  write_with(rewritten, data, write_snapshot_rows);
  EXPECT_EQ(dump(changed.c()), dump(rewritten.c()));
}

TEST(ChangedRowsTest, ASnapshotTheEngineRefusesFailsWithTheFullRewritesText) {
  // The row writers run without validation here (validation refuses all of these first).
  const std::vector<std::pair<const char*, Edit>> cases = {
      {"not an object", [](json::Value& d) { d = parse_or_fail("[]"); }},
      {"a collection missing", [](json::Value& d) { d.erase("budgets"); }},
      {"a collection that is not an array",
       [](json::Value& d) { *d.find("reminders") = parse_or_fail("{}"); }},
      {"an item without an id", [](json::Value& d) { items(d, "wallets")[1].erase("id"); }},
      {"an item whose id is a number",
       [](json::Value& d) { items(d, "transactions")[3].set("id", *json::Value::number("7")); }},
      {"an id twice in one collection",
       [](json::Value& d) {
         auto& t = items(d, "transactions");
         // The copy gives the collection a duplicate id, so index_collections gives up and the
         // full rewrite reports the failure.
         t[5] = t[2];
       }},
      {"an item that is not an object",
       [](json::Value& d) { items(d, "categories").push_back(parse_or_fail(R"("cat-x")")); }},
      {"the security settings missing", [](json::Value& d) { d.erase("security"); }},
      {"the family profile not an object",
       [](json::Value& d) { *d.find("familyProfile") = parse_or_fail("[]"); }},
      {"a settings part that is not an object",
       [](json::Value& d) { *d.find("security") = parse_or_fail("3"); }},
  };
  // One store serves every case, since each write is rolled back; the final check confirms nothing
  // stuck.
  Store store(base());
  const std::string before = dump(store.c());
  for (const auto& [name, edit] : cases) {
    SCOPED_TRACE(name);
    json::Value data = base();
    edit(data);
    // The transaction is rolled back whether the writer succeeded or failed, and a success is
    // turned into a text that no failure gives.
    auto text_of = [&](auto writer) {
      EXPECT_EQ(exec(store.c(), "BEGIN IMMEDIATE"), "");
      auto written = writer(store.c(), data, 2);
      EXPECT_EQ(exec(store.c(), "ROLLBACK"), "");
      return written ? std::string("no failure") : written.error();
    };
    const std::string full = text_of(write_snapshot_rows);
    EXPECT_NE(full, "no failure");
    // write_changed_snapshot_rows must fail too, with the same text as the full rewrite.
    EXPECT_EQ(text_of(write_changed_snapshot_rows), full);
    EXPECT_EQ(dump(store.c()), before);
  }
}

}  // namespace
}  // namespace qelvo::storage
