/*
 * Registers the host's own three commands and lets each module add its commands to the router.
 * Each module receives a projection of the published AppState through the registry's supply.
 * get_data_paths and get_is_portable answer from that state, and restart_app calls the shell's
 * restart. PDF export is offered only with dialogs, a print step and a main-thread poster, and
 * update commands only with an updater and an event sink; without them those names are not
 * registered.
 */
#include "host/host_commands.h"

#include "cache/commands.h"
#include "documents/commands.h"
#include "links/commands.h"
#include "pdf/commands.h"
#include "platform/file_system.h"
#include "storage/commands.h"
#include "text/utf8.h"
#include "update/commands.h"

namespace qelvo {

Answer get_data_paths(const AppState& state) {
  // All three paths are checked before any JSON is built, so one bad path fails the whole answer
  // with kPathNotUtf8 instead of producing a partial object.
  for (const std::string* path : {&state.database, &state.backups, &state.cache}) {
    if (!text::is_utf8(*path)) return std::unexpected(std::string(kPathNotUtf8));
  }
  json::Object paths{{"database", json::Value::string(state.database)},
                     {"backups", json::Value::string(state.backups)},
                     {"cache", json::Value::string(state.cache)}};
  if (state.new_database_with_backups) {
    paths.emplace_back("newDatabaseWithBackups", json::Value::boolean(true));
  }
  return json::Value::object(std::move(paths));
}

Answer get_is_portable(const AppState& state) {
  return json::Value::boolean(state.portable);
}

void add_host_commands(CommandRouter& router, const HostCommandServices& services) {
  const AppStateRegistry& state = services.state;
  // Commands dispatched before the state is published get an error naming the command, as the
  // tests show; here the projection is the whole state by pointer.
  const auto whole_state = state.supply([](const AppState& s) { return &s; });
  router.add("get_data_paths", Runs::kQuick, Arguments{whole_state},
             [](const AppState* s) { return get_data_paths(*s); });
  router.add("get_is_portable", Runs::kQuick, Arguments{whole_state},
             [](const AppState* s) { return get_is_portable(*s); });
  router.add("restart_app", Runs::kQuick, Arguments{}, [restart = services.restart] {
    restart();
    // Gives the lambda its Answer return type even though restart does not return.
    return Answer(json::Value());  // not reached: the process has ended
  });

  storage::add_commands(router, state.supply([](const AppState& s) { return s.store.get(); }),
                        services.trace);
  cache::add_commands(router, state.supply([](const AppState& s) { return s.cache; }));
  documents::add_commands(router, services.dialogs, state.supply([](const AppState& s) {
    return documents::BackupsFolder{s.backup_lock.get(), s.backups};
  }));
  std::optional<pdf::ExportServices> export_services;
  // A default-constructed optional leaves pdf::add_commands without export services, and the tests
  // show that export_pdf is then not registered.
  if (services.dialogs != nullptr && services.print_page_to_pdf && services.post_to_main) {
    export_services.emplace(*services.dialogs, platform::default_file_system(),
                            services.post_to_main, services.print_page_to_pdf);
  }
  pdf::add_commands(router, std::move(export_services));
  links::add_commands(router, services.link_opener, services.help_folders);
  // Update commands are left out entirely when the updater or event sink is absent.
  if (services.updater != nullptr && services.send_update_event) {
    update::add_commands(router, *services.updater, services.send_update_event);
  }
}

}  // namespace qelvo
