/*
 * Exercises PDF export end to end in a real temporary folder, with scripted dialogs that take one
 * queued answer per dialog and log each one shown, and a file system that can inject errors. The
 * dialogs and the post to the main thread run their work inline, so export_pdf finishes on the
 * test thread unless a test hands the job to another thread. The run helper wraps each print step
 * to count it and record the job's path. Most tests check that a failure leaves the user's old
 * target as it was and no temporary file behind. The last tests cover check_pdf_output,
 * outcome_of, OutcomeSlot and print_document on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "documents/scripted_dialogs.h"
#include "pdf/pdf.h"
#include "platform/fault_injecting_file_system.h"
#include "testing/test_folder.h"

namespace qelvo::pdf {
namespace {

using documents::MainThreadDialogs;
using documents::ScriptedDialogs;
using platform::FaultInjectingFileSystem;
using platform::FsOp;
using testing::mode_of;
using testing::read_file;
using testing::temp_files_in;
using testing::TestFolder;
using testing::write_file;

using ExportAnswer = std::expected<std::optional<std::string>, std::string>;

ExportAnswer failed(std::string text) {
  return std::unexpected(std::move(text));
}

// A short file whose first five bytes are the "%PDF-" header that check_pdf_output wants; tests
// compare the target with it byte for byte.
constexpr std::string_view kPdf = "%PDF-1.7\n1 0 obj\n<<>>\nendobj\n%%EOF\n";

// A print step that writes `bytes` over the temporary file, as the web view does, then reports.
std::function<void(PrintJob)> printing(std::string bytes, PrintCompletion completion) {
  // The file is written before the outcome is put, because export_pdf reads it only once the
  // outcome has arrived.
  return [bytes = std::move(bytes), completion = std::move(completion)](PrintJob job) {
    write_file(job.path(), bytes);
    job.slot->put(outcome_of(completion));
  };
}

std::function<void(PrintJob)> printing_pdf() {
  // No error and success true, so outcome_of yields an empty success.
  return printing(std::string(kPdf), {std::nullopt, true});
}

class ExportPdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(out_);
    // The target starts with known old contents, so each failure can check that it was left
    // untouched.
    write_file(target_, "the user's old report");
  }

  // The answer of the next dialog (the script holds one line per dialog shown).
  void answer(const std::string& line) {
    // Appends, so a test must queue exactly one line for each dialog it expects before calling
    // run.
    std::ofstream(script_, std::ios::binary | std::ios::app) << line << "\n";
  }
  // Dialogs shown so far: one log line each.
  long dialogs_shown() const {
    const std::string log = read_file(native_.log_path());
    return std::count(log.begin(), log.end(), '\n');
  }

  // Runs the export with `print` as the print step, counting the print requests.
  ExportAnswer run(std::function<void(PrintJob)> print, std::string_view default_name = "report") {
    // prints_ grows only when the posted work actually runs the print step, not on every export.
    return export_pdf(ExportServices{dialogs_, fs_, post_,
                                     [this, print = std::move(print)](PrintJob job) {
                                       ++prints_;
                                       seen_paths_.push_back(job.path());
                                       print(std::move(job));
                                     }},
                      default_name);
  }

  TestFolder dir_;
  std::string out_ = dir_ / "out";
  std::string target_ = out_ + "/report.pdf";
  std::string script_ = dir_ / "answers";
  ScriptedDialogs native_{script_};
  MainThreadDialogs dialogs_{native_, [](std::function<void()> work) { work(); }};
  FaultInjectingFileSystem fs_;
  // Runs the work at once; a test can replace this to model a main loop that no longer runs posted
  // work.
  documents::PostToMain post_ = [](std::function<void()> work) { work(); };
  int prints_ = 0;
  std::vector<std::string> seen_paths_;
};

TEST_F(ExportPdfTest, PrintsIntoAFreshTemporaryFileBesideTheTargetAndReplacesTheTargetWhole) {
  // With umask 022 the placed file is expected at mode 0644, unlike the owner-only temporary file.
  testing::ScopedUmask umask(022);
  answer("path " + target_);
  std::string printed_into;
  const auto answered = run([&](PrintJob job) {
    // The temporary file exists, empty and closed, when the print step starts.
    EXPECT_FALSE(job.file->is_open());
    EXPECT_EQ(read_file(job.path()), "");
    printed_into = job.path();
    printing_pdf()(std::move(job));
  });

  EXPECT_EQ(answered, ExportAnswer(target_));
  EXPECT_EQ(read_file(target_), kPdf);
  EXPECT_EQ(mode_of(target_), 0644u);  // no longer readable by its owner only
  const std::string name = std::filesystem::path(printed_into).filename();
  EXPECT_EQ(std::filesystem::path(printed_into).parent_path(), out_);
  // ".qelvo-owned-" is 13 characters and ".pdf" is 4, so whatever lies between them must be 6
  // characters, 23 in all.
  ASSERT_EQ(name.size(), 13u + 6 + 4) << name;
  EXPECT_TRUE(name.starts_with(".qelvo-owned-") && name.ends_with(".pdf")) << name;
  EXPECT_TRUE(temp_files_in(out_).empty());
  // The suggested name shows ".pdf" added to the default name "report", with a PDF-only filter.
  EXPECT_EQ(
      read_file(native_.log_path()),
      R"({"dialog":"save","suggestedName":"report.pdf","filter":{"name":"PDF","extensions":["pdf"]},"answer":"path )" +
          target_ + "\"}\n");
}

TEST_F(ExportPdfTest, AFailedPrintLeavesTheTargetAsItWasAndNoTemporaryFile) {
  struct Case {
    std::string what;
    std::function<void(PrintJob)> print;
    std::string answer;
  };
  // Every case reaches the print step with the same target; the table covers a reported error, a
  // failed completion, three bad headers, a job dropped unanswered and an error put directly.
  const std::vector<Case> cases = {
      {"an error code",
       [](PrintJob job) {
         // outcome_of prints the code as eight upper-case hex digits, shifting from 28 down to 0:
         // 0x80070005 gives 8,0,0,7,0,0,0,5.
         job.slot->put(outcome_of({PrintError{0x80070005, "Access is denied."}, false}));
       },
       "Access is denied. (0x80070005)"},
      {"success false", printing(std::string(kPdf), {std::nullopt, false}),
       "WebKit PDF printing failed"},
      {"four bytes", printing("%PDF", {std::nullopt, true}),
       "WebKit did not produce a valid PDF header"},
      {"another header", printing("%PDX-1.7\n%%EOF\n", {std::nullopt, true}),
       "WebKit did not produce a valid PDF header"},
      {"nothing written", printing("", {std::nullopt, true}),
       "WebKit did not produce a valid PDF header"},
      {"dropped without an outcome", [](PrintJob) {}, "channel closed"},
      {"the window gone",
       [](PrintJob job) { job.slot->put(std::unexpected("the window has no web view")); },
       "the window has no web view"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answer("path " + target_);
    EXPECT_EQ(run(c.print), failed(c.answer));
    EXPECT_EQ(read_file(target_), "the user's old report");
    EXPECT_TRUE(temp_files_in(out_).empty());
  }
  // Equal to the number of cases, so no failure happened before printing.
  EXPECT_EQ(prints_, static_cast<int>(cases.size()));
}

TEST_F(ExportPdfTest, OnlyTheFirstOutcomeCounts) {
  answer("path " + target_);
  // The second put finds the delivery callback already taken and is ignored.
  EXPECT_EQ(run([](PrintJob job) {
              write_file(job.path(), std::string(kPdf));
              job.slot->put({});
              job.slot->put(std::unexpected("Printer not found (0x00000002)"));
            }),
            ExportAnswer(target_));
  EXPECT_EQ(read_file(target_), kPdf);

  write_file(target_, "the user's old report");
  answer("path " + target_);
  // The error wins even though a valid PDF is written afterwards, and the temporary file is still
  // removed.
  EXPECT_EQ(run([](PrintJob job) {
              job.slot->put(std::unexpected("Printer not found (0x00000002)"));
              write_file(job.path(), std::string(kPdf));
              job.slot->put({});
            }),
            failed("Printer not found (0x00000002)"));
  EXPECT_EQ(read_file(target_), "the user's old report");
  EXPECT_TRUE(temp_files_in(out_).empty());
}

TEST_F(ExportPdfTest, WaitsForAnOutcomeThatArrivesFromAnotherThreadLater) {
  answer("path " + target_);
  std::thread completer;
  const auto answered = run([&](PrintJob job) {
    // The job moves into the thread, keeping the slot alive, so run blocks on its future until
    // this thread puts the outcome.
    completer = std::thread([job = std::move(job)]() mutable { printing_pdf()(std::move(job)); });
  });
  // Joined only after run returns, since run cannot return before the thread has put the outcome.
  completer.join();
  EXPECT_EQ(answered, ExportAnswer(target_));
  EXPECT_EQ(read_file(target_), kPdf);
}

TEST_F(ExportPdfTest, APrintStepThatNeverRanAnswersChannelClosed) {
  answer("path " + target_);
  // Dropping the work destroys the job inside it, so the slot delivers nullopt and the wrapped
  // print step never runs.
  post_ = [](std::function<void()> work) { work = nullptr; };  // the main loop is over
  EXPECT_EQ(run(printing_pdf()), failed("channel closed"));
  EXPECT_EQ(prints_, 0);
  EXPECT_EQ(read_file(target_), "the user's old report");
  EXPECT_TRUE(temp_files_in(out_).empty());
}

TEST_F(ExportPdfTest, CancelAnswersNullAndCreatesNoFile) {
  // Removing the target first lets is_empty prove that a cancel makes no temporary file.
  std::filesystem::remove(target_);
  answer("cancel");
  EXPECT_EQ(run(printing_pdf()), ExportAnswer(std::nullopt));
  EXPECT_EQ(prints_, 0);
  EXPECT_TRUE(std::filesystem::is_empty(out_));
}

// A name without extension gets ".pdf" added, the extension check ignores case, and other
// extensions or a bare dot are refused before printing.
TEST_F(ExportPdfTest, TheChosenNameMustBeAPdf) {
  struct Case {
    std::string typed;  // the name the user typed in the dialog
    ExportAnswer answer;
  };
  const std::vector<Case> cases = {
      {"summary", ExportAnswer(out_ + "/summary.pdf")},
      {"Summary.PDF", ExportAnswer(out_ + "/Summary.PDF")},
      {"summary.docx", failed("Choose a .pdf file")},
      {"summary.", failed("Choose a .pdf file")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    answer("path " + out_ + "/" + c.typed);
    EXPECT_EQ(run(printing_pdf()), c.answer);
    if (c.answer && *c.answer) {
      EXPECT_EQ(read_file(**c.answer), kPdf);
    }
  }
  // Only the two accepted names reached the print step.
  EXPECT_EQ(prints_, 2);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(out_)) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  // The refused names left no file, and no temporary file is left beside them.
  EXPECT_EQ(names, (std::vector<std::string>{"Summary.PDF", "report.pdf", "summary.pdf"}));
}

TEST_F(ExportPdfTest, AnExtensionAddedAfterTheDialogNeverReplacesAFile) {
  // The user typed "report": the dialog never asked about replacing "report.pdf".
  answer("path " + out_ + "/report");
  // The name with the added extension is moved without replacing, so the existing report.pdf makes
  // the move fail with EEXIST.
  EXPECT_EQ(run(printing_pdf()), failed("File exists (os error 17)"));
  EXPECT_EQ(read_file(target_), "the user's old report");
  EXPECT_TRUE(temp_files_in(out_).empty());
}

TEST_F(ExportPdfTest, RefusalsBeforeAnyPrinting) {
  struct Case {
    std::string what;
    std::string dialog_line;
    std::string default_name;
    std::string answer;
    bool dialog_shown;
  };
  const std::vector<Case> cases = {
      {"a path as default name", "", "reports/report", "defaultName must be a filename, not a path",
       false},
      {"a content address", "url content://documents/report.pdf", "report",
       "حفظ PDF المباشر غير متاح هنا؛ استخدم زر الطباعة.", true},
      {"an address of another kind", "url content://documents/report.txt", "report",
       "Save target must be a .pdf file", true},
      {"the dialog gone", "drop", "report", "channel closed", true},
      {"a folder that does not exist", "path " + out_ + "/missing/report.pdf", "report",
       "No such file or directory (os error 2) at path \"" + out_ + "/missing/.qelvo-owned-", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const long shown_before = dialogs_shown();
    if (c.dialog_shown) answer(c.dialog_line);
    const auto answered = run(printing_pdf(), c.default_name);
    ASSERT_FALSE(answered);
    EXPECT_TRUE(answered.error().starts_with(c.answer)) << answered.error();
    // Shows whether this case got as far as showing its one dialog.
    EXPECT_EQ(dialogs_shown(), shown_before + (c.dialog_shown ? 1 : 0));
  }
  EXPECT_EQ(prints_, 0);
  EXPECT_EQ(read_file(target_), "the user's old report");
  // A failed export does not create the missing folder.
  EXPECT_FALSE(std::filesystem::exists(out_ + "/missing"));
  EXPECT_TRUE(temp_files_in(out_).empty());
}

TEST_F(ExportPdfTest, FileFailuresAfterThePrint) {
  struct Case {
    std::string what;
    FsOp op;
    std::string answer;
    bool target_replaced;
  };
  // Each case injects one errno into a single step after a successful print; the answer is the
  // strerror text with its number.
  const std::vector<Case> cases = {
      {"flush refused", FsOp::kSyncFile, "Input/output error (os error 5)", false},
      {"move refused", FsOp::kRenameReplace, "Permission denied (os error 13)", false},
      {"mode refused", FsOp::kSetNormalMode, "Operation not permitted (os error 1)", false},
  };
  // Matched to the cases by index: EIO for the flush, EACCES for the rename, EPERM for the mode
  // change.
  const std::vector<int> errors = {EIO, EACCES, EPERM};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    answer("path " + target_);
    fs_.fail(cases[i].op, errors[i]);
    EXPECT_EQ(run(printing_pdf()), failed(cases[i].answer));
    // Even a refused mode change leaves the old target, so the test expects that step to fail
    // before the target is replaced.
    EXPECT_EQ(read_file(target_), "the user's old report");
    EXPECT_TRUE(temp_files_in(out_).empty());
  }
}

TEST_F(ExportPdfTest, AReadBackThatDiffersAfterTheMoveLeavesTheNewFile) {
  answer("path " + target_);
  // Reads: the printed file in the check, then the target after the move.
  fs_.corrupt_read(2);
  EXPECT_EQ(run(printing_pdf()), failed("Saved file verification failed"));
  // Verification runs after the move, so the new PDF stays at the target although the export
  // reports a failure.
  EXPECT_EQ(read_file(target_), kPdf);
  EXPECT_TRUE(temp_files_in(out_).empty());
}

TEST_F(ExportPdfTest, ThePathAnsweredIsValidUtf8) {
  const std::string folder = out_ + "/\xFF";
  std::filesystem::create_directory(folder);
  answer("path " + folder + "/r.pdf");
  // The file lands under the real byte path, while the answer replaces the byte that is not UTF-8
  // with the three bytes of U+FFFD.
  EXPECT_EQ(run(printing_pdf()), ExportAnswer(out_ + "/\xEF\xBF\xBD/r.pdf"));
  EXPECT_EQ(read_file(folder + "/r.pdf"), kPdf);
}

TEST(CheckPdfOutputTest, WantsThePdfHeaderAndFlushesTheFile) {
  TestFolder dir;
  FaultInjectingFileSystem fs;
  const std::string path = dir / "printed.pdf";
  struct Case {
    std::string content;
    std::expected<std::string, std::string> answer;
  };
  const std::string bad = "WebKit did not produce a valid PDF header";
  // The header must be the exact case-sensitive prefix "%PDF-" at offset zero, and five bytes of
  // header alone are enough.
  const std::vector<Case> cases = {
      {"", std::unexpected(bad)},
      {"%PDF", std::unexpected(bad)},
      {"%pdf-1.7", std::unexpected(bad)},
      {" %PDF-1.7", std::unexpected(bad)},
      {"%PDF-", "%PDF-"},
      {"%PDF-\x00\xFF anything", "%PDF-\x00\xFF anything"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    write_file(path, c.content);
    EXPECT_EQ(check_pdf_output(fs, path), c.answer);
  }
  // Four contents fail the header check before the flush, so only two flushes run.
  EXPECT_EQ(fs.calls(FsOp::kSyncFile), 2);  // only the files that passed were flushed

  // A read failure is passed on as the file system's error text.
  EXPECT_EQ(check_pdf_output(fs, dir / "missing.pdf"),
            std::unexpected("No such file or directory (os error 2)"));
}

TEST(OutcomeTest, FromWhatTheEngineReports) {
  EXPECT_EQ(outcome_of({PrintError{2, "Printer not found"}, false}),
            PrintOutcome(std::unexpected("Printer not found (0x00000002)")));
  // An error takes precedence even when success is true.
  EXPECT_EQ(outcome_of({PrintError{0x8007000E, "Not enough memory resources."}, true}),
            PrintOutcome(std::unexpected("Not enough memory resources. (0x8007000E)")));
  EXPECT_EQ(outcome_of({std::nullopt, false}),
            PrintOutcome(std::unexpected("WebKit PDF printing failed")));
  // Only no error together with success true is a success.
  EXPECT_EQ(outcome_of({std::nullopt, true}), PrintOutcome());
}

TEST(OutcomeSlotTest, DeliversExactlyOnce) {
  std::vector<std::optional<PrintOutcome>> delivered;
  auto record = [&](std::optional<PrintOutcome> outcome) { delivered.push_back(outcome); };
  {
    OutcomeSlot slot(record);
    slot.put(std::unexpected("first"));
    // put takes the callback under the mutex, so this second put finds none and delivers nothing.
    slot.put({});
  }
  { OutcomeSlot unused(record); }
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0], std::optional<PrintOutcome>(std::unexpected("first")));
  EXPECT_EQ(delivered[1], std::nullopt);
}

TEST(PrintDocumentTest, AlwaysRefuses) {
  const std::string refusal = "الطباعة النظامية المباشرة متاحة في نسخة أندرويد فقط.";
  EXPECT_EQ(refusal.size(), 96u);
  const std::expected<void, std::string> refused = std::unexpected(refusal);
  // The same refusal comes back on a repeated call.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(print_document(), refused);
}

}  // namespace
}  // namespace qelvo::pdf
