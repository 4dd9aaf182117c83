// A save made from an earlier text and read with that text's note, taking the items it copies
// whole from noted ones without reading them, answers, refuses and stores exactly what the save
// of the whole parsed text does, and leaves its own note only on a snapshot that passed the
// checks.
#include "storage/snapshot_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/arguments.h"
#include "storage/commands.h"
#include "testing/calls.h"
#include "testing/fixtures.h"
#include "testing/sqlite_rows.h"
#include "testing/test_household.h"

namespace qelvo::storage {
namespace {

using namespace testing;

// The stretches of `text` that stand in `base`, as the page names them in a patch: at each place
// the longest stretch of the base that begins with the next eight bytes, else a literal byte.
// So the copies begin and end wherever the texts differ, also inside an item.
std::vector<TextCopy> copies_from(std::string_view base, std::string_view text) {
  constexpr std::size_t kLeast = 8;
  std::vector<TextCopy> copies;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t best = 0, best_from = 0;
    if (text.size() - at >= kLeast) {
      const std::string_view lead = text.substr(at, kLeast);
      for (auto from = base.find(lead); from != std::string_view::npos;
           from = base.find(lead, from + 1)) {
        std::size_t length = kLeast;
        while (at + length < text.size() && from + length < base.size() &&
               text[at + length] == base[from + length]) {
          ++length;
        }
        if (length > best) best = length, best_from = from;
      }
    }
    if (best == 0) {
      ++at;
      continue;
    }
    copies.push_back({at, best_from, best});
    at += best;
  }
  return copies;
}

// A store of its own holding `stored` at revision 1, with the snapshot commands on it.
struct Store {
  explicit Store(const json::Value& stored)
      : lock(make_database_lock(open_or_die(dir / "data", dir / "legacy.json"))) {
    add_commands(router.router, Supplied<DatabaseLock*>{[this](std::string_view) {
                   return std::expected<DatabaseLock*, std::string>(lock.get());
                 }});
    EXPECT_TRUE(save_snapshot(*lock, stored, 0));
  }

  // A call whose text the host keeps, made from `base` when there is one.
  static CallText kept_call(std::string text, const CallText* base) {
    CallText call(std::move(text));
    if (base != nullptr) {
      call.base_note = base->note_slot->get();
      call.copies = copies_from(base->json(), call.json());
    }
    call.note_slot = std::make_shared<TextNoteSlot>();
    return call;
  }

  // The load's answer as the host keeps it, with the note left on it.
  CallText load() {
    CallText call = kept_call("{}", nullptr);
    call.answer_note_slot = std::make_shared<TextNoteSlot>();
    Result answer = router.call("load_snapshot", call);
    EXPECT_TRUE(answer) << answer.error();
    // The note goes with the answer it names, not with the arguments.
    EXPECT_FALSE(call.note_slot->get());
    CallText kept(answer ? *answer : std::string());
    kept.note_slot = call.answer_note_slot;
    return kept;
  }

  std::string rows() {
    return *lock->run([](SnapshotDatabase& db) -> std::expected<std::string, std::string> {
      return dump(db.connection());
    });
  }

  TestFolder dir;
  std::shared_ptr<DatabaseLock> lock;
  Router router;  // last: it goes first
};

// What the save of the whole parsed text answers: the command's decoding, then the store's save.
Result whole_save(DatabaseLock& lock, std::string_view text) {
  auto args = parse_command_args("save_snapshot", text);
  if (!args) return Result(std::unexpect, args.error());
  const CommandArgs decoded("save_snapshot", *args);
  auto data = decoded.any("data");
  if (!data) return Result(std::unexpect, data.error());
  auto expected = decoded.int64("expectedRevision");
  if (!expected) return Result(std::unexpect, expected.error());
  auto saved = save_snapshot(lock, **data, *expected);
  if (!saved) return Result(std::unexpect, saved.error());
  return json::write(*saved);
}

json::Array& items(json::Value& data, std::string_view collection) {
  return data.find(collection)->items();
}

// The stored snapshot: twelve transactions, the household's three rates and two reminders.
json::Value stored_household() {
  json::Value data = make_household(12);
  for (const char* id : {"rem-1", "rem-2"}) {
    items(data, "reminders")
        .push_back(parse_or_fail(std::string(R"({"id":")") + id +
                                 R"(","title":"فاتورة","date":"2026-09-20","type":"bill",)"
                                 R"("isRead":false,"isSystem":true})"));
  }
  return data;
}

std::string save_text(const json::Value& data, std::string_view revision = "1") {
  return R"({"data":)" + json::write(data) + R"(,"expectedRevision":)" + std::string(revision) +
         "}";
}

// `data` edited by `edit`, as a save's text.
std::string edited(const json::Value& data, const std::function<void(json::Value&)>& edit) {
  json::Value copy = data;
  edit(copy);
  return save_text(copy);
}

// The data written with blanks at every level the reading walks.
std::string spaced(const json::Value& data) {
  std::string out = "\r\n{ \"expectedRevision\" :\t1 ,\n  \"data\" : {";
  bool first_member = true;
  for (const auto& [key, value] : data.members()) {
    out += first_member ? "\n    " : " ,\n    ";
    first_member = false;
    out += json::quote(key) + " : ";
    if (!value.is_array()) {
      out += json::write(value);
      continue;
    }
    out += "[ ";
    for (std::size_t i = 0; i < value.items().size(); ++i) {
      out += (i > 0 ? " ,\n\t" : "") + json::write(value.items()[i]);
    }
    out += " ]";
  }
  return out + "\n  }\n} ";
}

json::Value transaction(std::string_view id, std::string_view amount) {
  return parse_or_fail(R"({"id":")" + std::string(id) + R"(","type":"expense","amount":)" +
                       std::string(amount) +
                       R"(,"originalCurrency":"SYP","exchangeRate":1,"amountInBase":1,)"
                       R"("categoryId":"cat-home","walletId":"wal-syp",)"
                       R"("date":"2026-09-02T08:00:00.000Z"})");
}

// An array nested `depth` deep.
std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

struct Case {
  const char* name;
  std::function<std::string(const json::Value& stored)> text;
  bool read;  // whether the text is read in pieces (else it is parsed whole)
};

const std::vector<Case>& cases() {
  using V = json::Value;
  static const std::vector<Case> table = {
      {"nothing changed", [](const V& s) { return save_text(s); }, true},
      {"a transaction added at the front",
       [](const V& s) {
         return edited(s, [](V& d) {
           auto& t = items(d, "transactions");
           t.insert(t.begin(), transaction("tx-new", "2500"));
         });
       },
       true},
      {"a transaction edited, one deleted, two swapped",
       [](const V& s) {
         return edited(s, [](V& d) {
           auto& t = items(d, "transactions");
           t[5].set("amount", *V::number("7.50"));
           t.erase(t.begin() + 8);
           std::swap(t[1], t[2]);
         });
       },
       true},
      {"the transactions reversed and the settings changed",
       [](const V& s) {
         return edited(s, [](V& d) {
           auto& t = items(d, "transactions");
           std::reverse(t.begin(), t.end());
           d.find("security")->set("hideAmountsOnHome", V::boolean(true));
         });
       },
       true},
      {"a further key added and a collection emptied",
       [](const V& s) {
         return edited(s, [](V& d) {
           d.members().insert(d.members().begin(), {"note", parse_or_fail(R"({"from":"قديم"})")});
           items(d, "reminders").clear();
         });
       },
       true},
      {"blanks at every level", [](const V& s) { return spaced(s); }, true},
      {"an item written with escapes",
       [](const V& s) {
         std::string text = save_text(s);
         const std::string plain = R"("title":"فاتورة")";
         text.replace(text.rfind(plain), plain.size(), R"("title":"\u0041\/b")");
         return text;
       },
       true},
      {"a reminder moved among the transactions",
       [](const V& s) {
         return edited(s, [](V& d) {
           items(d, "transactions").push_back(items(d, "reminders").back());
           items(d, "reminders").pop_back();
         });
       },
       true},
      {"a transaction copied twice",
       [](const V& s) {
         return edited(s, [](V& d) {
           auto& t = items(d, "transactions");
           t.push_back(t[3]);
         });
       },
       true},
      {"a rate added for a currency that has one",
       [](const V& s) {
         return edited(s, [](V& d) {
           V rate = items(d, "exchangeRates")[1];
           rate.set("id", V::string("rate-usd-2"));
           items(d, "exchangeRates").push_back(rate);
         });
       },
       true},
      {"an item that breaks its collection's rules",
       [](const V& s) {
         return edited(s,
                       [](V& d) { items(d, "transactions")[4].set("amount", V::string("كثير")); });
       },
       true},
      // Edits that keep the item's length: only the copies tell that the item changed.
      {"an item made to break a rule, its length kept",
       [](const V& s) {
         return edited(s, [](V& d) {
           V& item = items(d, "transactions")[4];
           const bool expense = item.find("type")->as_string() == "expense";
           item.set("type", V::string(expense ? "expenze" : "incomx"));
         });
       },
       true},
      {"an item given the id of another, its length kept",
       [](const V& s) {
         return edited(s, [](V& d) {
           auto& t = items(d, "transactions");
           t[6].set("id", V::string(t[7].find("id")->as_string()));
         });
       },
       true},
      {"no wallet left",
       [](const V& s) { return edited(s, [](V& d) { items(d, "wallets").clear(); }); }, true},
      {"a collection that is not an array",
       [](const V& s) { return edited(s, [](V& d) { d.set("budgets", V::object()); }); }, true},
      {"the data not an object",
       [](const V&) { return std::string(R"({"data":[1,2],"expectedRevision":1})"); }, true},
      {"no data", [](const V&) { return std::string(R"({"expectedRevision":1})"); }, true},
      {"a revision written as text", [](const V& s) { return save_text(s, "\"1\""); }, true},
      {"a stale revision", [](const V& s) { return save_text(s, "0"); }, true},
      {"an item nested as deep as the reader allows",
       [](const V& s) {
         return edited(s, [](V& d) {
           V item = transaction("tx-deep", "1");
           item.set("notes", parse_or_fail(nested(124)));
           items(d, "transactions").push_back(item);
         });
       },
       true},
      {"an item nested one level deeper",
       [](const V& s) {
         std::string text = save_text(s);
         text.insert(text.find(R"("recurringExpenses":[)") + 21, "{\"n\":" + nested(125) + "}");
         return text;
       },
       false},
      {"a key repeated in the data",
       [](const V& s) {
         std::string text = save_text(s);
         text.insert(text.find(R"("reminders":)"), R"("wallets":[],)");
         return text;
       },
       false},
      {"a repeated argument",
       [](const V& s) { return save_text(s).insert(1, R"("expectedRevision":0,)"); }, false},
      {"an item that is not JSON",
       [](const V& s) {
         std::string text = save_text(s);
         text.insert(text.find(R"("recurringExpenses":[)") + 21, R"({"id":"x",})");
         return text;
       },
       false},
      {"a blank the reader does not take", [](const V& s) { return "\f" + save_text(s); }, false},
      {"trailing characters", [](const V& s) { return save_text(s) + "x"; }, false},
      {"not an object", [](const V&) { return std::string("[]"); }, false},
  };
  return table;
}

TEST(SaveTextTest, ASaveReadInPiecesAnswersAndStoresWhatTheWholeTextWould) {
  const json::Value stored = stored_household();
  for (const Case& k : cases()) {
    // Read with the note of the load's answer, and without any (a text sent whole).
    for (const bool from_answer : {true, false}) {
      SCOPED_TRACE(std::string(k.name) + (from_answer ? ", from the answer" : ", sent whole"));
      Store pieces(stored), whole(stored);
      const CallText base = pieces.load();
      ASSERT_TRUE(base.note_slot->get());
      CallText call = Store::kept_call(k.text(stored), from_answer ? &base : nullptr);
      // Were the answer kept as well, it is no text the save's note names.
      call.answer_note_slot = std::make_shared<TextNoteSlot>();

      EXPECT_EQ(read_save_text(call).has_value(), k.read);
      const Result answer = pieces.router.call("save_snapshot", call);
      const Result expected = whole_save(*whole.lock, call.json());
      EXPECT_EQ(answer, expected);
      EXPECT_EQ(pieces.rows(), whole.rows());
      // A note only on a snapshot that passed the checks.
      const bool checked = answer || answer.error().starts_with("REVISION_CONFLICT");
      EXPECT_EQ(call.note_slot->get() != nullptr, k.read && checked);
      EXPECT_FALSE(call.answer_note_slot->get());
    }
  }
}

TEST(SaveTextTest, OnlyTheItemsACallDoesNotCopyAreParsed) {
  using V = json::Value;
  const V stored = stored_household();
  const struct {
    const char* name;
    std::string text;
    // Read with the answer's note: the new and changed items, and the item after an insertion
    // or a deletion. There the copy of the item before runs on into that item's first bytes
    // ("},{\"id\":\"tx-"), copied from another place of the base, so no copy starts at it.
    std::size_t parsed;
  } cases[] = {
      {"nothing changed", save_text(stored), 0},
      {"a transaction added at the front",
       edited(stored,
              [](V& d) {
                auto& t = items(d, "transactions");
                t.insert(t.begin(), transaction("tx-new", "2500"));
              }),
       2},
      {"two transactions edited, one deleted",
       edited(stored,
              [](V& d) {
                auto& t = items(d, "transactions");
                t[2].set("amount", *V::number("7.50"));
                t[9].set("notes", V::string("مصحح"));
                t.erase(t.begin() + 5);
              }),
       3},
  };
  Store store(stored);
  const CallText base = store.load();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto from_answer = read_save_text(Store::kept_call(c.text, &base));
    ASSERT_TRUE(from_answer);
    EXPECT_EQ(from_answer->items_parsed, c.parsed);
    // Sent whole, every item is parsed.
    const json::Value data = *parse_or_fail(c.text).find("data");
    std::size_t items = 0;
    for (std::string_view collection : kCollections) items += data.find(collection)->items().size();
    const auto whole = read_save_text(Store::kept_call(c.text, nullptr));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->items_parsed, items);
  }
}

// The note checked against `text`: it names every item of `data`'s collections, in order, where
// the item's written form stands.
void expect_note_names_every_item(const SnapshotTextNote& note, std::string_view text,
                                  const json::Value& data) {
  for (std::size_t c = 0; c < kCollections.size(); ++c) {
    SCOPED_TRACE(kCollections[c]);
    const json::Array& items = data.find(kCollections[c])->items();
    const auto& marks = note.marks(c);
    ASSERT_EQ(marks.size(), items.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
      EXPECT_EQ(text.substr(marks[i].start, marks[i].length), json::write(items[i]));
      EXPECT_EQ(note.id(marks[i]), items[i].find("id")->as_string());
    }
  }
}

// Each save's text is made from the one before and read with the note its save left on it, so
// the items it copies are found in a text that was itself read in pieces.
TEST(SaveTextTest, EachSaveReadsItsTextWithTheNoteOfTheSaveBefore) {
  const json::Value stored = stored_household();
  const std::vector<std::function<void(json::Value&)>> edits = {
      [](json::Value& d) {
        auto& t = items(d, "transactions");
        t.insert(t.begin(), transaction("tx-a", "10"));
      },
      [](json::Value& d) { items(d, "transactions")[6].set("notes", json::Value::string("مصحح")); },
      [](json::Value& d) {
        auto& t = items(d, "transactions");
        t.erase(t.begin() + 2);
        t.insert(t.begin(), transaction("tx-b", "3"));
      },
  };
  Store pieces(stored), whole(stored);
  CallText base = pieces.load();
  json::Value data = stored;
  for (std::size_t n = 0; n < edits.size(); ++n) {
    SCOPED_TRACE("save " + std::to_string(n + 1));
    edits[n](data);
    const std::string text = save_text(data, std::to_string(n + 1));
    CallText call = Store::kept_call(text, &base);
    ASSERT_TRUE(call.base_note);
    EXPECT_EQ(pieces.router.call("save_snapshot", call), whole_save(*whole.lock, text));
    EXPECT_EQ(pieces.rows(), whole.rows());
    base = std::move(call);
  }
  // The last save's note names every item of the text it was left on.
  const auto* note = dynamic_cast<const SnapshotTextNote*>(base.note_slot->get().get());
  ASSERT_NE(note, nullptr);
  expect_note_names_every_item(*note, base.json(), data);
}

// Short collections are read row by row, long ones in runs on several threads, also ahead of the
// call.
TEST(SaveTextTest, ALoadNotesWhereEachItemOfItsAnswerStands) {
  for (const auto& [transactions, ahead] :
       {std::pair{12, false}, std::pair{5000, false}, std::pair{5000, true}}) {
    SCOPED_TRACE(std::to_string(transactions) + (ahead ? ", read ahead" : ""));
    const json::Value stored = make_household(transactions);
    Store store(stored);
    // The start's load is answered from what was read ahead of it.
    if (ahead) read_load_ahead(*store.lock);
    const CallText answer = store.load();
    const auto* note = dynamic_cast<const SnapshotTextNote*>(answer.note_slot->get().get());
    ASSERT_NE(note, nullptr);
    expect_note_names_every_item(*note, answer.json(), stored);
  }
}

}  // namespace
}  // namespace qelvo::storage
