// Versions, release dates and the release manifest.
#include "update/update.h"

#include <gtest/gtest.h>

namespace qelvo::update {
namespace {

// Each case splits an executable path into an install folder and the executable's path inside it.
// When the executable sits in a folder named "bin", the folder above "bin" is the install folder
// and the name keeps its "bin/" prefix; otherwise the executable's own folder is the install
// folder. The "/bin/qelvora" case shows the rule never climbs to the root: the answer is "/bin"
// and "qelvora", not "/" and "bin/qelvora".
TEST(ProgramFolderTest, TheInstalledEditionIsReplacedAboveItsBinFolder) {
  struct Case {
    const char* executable;
    const char* install_folder;
    const char* executable_name;
  };
  const Case cases[] = {
      {"/home/a/.local/lib/com.example.app/bin/qelvora", "/home/a/.local/lib/com.example.app",
       "bin/qelvora"},
      {"/opt/qelvora/bin/qelvora", "/opt/qelvora", "bin/qelvora"},
      // A portable copy, or a program in a folder of its own.
      {"/media/stick/Qelvora/qelvora", "/media/stick/Qelvora", "qelvora"},
      {"/home/a/binaries/qelvora", "/home/a/binaries", "qelvora"},
      // Never the root itself.
      {"/bin/qelvora", "/bin", "qelvora"},
  };
  for (const Case& c : cases) {
    // program_folder answers a two-member result that unpacks in order into the install folder and
    // the relative executable name.
    const auto [install_folder, executable_name] = program_folder(c.executable);
    EXPECT_EQ(install_folder, c.install_folder) << c.executable;
    EXPECT_EQ(executable_name, c.executable_name) << c.executable;
  }
}

// Only the numbers before any "-" or "+" are compared, and a missing part counts as zero, so "1.2"
// and "1.2.0" are equal and neither is newer. A suffix never makes a version newer or older:
// "1.2.0-beta" against "1.2.0" is equal, so false. Malformed text on either side, such as a "v"
// prefix, an empty group, a trailing dot or a space in the suffix, answers false. A part too long
// for 64 bits still ranks above a small one.
TEST(VersionTest, NewerFollowsTheNumbersOfTheDottedCore) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  };
  const Case cases[] = {
      {"1.10", "1.9.9", true},
      {"1.2", "1.2.0", false},
      {"1.2.0", "1.2", false},
      {"1.3.0-beta", "1.2.9", true},
      {"1.2.0-beta", "1.2.0", false},
      {"1.2.1", "1.2.0", true},
      {"1.2.0", "1.2.1", false},
      {"2", "1.99.99", true},
      {"1.2.0+build.7", "1.1", true},
      {"v1.3.0", "1.2.0", false},
      {"1.3.0", "v1.2.0", false},
      {"1..3", "1.2", false},
      {"1.3.", "1.2", false},
      {"1.3-", "1.2", false},
      {"1.3-be ta", "1.2", false},
      {"", "1.2.0", false},
      {"99999999999999999999999.0", "1.2.0", true},
  };
  // The streamed text names the failing pair, because every case runs inside this one test.
  for (const Case& c : cases) {
    EXPECT_EQ(is_newer_version(c.candidate, c.current), c.newer)
        << c.candidate << " against " << c.current;
  }
}

// A version needs at least one digit in every dot-separated group. An optional "-" or "+" must be
// followed by at least one letter, digit, dot or hyphen. Leading or trailing spaces are refused.
TEST(VersionTest, VersionTextsAreDottedDigitsWithAnOptionalSuffix) {
  for (const char* good : {"1", "1.2.0", "10.0.1-rc.1", "1.2+build-5", "0.0.0-a"}) {
    EXPECT_TRUE(is_version_text(good)) << good;
  }
  for (const char* bad : {"", ".1", "1.", "1..2", "a1.2", "1.2-", "1.2-_x", " 1.2", "1.2 "}) {
    EXPECT_FALSE(is_version_text(bad)) << bad;
  }
}

// The checks are strict. A leap day passes in 2024 but not in 2025. Second 60 is allowed, and so
// are a lower-case "t" and "z". A fraction needs at least one digit. An offset needs "Z" or
// "+HH:MM" with an hour below 24, and nothing may follow it.
TEST(DateTest, Rfc3339DateTimesAreReadStrictly) {
  for (const char* good :
       {"2025-03-01T10:20:30Z", "2025-03-01t10:20:30z", "2024-02-29T23:59:60.123+03:00",
        "2025-12-31T00:00:00-05:30", "2025-06-01T12:00:00.5Z"}) {
    EXPECT_TRUE(is_rfc3339_date_time(good)) << good;
  }
  for (const char* bad :
       {"", "2025-03-01", "2025-03-01 10:20:30Z", "2025-02-29T10:00:00Z", "2025-13-01T10:00:00Z",
        "2025-04-31T10:00:00Z", "2025-03-01T24:00:00Z", "2025-03-01T10:60:00Z",
        "2025-03-01T10:20:30", "2025-03-01T10:20:30.Z", "2025-03-01T10:20:30+0300",
        "2025-03-01T10:20:30+24:00", "2025-03-01T10:20:30Zjunk", "March 1, 2025"}) {
    EXPECT_FALSE(is_rfc3339_date_time(bad)) << bad;
  }
}

// A "platforms" object with a single linux-x86_64 entry holding an https address and a signature.
// Cases that are only about the version or the date append it so that they get past the package
// checks.
constexpr std::string_view kPackage =
    R"({"linux-x86_64":{"url":"https://example.org/q-1.3.0.tar.gz","signature":"c2ln"}})";

// Wraps JSON members in braces, so cases can be written as member lists.
std::string manifest(std::string_view fields) {
  return "{" + std::string(fields) + "}";
}

// parse_release_manifest answers an expected holding an optional. An error means the manifest was
// refused, and an empty optional means it was read but offers no update. This case fills both
// layers.
TEST(ManifestTest, ANewerReleaseIsReadWithItsPackageForThisPlatform) {
  auto release = parse_release_manifest(
      manifest(
          R"("version":"1.3.0","notes":"line one\nline two","pub_date":"2025-05-01T10:00:00Z",)"
          R"("platforms":)" +
          std::string(kPackage)),
      "1.2.0");
  // The first layer is the refusal check; its error text explains a failure here.
  ASSERT_TRUE(release.has_value()) << release.error();
  ASSERT_TRUE(release->has_value());
  const Release& r = **release;
  EXPECT_EQ(r.version, "1.3.0");
  EXPECT_EQ(r.current_version, "1.2.0");
  // The JSON "\n" escape arrives as a real newline in notes.
  EXPECT_EQ(r.notes, "line one\nline two");
  EXPECT_EQ(r.date, "2025-05-01T10:00:00Z");
  EXPECT_EQ(r.url, "https://example.org/q-1.3.0.tar.gz");
  EXPECT_EQ(r.signature, "c2ln");
  // raw keeps the whole parsed manifest object, so members the Release fields do not copy are
  // still reachable.
  ASSERT_TRUE(r.raw.is_object());
  EXPECT_EQ(r.raw.find("version")->as_string(), "1.3.0");
}

// Without "platforms", the url and signature are read from the top level. Missing notes and
// pub_date become empty strings, not refusals.
TEST(ManifestTest, TopLevelPackageServesAManifestWithoutPlatforms) {
  auto release = parse_release_manifest(
      R"({"version":"1.2.1","url":"https://example.org/p.tar.gz","signature":"c2ln"})", "1.2.0");
  ASSERT_TRUE(release.has_value()) << release.error();
  ASSERT_TRUE(release->has_value());
  EXPECT_EQ((*release)->url, "https://example.org/p.tar.gz");
  EXPECT_EQ((*release)->notes, "");
  EXPECT_EQ((*release)->date, "");
}

// Equal, older, shorter-but-equal and suffixed-equal versions are all successes with no Release,
// even though the package is valid.
TEST(ManifestTest, OlderAndEqualVersionsAreNoUpdate) {
  for (const char* version : {"1.2.0", "1.1.9", "1.2", "1.2.0-beta"}) {
    auto release = parse_release_manifest(manifest(R"("version":")" + std::string(version) +
                                                   R"(","platforms":)" + std::string(kPackage)),
                                          "1.2.0");
    ASSERT_TRUE(release.has_value()) << version << ": " << release.error();
    EXPECT_FALSE(release->has_value()) << version;
  }
}

// Text that is not a JSON object, or has no string "version", gives the generic kNotAValidRelease.
// Each later fault names the member and echoes its value, and a numeric pub_date is echoed as its
// digits. A missing url and an empty signature share one message. A plain http address is refused.
TEST(ManifestTest, RefusalsNameTheirFault) {
  struct Case {
    std::string text;
    std::string failure;
  };
  const std::string not_valid(kNotAValidRelease);
  const std::string platforms = R"(,"platforms":)" + std::string(kPackage);
  const Case cases[] = {
      {"<html>down for maintenance</html>", not_valid},
      {"", not_valid},
      {"[]", not_valid},
      {R"({"notes":"no version"})", not_valid},
      {R"({"version":130})", not_valid},
      {manifest(R"("version":"v1.3")" + platforms),
       "The release's version is not a version number: v1.3"},
      {manifest(R"("version":"1.3.0","pub_date":"yesterday")" + platforms),
       "The release's pub_date is not an RFC 3339 date-time: yesterday"},
      {manifest(R"("version":"1.3.0","pub_date":20250501)" + platforms),
       "The release's pub_date is not an RFC 3339 date-time: 20250501"},
      {manifest(
           R"("version":"1.3.0","platforms":{"windows-x86_64":{"url":"https://e/x","signature":"s"}})"),
       "The release offers no package for linux-x86_64"},
      {manifest(R"("version":"1.3.0","platforms":{"linux-x86_64":{"url":"https://e/x"}})"),
       "The release names no package address and signature for linux-x86_64"},
      {manifest(R"("version":"1.3.0","url":"https://e/x","signature":"")"),
       "The release names no package address and signature for linux-x86_64"},
      {manifest(
           R"("version":"1.3.0","platforms":{"linux-x86_64":{"url":"http://e/x","signature":"s"}})"),
       "The release's package address must use https: http://e/x"},
  };
  // Each case is parsed against current version "1.2.0", so "1.3.0" would otherwise be an update.
  for (const Case& c : cases) {
    auto release = parse_release_manifest(c.text, "1.2.0");
    ASSERT_FALSE(release.has_value()) << c.text;
    EXPECT_EQ(release.error(), c.failure) << c.text;
  }
}

}  // namespace
}  // namespace qelvo::update

namespace qelvo::update {
namespace {

// download_event_json puts its first argument in "rid" and the Kind's name in "event". "data"
// carries "contentLength" for Started only when the length is known, "chunkLength" for Progress,
// and nothing for Finished.
TEST(DownloadEventTest, ThePagesPayloadNamesTheReleaseAndTheEvent) {
  using Kind = DownloadEvent::Kind;
  struct Case {
    DownloadEvent event;
    const char* json;
  };
  const Case cases[] = {
      {{Kind::kStarted, 1234, 0}, R"({"rid":3,"event":"Started","data":{"contentLength":1234}})"},
      {{Kind::kStarted, std::nullopt, 0}, R"({"rid":3,"event":"Started","data":{}})"},
      {{Kind::kProgress, std::nullopt, 65536},
       R"({"rid":3,"event":"Progress","data":{"chunkLength":65536}})"},
      {{Kind::kFinished, std::nullopt, 0}, R"({"rid":3,"event":"Finished","data":{}})"},
  };
  // Compares exact strings, so member order and the absence of spaces are part of the contract.
  for (const Case& c : cases) EXPECT_EQ(download_event_json(3, c.event), c.json);
}

}  // namespace
}  // namespace qelvo::update
