// The native open and save dialogs of the desktop: GTK's native file chooser (which hands over to
// the desktop portal where one is in use), owned by the main window, or, in the scripted test
// mode, the scripted dialogs of files/scripted_dialogs.h.
//
// - One filter, the suggested name (save only), and the save dialog asks before it replaces an
//   existing file. No title and no starting folder: the system's defaults.
// - Local files only, so an answer is nothing chosen or a path, never an address.
// - Used on the main thread only (files::NativeDialogs). Dialogs still open when the object goes
//   away answer "gone", so no command waits for ever.
#pragma once

#include <functional>
#include <memory>

#include "files/dialogs.h"

typedef struct _GtkWindow GtkWindow;

namespace qelvo::desktop {

// The program's dialogs: the scripted ones when QELVO_TEST_DIALOG names a script (the switch is
// read now, at start-up), else GTK's. `owner` gives the window to own each dialog when it is
// shown; nullptr shows it without an owner.
std::unique_ptr<files::NativeDialogs> make_native_dialogs(std::function<GtkWindow*()> owner);

}  // namespace qelvo::desktop
