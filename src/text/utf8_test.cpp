#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace qelvo::text {
namespace {

using namespace std::string_literals;

const std::string kReplacement = "\xEF\xBF\xBD";

// Each invalid unit becomes one U+FFFD: a unit is the longest valid beginning of a sequence, so
// a cut-off four-byte letter is one unit and an overlong or surrogate form is one per byte.
TEST(Utf8Test, InvalidUnitsBecomeOneReplacementEach) {
  struct Case {
    std::string bytes;
    std::string lossy;
  };
  const Case cases[] = {
      {"plain \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A \xF0\x9F\x98\x80"s,
       "plain \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A \xF0\x9F\x98\x80"s},
      {"\xF4\x8F\xBF\xBF"s, "\xF4\x8F\xBF\xBF"s},  // U+10FFFF, the last code point
      {"a\0b"s, "a\0b"s},
      {"caf\xE9"s, "caf" + kReplacement},                             // Latin-1
      {"\xF0\x9F\x98"s, kReplacement},                                // cut short: one unit
      {"\xF0\x9F\x98x"s, kReplacement + "x"},                         // broken off: one unit
      {"\xE0\x80\x80"s, kReplacement + kReplacement + kReplacement},  // overlong
      {"\xED\xA0\x80"s, kReplacement + kReplacement + kReplacement},  // a surrogate
      {"\xF4\x90\x80\x80"s, kReplacement + kReplacement + kReplacement + kReplacement},
      {"\xC0\xAF"s, kReplacement + kReplacement},
      {"\xFF"s, kReplacement},
      {"ab\xFF"s, "ab" + kReplacement},
      {"\x80"s, kReplacement},  // a continuation byte alone
      {"\xE2\x82"s, kReplacement},
      {"\xC2"s, kReplacement},                     // a two-byte letter cut short
      {"\xC1\xBF"s, kReplacement + kReplacement},  // an overlong two-byte form
      {"\xDF\xC0"s, kReplacement + kReplacement},  // a lead byte as its second byte
      {"\xD8\x7F"s, kReplacement + "\x7F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
    EXPECT_EQ(is_utf8(c.bytes), c.bytes == c.lossy);
  }
  // The check passes ASCII eight bytes at a time: the same bytes anywhere in a word, after
  // letters of one or two bytes, with a word's worth of text after them or none.
  for (const Case& c : cases) {
    for (const std::string& before : {""s, "a"s, "abcdefg"s, "abcdefgh"s, "abcdefghijklm"s,
                                      "\xD8\xB9"s, "abcdef\xD8\xB9"s, "abcdefg\xD8\xB9"s}) {
      for (const std::string& after : {""s, "abcdefgh"s}) {
        const std::string text = before + c.bytes + after;
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(is_utf8(text), c.bytes == c.lossy);
      }
    }
  }
}

TEST(Utf8Test, NextCodePointDecodesTheValue) {
  EXPECT_EQ(next_code_point("\xC2\x9F"s).value, U'\u009F');
  EXPECT_EQ(next_code_point("\xC2\xA0"s).value, U'\u00A0');
  EXPECT_EQ(next_code_point("\xD8\xB9"s).value, U'\u0639');
  EXPECT_EQ(next_code_point("\xF0\x9F\x98\x80"s).value, U'\U0001F600');
  EXPECT_EQ(next_code_point("\xF0\x9F\x98\x80"s).length, 4u);
}

TEST(Utf8Test, NextCodePointTellsACutOffSequenceFromABrokenOne) {
  struct Case {
    std::string bytes;
    std::size_t length;
    bool cut_short;
  };
  const Case cases[] = {
      {"\xF0\x9F\x98"s, 3, true}, {"\xD8"s, 1, true},      {"\xF0\x9F\x98x"s, 3, false},
      {"\xE0\x80"s, 1, false},    {"\xFF\x80"s, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const CodePoint point = next_code_point(c.bytes);
    EXPECT_FALSE(point.valid);
    EXPECT_EQ(point.length, c.length);
    EXPECT_EQ(point.cut_short, c.cut_short);
  }
}

}  // namespace
}  // namespace qelvo::text
