// The program's start-up: from the process entry to the one main window showing the embedded
// interface, and what the running instance does when the program is started again.
// The whole start-up, host then page, one line per hop: the README's layout section.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "desktop/desktop_shell.h"
#include "host/app_context.h"
#include "host/app_state.h"

namespace qelvo {

// What setup and the single-instance callback work with: the configuration, the shell and the
// state registry that the commands read.
struct Application {
  const AppContext& context;
  desktop::DesktopShell& shell;
  AppStateRegistry& state;
  std::optional<std::string> executable_path;  // read once at start
  // QELVO_TEST_ERROR_DIALOG: the file that scripts the start-up dialogs ("": none, as shipped).
  std::string dialog_script;
};

// What differs between the shipped program and the test build; the shipped one sets nothing.
struct StartOptions {
  // Where the test build reaches the maker's web service (a proxy on this machine whose TLS end
  // shows a certificate from the given PEM file for the maker's host).
  struct MakerService {
    std::string https_proxy;
    std::string certificate_file;
  };
  std::optional<MakerService> maker_service;
  // The update key the test build trusts instead of the build's: the tests sign their packages
  // with a key of their own.
  std::optional<std::string> update_public_key;
};

// The start-up, in order: the single-instance guard, the setup step and the command router are
// installed; the configuration is built on a start-up thread with an 8 MiB stack; then the guard
// is taken (a second start hands over and ends with status 0 here), the display opened, and the
// main loop run, which calls setup first. Ends the process when the last window is gone.
[[noreturn]] void run_application(const StartOptions& start = {});

// What a setup failure is about, for the dialog that says what is wrong: the data folder (not
// found, or not made), the household's database (held by another program, of a content that
// cannot be read, or out of reach otherwise), or anything else.
enum class SetupFailureKind {
  kDataFolder,
  kDatabaseBusy,
  kDatabaseUnreadable,
  kDatabase,
  kOther,
};

// Why setup failed: the text that follows "Failed to setup app: error encountered during setup
// hook: ", its kind, and, once it is known, the data folder.
struct SetupFailure {
  std::string text;
  std::optional<std::string> data_folder;
  SetupFailureKind kind = SetupFailureKind::kOther;
  bool shown = false;  // the user has seen it already (and chose to give up waiting)
};

// Decides the data folder, opens the store, publishes AppState and creates the window "main".
// A database that another program holds locked is waited for, in a dialog that says so.
// `store_ready`, when given, runs once AppState is published, before the window is made.
std::expected<void, SetupFailure> setup_application(Application& app,
                                                    const std::function<void()>& store_ready = {});

// The running instance's answer to a second start: show, unminimise and focus "main".
void bring_main_window_forward(Application& app);

}  // namespace qelvo
