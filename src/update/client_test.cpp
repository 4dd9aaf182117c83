// The whole client against a real HTTPS server on 127.0.0.1 whose certificate authority is made
// here, with packages signed here, installing into a throw-away install folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include "testing/calls.h"
#include "testing/test_folder.h"
#include "testing/update_fixtures.h"
#include "update/commands.h"
#include "update/update.h"

namespace qelvo::update {
namespace {

using ::qelvo::testing::read_file;
using ::qelvo::testing::TestFolder;
using ::qelvo::testing::write_file;
namespace t = testing;

// Collects the names of the entries directly inside `folder`, without descending into subfolders;
// as a set it compares regardless of the order the directory listing gives, which is how the tests
// check that nothing was left beside the install folder.
std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Sets an environment variable for the length of a test.
class ScopedVariable {
 public:
  // The last argument 1 makes setenv replace a value already set. The destructor unsets the
  // variable instead of restoring an earlier value, so any value present before the test is gone
  // afterwards.
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() { unsetenv(name_); }

 private:
  // Only the pointer is kept, not a copy, so the name must outlive the object; every use here
  // passes a string literal.
  const char* name_;
};

// Bytes that do not compress, so that the package is large enough for several progress events.
std::string noise(std::size_t size) {
  // Fills `size` bytes from a fixed-seed linear congruential step, so every run produces the same
  // package bytes and the same signature.
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    // Takes the top eight bits of each state, because the low bits of a generator with a
    // power-of-two modulus repeat with short periods and would compress.
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The 300000 bytes of noise keep the gzip package above 300 kB. That size is what the
// truncated-download case (which cuts 1000 bytes and asserts more than 100000) and the 100000-byte
// limit case rely on.
const std::vector<t::Entry> kNewProgram = {
    t::file("qelvora", "#!/bin/sh\necho 1.3.0\n" + noise(300'000), 0755),
    t::folder("resources"),
    t::folder("resources/help"),
    t::file("resources/help/index.html", "<h1>help 1.3.0</h1>"),
};

// Members are built in declaration order, so `folder` exists before the server writes its CA to
// folder/ca.pem; that file is why "ca.pem" appears among the names expected beside the install
// folder.
class ClientTest : public ::testing::Test {
 protected:
  TestFolder folder;
  t::HttpsServer server{folder / "ca.pem"};
  t::TestKey key = t::make_key();
  std::string install = folder / "app";
  std::string data = folder / "data";

  // Lays down an installed 1.2.0 program, with a help page that tests compare after an install,
  // and a data folder whose tree must stay unchanged whatever the install does.
  void SetUp() override {
    // The client takes proxies from the environment; none may stand between it and 127.0.0.1.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
    std::filesystem::create_directories(install + "/resources/help");
    write_file(install + "/qelvora", "#!/bin/sh\necho 1.2.0\n");
    std::filesystem::permissions(install + "/qelvora", std::filesystem::perms(0755));
    write_file(install + "/resources/help/index.html", "<h1>help 1.2.0</h1>");
    std::filesystem::create_directories(data + "/Backups");
    write_file(data + "/qelvo.sqlite", "the household");
  }

  // An Installation with an empty install_folder selects the fixture's own install and data
  // folders; the last field is the flag that the portable case below sets to true.
  UpdateClient client(Installation where = {}, Limits limits = {}) {
    if (where.install_folder.empty()) where = {install, "qelvora", data, false};
    UpdaterSettings settings;
    settings.endpoint = server.url("/latest.json");
    settings.public_key = key.setting();
    // The offered version is compared against this: 1.1.9 and 1.2.0 give no update, 1.3.0 does.
    settings.current_version = "1.2.0";
    // Trusts the test CA, so the HTTPS server's certificate verifies; without it the check fails
    // as in AnUntrustedCertificateIsRefused.
    settings.network.ca_file = server.ca_file();
    settings.network.user_agent = "Qelvora/1.2.0";
    settings.limits = limits;
    return UpdateClient(std::move(settings), std::move(where));
  }

  // Builds the manifest by string concatenation with no escaping, so version, URL and signature
  // must not contain quotes or backslashes. Each call replaces the /latest.json route.
  void offer(const std::string& version, const std::string& package_url,
             const std::string& signature) {
    server.route("/latest.json",
                 {.body = R"({"version":")" + version +
                          R"(","notes":"Faster reports","pub_date":"2025-05-01T10:00:00Z",)"
                          R"("platforms":{"linux-x86_64":{"url":")" +
                          package_url + R"(","signature":")" + signature + R"("}}})"});
  }

  // Offers 1.3.0 with `package` served as `served` (the package itself unless told otherwise).
  void offer_package(const std::string& package, const std::string& signature,
                     std::optional<std::string> served = {}) {
    // Serving bytes other than the signed ones lets a case present a valid signature over
    // different content.
    server.route("/pkg.tar.gz", {.body = served.value_or(package)});
    offer("1.3.0", server.url("/pkg.tar.gz"), signature);
  }
};

// The outer expected carries a failure and the inner optional an offer. All three answers here
// must be successes whose optional is empty. The signature string is never checked, because
// nothing is downloaded.
TEST_F(ClientTest, NoUpdateWhenTheServiceAnswers204OrAnOlderOrEqualVersion) {
  server.route("/latest.json", {.status = 204});
  auto none = client().check();
  ASSERT_TRUE(none.has_value()) << none.error();
  EXPECT_FALSE(none->has_value());
  for (const char* version : {"1.1.9", "1.2.0"}) {
    offer(version, server.url("/pkg.tar.gz"), "c2ln");
    auto answer = client().check();
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_FALSE(answer->has_value()) << version;
  }
}

TEST_F(ClientTest, ANewerReleaseIsDownloadedWithItsEventsAndInstalled) {
  const std::string package = t::tar_gz(kNewProgram);
  // The package's address redirects once, over https.
  server.route("/moved.tar.gz",
               {.status = 302, .headers = {{"Location", server.url("/pkg.tar.gz")}}});
  server.route("/pkg.tar.gz", {.body = package});
  offer("1.3.0", server.url("/moved.tar.gz"), t::sign(package, key));
  // Snapshot of the data folder, which the install must not touch.
  const auto data_before = t::tree_of(data);

  UpdateClient updater = client();
  auto checked = updater.check();
  ASSERT_TRUE(checked.has_value()) << checked.error();
  ASSERT_TRUE(checked->has_value());
  // The rid is written as the JSON number 1, since this is the first offer this client makes. The
  // fields under other names are the manifest's values renamed, and rawJson carries the manifest
  // as received.
  const json::Value& offered = **checked;
  EXPECT_EQ(json::write(*offered.find("rid")), "1");
  EXPECT_EQ(offered.find("version")->as_string(), "1.3.0");
  EXPECT_EQ(offered.find("currentVersion")->as_string(), "1.2.0");
  EXPECT_EQ(offered.find("date")->as_string(), "2025-05-01T10:00:00Z");
  EXPECT_EQ(offered.find("body")->as_string(), "Faster reports");
  EXPECT_EQ(offered.find("rawJson")->find("version")->as_string(), "1.3.0");

  std::vector<DownloadEvent> events;
  auto installed =
      updater.download_and_install(1, [&](const DownloadEvent& event) { events.push_back(event); });
  ASSERT_TRUE(installed.has_value()) << installed.error();

  // At least Started, one Progress and Finished.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, DownloadEvent::Kind::kStarted);
  // The length reported is the package's, not that of the 302 response met first on the way to it.
  EXPECT_EQ(events.front().content_length, package.size());
  EXPECT_EQ(events.back().kind, DownloadEvent::Kind::kFinished);
  std::uint64_t received = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, DownloadEvent::Kind::kProgress) << i;
    // Pieces of at least 64 KiB, the rest in the last one.
    if (i + 2 < events.size()) {
      EXPECT_GE(events[i].chunk_length, 65536u) << i;
    }
    EXPECT_GT(events[i].chunk_length, 0u) << i;
    received += events[i].chunk_length;
  }
  // The chunk lengths add up to exactly the package, so no bytes from the redirect response were
  // counted and none were counted twice.
  EXPECT_EQ(received, package.size());
  EXPECT_GE(events.size(), 6u);  // 300 kB in pieces of at least 64 KiB

  EXPECT_EQ(read_file(install + "/resources/help/index.html"), "<h1>help 1.3.0</h1>");
  EXPECT_TRUE(read_file(install + "/qelvora").starts_with("#!/bin/sh\necho 1.3.0\n"));
  EXPECT_EQ(t::tree_of(data), data_before);
  // Nothing of the staging folder is left beside the program.
  EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"app", "ca.pem", "data"}));
  // One check, one request to the redirecting address, one to its target, and no retries.
  EXPECT_EQ(server.requests(),
            (std::vector<std::string>{"/latest.json", "/moved.tar.gz", "/pkg.tar.gz"}));
}

TEST_F(ClientTest, TheInstalledEditionIsReplacedWholeAboveItsBinFolder) {
  // The layout of the installed edition's package: the program in bin/, the desktop's files in
  // share/, install.sh at the top.
  const auto edition = [](const std::string& version) {
    return std::vector<t::Entry>{
        t::file("install.sh", "#!/bin/sh\n# " + version + "\n", 0755),
        t::folder("bin"),
        t::file("bin/qelvora", "#!/bin/sh\necho " + version + "\n", 0755),
        t::folder("share"),
        t::folder("share/applications"),
        t::file("share/applications/com.example.app.desktop", "[Desktop Entry] " + version),
    };
  };
  const std::string prefix = folder / "edition";
  // Writes the 1.2.0 edition directly under the prefix, standing in for a previous install.
  for (const t::Entry& entry : edition("1.2.0")) {
    if (entry.kind == t::Entry::Kind::kFolder) {
      std::filesystem::create_directories(prefix + "/" + entry.path);
    } else {
      write_file(prefix + "/" + entry.path, entry.content);
    }
  }
  const std::string package = t::tar_gz(edition("1.3.0"));
  offer_package(package, t::sign(package, key));
  // The executable sits in bin/, and the checks below require the whole prefix, install.sh and
  // share/ included, to end up as the 1.3.0 edition.
  const auto [install_folder, executable_name] = program_folder(prefix + "/bin/qelvora");
  UpdateClient updater = client({install_folder, executable_name, data, false});
  ASSERT_TRUE(updater.check().has_value());
  auto installed = updater.download_and_install(1, [](const DownloadEvent&) {});
  ASSERT_TRUE(installed.has_value()) << installed.error();

  std::set<std::string> shipped;
  for (const t::Entry& entry : edition("1.3.0")) {
    shipped.insert(entry.path);
    if (entry.kind == t::Entry::Kind::kFile) {
      EXPECT_EQ(read_file(prefix + "/" + entry.path), entry.content) << entry.path;
    }
  }
  std::set<std::string> present;
  // tree_of keys are paths relative to the prefix. Equality with the shipped paths means nothing
  // old was left and nothing new is missing.
  for (const auto& [path, description] : t::tree_of(prefix)) present.insert(path);
  EXPECT_EQ(present, shipped);
  EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"app", "ca.pem", "data", "edition"}));
}

TEST_F(ClientTest, RefusedUpdatesLeaveTheInstallFolderByteIdentical) {
  const std::string package = t::tar_gz(kNewProgram);
  const std::string good = t::sign(package, key);
  std::string flipped = package;
  // Flips the lowest bit of the middle byte, while `good` stays the signature of the unflipped
  // bytes.
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x01);
  t::TestKey other = t::make_key();
  // Changing the first id byte guarantees the two key ids differ, even if make_key happened to
  // produce equal ones.
  other.id[0] = static_cast<std::uint8_t>(key.id[0] ^ 0xff);
  // A plain 8-byte copy of the changed id, from which the expected message is built.
  std::uint8_t other_id[8];
  std::copy(std::begin(other.id), std::end(other.id), other_id);
  // Each archive is correctly signed with the update key, so only its paths can cause the refusal.
  auto signed_package = [&](std::vector<t::Entry> entries) {
    const std::string bytes = t::tar_gz(entries);
    return std::pair{bytes, t::sign(bytes, key)};
  };
  const auto program = t::file("qelvora", "new", 0755);
  // Each hostile archive still holds the program, so the refusal comes from the bad entry alone.
  const auto [escaping, escaping_signature] = signed_package({program, t::file("../x", "escaped")});
  const auto [absolute, absolute_signature] =
      signed_package({program, t::file(folder / "absolute", "escaped")});
  const auto [linking, linking_signature] = signed_package({program, t::symlink("out", "../data")});
  const std::string http_address = "http://127.0.0.1:1/pkg.tar.gz";

  // `limits` defaults to none, and only the size case sets it.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string failure;
    Limits limits = {};
  };
  const Case cases[] = {
      {"wrong key id", [&] { offer_package(package, t::sign(package, other)); },
       "The package was signed with the key " + key_id_text(other_id) +
           ", not with the update key " + key_id_text(key.id)},
      {"flipped byte in the package", [&] { offer_package(package, good, flipped); },
       "The package's signature does not match its content"},
      {"flipped byte in the signature",
       [&] { offer_package(package, t::flip_signature_byte(good)); },
       "The package's signature does not match its content"},
      {"changed trusted comment", [&] { offer_package(package, t::change_trusted_comment(good)); },
       "The signature's trusted comment does not match its global signature"},
      {"truncated download",
       [&] {
         // The server closes 1000 bytes short of the body, which is the count the expected message
         // names.
         server.route("/pkg.tar.gz", {.body = package, .cut_after = package.size() - 1000});
         ASSERT_GT(package.size(), 100'000u);
         offer("1.3.0", server.url("/pkg.tar.gz"), good);
       },
       "The package download failed: transfer closed with 1000 bytes remaining to read"},
      {"path with ..", [&] { offer_package(escaping, escaping_signature); },
       "The package holds a path with \"..\": \"../x\""},
      {"absolute path", [&] { offer_package(absolute, absolute_signature); },
       "The package holds an absolute path: \"" + folder / "absolute" + "\""},
      {"link leading outside", [&] { offer_package(linking, linking_signature); },
       "The package holds a link leading outside it: \"out\" -> \"../data\""},
      {"redirect to http",
       [&] {
         server.route("/pkg.tar.gz", {.status = 302, .headers = {{"Location", http_address}}});
         offer("1.3.0", server.url("/pkg.tar.gz"), good);
       },
       "The package download failed: Protocol \"http\" not supported or disabled in libcurl"},
      {"package not found", [&] { offer("1.3.0", server.url("/missing.tar.gz"), good); },
       "The package download failed with HTTP status 404"},
      {"package larger than an update may be", [&] { offer_package(package, good); },
       "The package is larger than the 100000 bytes an update may have",
       Limits{.package_bytes = 100'000}},
  };
  // Taken once, before any case runs. Each case must leave the install, the data and the folder
  // beside them exactly as they were, or every later case fails too.
  const auto install_before = t::tree_of(install);
  const auto data_before = t::tree_of(data);
  const auto beside_before = names_in(folder.path());
  for (const Case& c : cases) {
    // Each arrange replaces the routes the previous case set, on the same server.
    c.arrange();
    UpdateClient updater = client({}, c.limits);
    auto checked = updater.check();
    // Every case passes the check, so each failure below comes from the download or the install.
    ASSERT_TRUE(checked.has_value() && checked->has_value()) << c.what;
    auto installed = updater.download_and_install(1, [](const DownloadEvent&) {});
    ASSERT_FALSE(installed.has_value()) << c.what;
    EXPECT_EQ(installed.error(), c.failure) << c.what;
    EXPECT_EQ(t::tree_of(install), install_before) << c.what;
    EXPECT_EQ(t::tree_of(data), data_before) << c.what;
    EXPECT_EQ(names_in(folder.path()), beside_before) << c.what;
  }
  // The entries "../x" and the absolute path would have landed here if they had been unpacked
  // outside the staging folder.
  EXPECT_FALSE(std::filesystem::exists(folder / "absolute"));
  EXPECT_FALSE(std::filesystem::exists(folder / "x"));
}

TEST_F(ClientTest, ChecksThatCannotReadAReleaseFail) {
  struct Case {
    const char* what;
    t::Response manifest;
    std::string failure;
  };
  // "too large" is whitespace followed by {}, which would parse, so only the 1024-byte limit can
  // refuse it, with its 2002 bytes.
  const Case cases[] = {
      {"not JSON", {.body = "<html>maintenance</html>"}, std::string(kNotAValidRelease)},
      {"server error",
       {.status = 500, .body = "{}"},
       "The update service answered with HTTP status 500"},
      {"redirect to http",
       {.status = 302, .headers = {{"Location", "http://127.0.0.1:1/latest.json"}}},
       "Could not reach the update service: Protocol \"http\" not supported or disabled in "
       "libcurl"},
      {"too large",
       {.body = std::string(2000, ' ') + "{}"},
       "The update service's answer is larger than 1024 bytes"},
  };
  const auto install_before = t::tree_of(install);
  const auto beside_before = names_in(folder.path());
  for (const Case& c : cases) {
    server.route("/latest.json", c.manifest);
    // A fresh client for each case, with a manifest limit of 1024 bytes.
    auto checked = client({}, Limits{.manifest_bytes = 1024}).check();
    ASSERT_FALSE(checked.has_value()) << c.what;
    EXPECT_EQ(checked.error(), c.failure) << c.what;
    EXPECT_EQ(t::tree_of(install), install_before) << c.what;
    EXPECT_EQ(names_in(folder.path()), beside_before) << c.what;
  }
}

TEST_F(ClientTest, AServiceThatStopsSendingIsGivenUp) {
  std::promise<void> answer;
  std::shared_future<void> go = answer.get_future().share();
  // The handler blocks until `go` is set. The shared_future is copied into the lambda so the
  // server's thread can wait on it.
  server.route("/latest.json", {.status = 204, .before = [go] { go.wait(); }});
  UpdaterSettings settings;
  settings.endpoint = server.url("/latest.json");
  settings.current_version = "1.2.0";
  settings.network.ca_file = server.ca_file();
  // Gives up when less than one byte per second arrives over one second; the expected message
  // reports both of those numbers.
  settings.network.stall_seconds = 1;
  auto checked = UpdateClient(settings, {install, "qelvora", data, false}).check();
  // Releases the held response only after check has returned, so the test does not wait on the
  // server and the handler does not stay blocked.
  answer.set_value();
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error(),
            "Could not reach the update service: Operation too slow. Less than 1 bytes/sec "
            "transferred the last 1 seconds");
}

TEST_F(ClientTest, AtMostFiveRedirectsAreFollowed) {
  // /latest.json -> /hop1 -> ... -> /hop<count>, which answers 204.
  auto chain = [&](int count) {
    // Each call rewrites /latest.json and the hops, so chain(6) only adds /hop6 to the routes
    // chain(5) left.
    server.route("/latest.json", {.status = 302, .headers = {{"Location", server.url("/hop1")}}});
    for (int hop = 1; hop < count; ++hop) {
      server.route(
          "/hop" + std::to_string(hop),
          {.status = 302, .headers = {{"Location", server.url("/hop" + std::to_string(hop + 1))}}});
    }
    server.route("/hop" + std::to_string(count), {.status = 204});
  };
  chain(5);
  auto five = client().check();
  ASSERT_TRUE(five.has_value()) << five.error();
  EXPECT_FALSE(five->has_value());
  // Five redirects (latest to hop1, and on to hop5) are followed.
  EXPECT_EQ(server.requests().back(), "/hop5");

  chain(6);
  auto six = client().check();
  ASSERT_FALSE(six.has_value());
  EXPECT_EQ(six.error(), "Could not reach the update service: Maximum (5) redirects followed");
  // With six, following hop5 to hop6 would be the sixth redirect, so /hop6 is never requested and
  // hop5 is still the last request.
  EXPECT_EQ(server.requests().back(), "/hop5");
}

TEST_F(ClientTest, TheEnvironmentsProxyCarriesTheCheckAndTheDownload) {
  const std::string package = t::tar_gz(kNewProgram);
  offer_package(package, t::sign(package, key));
  t::ConnectProxy proxy;
  // Set after SetUp cleared the proxy variables and removed when `via` is destroyed, which happens
  // before `proxy` is destroyed.
  ScopedVariable via("https_proxy", proxy.url());
  UpdateClient updater = client();
  auto checked = updater.check();
  ASSERT_TRUE(checked.has_value()) << checked.error();
  ASSERT_TRUE(checked->has_value());
  std::vector<DownloadEvent> events;
  auto installed =
      updater.download_and_install(1, [&](const DownloadEvent& event) { events.push_back(event); });
  ASSERT_TRUE(installed.has_value()) << installed.error();

  const std::string target = "127.0.0.1:" + std::to_string(server.port());
  // One CONNECT tunnel for the check and one for the download, both to the test server's address.
  EXPECT_EQ(proxy.targets(), (std::vector<std::string>{target, target}));
  // The proxy's own answer to CONNECT is not the package's: one Started, with the package's size.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().kind, DownloadEvent::Kind::kStarted);
  EXPECT_EQ(events.front().content_length, package.size());
  // Exactly one Started, so the proxy's answer to CONNECT was not taken for the package's
  // response.
  EXPECT_EQ(std::ranges::count(events, DownloadEvent::Kind::kStarted, &DownloadEvent::kind), 1);
  EXPECT_EQ(events.back().kind, DownloadEvent::Kind::kFinished);
  EXPECT_EQ(read_file(install + "/resources/help/index.html"), "<h1>help 1.3.0</h1>");
}

TEST_F(ClientTest, AnUntrustedCertificateIsRefused) {
  offer("1.3.0", server.url("/pkg.tar.gz"), "c2ln");
  UpdaterSettings settings;
  settings.endpoint = server.url("/latest.json");
  settings.current_version = "1.2.0";  // the system's trust store, which knows no test CA
  // No public key is set either, since the check fails before anything would need it.
  auto checked = UpdateClient(settings, {install, "qelvora", data, false}).check();
  ASSERT_FALSE(checked.has_value());
  EXPECT_TRUE(
      checked.error().starts_with("Could not reach the update service: SSL certificate problem"))
      << checked.error();
}

TEST_F(ClientTest, InstallationsThatMustNotHappenAreRefusedBeforeAnyDownload) {
  const std::string package = t::tar_gz(kNewProgram);
  offer_package(package, t::sign(package, key));
  // A folder that holds the program among other things (as /usr/bin would).
  const std::string shared = folder / "shared";
  // The stray file other-program is what makes this folder one that must not be replaced.
  std::filesystem::create_directory(shared);
  write_file(shared + "/qelvora", "old");
  write_file(shared + "/other-program", "not ours");
  struct Case {
    const char* what;
    Installation where;
    std::int64_t rid;
    std::string failure;
  };
  const Case cases[] = {
      {"portable copy",
       {install, "qelvora", install + "/Data", true},
       1,
       std::string(kPortableRefusal)},
      {"data folder inside",
       {install, "qelvora", install + "/Data", false},
       1,
       "The program's folder holds the data folder, so it is not updated in place"},
      {"unknown release", {install, "qelvora", data, false}, 7, std::string(kUnknownRelease)},
      {"a folder shared with other files",
       {shared, "qelvora", data, false},
       1,
       "The program's folder holds files that are not part of the program (other-program), so it "
       "is not updated in place"},
  };
  for (const Case& c : cases) {
    // Taken for each case over the whole test folder, so a staging folder left by a refused
    // install would show up too.
    const auto before = t::tree_of(folder.path());
    UpdateClient updater = client(c.where);
    ASSERT_TRUE(updater.check().has_value()) << c.what;
    // The client just offered rid 1, so 7 names a release it never offered.
    auto installed = updater.download_and_install(c.rid, [](const DownloadEvent&) {});
    ASSERT_FALSE(installed.has_value()) << c.what;
    EXPECT_TRUE(installed.error() == c.failure) << c.what << ": " << installed.error();
    EXPECT_EQ(t::tree_of(folder.path()), before) << c.what;
  }
}

TEST_F(ClientTest, ASecondInstallWhileOneRunsIsRefused) {
  const std::string package = t::tar_gz(kNewProgram);
  std::promise<void> asked, answer;
  std::shared_future<void> go = answer.get_future().share();
  // The server signals that the package was requested, then holds the response until `go` is set.
  // `asked` is captured by reference and lives until the join below.
  server.route("/pkg.tar.gz", {.body = package, .before = [&asked, go] {
                                 asked.set_value();
                                 go.wait();
                               }});
  offer("1.3.0", server.url("/pkg.tar.gz"), t::sign(package, key));
  UpdateClient updater = client();
  ASSERT_TRUE(updater.check().has_value());
  std::expected<void, std::string> first;
  std::thread running(
      [&] { first = updater.download_and_install(1, [](const DownloadEvent&) {}); });
  // By now the first install has reached the download, so the second call overlaps it.
  asked.get_future().wait();
  // A second install on the same client while the first holds the download.
  auto second = updater.download_and_install(1, [](const DownloadEvent&) {});
  // Released only after the second call has returned; the join then lets the first install finish,
  // and it must succeed.
  answer.set_value();
  running.join();
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), kInstallRunning);
  EXPECT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(read_file(install + "/resources/help/index.html"), "<h1>help 1.3.0</h1>");
}

// An install that was killed leaves its staging folder beside the program; what such installs
// left goes, and nothing else beside the program does, however close its name or its kind.
TEST(RemoveStaleStaging, RemovesOnlyTheStagingFoldersNoInstallHolds) {
  TestFolder folder;
  const std::string install = folder / "app";
  std::filesystem::create_directories(install + "/bin");
  // Six letters or digits after the prefix are removed, as in these three. The kept names below
  // show that five (AbC12), seven (AbC1234), or six with a "-" or "." are not removed.
  const std::vector<std::string> stale = {".app-update-AbC123", ".app-update-000000",
                                          ".app-update-zzzzzz"};
  for (const std::string& name : stale) {
    std::filesystem::create_directories(folder / name + "/new/bin");
    write_file(folder / name + "/package.tar.gz", "part of a package");
    write_file(folder / name + "/new/bin/qelvora", "the new program");
  }
  // Kept: other names, other kinds, and a folder a running install holds.
  for (const char* name :
       {".app-update-AbC12", ".app-update-AbC1234", ".app-update-AbC12-", ".app-update-AbC12.",
        ".app-update-", ".APP-update-AbC123", ".other-update-AbC123", "app-update-AbC123",
        ".app-updateXAbC123", ".app-update-AbC123.old", "data", "target"}) {
    std::filesystem::create_directories(folder / name);
    write_file(folder / name + "/keep", name);
  }
  // A regular file and a symlink with names that match are kept, and the folder the link points to
  // survives, as read back below.
  write_file(folder / ".app-update-File00", "a file of that name");
  std::filesystem::create_directory_symlink(folder / "target", folder / ".app-update-Link00");
  std::filesystem::create_directories(folder / ".app-update-Held00");
  write_file(folder / ".app-update-Held00/package.tar.gz", "being downloaded");
  // Holds an exclusive flock on the folder, the way a running install would. The test expects a
  // folder locked like this to be kept.
  const int held = ::open((folder / ".app-update-Held00").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // Everything now present except the three stale folders; the removed paths are expected as full
  // paths, sorted, because the returned order is not compared.
  std::set<std::string> expected_names = names_in(folder.path());
  for (const std::string& name : stale) expected_names.erase(name);
  std::vector<std::string> expected_removed;
  for (const std::string& name : stale) expected_removed.push_back(folder / name);
  std::ranges::sort(expected_removed);

  // Nothing goes while the install folder is missing: a staging folder may then hold the only
  // copy of the program.
  const auto before = t::tree_of(folder.path());
  // With the install folder moved away, the call must remove nothing. Moving it back must leave
  // the tree as it was.
  std::filesystem::rename(install, folder / "app-moved");
  EXPECT_TRUE(remove_stale_staging(install).empty());
  std::filesystem::rename(folder / "app-moved", install);
  EXPECT_EQ(t::tree_of(folder.path()), before);

  std::vector<std::string> removed = remove_stale_staging(install);
  std::ranges::sort(removed);
  EXPECT_EQ(removed, expected_removed);
  EXPECT_EQ(names_in(folder.path()), expected_names);
  EXPECT_EQ(read_file(folder / "target/keep"), "target");
  EXPECT_EQ(read_file(folder / ".app-update-Held00/package.tar.gz"), "being downloaded");
  // "install/.." is the folder beside the program, so this reads the kept seven-character name
  // through the install path.
  EXPECT_EQ(read_file(install + "/../.app-update-AbC1234/keep"), ".app-update-AbC1234");
  ::close(held);
  // Once its install has ended, the held one goes too.
  EXPECT_EQ(remove_stale_staging(install), std::vector<std::string>{folder / ".app-update-Held00"});
}

TEST_F(ClientTest, AnInstallRemovesWhatKilledOnesLeftAndKeepsItsOwnFolder) {
  const std::string package = t::tar_gz(kNewProgram);
  // "Killed" is six letters, so this folder matches the stale pattern and should be removed when
  // the install starts.
  std::filesystem::create_directories(folder / ".app-update-Killed/new");
  write_file(folder / ".app-update-Killed/package.tar.gz", "half a package");
  std::promise<void> asked, answer;
  std::shared_future<void> go = answer.get_future().share();
  server.route("/pkg.tar.gz", {.body = package, .before = [&asked, go] {
                                 asked.set_value();
                                 go.wait();
                               }});
  offer("1.3.0", server.url("/pkg.tar.gz"), t::sign(package, key));
  UpdateClient updater = client();
  ASSERT_TRUE(updater.check().has_value());
  std::expected<void, std::string> installed;
  std::thread running(
      [&] { installed = updater.download_and_install(1, [](const DownloadEvent&) {}); });
  asked.get_future().wait();
  // While it downloads, the killed install's folder is gone and its own is there, held.
  const std::set<std::string> during = names_in(folder.path());
  // A sweep during the install removes nothing, because the install's own folder is held.
  const std::vector<std::string> removed_during = remove_stale_staging(install);
  const std::set<std::string> after_clean = names_in(folder.path());
  answer.set_value();
  running.join();
  ASSERT_TRUE(installed.has_value()) << installed.error();
  std::vector<std::string> staging;
  std::ranges::copy_if(during, std::back_inserter(staging),
                       [](const std::string& name) { return name.starts_with(".app-update-"); });
  ASSERT_EQ(staging.size(), 1u);
  EXPECT_NE(staging[0], ".app-update-Killed");
  EXPECT_EQ(during.size(), 4u);
  EXPECT_TRUE(removed_during.empty());
  EXPECT_EQ(after_clean, during);
  // After the install only the three original entries are left, its own staging folder included in
  // what is gone.
  EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"app", "ca.pem", "data"}));
}

TEST_F(ClientTest, ThePageGetsTheOfferThenTheEventsInOrderThenNull) {
  const std::string package = t::tar_gz(kNewProgram);
  offer_package(package, t::sign(package, key));
  UpdateClient updater = client();
  std::vector<std::string> heard;  // on the test's main thread, as the page hears them
  ::qelvo::testing::Router r;
  // Events are posted onto the router's loop, so `heard` is appended on the thread that runs the
  // loop, as the page would receive them. The payload is moved into the posted task.
  add_commands(r.router, updater, [&r, &heard](std::string payload) {
    r.loop.poster()([&heard, payload = std::move(payload)] { heard.push_back(payload); });
  });

  // Arguments and answers are JSON text; the offer's fields appear in the order the client gives
  // them.
  const auto offered = r.call("shell:updater|check", "{}");
  ASSERT_TRUE(offered) << offered.error();
  EXPECT_TRUE((*offered).starts_with(
      R"({"rid":1,"version":"1.3.0","currentVersion":"1.2.0","date":"2025-05-01T10:00:00Z",)"
      R"("body":"Faster reports","rawJson":{"version":"1.3.0",)"))
      << *offered;

  // Installed, with every event heard before the answer; none carries the package's bytes.
  EXPECT_EQ(r.call("shell:updater|download_and_install", R"({"rid":1})"),
            ::qelvo::testing::Result("null"));
  ASSERT_GE(heard.size(), 3u);
  // Every event carries the rid it belongs to, its kind's name and a data object. Started has the
  // package length, and Finished has an empty object.
  EXPECT_EQ(heard.front(), R"({"rid":1,"event":"Started","data":{"contentLength":)" +
                               std::to_string(package.size()) + "}}");
  EXPECT_EQ(heard.back(), R"({"rid":1,"event":"Finished","data":{}})");
  for (std::size_t i = 1; i + 1 < heard.size(); ++i) {
    EXPECT_TRUE(heard[i].starts_with(R"({"rid":1,"event":"Progress","data":{"chunkLength":)"))
        << heard[i];
  }
  EXPECT_EQ(read_file(install + "/resources/help/index.html"), "<h1>help 1.3.0</h1>");

  // A release the client never offered is refused.
  EXPECT_EQ(r.call("shell:updater|download_and_install", R"({"rid":5})"),
            ::qelvo::testing::Result(std::unexpect, std::string(kUnknownRelease)));
}

}  // namespace
}  // namespace qelvo::update
