// The snapshot commands: `load_snapshot` and `save_snapshot`, task commands on the database lock.
// The whole route of a save, page to store, one line per hop: the README's layout section.
#pragma once

#include <functional>
#include <string_view>

#include "commands/router.h"
#include "storage/storage.h"

namespace qelvo::storage {

// `store` finds the database lock of the shared state when a call runs. `trace`, when not empty,
// is told of each save's steps ("save_snapshot-parsed", "save_snapshot-validated",
// "save_snapshot-written", "save_snapshot-committed") for the save benchmark.
void add_commands(CommandRouter& router, Supplied<DatabaseLock*> store,
                  std::function<void(std::string_view event)> trace = {});

}  // namespace qelvo::storage
