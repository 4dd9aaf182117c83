#include "links/commands.h"

#include "text/utf8.h"

namespace qelvo::links {

void add_commands(CommandRouter& router, std::string opener, HelpFolders help_folders) {
  router.add("open_external", Runs::kTask, Arguments{arg::text("url")},
             [opener](const std::string& url) { return to_answer(open_external(url, opener)); });
  router.add("open_help", Runs::kQuick, Arguments{arg::text("page")},
             [opener, help_folders](const std::string& page) -> Answer {
               auto path = open_help_page(page, help_folders, opener);
               if (path && !text::is_utf8(*path)) return std::unexpected(std::string(kPathNotUtf8));
               return to_answer(std::move(path));
             });
}

}  // namespace qelvo::links
