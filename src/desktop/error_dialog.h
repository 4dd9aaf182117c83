// A native error dialog for failures that leave the program without a window of its own (the data
// folder, the household's database or the single-instance guard at start): GTK's message dialog,
// right to left, with one close button. Return or Escape closes it too.
#pragma once

#include <functional>
#include <string>

namespace qelvo::desktop {

struct ErrorDialog {
  std::string title;    // the window's title
  std::string heading;  // the dialog's main line
  std::string details;  // the lines below it
};

// Shows the dialog and returns once it has been closed. Uses the display that DesktopShell::open
// opened, or opens one itself (and shows nothing when there is none); it runs a loop of its own,
// so call it outside the shell's.
//
// Test mode: when `script_file` is not empty (QELVO_TEST_ERROR_DIALOG names a file holding the
// word "Return" or "Escape"), once the dialog has been drawn its three texts are added as one
// JSON line to "<script_file>.log", its picture is written to "<script_file>.png", and that key
// is pressed on it, as a user would.
void show_error_dialog(const ErrorDialog& dialog, const std::string& script_file);

// A wait that the user sees: what the program waits for, and once it has waited long enough,
// what stands in the way with a choice to try again or to give up.
struct WaitDialog {
  ErrorDialog waiting;   // while the attempts go on
  ErrorDialog given_up;  // once `give_up_after_ms` passed without success
  int give_up_after_ms = 60000;
  int between_attempts_ms = 500;  // rest between two attempts
};

// What one attempt found: done (the wait is over, whatever the outcome), or still to wait for.
enum class Attempt { kDone, kWait };

// Shows `dialog.waiting` and runs `attempt` again and again, each run on a thread of its own (it
// may block for seconds), until one answers kDone: then the dialog goes and the answer is true.
// After `give_up_after_ms` of attempts answering kWait, the dialog shows `given_up` with the
// buttons "إعادة المحاولة" (another period of attempts) and "إغلاق" (the answer is false, once
// an attempt still running has ended). Closing the dialog while it waits answers false too.
// Runs a loop of its own; the display must be open. Main thread only.
//
// Test mode (`script_file` as for show_error_dialog): each of the two texts is logged and
// pictured when first shown; the key is pressed on the given-up dialog only.
bool wait_with_dialog(const WaitDialog& dialog, const std::function<Attempt()>& attempt,
                      const std::string& script_file);

}  // namespace qelvo::desktop
