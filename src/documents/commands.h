// The document commands: `save_document` and `read_backup` through the open and save dialogs, and
// `save_auto_backup`; all task commands.
#pragma once

#include <string>

#include "commands/router.h"
#include "documents/auto_backup.h"
#include "documents/dialogs.h"

namespace qelvo::documents {

// Where the automatic backups go: the data folder's "Backups" and the backup lock.
struct BackupsFolder {
  BackupLock* lock = nullptr;
  std::string path;
};

// `backups` finds the folder and the lock of the shared state when a call runs. The dialog
// commands are added only when the program has `dialogs`.
void add_commands(CommandRouter& router, Dialogs* dialogs, Supplied<BackupsFolder> backups);

}  // namespace qelvo::documents
