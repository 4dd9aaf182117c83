/*
 * Registers the document commands on the router: the auto-backup command always, and the two
 * dialog commands only when there are dialogs. Each handler turns its function's expected result
 * into the command's answer.
 */
#include "documents/commands.h"

#include "documents/documents.h"

namespace qelvo::documents {

void add_commands(CommandRouter& router, Dialogs* dialogs, Supplied<BackupsFolder> backups) {
  router.add("save_auto_backup", Runs::kTask,
             Arguments{backups, arg::text("content"), arg::optional_uint64("keep")},
             [](const BackupsFolder& folder, const std::string& content,
                std::optional<std::uint64_t> keep) {
               return to_answer(save_auto_backup(*folder.lock, folder.path, content, keep));
             });
  // The dialog lambdas capture this raw pointer and dereference it on every call, so without
  // dialogs they are not added at all.
  if (dialogs == nullptr) return;
  router.add("save_document", Runs::kTask,
             Arguments{arg::text("kind"), arg::text("content"), arg::text("defaultName")},
             [dialogs](const std::string& kind, const std::string& content,
                       const std::string& default_name) {
               return to_answer(save_document(*dialogs, kind, content, default_name));
             });
  router.add("read_backup", Runs::kTask, Arguments{}, [dialogs]() -> Answer {
    auto file = read_backup(*dialogs);
    if (!file) return std::unexpected(std::move(file.error()));
    // A dialog closed with nothing chosen is not an error: the command answers JSON null.
    if (!*file) return json::Value();
    return to_json(**file);
  });
}

}  // namespace qelvo::documents
