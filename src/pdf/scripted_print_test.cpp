/*
 * Checks that each script line maps to its intended instruction, including the malformed forms
 * that fall back to "drop". Also checks that a `PrintScript` takes one line per request and logs
 * every request, whether answered or not.
 */
#include "pdf/scripted_print.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/test_folder.h"

namespace qelvo::pdf {
namespace {

using testing::read_file;
using testing::TestFolder;
using testing::write_file;
using Kind = ScriptedPrint::Kind;

ScriptedPrint is(Kind kind, std::string bytes = {}, PrintError error = {}) {
  return ScriptedPrint{kind, std::move(bytes), std::move(error)};
}

TEST(PrintScriptTest, LinesAndWhatTheyStandFor) {
  struct Case {
    std::string line;
    ScriptedPrint print;
  };
  // Edge forms: a bare "write" and "write " both give empty bytes. "0x" with no digits and a code
  // beyond 32 bits are "drop", and so is the case-changed "Print".
  const std::vector<Case> cases = {
      {"print", is(Kind::kPrint)},
      {"write %PDF-1.7 the rest", is(Kind::kWrite, "%PDF-1.7 the rest")},
      {"write %PDF", is(Kind::kWrite, "%PDF")},
      {"write ", is(Kind::kWrite, "")},
      {"write", is(Kind::kWrite, "")},
      {"fail 5 Access is denied.", is(Kind::kFail, "", {5, "Access is denied."})},
      {"fail 0x80070005 Access is denied.", is(Kind::kFail, "", {0x80070005, "Access is denied."})},
      {"fail 2", is(Kind::kFail, "", {2, ""})},
      {"fail", is(Kind::kDrop)},
      {"fail x Access", is(Kind::kDrop)},
      {"fail 0x Access", is(Kind::kDrop)},
      {"fail 99999999999 Too big", is(Kind::kDrop)},
      {"unsuccessful", is(Kind::kUnsuccessful)},
      {"never", is(Kind::kNever)},
      {"drop", is(Kind::kDrop)},
      {"gone", is(Kind::kGone)},
      {"Print", is(Kind::kDrop)},
      {"", is(Kind::kDrop)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse_print_script_line(c.line), c.print);
  }
}

TEST(PrintScriptTest, TakesOneLinePerRequestAndLogsEach) {
  TestFolder dir;
  // The script file does not exist yet; it is written only after the first request.
  PrintScript script(dir / "print");
  // No script yet: every request is dropped, and still logged.
  EXPECT_EQ(script.next("/a/.qelvo-owned-AAAAAA.pdf"), is(Kind::kDrop));
  // The first request already used up line one, so the second gets "write %PDF-" rather than
  // "gone": lines are counted per request even while the file was missing.
  write_file(dir / "print", "gone\r\nwrite %PDF-\n");
  EXPECT_EQ(script.next("/a/.qelvo-owned-BBBBBB.pdf"), is(Kind::kWrite, "%PDF-"));
  // A path containing quotes checks that the log escapes them.
  EXPECT_EQ(script.next("/a/\"q\".pdf"), is(Kind::kDrop));  // beyond the end
  EXPECT_EQ(read_file(script.log_path()),
            "{\"print\":\"/a/.qelvo-owned-AAAAAA.pdf\",\"answer\":\"drop\"}\n"
            "{\"print\":\"/a/.qelvo-owned-BBBBBB.pdf\",\"answer\":\"write %PDF-\"}\n"
            "{\"print\":\"/a/\\\"q\\\".pdf\",\"answer\":\"drop\"}\n");
}

}  // namespace
}  // namespace qelvo::pdf
