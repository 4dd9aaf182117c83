// The native open and save dialogs of the desktop: GTK's native file chooser (which hands over to
// the desktop portal where one is in use), owned by the main window, or, in the scripted test
// mode, the scripted dialogs of documents/scripted_dialogs.h.
//
// - One filter, the suggested name (save only), and the save dialog asks before it replaces an
//   existing file. No title and no starting folder: the system's defaults.
// - Local files only, so an answer is nothing chosen or a path, never an address.
// - Used on the main thread only (documents::NativeDialogs). Dialogs still open when the object
// goes
//   away answer "gone", so no command waits for ever.
#pragma once

#include <memory>
#include <string>

#include "desktop/desktop_shell.h"
#include "documents/dialogs.h"

namespace qelvo::desktop {

// The program's dialogs: the scripted ones when QELVO_TEST_DIALOG names a script (the switch is
// read now, at start-up), else GTK's, owned by the shell's window `owner` as it is when each
// dialog is shown (none when that window is gone). `shell` must outlive the dialogs.
std::unique_ptr<documents::NativeDialogs> make_native_dialogs(const DesktopShell& shell,
                                                              std::string owner);

}  // namespace qelvo::desktop
