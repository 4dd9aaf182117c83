// The channel cache commands: `save_channel_cache` and `load_channel_cache`, task commands.
#pragma once

#include <string>

#include "commands/router.h"

namespace qelvo::cache {

// `cache_folder` finds the data folder's "cache" folder when a call runs.
void add_commands(CommandRouter& router, Supplied<std::string> cache_folder);

}  // namespace qelvo::cache
