#include "storage/commands.h"

#include <chrono>
#include <string>

#include "platform/process.h"

namespace qelvo::storage {
namespace {

// A save's values are freed into the heap, which keeps their pages for the next save. Handing
// them back to the system after every save would make the next one fault them in again (about a
// fifth of a save at 50,000 transactions), so it waits until saves have paused: two seconds
// leave a run of clicks alone, while the program soon rests at the size it had when loaded.
constexpr std::chrono::seconds kQuietBeforeGivingBack{2};

}  // namespace

void add_commands(CommandRouter& router, Supplied<DatabaseLock*> store,
                  std::function<void(std::string_view event)> trace) {
  router.add_text(
      "load_snapshot", Runs::kTask, Arguments{store},
      [](DatabaseLock* lock) { return load_snapshot_text(*lock); },
      // The household's text and values passed through the heap; their pages go back.
      [] { platform::release_free_memory(); });
  router.add(
      "save_snapshot", Runs::kTask,
      Arguments{store, arg::any("data"), arg::int64("expectedRevision")},
      [trace](DatabaseLock* lock, const json::Value* data, std::int64_t expected_revision) {
        SaveTrace steps;
        if (trace) {
          trace("save_snapshot-parsed");
          steps = [&trace](std::string_view step) { trace("save_snapshot-" + std::string(step)); };
        }
        return save_snapshot(*lock, *data, expected_revision, steps);
      },
      // The log is folded back into the file once the answer is on its way.
      [store, &router] {
        if (auto lock = store.find("save_snapshot")) checkpoint_snapshot_log(**lock);
        router.run_when_quiet(kQuietBeforeGivingBack, &platform::release_free_memory);
      });
}

}  // namespace qelvo::storage
