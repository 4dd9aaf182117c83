// Dialogs that answer from a script instead of asking anyone: the test mode of the program
// (switch QELVO_TEST_DIALOG) and the unit tests of the file commands.
//
// The script (documents/answer_script.h) holds one line per dialog shown:
//   path <path>       the user chose <path> (the rest of the line, unchanged)
//   url <address>     the dialog answered with the content address <address>
//   cancel            the user closed the dialog without choosing
//   drop              the dialog went away without answering ("channel closed")
// No line, or a line of another form, counts as "drop".
//
// Every dialog shown is logged before it answers:
//   {"dialog":"save","suggestedName":"summary.csv","filter":{"name":"CSV","extensions":["csv"]},
//    "answer":"path /tmp/summary"}
// ("dialog" is "save" or "open"; an open dialog has no "suggestedName"; "answer" is the script
// line used, or "drop" when there was none). A test asserts that no dialog was shown by finding
// no log file, or one line fewer than it would otherwise.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "documents/answer_script.h"
#include "documents/dialogs.h"

namespace qelvo::documents {

inline constexpr std::string_view kTestDialogSwitch = "QELVO_TEST_DIALOG";

class ScriptedDialogs final : public NativeDialogs {
 public:
  explicit ScriptedDialogs(std::string script_path) : script_(std::move(script_path)) {}

  // Answers at once, inside the call.
  void show_save(const SaveDialogOptions& options, DialogReply reply) override;
  void show_open(const OpenDialogOptions& options, DialogReply reply) override;

  const std::string& script_path() const { return script_.path(); }
  std::string log_path() const { return script_.log_path(); }

 private:
  // Answers with the next script line, after logging the dialog described by `members`.
  void answer(std::string_view members, DialogReply reply);

  AnswerScript script_;
};

// The scripted dialogs when the environment variable QELVO_TEST_DIALOG names a script file,
// else nullptr (the program then uses the desktop's own). Read once, at start-up.
std::unique_ptr<ScriptedDialogs> scripted_dialogs_from_environment();

}  // namespace qelvo::documents
