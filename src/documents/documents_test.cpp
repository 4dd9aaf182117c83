/*
 * Tests the three pure checks behind the file commands as input tables, then runs save_document
 * and read_backup against scripted dialogs and a real temporary folder. Each command test writes
 * one script line, runs the command through MainThreadDialogs whose runner calls the work at once,
 * and then checks three things: the command's answer, the files left in out, and the single dialog
 * log line. FaultInjectingFileSystem makes a chosen system call fail, so the failure paths run on
 * a working disk.
 */
#include "documents/documents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "documents/scripted_dialogs.h"
#include "platform/fault_injecting_file_system.h"
#include "testing/test_folder.h"

namespace qelvo::documents {
namespace {

using namespace std::string_literals;
using platform::FaultInjectingFileSystem;
using platform::FsOp;
using testing::names_starting;
using testing::read_file;
using testing::TestFolder;
using testing::write_file;

// The text of kContentUrlsUnsupported written out again, so a change to the constant's text fails
// these tests instead of silently following along.
const std::string kContentUrls = "معرفات المحتوى مدعومة في نسخة أندرويد فقط";

// Builds a failed result of the same type a command answers, so EXPECT_EQ compares the whole
// answer (value or failure) in one step.
template <class T>
std::expected<T, std::string> failed(std::string text) {
  return std::unexpected(std::move(text));
}

TEST(CheckDefaultNameTest, RefusesPathsAndControlsAndReplacesTheExtension) {
  const std::string refused(kNotAFileName);
  struct Case {
    std::string name;
    std::string extension;
    std::string result;  // the suggested name, or the refusal
  };
  // Names with a NUL need the s suffix, or the literal would end at it. The refusals test each
  // edge of both control ranges, and U+00A0 is the first character past the second range. Worked
  // example: "..." has its last dot at index 2, which is not the first character, so the extension
  // is empty; dropping that dot and appending ".pdf" gives "...pdf".
  std::vector<Case> cases = {
      {"", "csv", refused},
      {".", "csv", refused},
      {"..", "csv", refused},
      {"backups/today.json", "json", refused},
      {"C:report.csv", "csv", refused},
      {"a\0b.csv"s, "csv", refused},
      {"a\x1F"
       "b.csv",
       "csv", refused},  // U+001F
      {"a\x7F"
       "b.csv",
       "csv", refused},  // U+007F
      {"a\xC2\x80"
       "b.csv",
       "csv", refused},  // U+0080
      {"a\xC2\x9F"
       "b.csv",
       "csv", refused},  // U+009F
      {"a\xFF"
       "b.csv",
       "csv", refused},  // not UTF-8
      {"a\xC2\xA0"
       "b.csv",
       "csv",
       "a\xC2\xA0"
       "b.csv"},  // U+00A0 is no control
      {"كشف الديون 2026.csv", "csv", "كشف الديون 2026.csv"},
      {"statement.txt", "csv", "statement.csv"},
      {"summary.CSV", "csv", "summary.csv"},
      {"report", "pdf", "report.pdf"},
      {"report.txt", "pdf", "report.pdf"},
      {"report.", "pdf", "report.pdf"},
      {"a.b.c", "pdf", "a.b.pdf"},
      {".notes", "pdf", ".notes.pdf"},
      {"...", "pdf", "...pdf"},
      {" ~!@#$%^&()_+=[]{};',", "json", " ~!@#$%^&()_+=[]{};',.json"},
  };
  // The s suffix keeps the loop to the nine listed characters; a plain array literal would also
  // yield its closing NUL.
  for (const char c : "\"*/:<>?\\|"s) {
    cases.push_back({"a"s + c + "b.csv", "csv", refused});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    const auto result = check_default_name(c.name, c.extension);
    // A refusal and a suggested name are compared as one string, so a case expecting refusal also
    // fails when the name is accepted.
    EXPECT_EQ(result.has_value() ? *result : result.error(), c.result);
  }
}

TEST(CheckPathExtensionTest, ComparesTheLastComponentsExtensionIgnoringAsciiCase) {
  // A default-built expected<void> is the success value that check_path_extension returns.
  const std::expected<void, std::string> ok;
  const std::expected<void, std::string> refused(std::unexpect, "Choose a .csv file");
  // A trailing "/" or "/." still leaves summary.csv as the last component, so those pass; "/..", a
  // name that is only ".csv", and a non-ASCII letter that only looks like c do not.
  const std::pair<std::string, bool> cases[] = {
      {"/home/u/summary.csv", true},
      {"/home/u/summary.CSV", true},
      {"summary.cSv", true},
      {"/home/u/summary.csv/", true},
      {"/home/u/summary.csv/.", true},
      {"/home/u/summary.txt", false},
      {"/home/u/summary.", false},
      {"/home/u/.csv", false},
      {"/home/u/summary", false},
      {"/", false},
      {"", false},
      {"/home/u.csv/..", false},
      {"/home/u.csv/summary", false},
      {"/home/u/summary.csv.txt", false},
      {"/home/u/summary.\xC3\xA7sv", false},  // only ASCII letters fold
  };
  for (const auto& [path, passes] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(check_path_extension(path, "csv"), passes ? ok : refused);
  }
}

TEST(UrlHasExtensionTest, LooksAtTheLastPathSegmentOnly) {
  const std::pair<std::string, bool> cases[] = {
      {"content://docs/document/summary.csv", true},
      {"content://docs/document/summary.CSV", true},
      {"content://docs/document/summary", true},       // no dot: passes
      {"content://docs/document/", true},              // empty segment
      {"content://com.android.providers.docs", true},  // dots in the host do not count
      {"content://docs/summary.csv?name=x.txt#part.txt", true},
      {"content://docs/document/summary.txt", false},
      {"content://docs/document/summary.", false},
      {"content://docs/a.csv/summary.txt", false},
      {"content://docs/summary.txt?name=x.csv", false},
  };
  for (const auto& [url, passes] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(url_has_extension(url, "csv"), passes);
  }
}

// The file commands against the scripted dialogs, shown inline, and a real folder.
class DocumentsTest : public ::testing::Test {
 protected:
  // Sets the script line the next dialog answers with: path, url, cancel or drop.
  void answer(const std::string& line) { write_file(script_, line + "\n"); }
  // The log file appears only once a dialog is shown, so its absence proves no dialog was.
  bool dialog_shown() const { return std::filesystem::exists(native_.log_path()); }
  std::string log() const { return read_file(native_.log_path()); }

  TestFolder dir_;
  std::string out_ = dir_ / "out";
  std::string script_ = dir_ / "answers";
  // Members are built in declaration order, and this one reads script_, which must already exist.
  ScriptedDialogs native_{script_};
  // The runner does the work inline, so each dialog has answered before the command continues on
  // the test thread.
  MainThreadDialogs dialogs_{native_, [](std::function<void()> work) { work(); }};
  FaultInjectingFileSystem fs_;

  void SetUp() override { std::filesystem::create_directory(out_); }
};

TEST_F(DocumentsTest, KindAndNameAreRefusedBeforeAnyDialog) {
  // A valid answer is ready, so a check that ran after the dialog would show up as a written file
  // or a log.
  answer("path " + out_ + "/x.csv");
  // Case and whitespace variants fail too, because kind must match "json" or "csv" exactly.
  for (const char* kind : {"JSON", "Csv", "pdf", "", " json"}) {
    EXPECT_EQ(save_document(dialogs_, fs_, kind, "a", "x.csv"),
              failed<std::optional<std::string>>("kind must be json or csv"));
  }
  EXPECT_EQ(save_document(dialogs_, fs_, "csv", "a", "backups/today.csv"),
            failed<std::optional<std::string>>("defaultName must be a filename, not a path"));
  EXPECT_FALSE(dialog_shown());
  EXPECT_TRUE(std::filesystem::is_empty(out_));
}

TEST_F(DocumentsTest, SaveDialogAnswersTable) {
  struct Case {
    std::string answer;
    std::expected<std::optional<std::string>, std::string> result;
    std::string written;      // the file in out_ afterwards, "" for none
    std::string folder = {};  // a folder made in out_ before the dialog answers, "" for none
  };
  // The CRLF line ends and non-ASCII text check that the bytes land unchanged.
  const std::string content = "التاريخ,المبلغ\r\n2026-09-10,1.50\r\n";
  const auto choose_a_file = failed<std::optional<std::string>>(std::string(kChooseAFile));
  // Worked examples: "summary" gains ".csv". "r\xFF.csv" is written under the raw byte name, but
  // the path answered shows U+FFFD. "summary", when a folder "summary.csv" exists, is refused.
  // "sub.csv" beside a folder "sub" is saved normally.
  const std::vector<Case> cases = {
      {"path " + out_ + "/summary", out_ + "/summary.csv", "summary.csv"},
      {"path " + out_ + "/summary.csv", out_ + "/summary.csv", "summary.csv"},
      {"path " + out_ + "/summary.CSV", out_ + "/summary.CSV", "summary.CSV"},
      {"path " + out_ + "/.hidden", out_ + "/.hidden.csv", ".hidden.csv"},
      {"path " + out_ + "/r\xFF.csv", out_ + "/r\xEF\xBF\xBD.csv", "r\xFF.csv"},
      {"path " + out_ + "/summary.TXT", failed<std::optional<std::string>>("Choose a .csv file"),
       ""},
      {"path " + out_ + "/x.", failed<std::optional<std::string>>("Choose a .csv file"), ""},
      {"path /", failed<std::optional<std::string>>("Choose a .csv file"), ""},
      {"cancel", std::nullopt, ""},
      {"drop", failed<std::optional<std::string>>("channel closed"), ""},
      {"url content://docs/document/summary.csv", failed<std::optional<std::string>>(kContentUrls),
       ""},
      {"url content://docs/document/summary.txt",
       failed<std::optional<std::string>>("Save target must be a .csv file"), ""},
      // A folder is never a file to save, nor a place to save beside under another name.
      {"path " + out_ + "/", choose_a_file, ""},
      {"path " + out_ + "/.", choose_a_file, ""},
      {"path " + out_ + "/sub", choose_a_file, "", "sub"},
      {"path " + out_ + "/sub/", choose_a_file, "", "sub"},
      {"path " + out_ + "/summary.csv/", choose_a_file, ""},
      {"path " + out_ + "/box.csv", choose_a_file, "", "box.csv"},
      {"path " + out_ + "/summary", choose_a_file, "", "summary.csv"},
      {"path " + out_ + "/sub.csv", out_ + "/sub.csv", "sub.csv", "sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // A fresh out for every case, so no file from an earlier case is counted.
    std::filesystem::remove_all(out_);
    std::filesystem::create_directory(out_);
    if (!c.folder.empty()) std::filesystem::create_directory(out_ + "/" + c.folder);
    answer(c.answer);
    // Built anew for each case, so nothing from an earlier case's dialog carries over.
    ScriptedDialogs native(script_);
    MainThreadDialogs dialogs(native, [](std::function<void()> work) { work(); });

    // The default name "statement.txt" must be offered as "statement.csv"; the log check below
    // confirms it.
    EXPECT_EQ(save_document(dialogs, fs_, "csv", content, "statement.txt"), c.result);
    std::set<std::string> files = names_starting(out_, "");
    // The folder made for the case is set aside so only files are compared; the check that follows
    // proves nothing was written inside it.
    files.erase(c.folder);
    if (!c.folder.empty()) {
      EXPECT_TRUE(std::filesystem::is_empty(out_ + "/" + c.folder));
    }
    if (c.written.empty()) {
      EXPECT_TRUE(files.empty());
    } else {
      EXPECT_EQ(files, std::set<std::string>{c.written});
      EXPECT_EQ(read_file(out_ + "/" + c.written), content);
    }
    // Exactly one dialog line per case, carrying the suggested name, the single CSV filter and the
    // script line used.
    EXPECT_EQ(read_file(native.log_path()),
              R"({"dialog":"save","suggestedName":"statement.csv",)"
              R"("filter":{"name":"CSV","extensions":["csv"]},"answer":)" +
                  json::quote(c.answer) + "}\n");
    // Removed so the next case's log holds only its own dialog.
    std::filesystem::remove(native.log_path());
  }
}

TEST_F(DocumentsTest, AChosenExistingFileIsReplacedWhole) {
  // Longer than the new content, so reading back exactly "{}" proves the file was replaced whole,
  // not overwritten in place with an old tail left over.
  write_file(out_ + "/backup.json", std::string(5000, 'x'));
  answer("path " + out_ + "/backup.json");
  EXPECT_EQ(save_document(dialogs_, fs_, "json", "{}", "backup.json"), out_ + "/backup.json");
  EXPECT_EQ(read_file(out_ + "/backup.json"), "{}");
}

// The dialog confirmed replacing "summary" (or nothing), never "summary.csv": that file stays.
TEST_F(DocumentsTest, AnExtensionAddedAfterTheDialogNeverReplacesAFile) {
  write_file(out_ + "/summary.csv", "kept");
  answer("path " + out_ + "/summary");
  // The dialog never confirmed replacing summary.csv, so the save uses replace=false and the
  // rename reports the existing file.
  EXPECT_EQ(save_document(dialogs_, fs_, "csv", "new", "summary.csv"),
            failed<std::optional<std::string>>("File exists (os error 17)"));
  EXPECT_EQ(read_file(out_ + "/summary.csv"), "kept");
  EXPECT_EQ(names_starting(out_, ""), std::set<std::string>{"summary.csv"});
}

TEST_F(DocumentsTest, AFailedWriteLeavesTheChosenFileAsItWas) {
  write_file(out_ + "/summary.csv", "kept");
  answer("path " + out_ + "/summary.csv");
  // Fails the replacing rename, after the temporary file has been written and checked.
  fs_.fail(FsOp::kRenameReplace, EACCES);
  EXPECT_EQ(save_document(dialogs_, fs_, "csv", "new", "summary.csv"),
            failed<std::optional<std::string>>("Permission denied (os error 13)"));
  EXPECT_EQ(read_file(out_ + "/summary.csv"), "kept");
  // Only the original name remains: the temporary file was deleted after the failure.
  EXPECT_EQ(names_starting(out_, ""), std::set<std::string>{"summary.csv"});
}

TEST_F(DocumentsTest, ReadBackupAnswersTheNameAndTheWholeText) {
  struct Case {
    std::string file;  // created in out_ with `bytes`, unless empty
    std::string bytes;
    std::string answer;
    std::string result;  // the answer as JSON, or the failure text
  };
  // Files are not cleared between these cases, but every case uses its own name. The filter is not
  // enforced, a byte-order mark is kept, and a name byte that is not UTF-8 becomes U+FFFD. A
  // Latin-1 byte inside the content fails the whole read. out itself, or out followed by "/" or
  // "/.", names a folder; "/" and ".." have no last component.
  const std::vector<Case> cases = {
      {"empty.json", "", "path " + out_ + "/empty.json", R"({"name":"empty.json","contents":""})"},
      {"bom.json", "\xEF\xBB\xBF{}\r\n", "path " + out_ + "/bom.json",
       "{\"name\":\"bom.json\",\"contents\":\"\xEF\xBB\xBF{}\\r\\n\"}"},
      // The filter is only an offer: any file is read, whatever it holds.
      {"notes.txt", "not json", "path " + out_ + "/notes.txt",
       R"({"name":"notes.txt","contents":"not json"})"},
      {"n\xFF.json", "{}", "path " + out_ + "/n\xFF.json",
       "{\"name\":\"n\xEF\xBF\xBD.json\",\"contents\":\"{}\"}"},
      {"latin1.json", "{\"name\":\"caf\xE9\"}", "path " + out_ + "/latin1.json",
       "stream did not contain valid UTF-8"},
      {"", "", "path " + out_ + "/missing.json", "No such file or directory (os error 2)"},
      {"", "", "path " + out_, std::string(kChooseAFile)},
      {"", "", "path " + out_ + "/", std::string(kChooseAFile)},
      {"", "", "path " + out_ + "/.", std::string(kChooseAFile)},
      {"", "", "path /", "Selected file has no name"},
      {"", "", "path " + out_ + "/..", "Selected file has no name"},
      {"", "", "url content://docs/document/backup.json", kContentUrls},
      {"", "", "drop", "channel closed"},
      {"", "", "cancel", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    if (!c.file.empty()) write_file(out_ + "/" + c.file, c.bytes);
    answer(c.answer);
    ScriptedDialogs native(script_);
    MainThreadDialogs dialogs(native, [](std::function<void()> work) { work(); });

    const auto read = read_backup(dialogs, fs_);
    // A successful read with nothing chosen is written as "null", so one table column holds every
    // outcome.
    if (read && *read) {
      EXPECT_EQ(json::write(to_json(**read)), c.result);
    } else {
      EXPECT_EQ(read ? "null" : read.error(), c.result);
    }
    EXPECT_EQ(read_file(native.log_path()),
              R"({"dialog":"open","filter":{"name":"JSON","extensions":["json"]},"answer":)" +
                  json::quote(c.answer) + "}\n");
    std::filesystem::remove(native.log_path());
  }
}

TEST_F(DocumentsTest, ReadBackupRefusesAFolderNamedLikeABackup) {
  // The name alone looks like a backup; only the folder check refuses it.
  std::filesystem::create_directory(out_ + "/backup.json");
  answer("path " + out_ + "/backup.json");
  EXPECT_EQ(read_backup(dialogs_, fs_),
            failed<std::optional<SelectedBackupFile>>(std::string(kChooseAFile)));
}

TEST_F(DocumentsTest, ReadBackupReportsTheSystemsReadFailure) {
  write_file(out_ + "/b.json", "{}");
  answer("path " + out_ + "/b.json");
  // Fails the read of the whole file, after the dialog and the folder check have passed.
  fs_.fail(FsOp::kReadFile, EIO);
  EXPECT_EQ(read_backup(dialogs_, fs_),
            failed<std::optional<SelectedBackupFile>>("Input/output error (os error 5)"));
}

}  // namespace
}  // namespace qelvo::documents
