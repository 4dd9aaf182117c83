// The link commands: `open_external` (a task command) and `open_help` (a quick command). Both
// answer once the opener has started; one reaper, shared by both and living as long as they do,
// collects the openers as they end.
#pragma once

#include <string>

#include "commands/router.h"
#include "links/links.h"

namespace qelvo::links {

// `opener` and `help_folders` are decided once at start.
void add_commands(CommandRouter& router, std::string opener, HelpFolders help_folders);

}  // namespace qelvo::links
