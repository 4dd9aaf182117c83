// The host's shared state, built once by setup and read by every stateful command. It is never
// replaced and lives until the process ends; only its locks guard anything.
#pragma once

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "commands/arguments.h"
#include "documents/auto_backup.h"
#include "storage/storage.h"

namespace qelvo {

struct AppState {
  std::string database;  // full path of "qelvo.sqlite" in the data folder
  std::string backups;   // full path of the folder "Backups"
  std::string cache;     // full path of the folder "cache"
  // The database lock, which owns the opened snapshot database.
  std::shared_ptr<storage::DatabaseLock> store;
  // The backup lock: it guards nothing but itself and serialises the automatic backups.
  std::shared_ptr<documents::BackupLock> backup_lock;
  bool portable = false;
  // This run began on a database that holds no snapshot (and that no legacy import will fill)
  // while "Backups" holds automatic backups: the household's database was most likely lost or
  // emptied, and the interface points to the restore.
  bool new_database_with_backups = false;
};

// The state of an opened store: its three paths copied, whether it starts empty beside automatic
// backups, then the store moved behind the database lock, and a new backup lock. Reads the
// database and lists "Backups" on the calling thread.
inline AppState make_app_state(storage::SnapshotDatabase opened, bool portable) {
  AppState state;
  state.database = opened.database_path();
  state.backups = opened.backups_path();
  state.cache = opened.cache_path();
  state.new_database_with_backups = storage::awaits_first_snapshot(opened).value_or(false) &&
                                    documents::holds_automatic_backups(state.backups);
  state.store = storage::make_database_lock(std::move(opened));
  state.backup_lock = documents::make_backup_lock();
  state.portable = portable;
  return state;
}

// Where setup publishes the state and commands find it. Setup publishes before the window
// exists, and commands come only from the window's page, so a command never sees it missing;
// the check is there all the same.
class AppStateRegistry {
 public:
  AppStateRegistry() = default;
  AppStateRegistry(const AppStateRegistry&) = delete;
  AppStateRegistry& operator=(const AppStateRegistry&) = delete;

  // The first publication holds; later ones are ignored.
  void publish(AppState state) {
    if (published_.load(std::memory_order_acquire)) return;
    state_ = std::make_unique<const AppState>(std::move(state));
    published_.store(true, std::memory_order_release);
  }

  std::expected<const AppState*, std::string> get(std::string_view command) const {
    if (!published_.load(std::memory_order_acquire)) {
      return std::unexpected("the application state is not available to command `" +
                             std::string(command) + "`");
    }
    return state_.get();
  }

  // A command argument made of the state: what `pick` takes from it, found when the call runs.
  template <class Pick>
  auto supply(Pick pick) const -> Supplied<std::invoke_result_t<Pick, const AppState&>> {
    using Part = std::invoke_result_t<Pick, const AppState&>;
    return {[this, pick](std::string_view command) -> std::expected<Part, std::string> {
      auto state = get(command);
      if (!state) return std::unexpected(std::move(state.error()));
      return pick(**state);
    }};
  }

 private:
  std::atomic<bool> published_{false};
  std::unique_ptr<const AppState> state_;
};

}  // namespace qelvo
