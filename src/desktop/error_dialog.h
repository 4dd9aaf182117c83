// A native error dialog for failures that leave the program without a window of its own (the data
// folder, the household's database or the single-instance guard at start): GTK's message dialog,
// right to left, with one close button. Return or Escape closes it too.
#pragma once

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

}  // namespace qelvo::desktop
