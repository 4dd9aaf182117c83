// The script of the scripted print engine: the program's test mode for PDF export (switch
// QELVO_TEST_PRINT), which stands in for the web view's printing where a test must choose what
// the printing does.
//
// The script (documents/answer_script.h) holds one instruction per print request:
//   print                  print the page for real, through the web view
//   write <text>           write the rest of the line (possibly nothing) as the printed file's
//                          bytes, then report success
//   fail <code> <message>  report the error <code> (decimal, or hexadecimal after "0x") with the
//                          message (the rest of the line); the file stays as it was
//   unsuccessful           report neither an error nor success
//   never                  never report; the request ends only when the window goes away
//   drop                   let the request go without reporting anything ("channel closed")
//   gone                   act as though the window had no web view
// No line, or a line of another form, counts as "drop". Reports come later from the main loop,
// never inside the print request, as the web view's do.
//
// Every request is logged before it is carried out:
//   {"print":"/home/u/.qelvo-owned-Ab12Cd.pdf","answer":"write %PDF-1.7"}
// ("print" is the temporary file printed to; "answer" is the script line used, or "drop" when
// there was none). A test finds the temporary file's name there and that no request was made by
// finding no log file.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "documents/answer_script.h"
#include "pdf/pdf.h"

namespace qelvo::pdf {

inline constexpr std::string_view kTestPrintSwitch = "QELVO_TEST_PRINT";

struct ScriptedPrint {
  enum class Kind { kPrint, kWrite, kFail, kUnsuccessful, kNever, kDrop, kGone };
  Kind kind = Kind::kDrop;
  std::string bytes;  // kWrite: the file's new content
  PrintError error;   // kFail: what to report
  friend bool operator==(const ScriptedPrint&, const ScriptedPrint&) = default;
};

// The instruction a script line stands for ("drop" for lines of no known form).
ScriptedPrint parse_print_script_line(std::string_view line);

class PrintScript {
 public:
  explicit PrintScript(std::string script_path) : script_(std::move(script_path)) {}

  // The next request's instruction, after logging the request to print into `temp_path`.
  // Callable from any thread.
  ScriptedPrint next(std::string_view temp_path);

  const std::string& script_path() const { return script_.path(); }
  std::string log_path() const { return script_.log_path(); }

 private:
  documents::AnswerScript script_;
};

// The script when the environment variable QELVO_TEST_PRINT names a file, else nullptr (the
// program then prints for real). Read once, at start-up.
std::unique_ptr<PrintScript> print_script_from_environment();

}  // namespace qelvo::pdf
