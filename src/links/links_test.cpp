#include "links/links.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "qelvo/build_settings.h"
#include "testing/test_folder.h"
#include "text/utf8.h"

namespace qelvo::links {
namespace {

namespace fs = std::filesystem;
using namespace std::literals;

using testing::read_file;
using testing::write_file;

// Far above any real wait: reached only when openers are not collected.
constexpr std::chrono::seconds kBound{30};

// A throw-away folder with recorder programs that stand in for the link opener.
class LinksTest : public ::testing::Test {
 protected:
  // An opener that appends one line per call to the log: each argument in brackets, in one
  // write, so that openers running at once do not mix their lines. Each call makes a script of
  // its own: rewriting one that a running opener still reads would change what it runs.
  std::string recorder(std::string_view then = "exit 0") {
    return script("recorder-" + std::to_string(++recorders_),
                  "printf '%s\\n' \"$(printf '[%s]' \"$@\")\" >> '" + log_.string() + "'\n" +
                      std::string(then) + "\n");
  }

  std::string script(const std::string& name, const std::string& body) {
    const fs::path path = root_ / name;
    write_file(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  // The log's lines once every opener started so far has ended and been reaped, sorted: openers
  // run at the same time, so their lines come in no particular order.
  std::vector<std::string> calls() {
    EXPECT_TRUE(reaper_.wait_until_all_reaped(kBound));
    std::vector<std::string> lines;
    std::istringstream in(read_file(log_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // Installs a help page under folder/resources/help.
  void install(const fs::path& folder, const std::string& file_name) {
    fs::create_directories(folder / "resources" / "help");
    write_file(folder / "resources" / "help" / file_name, "<!DOCTYPE html>\n");
  }

  testing::TestFolder folder_;
  const fs::path root_ = folder_.path();
  const fs::path log_ = root_ / "calls.log";
  platform::ChildReaper reaper_;
  int recorders_ = 0;
};

TEST(CheckExternalUrl, AnswersTheStandardSerialisation) {
  const struct {
    std::string_view link;
    std::string_view opened;
  } cases[] = {
      {"https://EXAMPLE.com/a b", "https://example.com/a%20b"},
      {" https://x.test ", "https://x.test/"},
      {"HTTPS://x.test:443/./a/../b", "https://x.test/b"},
      {"http://x.test:80/", "http://x.test/"},
      {"https://x.test:8443", "https://x.test:8443/"},
      // Arabic letters are encoded as UTF-8 whose bytes include 0x80-0x9F ("م" is D9 85): they
      // pass the control-character check, which looks at code points.
      {"https://example.com/مرحبا", "https://example.com/%D9%85%D8%B1%D8%AD%D8%A8%D8%A7"},
      {"https://موقع.عربي/صفحة?بحث=نعم#قسم",
       "https://xn--4gbrim.xn--ngbrx4e/"
       "%D8%B5%D9%81%D8%AD%D8%A9?%D8%A8%D8%AD%D8%AB=%D9%86%D8%B9%D9%85"
       "#%D9%82%D8%B3%D9%85"},
      {"HTTPS://Bücher.DE/", "https://xn--bcher-kva.de/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://[0:0:0:0:0:0:0:1]:8080/", "http://[::1]:8080/"},
      {"https://x.test/a\u00A0b", "https://x.test/a%C2%A0b"},
      {"mailto:someone@example.com?subject=مرحبا",
       "mailto:someone@example.com?subject=%D9%85%D8%B1%D8%AD%D8%A8%D8%A7"},
      {"MAILTO:", "mailto:"},
      {"tel:+963 11 123 4567", "tel:+963 11 123 4567"},
  };
  for (const auto& c : cases) {
    const std::expected<url::Url, std::string> checked = check_external_url(c.link);
    ASSERT_TRUE(checked.has_value()) << c.link << ": " << checked.error();
    EXPECT_EQ(checked->serialize(), c.opened) << c.link;
  }
}

TEST(CheckExternalUrl, RefusesInOrderWithTheTextOfTheFirstFailure) {
  const struct {
    std::string_view link;
    std::string_view error;
  } cases[] = {
      // Refused characters, before any parsing (the parser would drop tab and line feed, and
      // the last two would not even parse).
      {"https://x.test/\"", kInvalidExternalUrl},
      {"https://x.test/a\tb", kInvalidExternalUrl},
      {"https://x.test/a\nb", kInvalidExternalUrl},
      {"https://x.test/a\rb", kInvalidExternalUrl},
      {"\x00https://x.test/"sv, kInvalidExternalUrl},
      {"https://x.test/\x1F", kInvalidExternalUrl},
      {"https://x.test/\x7F", kInvalidExternalUrl},
      {"https://x.test/\u0080", kInvalidExternalUrl},
      {"https://x.test/\u0085", kInvalidExternalUrl},
      {"https://x.test/\u009F", kInvalidExternalUrl},
      {"ftp://x.test/\"", kInvalidExternalUrl},
      {"x\"", kInvalidExternalUrl},
      // Broken UTF-8 (a lone lead byte, an encoded U+0085 cut short, an overlong quote).
      {"https://x.test/\xD9", kInvalidExternalUrl},
      {"https://x.test/\xC2", kInvalidExternalUrl},
      {"https://x.test/\xC0\xA2", kInvalidExternalUrl},
      // The parser's own texts.
      {"http://", url::kEmptyHost},
      {"https:", url::kEmptyHost},
      {"example.com/page", url::kRelativeWithoutBase},
      {"", url::kRelativeWithoutBase},
      {"https://x.test:99999/", url::kInvalidPort},
      {"https://a b.test/", url::kInvalidDomainCharacter},
      // Schemes.
      {"ftp://x.test/", kSchemeNotAllowed},
      {"file:///etc/passwd", kSchemeNotAllowed},
      {"javascript:alert(1)", kSchemeNotAllowed},
      {"JavaScript:alert(1)", kSchemeNotAllowed},
      {"data:text/html,x", kSchemeNotAllowed},
      {"qelvo://localhost/index.html", kSchemeNotAllowed},
  };
  for (const auto& c : cases) {
    const std::expected<url::Url, std::string> checked = check_external_url(c.link);
    ASSERT_FALSE(checked.has_value()) << c.link << " passed as " << checked->serialize();
    EXPECT_EQ(checked.error(), c.error) << c.link;
  }
}

TEST(EffectiveLinkOpener, TakesTheTestSwitchOnlyWhenItIsSet) {
  EXPECT_EQ(effective_link_opener(nullptr), build::kLinkOpener);
  EXPECT_EQ(effective_link_opener(""), build::kLinkOpener);
  EXPECT_EQ(effective_link_opener("/tmp/recorder"), "/tmp/recorder");
  EXPECT_EQ(kTestOpenerVariable, "QELVO_TEST_LINK_OPENER");
}

TEST_F(LinksTest, OpenerGetsTheUrlAsItsOnlyArgumentWithoutAShell) {
  // Were the line handed to a shell, the substitutions would run and the separators split it.
  const std::string link = "https://x.test/?a=$(false)&b=`false`;c|d";
  ASSERT_TRUE(open_with_shell(link, recorder(), reaper_).has_value());
  EXPECT_EQ(calls(), std::vector<std::string>{"[" + link + "]"});
}

TEST_F(LinksTest, OnlyAnOpenerThatCannotStartFails) {
  write_file(root_ / "plain", "#!/bin/sh\n");
  const struct {
    std::string name;
    std::string opener;
    std::string_view error;  // empty: started
  } cases[] = {
      {"missing", (root_ / "missing").string(), "No such file or directory (os error 2)"},
      {"not executable", (root_ / "plain").string(), "Permission denied (os error 13)"},
      {"a folder", root_.string(), "Permission denied (os error 13)"},
      {"relative", "xdg-open", kOpenerNotAbsolute},
      {"empty", "", kOpenerUnavailable},
      // How a started opener ends is nobody's business: it has been started.
      {"exits with 3", recorder("exit 3"), ""},
      {"killed", recorder("kill -9 $$"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::expected<void, std::string> opened =
        open_with_shell("https://x.test/", c.opener, reaper_);
    if (c.error.empty()) {
      EXPECT_TRUE(opened.has_value()) << opened.error();
    } else {
      ASSERT_FALSE(opened.has_value());
      EXPECT_EQ(opened.error(), c.error);
    }
  }
  EXPECT_EQ(calls(), (std::vector<std::string>{"[https://x.test/]", "[https://x.test/]"}));
}

TEST_F(LinksTest, OpenerIsNotGivenTheSettingsTheProgramMadeForItself) {
  // One the program added, and one the user had set before, which the program leaves as it is.
  ASSERT_EQ(setenv("QELVO_TEST_USERS_OWN", "user", 1), 0);
  platform::set_own_environment("QELVO_TEST_USERS_OWN", "program");
  platform::set_own_environment("QELVO_TEST_PROGRAMS_OWN", "program");
  EXPECT_STREQ(std::getenv("QELVO_TEST_USERS_OWN"), "user");
  EXPECT_STREQ(std::getenv("QELVO_TEST_PROGRAMS_OWN"), "program");
  const std::string seen =
      "echo \"${QELVO_TEST_USERS_OWN-unset} ${QELVO_TEST_PROGRAMS_OWN-unset}\" >> '" +
      log_.string() + "'";
  ASSERT_TRUE(open_with_shell("https://x.test/", recorder(seen), reaper_).has_value());
  EXPECT_EQ(calls(), (std::vector<std::string>{"[https://x.test/]", "user unset"}));
}

TEST_F(LinksTest, OpenerInheritsOnlyTheStandardStreams) {
  // A descriptor opened without close-on-exec, as a careless library might.
  const int fd = open((root_ / "careless").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 3);
  const std::string log = "'" + log_.string() + "'";
  const std::string check = "[ -e /proc/$$/fd/" + std::to_string(fd) + " ] && echo inherited >> " +
                            log + "\n[ -e /proc/$$/fd/2 ] || echo no-stderr >> " + log;
  const std::expected<void, std::string> opened =
      open_with_shell("https://x.test/", recorder(check), reaper_);
  EXPECT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(calls(), std::vector<std::string>{"[https://x.test/]"});
  close(fd);
}

TEST_F(LinksTest, EveryCallAnswersWhileItsOpenerStillRuns) {
  // The openers wait for a lock the test holds, so none can end before the test lets go of it;
  // more of them than the command workers there are. Were a call to wait for its opener, it
  // would not answer until a watchdog lets go of the lock after the bound, and by then the
  // openers would have ended.
  const fs::path lock_path = root_ / "held";
  const int held = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  std::mutex mutex;
  std::condition_variable answered;
  bool all_answered = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!answered.wait_for(lock, kBound, [&] { return all_answered; })) flock(held, LOCK_UN);
  });
  const std::string waiting = recorder("exec flock -s '" + lock_path.string() + "' true");
  constexpr int kOpeners = 72;
  for (int i = 0; i < kOpeners; ++i) {
    const std::expected<void, std::string> opened =
        open_with_shell("https://x.test/" + std::to_string(i), waiting, reaper_);
    EXPECT_TRUE(opened.has_value()) << opened.error();
  }
  install(root_, "index.html");
  EXPECT_EQ(open_help_page("index", HelpFolders{std::nullopt, root_.string()}, waiting, reaper_),
            (root_ / "resources/help/index.html").string());
  EXPECT_EQ(reaper_.unreaped(), std::size_t{kOpeners + 1});
  {
    std::lock_guard lock(mutex);
    all_answered = true;
  }
  answered.notify_all();
  watchdog.join();

  ASSERT_EQ(flock(held, LOCK_UN), 0);
  close(held);
  std::vector<std::string> expected{"[file://" + (root_ / "resources/help/index.html").string() +
                                    "]"};
  for (int i = 0; i < kOpeners; ++i) {
    expected.push_back("[https://x.test/" + std::to_string(i) + "]");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(calls(), expected);
  EXPECT_EQ(reaper_.unreaped(), 0u);
}

TEST_F(LinksTest, OpenExternalChecksBeforeItStartsTheOpener) {
  const std::string opener = recorder();
  EXPECT_EQ(open_external("https://x.test/\"", opener, reaper_).error(), kInvalidExternalUrl);
  EXPECT_EQ(open_external("file:///etc/passwd", opener, reaper_).error(), kSchemeNotAllowed);
  EXPECT_EQ(reaper_.unreaped(), 0u);
  EXPECT_FALSE(fs::exists(log_));

  ASSERT_TRUE(open_external(" HTTPS://EXAMPLE.com/a b/../مرحبا ", opener, reaper_).has_value());
  ASSERT_TRUE(open_external("mailto:someone@example.com", opener, reaper_).has_value());
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"[https://example.com/%D9%85%D8%B1%D8%AD%D8%A8%D8%A7]",
                                      "[mailto:someone@example.com]"}));

  EXPECT_EQ(open_external("https://x.test/", (root_ / "missing").string(), reaper_).error(),
            "No such file or directory (os error 2)");
}

TEST_F(LinksTest, HelpPageNamesFollowTheNameRule) {
  const HelpFolders folders{std::nullopt, root_.string()};
  install(root_, "index.html");
  install(root_, "abcdefghij-12345.html");
  const std::string opener = recorder();
  const std::string index = (root_ / "resources/help/index.html").string();

  EXPECT_EQ(open_help_page("index", folders, opener, reaper_), index);
  EXPECT_EQ(open_help_page("index.html", folders, opener, reaper_), index);
  EXPECT_EQ(open_help_page("abcdefghij-12345", folders, opener, reaper_),
            (root_ / "resources/help/abcdefghij-12345.html").string());
  EXPECT_EQ(open_help_page("abcdefghij-12345.html", folders, opener, reaper_),
            (root_ / "resources/help/abcdefghij-12345.html").string());

  for (const std::string_view page :
       {"INDEX"sv, "index.HTML"sv, "Index"sv, ".html"sv, "index.html.html"sv, "../x"sv, "a/b"sv,
        "a b"sv, "a_b"sv, ""sv, "index."sv, "abcdefghij-123456"sv, "قسم"sv, "\x00"sv}) {
    EXPECT_EQ(open_help_page(page, folders, opener, reaper_).error(),
              std::string(kUnknownHelpPage) + std::string(page));
  }
  EXPECT_EQ(calls().size(), 4u);
}

TEST_F(LinksTest, HelpCandidatesComeInTheirOrderAndOnlyFilesCount) {
  const fs::path first = root_ / "first";
  const fs::path second = root_ / "second";
  const HelpFolders both{first.string(), second.string()};
  const std::string opener = recorder();
  const std::string first_path = (first / "resources" / "help" / "02.html").string();
  const std::string second_path = (second / "resources/help" / "02.html").string();

  EXPECT_EQ(help_page_candidates("02.html", both),
            (std::vector<std::string>{first_path, second_path}));
  EXPECT_EQ(open_help_page("02", both, opener, reaper_).error(),
            std::string(kHelpNotInstalled) + first_path + " | " + second_path);
  EXPECT_EQ(
      open_help_page("02", HelpFolders{std::nullopt, second.string()}, opener, reaper_).error(),
      std::string(kHelpNotInstalled) + second_path);
  EXPECT_EQ(open_help_page("02", HelpFolders{}, opener, reaper_).error(), kHelpNotInstalled);

  // A folder named like the page is not the page; neither is a link to nothing.
  fs::create_directories(first_path);
  fs::create_directories(second / "resources/help");
  fs::create_directory_symlink(root_ / "nothing", second / "resources/help/02.html");
  EXPECT_EQ(open_help_page("02", both, opener, reaper_).error(),
            std::string(kHelpNotInstalled) + first_path + " | " + second_path);

  // Only in the second folder; then a link to a file in the first, which wins.
  fs::remove(second / "resources/help/02.html");
  install(second, "02.html");
  EXPECT_EQ(open_help_page("02", both, opener, reaper_), second_path);
  fs::remove(first_path);
  fs::create_symlink(second_path, first_path);
  EXPECT_EQ(open_help_page("02", both, opener, reaper_), first_path);
  EXPECT_EQ(open_help_page("02", HelpFolders{first.string(), std::nullopt}, opener, reaper_),
            first_path);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"[file://" + first_path + "]", "[file://" + first_path + "]",
                                      "[file://" + second_path + "]"}));
}

TEST_F(LinksTest, HelpOpenerFailureOnTheFirstCandidateIsTheAnswer) {
  const fs::path first = root_ / "first";
  const fs::path second = root_ / "second";
  install(first, "index.html");
  install(second, "index.html");
  EXPECT_EQ(open_help_page("index", HelpFolders{first.string(), second.string()},
                           (root_ / "missing").string(), reaper_)
                .error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(reaper_.unreaped(), 0u);
}

TEST_F(LinksTest, HelpFileUrlsAreEncodedPerSegment) {
  const std::string base = root_.string();
  ASSERT_EQ(
      base.find_first_not_of("/abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_."),
      std::string::npos)
      << "the temporary folder's name needs no encoding";
  const fs::path folder = root_ / "a b#قسم%";
  install(folder, "index.html");
  const std::expected<std::string, std::string> opened =
      open_help_page("index", HelpFolders{std::nullopt, folder.string()}, recorder(), reaper_);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(*opened, (folder / "resources/help/index.html").string());
  EXPECT_EQ(calls(), std::vector<std::string>{"[file://" + base +
                                              "/a%20b%23%D9%82%D8%B3%D9%85%25/resources/help/"
                                              "index.html]"});
}

TEST_F(LinksTest, HelpPathThatIsNotAbsoluteIsRefused) {
  install(root_, "index.html");
  const std::string relative = fs::relative(root_, fs::current_path()).string();
  ASSERT_FALSE(relative.empty());
  ASSERT_NE(relative.front(), '/');
  EXPECT_EQ(
      open_help_page("index", HelpFolders{std::nullopt, relative}, recorder(), reaper_).error(),
      kHelpPathNotUrl);
  EXPECT_EQ(reaper_.unreaped(), 0u);
  EXPECT_FALSE(fs::exists(log_));
}

// The pages the interface asks for: present beside the program in the build tree, the same as
// the sources, and each a right-to-left Arabic page that needs nothing but its style sheet.
TEST(InstalledHelpPages, EveryPageTheInterfaceNamesIsInstalledAndSelfContained) {
  std::vector<std::string> names{"index"};
  for (int code = 0; code <= 18; ++code)
    names.push_back((code < 10 ? "0" : "") + std::to_string(code));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const fs::path installed = fs::path(QELVO_BUILD_HELP_DIR) / (name + ".html");
    const fs::path source = fs::path(QELVO_SOURCE_HELP_DIR) / (name + ".html");
    ASSERT_TRUE(fs::is_regular_file(installed));
    const std::string page = read_file(installed);
    EXPECT_EQ(page, read_file(source));
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"ar\" dir=\"rtl\">"));
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("<title>"), std::string::npos);
    EXPECT_TRUE(text::is_utf8(page));
    // The one outside piece a page may name is the shared style sheet beside it.
    constexpr std::string_view kStyleSheet = "<link rel=\"stylesheet\" href=\"help.css\">";
    const std::size_t link = page.find(kStyleSheet);
    EXPECT_NE(link, std::string::npos);
    const std::string rest = link == std::string::npos
                                 ? page
                                 : page.substr(0, link) + page.substr(link + kStyleSheet.size());
    for (const std::string_view outside : {"<script"sv, "javascript:"sv, "http:"sv, "https:"sv,
                                           "//"sv, "src="sv, "@import"sv, "url("sv, "<link"sv}) {
      EXPECT_EQ(rest.find(outside), std::string::npos) << outside;
    }
  }
  const fs::path style = fs::path(QELVO_BUILD_HELP_DIR) / "help.css";
  ASSERT_TRUE(fs::is_regular_file(style));
  const std::string css = read_file(style);
  EXPECT_EQ(css, read_file(fs::path(QELVO_SOURCE_HELP_DIR) / "help.css"));
  for (const std::string_view outside : {"@import"sv, "url("sv, "http"sv}) {
    EXPECT_EQ(css.find(outside), std::string::npos) << outside;
  }
}

}  // namespace
}  // namespace qelvo::links
