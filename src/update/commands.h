// The update client's operations offered to the page: "shell:updater|check" and
// "shell:updater|download_and_install", task commands. Download and install alone are not
// offered: the package's bytes never travel to the page and back.
#pragma once

#include <functional>
#include <string>

#include "commands/router.h"
#include "update/update.h"

namespace qelvo::update {

// `send_event` hands a download event's JSON payload (download_event_json) to the page; it is
// called on the worker, in order.
void add_commands(CommandRouter& router, UpdateClient& client,
                  std::function<void(std::string payload)> send_event);

}  // namespace qelvo::update
