/*
 * Checks parse against a table of expected results and against the failure text each broken input
 * should give, then covers worked examples of component splitting, libidn2's stricter or differing
 * readings, UTF-8 repair, and file_url_from_path round trips. Each test calls parse or
 * file_url_from_path directly and compares either one component or the serialize output, and no
 * state is shared between tests.
 */
#include "url/url.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qelvo::url {
namespace {

using namespace std::literals;

// One row of the included table: when parses is false the other fields are not read; otherwise
// each field is compared as text, with an absent host or port standing for the empty text.
struct GoldenCase {
  std::string_view input;
  bool parses;
  std::string_view href;
  std::string_view hostname;
  std::string_view port;
  std::string_view pathname;
};

// What a reference URL Standard parser makes of each input (see make_golden.mjs).
constexpr GoldenCase kGolden[] = {
#include "url/url_golden.inc"
};

TEST(UrlParse, AgreesWithTheReferenceParser) {
  for (const GoldenCase& c : kGolden) {
    SCOPED_TRACE(testing::Message() << "input: \"" << c.input << "\"");
    const std::expected<Url, std::string> url = parse(c.input);
    if (!c.parses) {
      // gtest builds the streamed message only when the expectation fails, that is when url holds
      // a value, so url->serialize() is reached only then.
      EXPECT_FALSE(url.has_value()) << "parsed as " << url->serialize();
      continue;
    }
    // ASSERT rather than EXPECT, because the comparisons below dereference url; a failure ends the
    // whole test, not just this row.
    ASSERT_TRUE(url.has_value()) << url.error();
    EXPECT_EQ(url->serialize(), c.href);
    EXPECT_EQ(url->host.value_or(""), c.hostname);
    // A port equal to the scheme's default is stored as absent, so it compares as the empty text,
    // just as no port does.
    EXPECT_EQ(url->port ? std::to_string(*url->port) : "", c.port);
    EXPECT_EQ(url->pathname(), c.pathname);
  }
}

TEST(UrlParse, NamesTheProblemOfEachFailure) {
  const struct {
    std::string_view input;
    std::string_view error;
  } cases[] = {
      {"", kRelativeWithoutBase},
      {"example.com/a", kRelativeWithoutBase},
      {"1http://x", kRelativeWithoutBase},
      {"http://", kEmptyHost},
      {"http:", kEmptyHost},
      {"https://user@/", kEmptyHost},
      {"sc://:1/", kEmptyHost},
      {"https://x:65536/", kInvalidPort},
      {"https://x:8a/", kInvalidPort},
      {"http://1.2.3.4.5/", kInvalidIpv4},
      {"http://256.1.1.1/", kInvalidIpv4},
      {"http://x.09/", kInvalidIpv4},
      {"http://[1::2::3]/", kInvalidIpv6},
      {"http://[::1/", kInvalidIpv6},
      {"https://a b/", kInvalidDomainCharacter},
      {"https://a%3Cb/", kInvalidDomainCharacter},
      {"sc://a b/", kInvalidDomainCharacter},
      {"https://xn--a.com/", kInvalidIdn},
      {"https://a\u200cb.com/", kInvalidIdn},
  };
  for (const auto& c : cases) {
    const std::expected<Url, std::string> url = parse(c.input);
    ASSERT_FALSE(url.has_value()) << c.input << " parsed as " << url->serialize();
    EXPECT_EQ(url.error(), c.error) << c.input;
  }
}

TEST(UrlParse, KeepsTheComponentsApart) {
  // The userinfo ends at the last "@", so "p@ss" is the password and its "@" becomes %40, while
  // "%65" stays as written; "Bücher.DE" becomes xn--bcher-kva.de; "./" and "b/.." are removed,
  // leaving a and %D9%85; the Arabic letters in the query and fragment come back percent-encoded.
  const std::expected<Url, std::string> url =
      parse("HTTPS://Us%65r:p@ss@Bücher.DE:8443/a/./b/../%D9%85?q=ق#ف");
  ASSERT_TRUE(url.has_value()) << url.error();
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "Us%65r");
  EXPECT_EQ(url->password, "p%40ss");
  EXPECT_EQ(url->host, "xn--bcher-kva.de");
  EXPECT_EQ(url->port, 8443);
  EXPECT_FALSE(url->opaque_path);
  EXPECT_EQ(url->path, (std::vector<std::string>{"a", "%D9%85"}));
  EXPECT_EQ(url->query, "q=%D9%82");
  EXPECT_EQ(url->fragment, "%D9%81");

  // With no "//" after the scheme the rest is an opaque path, so there is no host and pathname()
  // returns the whole path text rather than "/" plus segments.
  const std::expected<Url, std::string> mail = parse("mailto:a@b.test?subject=x");
  ASSERT_TRUE(mail.has_value()) << mail.error();
  EXPECT_TRUE(mail->opaque_path);
  EXPECT_FALSE(mail->host.has_value());
  EXPECT_EQ(mail->pathname(), "a@b.test");
  EXPECT_EQ(mail->query, "subject=x");
  EXPECT_FALSE(mail->fragment.has_value());
}

// libidn2 applies IDNA2008's rules to international labels, which are stricter than the URL
// Standard's settings; these names are refused here though a browser accepts them. Plain ASCII
// labels keep the standard's leniency.
TEST(UrlParse, RefusesWhatIdna2008RefusesInInternationalLabels) {
  for (const std::string_view input :
       {"https://☃.net/"sv, "https://😀.com/"sv, "https://-ü.com/"sv, "https://ü-.com/"sv}) {
    const std::expected<Url, std::string> url = parse(input);
    ASSERT_FALSE(url.has_value()) << input << " parsed as " << url->serialize();
    EXPECT_EQ(url.error(), kInvalidIdn) << input;
  }
  // Plain ASCII labels are only lower-cased, so a leading "-" and "--" in third and fourth place
  // pass here, though the same shapes fail in an international label above.
  const std::expected<Url, std::string> ascii = parse("https://-x.ab--c.com/");
  ASSERT_TRUE(ascii.has_value()) << ascii.error();
  EXPECT_EQ(ascii->serialize(), "https://-x.ab--c.com/");
}

// The system's libidn2 reads a few code points by an older Unicode table than the standard's
// current one: capital sharp s became "ß" (a browser goes to xn--zca.com for "ẞ.com", not to
// ss.com), and U+1171E a spacing mark that a right-to-left label may not hold. A label holding
// one is refused wherever it stands, however it is written; its neighbours are unchanged.
TEST(UrlParse, RefusesLabelsTheSystemTableReadsOtherwise) {
  // Every spelling must fail: mixed case, a middle label, the ideographic full stop as the dot,
  // the percent-encoded form (decoded before mapping) and a one-label host.
  for (const std::string_view input : {
           "https://\u1E9E.com/x"sv,
           "https://FA\u1E9E.de/"sv,
           "https://fa\u1E9E.de/"sv,
           "https://stra\u1E9Ee.example/"sv,
           "https://a.\u1E9E.com/"sv,
           "https://\u1E9E\u3002com/"sv,
           "https://%E1%BA%9E.com/"sv,
           "https://\u1E9E/"sv,
           "https://\u0627\U0001171E.com/"sv,
           "https://a\U0001171E.com/"sv,
       }) {
    const std::expected<Url, std::string> url = parse(input);
    ASSERT_FALSE(url.has_value()) << input << " parsed as " << url->serialize();
    EXPECT_EQ(url.error(), kInvalidIdn) << input;
  }
  const struct {
    std::string_view input;
    std::string_view host;
  } neighbours[] = {
      {"https://\u00DF.com/", "xn--zca.com"}, {"https://fa\u00DF.de/", "xn--fa-hia.de"},
      {"https://FASS.de/", "fass.de"},        {"https://\u1E9C.com/", "xn--ikg.com"},
      {"https://\u1E9F.com/", "xn--lkg.com"}, {"https://a\U0001171D.com/", "xn--a-0p0j.com"},
  };
  for (const auto& c : neighbours) {
    const std::expected<Url, std::string> url = parse(c.input);
    ASSERT_TRUE(url.has_value()) << c.input << ": " << url.error();
    EXPECT_EQ(url->host, c.host) << c.input;
  }
}

// Each invalid sequence becomes U+FFFD, serialised as %EF%BF%BD; the last input is valid UTF-8, so
// its bytes are only percent-encoded.
TEST(UrlParse, ReadsBrokenUtf8AsReplacementCharacters) {
  const struct {
    std::string_view input;
    std::string_view href;
  } cases[] = {
      {"https://x/a\xC3", "https://x/a%EF%BF%BD"},
      {"https://x/\xED\xA0\x80z", "https://x/%EF%BF%BD%EF%BF%BD%EF%BF%BDz"},
      {"https://x/\xF0\x9F\x98z", "https://x/%EF%BF%BDz"},
      {"https://x/\xC0\xAF", "https://x/%EF%BF%BD%EF%BF%BD"},
      {"https://x/\xF4\x90\x80\x80", "https://x/%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"https://x/\xF4\x8F\xBF\xBF", "https://x/%F4%8F%BF%BF"},
  };
  for (const auto& c : cases) {
    const std::expected<Url, std::string> url = parse(c.input);
    ASSERT_TRUE(url.has_value()) << url.error();
    EXPECT_EQ(url->serialize(), c.href);
  }
}

TEST(FileUrlFromPath, EncodesEverySegmentSoTheUrlNamesThatPath) {
  const struct {
    std::string_view path;
    std::string_view url;
  } cases[] = {
      {"/opt/qelvora/resources/help/index.html", "file:///opt/qelvora/resources/help/index.html"},
      {"/home/a b/#x/قسم/02.html", "file:///home/a%20b/%23x/%D9%82%D8%B3%D9%85/02.html"},
      {"/a%41\\b?c`{}<>\"", "file:///a%2541%5Cb%3Fc%60%7B%7D%3C%3E%22"},
      {"/x\xFFy", "file:///x%FFy"},
      {"/", "file:///"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> url = file_url_from_path(c.path);
    ASSERT_TRUE(url.has_value()) << c.path;
    EXPECT_EQ(*url, c.url);
    // Parsing it back changes nothing.
    const std::expected<Url, std::string> parsed = parse(*url);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->serialize(), c.url);
  }
  EXPECT_FALSE(file_url_from_path("resources/help/index.html").has_value());
  EXPECT_FALSE(file_url_from_path("").has_value());
}

}  // namespace
}  // namespace qelvo::url
