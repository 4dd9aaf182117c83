/*
 * Tests the JSON reader, writer and value type through their public calls. Texts are parsed,
 * written back and compared byte for byte. Errors are matched as whole strings, line and column
 * included, and numbers are checked for exact text, correct rounding and integer range. One Parser
 * is reused over many texts to check that its canonical flag and its values match a fresh parse.
 * Values nested a million deep, read and built in code, check that writing, comparing and freeing
 * them do not recurse.
 */
#include "json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace qelvo::json {
namespace {

// On failure the EXPECT records the text and its error. A null Value is returned so the calling
// test goes on instead of dereferencing an empty expected.
Value parsed(std::string_view text) {
  auto v = parse(text);
  EXPECT_TRUE(v.has_value()) << text << ": " << v.error();
  return v.has_value() ? std::move(*v) : Value();
}

// A successful parse becomes "parsed: " plus its written text, so one string comparison covers
// both outcomes and a wrong success shows what was read; e.g. error_of("7", {.max_depth = 0})
// gives "parsed: 7".
std::string error_of(std::string_view text, ParseOptions options = {}) {
  auto v = parse(text, options);
  if (v.has_value()) return "parsed: " + write(*v);
  return v.error();
}

// Only for valid number texts: Value::number gives nullopt otherwise, and this dereferences it
// unchecked.
Value num(std::string text) {
  return *Value::number(std::move(text));
}

// One reserve sizes the result for all n copies, e.g. repeat("ab", 3) is "ababab"; n = 0 gives "".
std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Each case holds forms that a normalizing writer would change: reordered keys, "1.50", "-0",
// integers past 64 bits, exponents outside the double range, non-ASCII text and escapes already in
// written form.
TEST(JsonRoundTrip, TextsComeBackByteForByte) {
  const char* const cases[] = {
      R"({"z":1,"a":2,"m":{"y":[],"b":{}}})",  // member order kept
      R"([1.50,1e2,-0,12345678901234567890,1e400,1E+2,-1.5e-7,-1e-400,0.1])",
      R"({"الاسم":"محمد","ملاحظة":"دفعة \"أولى\" — ١٢٣"})",
      R"([null,true,false,"",[[]],{"":""}])",
      R"("a/b\\c\"d\n\t")",
      R"(["1e400",1e400,"-0"])",
      "-12345678901234567890123456789012345678901234567890e-999999999999",
  };
  for (const char* text : cases) {
    EXPECT_EQ(write(parsed(text)), text);
  }
  // A 400-digit integer and a 350-digit mantissa with exponent 309 lie far outside a double; an
  // exact round trip shows number texts of any length are kept as text.
  const std::string huge = "[" + repeat("9", 400) + "," + repeat("1", 350) + ".5e309]";
  EXPECT_EQ(write(parsed(huge)), huge);
}

TEST(JsonRoundTrip, BlanksAroundTheValueAreDropped) {
  // Space, tab, CR and LF both around the value and between its tokens are all dropped, because
  // the writer is compact.
  EXPECT_EQ(write(parsed(" \t\r\n{ \"a\" : [ 1 , 2 ] }\n ")), R"({"a":[1,2]})");
}

// One parser reads text after text; it says which texts are their value's written form, so that
// a reader of stored texts may pass them on as they are.
TEST(JsonParser, TellsWhichTextsAreTheirValuesWrittenForm) {
  const struct {
    std::string_view text;
    bool canonical;
  } cases[] = {
      {R"({"id":"tx-1","amount":1.50,"tags":["أ","b"],"paid":false,"note":null,"n":{}})", true},
      {R"([1,-2.5e3,[3,{}],null,true,false,"ق",[]])", true},
      {"\"plain\"", true},
      {"1.50", true},
      {"{}", true},
      {R"({"a": 1})", false},
      {R"({"a":1} )", false},
      {R"( {"a":1})", false},
      {"{\"a\":1,\n\"b\":2}", false},
      {R"([1 ,2])", false},
      {R"({"a":"x\ny"})", false},
      {R"({"a":"\u0041"})", false},
      {R"({"a":"\/"})", false},
      {R"({"a":1,"a":2})", false},
  };
  // A single parser reads every case in turn, so any state left over between texts would show as a
  // wrong flag or a wrong value.
  Parser parser;
  for (const auto& c : cases) {
    auto value = parser.parse(c.text);
    ASSERT_TRUE(value) << c.text << ": " << value.error();
    EXPECT_EQ(parser.canonical(), c.canonical) << c.text;
    // Byte equality with write() is promised only for canonical texts; for the others the written
    // form differs.
    if (parser.canonical()) {
      EXPECT_EQ(write(*value), c.text);
    }
    // The same value read alone, by a fresh parser, is the same.
    EXPECT_EQ(*value, parsed(c.text)) << c.text;
  }
  // A failure leaves nothing behind for the next text.
  EXPECT_FALSE(parser.parse(R"({"a":)"));
  // After a failed read the flag is false, so a caller cannot pass the failed text on as a written
  // form.
  EXPECT_FALSE(parser.canonical());
  // A good text straight after the failure must read normally and be canonical, so the failure
  // left no partial state behind.
  auto after = parser.parse(R"({"b":[2]})");
  ASSERT_TRUE(after);
  EXPECT_TRUE(parser.canonical());
  EXPECT_EQ(write(*after), R"({"b":[2]})");
}

TEST(JsonRead, MembersKeepTheirOrder) {
  const Value v = parsed(R"({"z":1,"a":2,"m":3})");
  std::vector<std::string> keys;
  for (const Member& m : v.members()) keys.push_back(m.first);
  // The expected keys are in source order, not sorted.
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));
}

TEST(JsonRead, EscapesAreDecodedToUtf8) {
  struct Case {
    const char* text;
    std::string value;
  };
  const Case cases[] = {
      {R"("\u0041")", "A"},
      {R"("\u00e9\u00E9")", "\xC3\xA9\xC3\xA9"},
      {R"("\u0627")", "\xD8\xA7"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\/\b\f\n\r\t\"\\")", "/\b\f\n\r\t\"\\"},
      {R"("a\u0000b")", std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parsed(c.text).as_string(), c.value) << c.text;
  }
}

TEST(JsonRead, RepeatedKeyKeepsFirstPositionAndLastValue) {
  // "a" appears three times. It stays first, before "b", and takes its last value, 5; the object
  // {"x":3} in between is dropped.
  EXPECT_EQ(write(parsed(R"({"a":1,"b":2,"a":{"x":3},"c":4,"a":5})")), R"({"a":5,"b":2,"c":4})");
  // Repeats are collapsed at each level on its own, down to an object inside an array inside an
  // object.
  EXPECT_EQ(write(parsed(R"([{"k":1,"k":2},{"k":[1,{"k":3,"k":4}]}])")),
            R"([{"k":2},{"k":[1,{"k":4}]}])");
  // Large objects take another path to find repeats.
  std::string text = "{";
  std::string expected = "{";
  // Builds k0..k39 and then repeats k5 with 99. In the expected text k5 keeps its sixth place with
  // the value 99. The expected text's trailing comma becomes '}' below.
  for (int i = 0; i < 40; ++i) {
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    expected += "\"k" + std::to_string(i) + "\":" + (i == 5 ? "99" : std::to_string(i)) + ",";
  }
  text += "\"k5\":99}";
  expected.back() = '}';
  EXPECT_EQ(write(parsed(text)), expected);

  // Keys that differ only where the small-object check does not look are still told apart.
  std::string alike = "{";
  // Makes 32 keys "x?00x" that share their length and their first and last bytes and differ only
  // in the second byte; all 32 must stay distinct members.
  for (char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef")) {
    alike += std::string("\"x") + c + "00x\":0,";
  }
  alike.back() = '}';
  EXPECT_EQ(write(parsed(alike)), alike);
  // A real repeat among such look-alike keys is still merged: first position, last value.
  EXPECT_EQ(write(parsed(R"({"xA00x":1,"xB00x":2,"xA00x":3})")), R"({"xA00x":3,"xB00x":2})");
}

TEST(JsonRead, ErrorsNameTheDescriptionLineAndColumn) {
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {"  \n ", "EOF while parsing a value at line 2 column 2"},
      {"[1,2] x", "trailing characters at line 1 column 7"},
      {"01", "trailing characters at line 1 column 2"},
      {std::string("[1]\0", 4), "trailing characters at line 1 column 4"},
      {"{\"a\":1,\n \"b\" 2}", "expected ':' at line 2 column 6"},
      {"[1 2]", "expected ',' or ']' at line 1 column 4"},
      {R"({"a":1 "b":2})", "expected ',' or '}' at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {R"({"a":1,})", "key must be a string at line 1 column 8"},
      {"[1,]", "expected value at line 1 column 4"},
      {"]", "expected value at line 1 column 1"},
      {"[tru]", "invalid literal at line 1 column 5"},
      {"nul", "EOF while parsing a value at line 1 column 4"},
      {"-", "invalid number at line 1 column 2"},
      {"[-x]", "invalid number at line 1 column 3"},
      {"1.", "invalid number at line 1 column 3"},
      {"[1e+]", "invalid number at line 1 column 5"},
      {"[", "EOF while parsing a value at line 1 column 2"},
      {R"({"a")", "EOF while parsing an object at line 1 column 5"},
      {"[1", "EOF while parsing an array at line 1 column 3"},
      {R"("abc)", "EOF while parsing a string at line 1 column 5"},
      {R"(["\x"])", "invalid escape at line 1 column 3"},
      {R"(["\u12g4"])", "invalid escape at line 1 column 3"},
      {R"(["\ud800"])", "invalid unicode code point at line 1 column 3"},
      {R"(["\ud800\u0041"])", "invalid unicode code point at line 1 column 3"},
      {R"(["ok\\\"\udc00"])", "invalid unicode code point at line 1 column 9"},
      {R"({"\ud83d\ude00\udfff":1})", "invalid unicode code point at line 1 column 15"},
      {"[\"a\x01\"]", "control character in string at line 1 column 4"},
      {"[\"a\nb\"]", "control character in string at line 1 column 4"},
      {std::string("\"a\0\"", 4), "control character in string at line 1 column 3"},
      {"\"\xFF\"", "invalid UTF-8 in string at line 1 column 2"},
      {"[\r\n  1,\r\n  x]", "expected value at line 3 column 3"},
      // Columns count bytes: each Arabic letter here is two.
      {"[\"سلام\" x]", "expected ',' or ']' at line 1 column 13"},
      // Errors after a number too large for a double still point at the right place.
      {"[1e400, 1.]", "invalid number at line 1 column 11"},
      {"[\"1e400\", 1e400 1]", "expected ',' or ']' at line 1 column 17"},
      // A number straight after another one, in a text that also holds one too large.
      {"[1e400,1-111]", "expected ',' or ']' at line 1 column 9"},
      {R"({"a":1e400,"a":1-11111111111111})", "expected ',' or '}' at line 1 column 17"},
      {"[1e400,0-1.5]", "expected ',' or ']' at line 1 column 9"},
      // A number followed by more of one, after one too large.
      {"[1e400,1e1e1]", "expected ',' or ']' at line 1 column 11"},
      {"[1e400,1E+5e-3]", "expected ',' or ']' at line 1 column 12"},
      {R"({"a":1e400,"b":12e3e4})", "expected ',' or '}' at line 1 column 20"},
  };
  for (const Case& c : cases) {
    // error_of turns an unexpected success into "parsed: ...", so such a case fails with a
    // readable message.
    EXPECT_EQ(error_of(c.text), c.error) << c.text;
  }
}

// A number too large for a double makes the reader read the text a second time, over a copy
// whose numbers are masked. Whatever stands after such a number is judged as it would be without
// it: the same verdict, the same error at the same place, and only valid number texts handed out.
TEST(JsonRead, AnyTextAfterANumberTooLargeIsJudgedAsAlone) {
  // Every fragment is tried in every context below, with and without the too-large number before
  // it.
  const char* const fragments[] = {
      // Not JSON: a number followed by more of one.
      "1e1e1",
      "1E+5e-3",
      "12e3e4",
      "1e1E1",
      "-1e1e1",
      "0e0e0",
      "1e1.5",
      "1.5e2.5",
      "1.5.5",
      "1e1-1",
      "1e1+1",
      "1e400e1",
      "1e4001.5",
      "1e1 e1",
      "00.1",
      "-01",
      "1.e5",
      "1e",
      "1ee1",
      "0x1",
      // JSON.
      "123",
      "1.25",
      "1e1",
      "1E+5",
      "-0",
      "0.5e-3",
      "1e007",
      "1e400",
      "-12345678901234567890e-999",
  };
  // Each opening holds a number too large for a double; `alone` is the same place without it.
  struct Context {
    std::string alone;
    std::string before;
    std::string after;
  };
  // Each `before` is `alone` plus a leading number too large for a double; `after` closes the
  // container in both.
  const Context contexts[] = {
      {"[", "[1e400,", "]"},
      {"[", "[1E+400, ", "]"},
      {"[", "[[123456789e999999],", "]"},
      {R"({"b":)", R"({"a":1e400,"b":)", "}"},
  };
  for (const char* fragment : fragments) {
    for (const Context& context : contexts) {
      // The verdict for the fragment without the large number is the reference that the longer
      // text must match.
      const auto expected = parse(context.alone + fragment + context.after);
      const std::string text = context.before + fragment + context.after;
      const auto got = parse(text);
      ASSERT_EQ(got.has_value(), expected.has_value()) << text;
      if (!got.has_value()) {
        // The same description, at the column moved by the longer opening.
        const std::string& e = expected.error();
        // The column moves by the difference in opening lengths. For "1e1e1", "[1e1e1]" fails at
        // column 5; "[1e400," is 6 bytes longer than "[", so the expected column is 11.
        const std::size_t at = e.rfind("column ") + 7;
        const std::size_t column =
            std::stoul(e.substr(at)) + context.before.size() - context.alone.size();
        EXPECT_EQ(got.error(), e.substr(0, at) + std::to_string(column)) << text;
        continue;
      }
      // On success the fragment is the last array item or member value. Its number text must equal
      // the fragment exactly, so the second reading hands out the original text and not the masked
      // copy.
      const Value& last = got->is_array() ? got->items().back() : got->members().back().second;
      ASSERT_TRUE(last.is_number()) << text;
      EXPECT_EQ(last.number_text(), fragment) << text;
    }
  }
}

// Strings are scanned many bytes at a time: wherever in such a block a string's closing quote,
// an escape, a control character or the end of the text falls, it is read as byte by byte.
TEST(JsonRead, LongStringsAreReadWhereverTheirEndEscapeOrFaultFalls) {
  // The letter is one byte or a two-byte sequence. Leads of 0 to 15 blanks and runs of 0 to 39
  // letters shift the closing quote, escape, control byte or end of text across many offsets.
  for (const std::string_view letter : {std::string_view("x"), std::string_view("\xD8\xB9")}) {
    for (std::size_t lead = 0; lead < 16; ++lead) {
      const std::string blanks(lead, ' ');
      for (std::size_t n = 0; n < 40; ++n) {
        const std::string run = repeat(letter, n);
        // Column of the byte after the run in a bare string: the blanks, the opening quote, then
        // the run. For lead 3 and "xx" that is 3 + 2 + 2 = 7.
        const std::string at = std::to_string(lead + run.size() + 2);
        SCOPED_TRACE(testing::Message() << "letter " << letter << ", lead " << lead << ", n " << n);
        EXPECT_EQ(parsed(blanks + "\"" + run + "\"").as_string(), run);
        EXPECT_EQ(parsed(blanks + "[\"" + run + "\\n" + run + "\"]").items()[0].as_string(),
                  run + "\n" + run);
        // The byte values cover both ends of the range below 0x20 and two neighbours inside it.
        for (const char control : {'\x01', '\x19', '\x1A', '\x1F'}) {
          EXPECT_EQ(error_of(blanks + "\"" + run + control + "\""),
                    "control character in string at line 1 column " + at);
          // In a key, the opening '{' moves the fault one column further.
          EXPECT_EQ(error_of(blanks + "{\"" + run + control + "\":1}"),
                    "control character in string at line 1 column " +
                        std::to_string(lead + run.size() + 3));
        }
        EXPECT_EQ(error_of(blanks + "\"" + run),
                  "EOF while parsing a string at line 1 column " + at);
      }
    }
  }
}

TEST(JsonRead, InvalidUtf8IsRefused) {
  // Each bad sequence starts right after the opening quote, so each error is at column 2.
  const char* const cases[] = {
      "\"\xC0\xAF\"",          // overlong '/'
      "\"\xED\xA0\x80\"",      // surrogate written raw
      "\"\xE2\x82\"",          // truncated sequence
      "\"\xF4\x90\x80\x80\"",  // beyond U+10FFFF
      "\"\x80\"",              // stray continuation byte
  };
  for (const char* text : cases) {
    EXPECT_EQ(error_of(text), "invalid UTF-8 in string at line 1 column 2") << text;
  }
  EXPECT_EQ(error_of("{\"\xFF\":1}"), "invalid UTF-8 in string at line 1 column 3");
  // A text that ends inside a sequence: the reader takes every byte the lead byte announces
  // before it judges them, so they must lie inside the text's buffer. (The texts are long: a
  // short one sits in the string's own storage, where an overrun goes unseen by AddressSanitizer.)
  const std::string head = "[\"0123456789abcdef\",\"";
  // Each cut is a lead byte, perhaps with some continuation bytes, but fewer than the lead
  // announces, and then the text ends.
  for (const char* cut : {"\xC3", "\xE4", "\xE4\xB8", "\xED", "\xF0", "\xF0\x9F\x98", "\xF4"}) {
    EXPECT_EQ(error_of(head + cut), "invalid UTF-8 in string at line 1 column 22") << cut;
  }
  EXPECT_EQ(error_of("{\"content\":\n\"\xD9\x85\xD9\x84\xD9\x81\xF1"),
            "invalid UTF-8 in string at line 2 column 8");
  // A byte order mark is not skipped; the text fails at its first byte.
  EXPECT_EQ(error_of("\xEF\xBB\xBF[]"), "expected value at line 1 column 1");  // no BOM
}

TEST(JsonRead, NestingBeyondTheLimitIsRefused) {
  // 128 levels are allowed, so the 129th '[' is refused. Each {"a": is 5 bytes long, so the 129th
  // '{' starts at 128 * 5 + 1 = 641.
  EXPECT_EQ(error_of(std::string(100000, '[')), "recursion limit exceeded at line 1 column 129");
  EXPECT_EQ(error_of(repeat("{\"a\":", 100000)), "recursion limit exceeded at line 1 column 641");

  // Exactly 128 levels read and write back unchanged; one more pair of brackets around them fails
  // at the 129th bracket.
  const std::string at_limit = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(write(parsed(at_limit)), at_limit);
  EXPECT_EQ(error_of("[" + at_limit + "]"), "recursion limit exceeded at line 1 column 129");

  // With max_depth 1 the object itself is depth 1, so the '[' at column 6 would be depth 2.
  EXPECT_EQ(error_of(R"({"a":[1]})", {.max_depth = 1}),
            "recursion limit exceeded at line 1 column 6");
  // Depth 0 refuses any container at its first bracket but still lets a scalar through.
  EXPECT_EQ(error_of("[]", {.max_depth = 0}), "recursion limit exceeded at line 1 column 1");
  EXPECT_EQ(error_of("7", {.max_depth = 0}), "parsed: 7");
}

TEST(JsonValue, DeepValuesAreReadWrittenComparedAndFreedWithoutRecursion) {
  // A million levels: a walk that needs one stack frame per level would risk exhausting the stack
  // here.
  constexpr std::size_t kDepth = 1'000'000;
  const std::string text = std::string(kDepth, '[') + std::string(kDepth, ']');
  // The limit is raised to kDepth so that reading this text succeeds.
  auto read = parse(text, {.max_depth = kDepth});
  ASSERT_TRUE(read.has_value());

  // Built from the inside out: each round wraps the previous value, giving kDepth levels including
  // the innermost empty array. Both deep values are destroyed at the end of the test, which
  // exercises the destructor.
  Value built = Value::array();
  for (std::size_t i = 1; i < kDepth; ++i) {
    Value outer = Value::array();
    outer.items().push_back(std::move(built));
    built = std::move(outer);
  }
  EXPECT_EQ(write(built), text);
  EXPECT_TRUE(built == *read);
}

TEST(JsonNumber, TextValidity) {
  // "0.000" and "1e007" are valid: zeros after the point and leading zeros in an exponent are
  // allowed, unlike "01" in the integer part.
  for (const char* ok : {"0", "-0", "1.5", "1e5", "1E-5", "-1.0e+10", "10", "0.000", "1e007"}) {
    EXPECT_TRUE(Value::number(ok).has_value()) << ok;
  }
  // Blanks, a plus sign, hex, missing digits after '.', 'e' or the sign, named values and
  // non-ASCII text are all refused.
  for (const char* bad : {"", "01", "-01", "+1", "1.", ".5", "1e", "1e+", "-", "NaN", "Infinity",
                          " 1", "1 ", "0x10", "1.5.2", "--1", "1e5.0", "١"}) {
    EXPECT_FALSE(Value::number(bad).has_value()) << bad;
  }
}

TEST(JsonNumber, ToDoubleIsCorrectlyRoundedAndSaturates) {
  struct Case {
    const char* text;
    double value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // "9007199254740993" lies halfway between two doubles and rounds to the even one. "0.0000e999"
  // has a zero mantissa, so its huge exponent gives 0, not infinity.
  const Case cases[] = {
      {"1.5", 1.5},
      {"0.1", 0.1},
      {"-1.5e-7", -1.5e-7},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1.8e308", inf},
      {"1e308", 1e308},
      {"9007199254740993", 9007199254740992.0},  // ties to even
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"5e-324", std::numeric_limits<double>::denorm_min()},
      {"0.1000000000000000055511151231257827021181583404541015625", 0.1},
      {"1e-400", 0.0},
      {"0.0000e999", 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(num(c.text).to_double(), c.value) << c.text;
  }
  // Underflow to zero keeps the sign of the text.
  EXPECT_FALSE(std::signbit(*num("1e-400").to_double()));
  EXPECT_TRUE(std::signbit(*num("-1e-400").to_double()));
  EXPECT_TRUE(std::signbit(*num("-0.0001e-999").to_double()));
  // A string holding digits is not a number, so there is no double.
  EXPECT_EQ(Value::string("1").to_double(), std::nullopt);
}

TEST(JsonNumber, ToInt64AcceptsExactIntegersOnly) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  // The exponent is applied exactly: "0.00001e5" is 1 and "0e400" is 0 despite its exponent.
  // "1e19" is above the int64 maximum of 9223372036854775807, so it is empty.
  const Case cases[] = {
      {"0", 0},
      {"-0", 0},
      {"42", 42},
      {"1e2", 100},
      {"1E+2", 100},
      {"1.0", 1},
      {"1.50e1", 15},
      {"10e-1", 1},
      {"0.00001e5", 1},
      {"0e400", 0},
      {"1e18", 1'000'000'000'000'000'000},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"12345678901234567890", std::nullopt},
      {"1e19", std::nullopt},
      {"1e400", std::nullopt},
      {"1.5", std::nullopt},
      {"1e-1", std::nullopt},
      {"1e-400", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(num(c.text).to_int64(), c.value) << c.text;
  }
  // A null value has no integer.
  EXPECT_EQ(Value().to_int64(), std::nullopt);
}

TEST(JsonNumber, MadeInCodeWritesShortestText) {
  struct Case {
    Value value;
    const char* text;
  };
  // Shortest round-trip text: 100.0 is written as "100", and exponents carry a sign and at least
  // two digits ("1e+21", "1.5e-07"). NaN and infinity become null.
  const Case cases[] = {
      {Value::real(0.1), "0.1"},
      {Value::real(-0.0), "-0"},
      {Value::real(100.0), "100"},
      {Value::real(1e21), "1e+21"},
      {Value::real(1.5e-7), "1.5e-07"},
      {Value::real(5e-324), "5e-324"},
      {Value::real(std::nan("")), "null"},
      {Value::real(-std::numeric_limits<double>::infinity()), "null"},
      {Value::integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Value::integer(0), "0"},
      {Value::unsigned_integer(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write(c.value), c.text);
  }
  // Writing a double and reading it back must give the same double for these values that have no
  // short exact decimal.
  for (double d : {0.1 + 0.2, 1.0 / 3, 123456.789, 1e-300, 2.5e300}) {
    EXPECT_EQ(Value::real(d).to_double(), d);
  }
}

TEST(JsonValueLength, AValueEndsWhereItsBracketsCloseOrItsTokenStops) {
  // In the first case the "]}" inside the string is skipped, and the value ends at byte 20, before
  // ",2". In "-0:" the colon ends the scalar at 2. An unclosed string or bracket gives nullopt.
  const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases = {
      {R"({"a":[1,{"b":"]}"}]},2)", 20},
      {R"(["\"]", "\\"] ])", 13},
      {R"("ab\"c",1)", 7},
      {"123.5e2]", 7},
      {"true  ", 4},
      {"null", 4},
      {"-0:", 2},
      {R"({"a":"b)", std::nullopt},
      {R"([[1])", std::nullopt},
      {R"("ab\")", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, length] : cases) {
    EXPECT_EQ(value_length(text), length) << text;
  }
}

TEST(JsonWrite, EscapesQuotesBackslashesAndControlCharacters) {
  std::string all_controls;
  for (int c = 0; c < 0x20; ++c) all_controls.push_back(static_cast<char>(c));
  EXPECT_EQ(quote(all_controls),
            R"("\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
            R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c)"
            R"(\u001d\u001e\u001f")");
  // '/', byte 0x7F and non-ASCII text are written raw; only the quote and the backslash are
  // escaped.
  EXPECT_EQ(quote("\"\\/\x7F مرحبا 😀"), "\"\\\"\\\\/\x7F مرحبا 😀\"");
  EXPECT_EQ(write(Value::object({{"a\"b", Value::string("\n")}})), R"({"a\"b":"\n"})");
}

TEST(JsonValue, EqualityComparesStructure) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {R"({"a":1,"b":[true,null]})", R"({"b":[true,null],"a":1})", true},
      {R"({"a":{"x":1,"y":2}})", R"({"a":{"y":2,"x":1}})", true},
      {"[1,2]", "[2,1]", false},
      {"100", "100.0", false},
      {"1e2", "100", false},
      {R"("1")", "1", false},
      {"null", "false", false},
      {"[]", "{}", false},
      {R"({"a":1})", R"({"a":1,"b":2})", false},
      {R"({"a":1,"b":2})", R"({"a":1,"c":2})", false},
      {R"({"a":[1,{"x":null}]})", R"({"a":[1,{"x":false}]})", false},
      {R"("سلام")", R"("\u0633\u0644\u0627\u0645")", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parsed(c.a) == parsed(c.b), c.equal) << c.a << " vs " << c.b;
  }
  // Large objects are matched by an index rather than by scanning.
  Object forward, backward;
  // The same 50 members are added in opposite orders; member order does not affect equality.
  for (int i = 0; i < 50; ++i) forward.emplace_back("k" + std::to_string(i), Value::integer(i));
  for (int i = 49; i >= 0; --i) backward.emplace_back("k" + std::to_string(i), Value::integer(i));
  EXPECT_TRUE(Value::object(forward) == Value::object(backward));
  // Changing one value among the 50 members makes the objects unequal.
  backward[3].second = Value::integer(-1);
  EXPECT_FALSE(Value::object(forward) == Value::object(backward));
}

TEST(JsonValue, ObjectHelpers) {
  Value v = parsed(R"({"a":1,"b":2,"c":3})");
  // Setting an existing key replaces its value in place; a new key is appended at the end.
  v.set("b", Value::string("two"));
  v.set("d", Value());
  EXPECT_EQ(write(v), R"({"a":1,"b":"two","c":3,"d":null})");
  EXPECT_TRUE(v.erase("a"));
  // After the first erase the key is gone, so a second erase finds nothing and gives false.
  EXPECT_FALSE(v.erase("a"));
  EXPECT_EQ(write(v), R"({"b":"two","c":3,"d":null})");
  ASSERT_NE(v.find("c"), nullptr);
  EXPECT_EQ(v.find("c")->number_text(), "3");
  *v.find("c") = Value::boolean(false);
  EXPECT_EQ(write(v), R"({"b":"two","c":false,"d":null})");
  EXPECT_EQ(v.find("zz"), nullptr);

  Value list = parsed("[1]");
  EXPECT_EQ(list.find("a"), nullptr);
  EXPECT_FALSE(list.erase("a"));
  // find and erase on a non-object quietly give nullptr and false, but set asserts with this
  // message.
  EXPECT_DEATH(list.set("a", Value()), "value is not an object");
}

TEST(JsonValue, KindsAndAccessors) {
  const Value v = parsed(R"([null,true,1.50,"s",[],{}])");
  const std::vector<Kind> kinds = {Kind::kNull,   Kind::kBool,  Kind::kNumber,
                                   Kind::kString, Kind::kArray, Kind::kObject};
  ASSERT_EQ(v.items().size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(v.items()[i].kind(), kinds[i]);
  EXPECT_TRUE(v.items()[1].as_bool());
  EXPECT_EQ(v.items()[2].number_text(), "1.50");
  // Calling an accessor of the wrong kind asserts with a message that names the expected kind.
  EXPECT_DEATH((void)v.items()[3].number_text(), "value is not a number");
}

}  // namespace
}  // namespace qelvo::json
