// A saver killed at any moment loses nothing it committed: after every kill the store opens,
// loads a valid snapshot, and holds the last revision the saver reported, or the one after it
// when the kill fell after the commit record reached the log but before the save answered
// (most often during the final flush, which is where the time goes). Kills also land while the
// log is folded back into the file after a save, which must lose nothing either.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "storage/storage.h"
#include "testing/child_process.h"
#include "testing/sqlite_rows.h"
#include "testing/test_household.h"
#include "validation/validation.h"

namespace qelvo::storage {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

// The snapshot saved as revision `r`: sizes grow, fall back and grow again, so that rows are
// both added and removed across saves, and each revision's content is its own.
json::Value snapshot_for(std::int64_t r) {
  return make_household(static_cast<std::size_t>(1 + (r * 7) % 90), static_cast<std::uint64_t>(r));
}

// The child: saves revision after revision as the program does, through the lock, reporting each
// one once it is answered and then folding the log back into the file, so that kills land in
// saves and in checkpoints alike.
[[noreturn]] void save_forever(const std::string& data, const std::string& legacy, int report_fd) {
  auto db = open_snapshot_database(data, legacy);
  if (!db) ::_exit(2);
  std::shared_ptr<DatabaseLock> store = make_database_lock(std::move(*db));
  auto loaded = load_snapshot(*store);
  if (!loaded) ::_exit(3);
  auto revision = loaded->find("revision")->to_int64();
  if (!revision) ::_exit(3);
  for (;;) {
    auto saved = save_snapshot(*store, snapshot_for(*revision + 1), *revision);
    if (!saved) ::_exit(4);
    revision = saved->to_int64();
    if (::write(report_fd, &*revision, sizeof *revision) != sizeof *revision) ::_exit(5);
    checkpoint_snapshot_log(*store);
  }
}

// Every revision the child reported, in order.
std::vector<std::int64_t> read_reports(int fd) {
  std::vector<std::int64_t> reports;
  std::int64_t value;
  while (::read(fd, &value, sizeof value) == sizeof value) reports.push_back(value);
  return reports;
}

TEST(StoreCrashTest, ASaverKilledAtRandomMomentsNeverLosesACommittedRevision) {
  TestFolder dir;
  const std::string data = dir / "data";
  const std::string legacy = dir / "legacy/tauri-migration.json";

  // Kill moments spread over the child's opening and a few saves, however fast this machine is.
  Clock::duration span;
  {
    const auto start = Clock::now();
    std::shared_ptr<DatabaseLock> store = make_database_lock(open_or_die(data, legacy));
    ASSERT_TRUE(load_snapshot(*store));
    const auto opened = Clock::now();
    auto saved = save_snapshot(*store, snapshot_for(1), 0);
    ASSERT_TRUE(saved && json::write(*saved) == "1");
    checkpoint_snapshot_log(*store);
    span = (opened - start) + 4 * (Clock::now() - opened);
  }
  const auto seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<std::int64_t> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(span).count());

  constexpr int kRounds = 400;
  std::int64_t known = 1;  // the revision the store held before this round
  int rounds_with_saves = 0;
  int kills_after_the_commit_record = 0;
  for (int round = 1; round <= kRounds; ++round) {
    int reports[2];
    ASSERT_EQ(::pipe(reports), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(reports[0]);
      save_forever(data, legacy, reports[1]);
    }
    ::close(reports[1]);
    // The pause chooses where in the child's work the kill lands; it synchronises nothing.
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ASSERT_TRUE(testing::kill_child(child)) << "the saver, round " << round;
    const std::vector<std::int64_t> reported = read_reports(reports[0]);
    ::close(reports[0]);

    const std::int64_t last = reported.empty() ? known : reported.back();
    auto db = open_snapshot_database(data, legacy);
    ASSERT_TRUE(db) << "round " << round << ": " << db.error();
    auto loaded = load_stored_snapshot(*db);
    ASSERT_TRUE(loaded) << "round " << round << ": " << loaded.error();
    ASSERT_TRUE(validation::validate_data(loaded->data));
    ASSERT_TRUE(loaded->revision == last || loaded->revision == last + 1)
        << "round " << round << ": revision " << loaded->revision << ", last reported " << last;
    ASSERT_EQ(loaded->data, snapshot_for(loaded->revision)) << "round " << round;
    if (!reported.empty()) ++rounds_with_saves;
    if (loaded->revision == last + 1) ++kills_after_the_commit_record;
    known = loaded->revision;
  }
  // The kills must have landed both before any save and after some to show anything.
  EXPECT_GT(rounds_with_saves, 0);
  EXPECT_LT(rounds_with_saves, kRounds);
  RecordProperty("rounds_with_saves", rounds_with_saves);
  RecordProperty("kills_after_the_commit_record", kills_after_the_commit_record);
  RecordProperty("final_revision", static_cast<int>(known));
  std::printf(
      "rounds with saves %d of %d, kills after the commit record but before the answer %d, "
      "revision %lld\n",
      rounds_with_saves, kRounds, kills_after_the_commit_record, static_cast<long long>(known));
}

}  // namespace
}  // namespace qelvo::storage
