/*
 * Registers the two cache commands as task commands, so disk work runs on a worker. The supplied
 * folder is decoded first, then the page's texts, and to_answer turns each result into the call's
 * answer.
 */
#include "cache/commands.h"

#include "cache/cache.h"

namespace qelvo::cache {

void add_commands(CommandRouter& router, Supplied<std::string> cache_folder) {
  router.add("save_channel_cache", Runs::kTask,
             Arguments{cache_folder, arg::text("name"), arg::text("json")},
             [](const std::string& folder, const std::string& name, const std::string& json) {
               return to_answer(save_channel_cache(folder, name, json));
             });
  router.add("load_channel_cache", Runs::kTask, Arguments{cache_folder, arg::text("name")},
             [](const std::string& folder, const std::string& name) {
               return to_answer(load_channel_cache(folder, name));
             });
}

}  // namespace qelvo::cache
