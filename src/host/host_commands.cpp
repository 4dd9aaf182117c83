#include "host/host_commands.h"

#include <cstdint>

#include "cache/cache.h"
#include "commands/arguments.h"
#include "documents/auto_backup.h"
#include "documents/documents.h"
#include "links/links.h"
#include "pdf/pdf.h"
#include "platform/file_system.h"
#include "storage/storage.h"
#include "text/utf8.h"

namespace qelvo {

Answer get_data_paths(const AppState& state) {
  for (const std::string* path : {&state.database, &state.backups, &state.cache}) {
    if (!text::is_utf8(*path)) return std::unexpected("path contains invalid UTF-8 characters");
  }
  return json::Value::object({{"database", json::Value::string(state.database)},
                              {"backups", json::Value::string(state.backups)},
                              {"cache", json::Value::string(state.cache)}});
}

Answer get_is_portable(const AppState& state) {
  return json::Value::boolean(state.portable);
}

namespace {

// A command body that needs the published state.
template <class Body>
CommandBody with_state(const AppStateRegistry& registry, std::string_view name, Body body) {
  return [&registry, name, body](const json::Value& args) -> Answer {
    auto state = registry.get(name);
    if (!state) return std::unexpected(state.error());
    return body(**state, CommandArgs(name, args));
  };
}

}  // namespace

// Commands of the table not added here (their module is not in this build yet) are not found.
void add_host_commands(CommandRouter& router, const HostCommandServices& services) {
  const AppStateRegistry& state = services.state;
  router.add("load_snapshot", Runs::kTask,
             with_state(state, "load_snapshot", [](const AppState& s, const CommandArgs&) {
               return storage::load_snapshot(*s.store);
             }));
  router.add("save_snapshot", Runs::kTask,
             with_state(state, "save_snapshot",
                        [trace = services.trace](const AppState& s, const CommandArgs& args) {
                          if (trace) trace("save_snapshot-parsed");
                          auto data = args.any("data");
                          if (!data) return Answer(std::unexpect, data.error());
                          auto expected = args.int64("expectedRevision");
                          if (!expected) return Answer(std::unexpect, expected.error());
                          storage::SaveTrace steps;
                          if (trace) {
                            steps = [&trace](std::string_view step) {
                              trace("save_snapshot-" + std::string(step));
                            };
                          }
                          return storage::save_snapshot(*s.store, **data, *expected, steps);
                        }),
             // The log is folded back into the file once the answer is on its way.
             [registry = &state] {
               if (auto s = registry->get("save_snapshot")) {
                 storage::checkpoint_snapshot_log(*(*s)->store);
               }
             });
  router.add("get_data_paths", Runs::kQuick,
             with_state(state, "get_data_paths",
                        [](const AppState& s, const CommandArgs&) { return get_data_paths(s); }));
  router.add("get_is_portable", Runs::kQuick,
             with_state(state, "get_is_portable",
                        [](const AppState& s, const CommandArgs&) { return get_is_portable(s); }));
  router.add("restart_app", Runs::kQuick, [restart = services.restart](const json::Value&) {
    restart();
    return Answer(json::Value());  // not reached: the process has ended
  });
  router.add(
      "save_channel_cache", Runs::kTask,
      with_state(state, "save_channel_cache", [](const AppState& s, const CommandArgs& args) {
        auto name = args.text("name");
        if (!name) return Answer(std::unexpect, name.error());
        auto json = args.text("json");
        if (!json) return Answer(std::unexpect, json.error());
        auto saved = cache::save_channel_cache(s.cache, *name, *json);
        if (!saved) return Answer(std::unexpect, saved.error());
        return Answer(json::Value());
      }));
  router.add(
      "load_channel_cache", Runs::kTask,
      with_state(state, "load_channel_cache", [](const AppState& s, const CommandArgs& args) {
        auto name = args.text("name");
        if (!name) return Answer(std::unexpect, name.error());
        auto text = cache::load_channel_cache(s.cache, *name);
        if (!text) return Answer(std::unexpect, text.error());
        if (!*text) return Answer(json::Value());
        return Answer(json::Value::string(std::move(**text)));
      }));
  router.add("save_auto_backup", Runs::kTask,
             with_state(state, "save_auto_backup", [](const AppState& s, const CommandArgs& args) {
               auto content = args.text("content");
               if (!content) return Answer(std::unexpect, content.error());
               auto keep = args.optional_uint64("keep");
               if (!keep) return Answer(std::unexpect, keep.error());
               auto path = documents::save_auto_backup(*s.backup_lock, s.backups, *content, *keep);
               if (!path) return Answer(std::unexpect, path.error());
               return Answer(json::Value::string(std::move(*path)));
             }));
  if (services.dialogs != nullptr) {
    router.add("save_document", Runs::kTask,
               [dialogs = services.dialogs](const json::Value& json) -> Answer {
                 CommandArgs args("save_document", json);
                 auto kind = args.text("kind");
                 if (!kind) return std::unexpected(kind.error());
                 auto content = args.text("content");
                 if (!content) return std::unexpected(content.error());
                 auto default_name = args.text("defaultName");
                 if (!default_name) return std::unexpected(default_name.error());
                 auto path = documents::save_document(*dialogs, *kind, *content, *default_name);
                 if (!path) return std::unexpected(path.error());
                 if (!*path) return json::Value();
                 return json::Value::string(std::move(**path));
               });
    router.add("read_backup", Runs::kTask,
               [dialogs = services.dialogs](const json::Value&) -> Answer {
                 auto file = documents::read_backup(*dialogs);
                 if (!file) return std::unexpected(file.error());
                 if (!*file) return json::Value();
                 return documents::to_json(**file);
               });
  }
  if (services.dialogs != nullptr && services.print_page_to_pdf && services.post_to_main) {
    router.add("export_pdf", Runs::kTask,
               [pdf = pdf::ExportServices{*services.dialogs, platform::default_file_system(),
                                          services.post_to_main, services.print_page_to_pdf}](
                   const json::Value& json) -> Answer {
                 auto default_name = CommandArgs("export_pdf", json).text("defaultName");
                 if (!default_name) return std::unexpected(default_name.error());
                 auto path = pdf::export_pdf(pdf, *default_name);
                 if (!path) return std::unexpected(path.error());
                 if (!*path) return json::Value();
                 return json::Value::string(std::move(**path));
               });
  }
  router.add("print_document", Runs::kTask, [](const json::Value&) -> Answer {
    return std::unexpected(pdf::print_document().error());
  });
  router.add("open_external", Runs::kTask,
             [opener = services.link_opener](const json::Value& json) -> Answer {
               auto url = CommandArgs("open_external", json).text("url");
               if (!url) return std::unexpected(url.error());
               auto opened = links::open_external(*url, opener);
               if (!opened) return std::unexpected(opened.error());
               return json::Value();
             });
  router.add("open_help", Runs::kQuick,
             [opener = services.link_opener,
              folders = services.help_folders](const json::Value& json) -> Answer {
               auto page = CommandArgs("open_help", json).text("page");
               if (!page) return std::unexpected(page.error());
               auto path = links::open_help_page(*page, folders, opener);
               if (!path) return std::unexpected(path.error());
               if (!text::is_utf8(*path)) {
                 return std::unexpected("path contains invalid UTF-8 characters");
               }
               return json::Value::string(std::move(*path));
             });
}

}  // namespace qelvo
