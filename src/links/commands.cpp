#include "links/commands.h"

#include <memory>

#include "text/utf8.h"

namespace qelvo::links {

void add_commands(CommandRouter& router, std::string opener, HelpFolders help_folders) {
  // Owned by the two commands' bodies: it goes when the router and any task still running one
  // of them are done with it.
  auto reaper = std::make_shared<platform::ChildReaper>();
  router.add("open_external", Runs::kTask, Arguments{arg::text("url")},
             [opener, reaper](const std::string& url) {
               return to_answer(open_external(url, opener, *reaper));
             });
  router.add("open_help", Runs::kQuick, Arguments{arg::text("page")},
             [opener, help_folders, reaper](const std::string& page) -> Answer {
               auto path = open_help_page(page, help_folders, opener, *reaper);
               if (path && !text::is_utf8(*path)) return std::unexpected(std::string(kPathNotUtf8));
               return to_answer(std::move(path));
             });
}

}  // namespace qelvo::links
