// The table of host commands: every module adds its own (storage, cache, documents, pdf, links);
// the start-up adds its three here (`get_data_paths`, `get_is_portable`, `restart_app`).
#pragma once

#include <functional>
#include <string_view>

#include "commands/router.h"
#include "documents/dialogs.h"
#include "host/app_state.h"
#include "links/links.h"
#include "pdf/pdf.h"
#include "update/update.h"

namespace qelvo {

// {"database":"…","backups":"…","cache":"…"} from the state; kPathNotUtf8 when a path cannot be
// written as JSON text. When this run began on a new, empty database beside automatic backups
// (AppState::new_database_with_backups), a fourth member "newDatabaseWithBackups": true follows;
// otherwise the answer has the three members alone.
Answer get_data_paths(const AppState& state);
Answer get_is_portable(const AppState& state);

struct HostCommandServices {
  const AppStateRegistry& state;
  // Asks the shell to restart the program; does not return.
  std::function<void()> restart;
  // The link opener and the folders of the help pages, decided once at start.
  std::string link_opener;
  links::HelpFolders help_folders;
  // Told of the steps of each save ("save_snapshot-parsed", "save_snapshot-validated", ...) for
  // the save benchmark; empty unless its test switch is on.
  std::function<void(std::string_view event)> trace = {};
  // The open and save dialogs of the main window, shown on the main thread for a worker.
  documents::Dialogs* dialogs = nullptr;
  // The PDF export's print step, run on the main thread through `post_to_main`; the export is
  // offered only with the dialogs and this step.
  pdf::PrintPageToPdf print_page_to_pdf = {};
  documents::PostToMain post_to_main = {};
  // The update client, and how its download events reach the page (called on a worker, in
  // order, with the event's JSON payload); the update operations are offered only with both.
  update::UpdateClient* updater = nullptr;
  std::function<void(std::string payload)> send_update_event = {};
};

// Adds every host command to the router.
void add_host_commands(CommandRouter& router, const HostCommandServices& services);

}  // namespace qelvo
