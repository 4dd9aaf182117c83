#include "storage/commands.h"

#include <chrono>
#include <string>

#include "platform/process.h"
#include "storage/snapshot_text.h"

namespace qelvo::storage {
namespace {

// A save's values are freed into the heap, which keeps their pages for the next save. Handing
// them back to the system after every save would make the next one fault them in again (about a
// fifth of a save at 50,000 transactions), so it waits until saves have paused: two seconds
// leave a run of clicks alone, while the program soon rests at the size it had when loaded.
constexpr std::chrono::seconds kQuietBeforeGivingBack{2};

// Decodes `args` as the router decodes a command's arguments, then runs `body` on their values
// and writes its answer.
template <class... Decoders, class Body>
CallResult decoded(std::string_view command, const json::Value& args,
                   const Arguments<Decoders...>& arguments, const Body& body) {
  auto answer =
      detail::decode_and_call<Answer>(CommandArgs(command, args), arguments.decoders, body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return json::write(*answer);
}

}  // namespace

void add_commands(CommandRouter& router, Supplied<DatabaseLock*> store,
                  std::function<void(std::string_view event)> trace) {
  router.add_call(
      "load_snapshot", Runs::kTask,
      [store](const CallText& call, std::shared_ptr<void>&) -> CallResult {
        auto args = parse_command_args("load_snapshot", call.json());
        if (!args) return std::unexpected(std::move(args.error()));
        auto lock = store.find("load_snapshot");
        if (!lock) return std::unexpected(std::move(lock.error()));
        // The page's saves are made from the answer's text: the note tells them where its items
        // stand.
        return load_snapshot_text(**lock, call.answer_note_slot);
      },
      // The household's text and values passed through the heap; their pages go back.
      [] { platform::release_free_memory(); });

  const Arguments save_arguments{store, arg::any("data"), arg::int64("expectedRevision")};
  router.add_call(
      "save_snapshot", Runs::kTask,
      [save_arguments, trace](const CallText& call,
                              std::shared_ptr<void>& leftovers) -> CallResult {
        SaveTrace steps;
        if (trace) {
          steps = [&trace](std::string_view step) { trace("save_snapshot-" + std::string(step)); };
        }
        auto parsed = [&trace] {
          if (trace) trace("save_snapshot-parsed");
        };
        // Mostly a text made from the one before: only what it does not copy is read.
        if (auto read = read_save_text(call)) {
          auto save = std::make_shared<SaveText>(std::move(*read));
          leftovers = save;
          return decoded("save_snapshot", save->args, save_arguments,
                         [&](DatabaseLock* lock, const json::Value*, std::int64_t expected) {
                           parsed();
                           return save_snapshot(*lock, *save, expected, steps);
                         });
        }
        auto args = parse_command_args("save_snapshot", call.json());
        if (!args) return std::unexpected(std::move(args.error()));
        auto values = std::make_shared<json::Value>(std::move(*args));
        leftovers = values;
        return decoded("save_snapshot", *values, save_arguments,
                       [&](DatabaseLock* lock, const json::Value* data, std::int64_t expected) {
                         parsed();
                         return save_snapshot(*lock, *data, expected, steps);
                       });
      },
      // The log is folded back into the file once the answer is on its way.
      [store, quiet_time = router.quiet_time()] {
        if (auto lock = store.find("save_snapshot")) checkpoint_snapshot_log(**lock);
        quiet_time(kQuietBeforeGivingBack, &platform::release_free_memory);
      });
}

}  // namespace qelvo::storage
