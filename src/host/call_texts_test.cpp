// Kept call texts and the patches on them: positions counted in UTF-16 code units over UTF-8
// texts, the refusals of a patch that does not fit, and which text a window keeps.
#include "host/call_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelvo {
namespace {

// "ab", then Arabic (two bytes a character, one unit), then an emoji (four bytes, two units),
// then "z": units 0-1 "ab", 2-4 "عرب", 5-6 the emoji, 7 "z".
const std::string kBase = "ab\xd8\xb9\xd8\xb1\xd8\xa8\xf0\x9f\x98\x80z";

// The copies name bytes, in the new text and in the base.
TEST(CallPatchTest, CopiesAndLiteralsMakeTheTextCountingUtf16Units) {
  struct Case {
    const char* name;
    std::string body;
    std::string expected;
    std::vector<TextCopy> copies;
  };
  const std::vector<Case> cases = {
      {"the whole base", "1 8\nc0 8\n", kBase, {{0, 0, 13}}},
      {"nothing", "0 0\n", "", {}},
      {"a literal alone", "1 3\nt3\nx\xd8\xb9y", "x\xd8\xb9y", {}},
      {"the emoji and the Arabic, swapped",
       "2 5\nc5 7\nc2 5\n",
       "\xf0\x9f\x98\x80\xd8\xb9\xd8\xb1\xd8\xa8",
       {{0, 8, 4}, {4, 2, 6}}},
      {"literals between copies",
       "4 6\nc0 2\nt2\nc7 8\nt1\n\xf0\x9f\x98\x81!",
       "ab\xf0\x9f\x98\x81z!",
       {{0, 0, 2}, {6, 12, 1}}},
      {"a copy of nothing", "2 1\nc3 3\nc7 8\n", "z", {{0, 12, 1}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const auto patched = apply_call_patch(kBase, k.body);
    ASSERT_TRUE(patched);
    EXPECT_EQ(patched->text, k.expected);
    EXPECT_EQ(patched->copies, k.copies);
  }
}

// A long text is crossed eight bytes at a time: every stretch of it must still start and end
// where counting one character at a time puts it.
TEST(CallPatchTest, StretchesOfALongTextStandWhereCountingCharactersPutsThem) {
  std::string base;
  std::vector<std::size_t> byte_at;  // the byte where each UTF-16 unit's character starts
  const std::vector<std::string> characters = {"a", "\xd8\xb9",     "\xf0\x9f\x98\x80",
                                               "7", "\xe2\x82\xba", "\xd8\xb1"};
  for (int i = 0; i < 300; ++i) {
    const std::string& c = characters[static_cast<std::size_t>(i * 7 + i / 5) % characters.size()];
    byte_at.push_back(base.size());
    if (c.size() == 4) byte_at.push_back(std::string::npos);  // inside the emoji
    base += c;
  }
  byte_at.push_back(base.size());
  const std::uint64_t units = byte_at.size() - 1;
  for (std::uint64_t from : {std::uint64_t{0}, std::uint64_t{9}, std::uint64_t{40}, units / 2}) {
    for (std::uint64_t to : {from + 17, from + 64, units}) {
      if (to > units) continue;
      SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
      const std::string body = "1 " + std::to_string(to - from) + "\nc" + std::to_string(from) +
                               " " + std::to_string(to) + "\n";
      const auto patched = apply_call_patch(base, body);
      if (byte_at[from] == std::string::npos || byte_at[to] == std::string::npos) {
        EXPECT_FALSE(patched);
        continue;
      }
      ASSERT_TRUE(patched);
      EXPECT_EQ(patched->text, base.substr(byte_at[from], byte_at[to] - byte_at[from]));
    }
  }
}

TEST(CallPatchTest, APatchThatDoesNotFitItsBaseIsRefused) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"past the end", "1 9\nc0 9\n"},
      {"backwards", "1 1\nc3 2\n"},
      {"between the halves of the emoji", "1 1\nc5 6\n"},
      {"a literal longer than the literals", "1 3\nt3\nab"},
      {"literals left over", "1 1\nt1\nab"},
      {"a length that is not the text's", "1 7\nc0 8\n"},
      {"fewer pieces than announced", "2 8\nc0 8\n"},
      {"an unknown piece", "1 8\nx0 8\n"},
      {"no table", ""},
      {"a count that is no number", "one 8\nc0 8\n"},
      {"a range without its end", "1 8\nc0\n"},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(apply_call_patch(kBase, body));
  }
}

// The arguments' text, or "(gone)".
std::string text_of(const std::optional<CallText>& call) {
  return call ? std::string(call->json()) : "(gone)";
}

TEST(CallTextsTest, APatchAppliesOnlyToTheTextItsWindowKeptUnderItsBase) {
  CallTexts texts;
  EXPECT_EQ(text_of(texts.arguments("main", std::nullopt, std::nullopt, "plain")), "plain");
  // Nothing is kept yet.
  EXPECT_FALSE(texts.arguments("main", std::nullopt, 1, "1 1\nc0 1\n"));

  EXPECT_EQ(text_of(texts.arguments("main", 7, std::nullopt, "{\"a\":1}")), "{\"a\":1}");
  EXPECT_EQ(text_of(texts.arguments("main", 8, 7, "2 7\nc0 5\nt2\n2}")), "{\"a\":2}");
  // The patched text is kept in its turn, in place of the one before.
  EXPECT_EQ(text_of(texts.arguments("main", 9, 8, "2 8\nc0 6\nt2\n0}")), "{\"a\":20}");
  EXPECT_FALSE(texts.arguments("main", 10, 8, "1 7\nc0 7\n"));
  // Another window, or a window whose page went away, keeps nothing.
  EXPECT_FALSE(texts.arguments("other", std::nullopt, 9, "1 8\nc0 8\n"));
  texts.forget("main");
  EXPECT_FALSE(texts.arguments("main", std::nullopt, 9, "1 8\nc0 8\n"));
}

TEST(CallTextsTest, AKeptAnswerIsTheBaseOfTheNextPatchInPlaceOfTheArgumentsKeptBefore) {
  CallTexts texts;
  EXPECT_EQ(text_of(texts.arguments("main", 3, std::nullopt, "{\"a\":1}")), "{\"a\":1}");
  // A load's answer: {"data":{"b":"ب"},"revision":4}, its letter one UTF-16 unit.
  texts.keep("main", 4,
             std::make_shared<const std::string>("{\"data\":{\"b\":\"ب\"},\"revision\":4}"));
  EXPECT_FALSE(texts.arguments("main", 5, 3, "1 7\nc0 7\n"));
  EXPECT_EQ(text_of(texts.arguments("main", 6, 4,
                                    "4 39\nc0 14\nt1\nc15 17\nt22\nب,\"expectedRevision\":4}")),
            "{\"data\":{\"b\":\"ب\"},\"expectedRevision\":4}");
}

struct Note : TextNote {
  explicit Note(int n) : n(n) {}
  int n;
};

int note_of(const std::optional<CallText>& call) {
  const auto* note = dynamic_cast<const Note*>(call->base_note.get());
  return note ? note->n : 0;
}

// What a command noted on a kept text reaches the call made from it, and only that call's:
// the note of a text that was replaced, or of none, is never handed on.
TEST(CallTextsTest, ACallMadeFromAKeptTextCarriesTheNoteLeftOnItAndTheCopiedStretches) {
  CallTexts texts;
  auto first = texts.arguments("main", 1, std::nullopt, "[1,2]");
  ASSERT_TRUE(first && first->note_slot);
  EXPECT_FALSE(first->base_note);
  EXPECT_TRUE(first->copies.empty());
  first->note_slot->set(std::make_shared<Note>(11));

  auto second = texts.arguments("main", 2, 1, "3 7\nc0 4\nt2\nc4 5\n,3");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->json(), "[1,2,3]");
  EXPECT_EQ(note_of(second), 11);
  EXPECT_EQ(second->copies, (std::vector<TextCopy>{{0, 0, 4}, {6, 4, 1}}));
  // Nobody noted the second text: the call made from it carries no note.
  EXPECT_EQ(note_of(texts.arguments("main", 3, 2, "1 7\nc0 7\n")), 0);

  // An answer kept with its own slot.
  auto slot = std::make_shared<TextNoteSlot>();
  slot->set(std::make_shared<Note>(22));
  texts.keep("main", 9, std::make_shared<const std::string>("{}"), slot);
  EXPECT_EQ(note_of(texts.arguments("main", std::nullopt, 9, "1 2\nc0 2\n")), 22);
  // A call that keeps nothing carries no slot.
  EXPECT_FALSE(texts.arguments("main", std::nullopt, 9, "1 2\nc0 2\n")->note_slot);
}

TEST(CallTextsTest, OnlyDecimalDigitsMakeACallTextNumber) {
  EXPECT_EQ(call_text_number("0"), 0u);
  EXPECT_EQ(call_text_number("4503599627370495"), 4503599627370495u);
  for (const char* refused : {"", "-1", "1x", " 1", "0x10", "99999999999999999999"}) {
    EXPECT_FALSE(call_text_number(refused)) << refused;
  }
}

}  // namespace
}  // namespace qelvo
