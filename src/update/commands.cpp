/*
 * Registers two task commands on the router. Both capture `client` by reference, so it must
 * outlive their use. The install command owns `send_event` and tags each download event with the
 * caller's `rid`.
 */
#include "update/commands.h"

namespace qelvo::update {

void add_commands(CommandRouter& router, UpdateClient& client,
                  std::function<void(std::string payload)> send_event) {
  router.add("shell:updater|check", Runs::kTask, Arguments{}, [&client]() -> Answer {
    auto offered = client.check();
    if (!offered) return std::unexpected(offered.error());
    // When no newer release is on offer, the answer is a default json::Value rather than a
    // failure.
    return offered->value_or(json::Value());
  });
  router.add("shell:updater|download_and_install", Runs::kTask, Arguments{arg::int64("rid")},
             [&client, send = std::move(send_event)](std::int64_t rid) -> Answer {
               return to_answer(client.download_and_install(rid, [&](const DownloadEvent& event) {
                 send(download_event_json(rid, event));
               }));
             });
}

}  // namespace qelvo::update
