/*
 * Tests the automatic backup rotation in a real temporary Backups folder. Writes go through a
 * fault-injecting file system, and the clock is fixed at kNow, so a lone call names its file with
 * stamp kNow. Listings use the real list_folder unless a case swaps in a lister that reorders,
 * fails or throws. The cases cover the keep limit, which names count, equal and future stamps,
 * invalid content, a failure at each step, the poisoned lock, two calls at once and non-UTF-8
 * paths.
 */
#include "documents/auto_backup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault_injecting_file_system.h"
#include "testing/fixtures.h"
#include "testing/test_folder.h"
#include "validation/validation.h"

namespace qelvo::documents {
namespace {

using platform::FaultInjectingFileSystem;
using platform::FsOp;
using testing::names_starting;
using testing::read_file;
using testing::temp_files_in;
using testing::TestFolder;
using testing::write_file;
namespace stdfs = std::filesystem;

using Result = std::expected<std::string, std::string>;

constexpr long long kNow = 1'788'000'000'000;  // the fixed clock, in ms since 1970

std::string backup_name(long long stamp) {
  return "qelvo_backup_" + std::to_string(stamp) + ".json";
}

class AutoBackupTest : public ::testing::Test {
 protected:
  AutoBackupTest() {
    fs_.fix_random_bytes({0});
    // Each test starts with an existing, empty Backups folder; one test removes it to check that
    // the write creates it again.
    stdfs::create_directory(folder_);
  }

  // The fault-injecting file system, the real lister and a clock that always reads kNow.
  AutoBackupSeams seams() {
    return AutoBackupSeams{
        fs_, list_folder,
        [] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(kNow)); }};
  }
  Result save(std::optional<std::uint64_t> keep = std::nullopt) {
    return save_auto_backup(*lock_, seams(), folder_, content_, keep);
  }
  // Earlier automatic backups, one per stamp.
  void old_backups(const std::vector<long long>& stamps) {
    for (long long stamp : stamps) write_file(folder_ + "/" + backup_name(stamp), "old");
  }
  // Counts every entry that has the prefix, folders and links included, so entries the rotation
  // must leave alone show up here too.
  std::set<std::string> backups() const { return names_starting(folder_, "qelvo_backup_"); }
  std::set<std::string> names(const std::vector<long long>& stamps) const {
    std::set<std::string> set;
    for (long long stamp : stamps) set.insert(backup_name(stamp));
    return set;
  }

  TestFolder dir_;
  std::string folder_ = dir_ / "Backups";
  std::string new_path_ = folder_ + "/" + backup_name(kNow);
  std::string content_ = testing::fixture_text("backup-valid.json");
  // Each test gets its own lock, so a lock poisoned in one test cannot refuse saves in another.
  std::shared_ptr<BackupLock> lock_ = make_backup_lock();
  FaultInjectingFileSystem fs_;
};

TEST_F(AutoBackupTest, TenEarlierBackupsKeepingSevenLeaveTheNewFileAndTheSixNewest) {
  old_backups({1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009});
  EXPECT_EQ(save(7), Result(new_path_));
  // The four lowest stamps, 1000 to 1003, are the ones deleted.
  EXPECT_EQ(backups(), names({kNow, 1009, 1008, 1007, 1006, 1005, 1004}));
}

TEST_F(AutoBackupTest, KeepIsClampedToThreeToThirtyAndDefaultsToSeven) {
  const std::pair<std::optional<std::uint64_t>, std::size_t> cases[] = {
      {0, 3},
      {1, 3},
      {2, 3},
      {3, 3},
      {7, 7},
      {30, 30},
      {31, 30},
      {1000, 30},
      {std::numeric_limits<std::uint64_t>::max(), 30},
      {std::nullopt, 7},
  };
  for (const auto& [keep, left] : cases) {
    SCOPED_TRACE(keep ? std::to_string(*keep) : "absent");
    stdfs::remove_all(folder_);
    stdfs::create_directory(folder_);
    std::vector<long long> stamps;
    for (long long stamp = 1; stamp <= 40; ++stamp) stamps.push_back(stamp);
    old_backups(stamps);
    ASSERT_EQ(save(keep), Result(new_path_));
    // The new file and the largest stamps below it.
    std::vector<long long> expected = {kNow};
    // For example, with keep 3 this expects kNow, 40 and 39, and all older stamps are gone.
    for (long long stamp = 40; expected.size() < left; --stamp) expected.push_back(stamp);
    EXPECT_EQ(backups(), names(expected));
  }
}

TEST_F(AutoBackupTest, AnEmptyFolderGetsTheNewFileAndAMissingOneIsMade) {
  // With a missing folder, the write itself makes it.
  EXPECT_EQ(save(), Result(new_path_));
  stdfs::remove_all(folder_);
  // Removing the folder also removed the first file, so the same stamp is free again.
  EXPECT_EQ(save(), Result(new_path_));
  EXPECT_EQ(backups(), names({kNow}));
}

// A clock once set ahead left larger stamps: they count among the newest, and the new file
// still stays.
TEST_F(AutoBackupTest, TheNewFileStaysBesideFutureStampedFiles) {
  old_backups({kNow + 100, kNow + 101, kNow + 102, kNow + 103, 5});
  EXPECT_EQ(save(3), Result(new_path_));
  // With keep 3, the new file takes one place and the two largest future stamps take the rest;
  // kNow + 101, kNow + 100 and 5 are deleted.
  EXPECT_EQ(backups(), names({kNow, kNow + 103, kNow + 102}));
}

TEST_F(AutoBackupTest, OnlyRegularFilesOfTheExactNameFormCount) {
  old_backups({10, 11, 12, 13, 14});
  // Each of these fails backup_stamp: wrong prefix or case, wrong suffix, no digits, a non-digit,
  // or a number above 128 bits.
  const std::vector<std::string> never = {
      "qelvo_backup_latest.json",
      "qelvo_backup_.json",
      "Qelvo_backup_1.json",
      "qelvo_backup_1.JSON",
      "qelvo_backup_1.json.tmp",
      "qelvo_backup_1a.json",
      "qelvo_backup_+1.json",
      "qelvo_backup_ 1.json",
      "qelvo_migration_1.json",
      "qelvo_backup_1000000000000000000000000000000000000000.json",  // 40 digits: too large
      "qelvo_backup_340282366920938463463374607431768211456.json",   // 2^128
  };
  for (const std::string& name : never) write_file(folder_ + "/" + name, "other");
  // A folder with a valid name is not a regular file, so it is not counted.
  stdfs::create_directory(folder_ + "/qelvo_backup_6.json");
  write_file(dir_ / "elsewhere.json", "outside");
  stdfs::create_symlink(dir_ / "elsewhere.json", folder_ + "/qelvo_backup_7.json");
  // This link dangles; like the link above, it must be neither followed nor deleted.
  stdfs::create_symlink(dir_ / "gone.json", folder_ + "/qelvo_backup_8.json");

  EXPECT_EQ(save(3), Result(new_path_));

  // Among the real backups 10 to 14, with keep 3, only the new file, 14 and 13 stay.
  std::set<std::string> expected = names({kNow, 14, 13});
  expected.insert(never.begin(), never.end());
  expected.insert("qelvo_backup_6.json");
  expected.insert("qelvo_backup_7.json");
  expected.insert("qelvo_backup_8.json");
  // backups() only sees names with the exact lowercase prefix, so these two are checked on their
  // own below.
  expected.erase("qelvo_migration_1.json");
  expected.erase("Qelvo_backup_1.json");
  EXPECT_EQ(backups(), expected);
  EXPECT_TRUE(stdfs::exists(folder_ + "/qelvo_migration_1.json"));
  EXPECT_TRUE(stdfs::exists(folder_ + "/Qelvo_backup_1.json"));
  EXPECT_TRUE(stdfs::is_directory(folder_ + "/qelvo_backup_6.json"));
  EXPECT_TRUE(stdfs::is_symlink(folder_ + "/qelvo_backup_7.json"));
  // The link's target is untouched.
  EXPECT_EQ(read_file(dir_ / "elsewhere.json"), "outside");
}

TEST_F(AutoBackupTest, AFolderHoldsAutomaticBackupsOnlyWithARegularFileOfTheNameForm) {
  EXPECT_FALSE(holds_automatic_backups(folder_)) << "empty";
  // A folder that cannot be listed holds no backups.
  EXPECT_FALSE(holds_automatic_backups(folder_ + "/missing")) << "not there";
  write_file(folder_ + "/qelvo_migration_1.json", "archived legacy file");
  write_file(folder_ + "/qelvo_backup_latest.json", "other");
  stdfs::create_directory(folder_ + "/qelvo_backup_6.json");
  write_file(dir_ / "elsewhere.json", "outside");
  stdfs::create_symlink(dir_ / "elsewhere.json", folder_ + "/qelvo_backup_7.json");
  EXPECT_FALSE(holds_automatic_backups(folder_)) << "only look-alikes";
  old_backups({1788000000000});
  EXPECT_TRUE(holds_automatic_backups(folder_));
}

// Stamps are 128-bit numbers: the largest one counts, leading zeros do not make a name too long.
TEST_F(AutoBackupTest, StampsAreUnsigned128BitNumbers) {
  const std::string largest = "qelvo_backup_340282366920938463463374607431768211455.json";
  const std::string padded = "qelvo_backup_0000000000000000000000000000000000000005.json";
  write_file(folder_ + "/" + largest, "max");
  write_file(folder_ + "/" + padded, "5");
  old_backups({4});
  EXPECT_EQ(save(3), Result(new_path_));
  // The largest 128-bit stamp counts as the newest, and the padded 5 outranks 4, so 4 is the one
  // deleted.
  EXPECT_EQ(backups(), (std::set<std::string>{backup_name(kNow), largest, padded}));
}

// 0042 and 42 are one stamp: the one listed first counts as the newer.
TEST_F(AutoBackupTest, EqualStampsKeepTheListingOrder) {
  for (const bool padded_first : {true, false}) {
    SCOPED_TRACE(padded_first);
    stdfs::remove_all(folder_);
    stdfs::create_directory(folder_);
    write_file(folder_ + "/qelvo_backup_0042.json", "padded");
    write_file(folder_ + "/qelvo_backup_42.json", "plain");
    old_backups({50});
    AutoBackupSeams ordered = seams();
    // Reorders the real listing so that the padded name comes first or last, leaving the rest in
    // order.
    ordered.list = [padded_first](const std::string& folder) {
      auto entries = list_folder(folder);
      std::stable_sort(entries->begin(), entries->end(),
                       [padded_first](const FolderEntry& a, const FolderEntry& b) {
                         // a goes before b when a is the name chosen to lead and b is not.
                         return (a.name == "qelvo_backup_0042.json") == padded_first &&
                                (b.name == "qelvo_backup_0042.json") != padded_first;
                       });
      return entries;
    };
    EXPECT_EQ(save_auto_backup(*lock_, ordered, folder_, content_, 3), Result(new_path_));
    // Keep 3 holds the new file, 50 and whichever 42 was listed first.
    EXPECT_EQ(backups(), (std::set<std::string>{
                             backup_name(kNow), backup_name(50),
                             padded_first ? "qelvo_backup_0042.json" : "qelvo_backup_42.json"}));
  }
}

TEST_F(AutoBackupTest, AnInvalidBackupWritesAndDeletesNothing) {
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "INVALID_BACKUP: schemaVersion must be the number 1"},
      {R"({"schemaVersion":1})",
       "INVALID_SNAPSHOT: backup.data: expected object; no data was changed"},
      {"", "INVALID_BACKUP: EOF while parsing a value at line 1 column 1"},
  };
  old_backups({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  for (const auto& [content, text] : cases) {
    SCOPED_TRACE(content);
    // The old backups stay untouched by every invalid case.
    EXPECT_EQ(save_auto_backup(*lock_, seams(), folder_, content, 3), Result(std::unexpect, text));
  }
  EXPECT_EQ(backups(), names({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // The empty log shows that no file operation ran.
  EXPECT_EQ(fs_.log(), std::vector<FsOp>{});
}

TEST_F(AutoBackupTest, TheTextIsWrittenByteForByteNotNormalised) {
  // Other blanks, another key order, CR LF line ends and a final line end: still a backup.
  std::string content = content_;
  content.insert(0, " \r\n");
  content += "\r\n";
  const auto first = content.find("\"schemaVersion\": 1,");
  ASSERT_NE(first, std::string::npos);
  content.erase(first, std::string("\"schemaVersion\": 1,").size());
  // The value 1.0 still passes the schemaVersion check, yet it is stored exactly as written.
  content.insert(content.find('{') + 1, "\"schemaVersion\":1.0,\t");
  ASSERT_TRUE(validation::parse_backup(content));

  EXPECT_EQ(save_auto_backup(*lock_, seams(), folder_, content, std::nullopt), Result(new_path_));
  // The file holds the received bytes, blanks and CR LF included.
  EXPECT_EQ(read_file(new_path_), content);
}

TEST_F(AutoBackupTest, AFailedDeletionStopsTheRotationAndSaysTheBackupWasSaved) {
  old_backups({1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009});
  // Armed once the new file is written, so that the second deletion of the rotation fails.
  AutoBackupSeams seams = this->seams();
  seams.list = [this](const std::string& folder) {
    fs_.fail(FsOp::kRemoveFile, EBUSY, 2);
    return list_folder(folder);
  };
  // With limit 7, the victims are 1003, 1002, 1001 and 1000 in that order.
  EXPECT_EQ(save_auto_backup(*lock_, seams, folder_, content_, 7),
            Result(std::unexpect,
                   "Backup saved, but rotation failed: Device or resource busy (os error 16)"));
  // Victims go newest first: 1003 went, 1002 failed, 1001 and 1000 were not visited.
  EXPECT_EQ(backups(), names({kNow, 1009, 1008, 1007, 1006, 1005, 1004, 1002, 1001, 1000}));
  EXPECT_EQ(read_file(new_path_), content_);
}

TEST_F(AutoBackupTest, AFileThatVanishedBeforeItsDeletionFailsTheRotation) {
  old_backups({1, 2, 3, 4});
  // Each file is gone by the time its deletion runs, so the first victim, stamp 2, fails with
  // ENOENT.
  fs_.before(FsOp::kRemoveFile, [](const std::string& path) { stdfs::remove(path); });
  EXPECT_EQ(save(3), Result(std::unexpect,
                            "Backup saved, but rotation failed: No such file or directory (os "
                            "error 2)"));
  EXPECT_EQ(backups(), names({kNow, 4, 3, 1}));  // 2 vanished, 1 was not visited
}

TEST_F(AutoBackupTest, AFailedListingKeepsTheNewFileAndDeletesNothing) {
  old_backups({1, 2, 3, 4, 5});
  AutoBackupSeams failing = seams();
  failing.list = [](const std::string&) -> std::expected<std::vector<FolderEntry>, std::string> {
    // The lister's text is answered unchanged.
    return std::unexpected("Input/output error (os error 5)");
  };
  EXPECT_EQ(save_auto_backup(*lock_, failing, folder_, content_, 3),
            Result(std::unexpect, "Input/output error (os error 5)"));
  EXPECT_EQ(backups(), names({kNow, 1, 2, 3, 4, 5}));
}

TEST_F(AutoBackupTest, AFailedWriteDeletesNothingAndLeavesNoTemporaryFile) {
  old_backups({1, 2, 3, 4, 5});
  // The sync inside the write fails, so the rotation never starts.
  fs_.fail(FsOp::kSync, ENOSPC);
  EXPECT_EQ(save(3), Result(std::unexpect, "No space left on device (os error 28)"));
  EXPECT_EQ(backups(), names({1, 2, 3, 4, 5}));
  EXPECT_TRUE(temp_files_in(folder_).empty());
}

TEST_F(AutoBackupTest, APoisonedLockRefusesEveryLaterBackup) {
  // Throwing while the guard is held poisons the lock.
  try {
    auto guard = lock_->lock();
    ASSERT_TRUE(guard);
    throw std::runtime_error("holder died");
  } catch (const std::runtime_error&) {
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(save(), Result(std::unexpect, "Backup lock is poisoned"));
  }
  // The refused calls wrote nothing.
  EXPECT_TRUE(stdfs::is_empty(folder_));
  EXPECT_EQ(fs_.log(), std::vector<FsOp>{});
}

TEST_F(AutoBackupTest, WorkThatThrowsPoisonsTheLock) {
  AutoBackupSeams throwing = seams();
  throwing.list = [](const std::string&) -> std::expected<std::vector<FolderEntry>, std::string> {
    // The exception escapes from inside the locked work.
    throw std::runtime_error("listing blew up");
  };
  EXPECT_EQ(save_auto_backup(*lock_, throwing, folder_, content_, 3),
            Result(std::unexpect, "The task ended abnormally: listing blew up"));
  EXPECT_TRUE(lock_->is_poisoned());
  EXPECT_EQ(save(), Result(std::unexpect, "Backup lock is poisoned"));
}

// Both calls in the same millisecond: the second takes the next one, and its rotation counts
// the first call's file (keeping 3 of 1, 2 and the two new ones deletes only 1).
TEST_F(AutoBackupTest, TwoCallsAtOnceWriteTwoFilesAndSeeEachOther) {
  old_backups({1, 2});
  Result first, second;
  std::thread a([&] { first = save(3); });
  std::thread b([&] { second = save(3); });
  a.join();
  b.join();
  // The lock runs the two calls one after the other, so the second call's listing holds both new
  // files.
  ASSERT_TRUE(first && second);
  EXPECT_EQ((std::set<std::string>{*first, *second}),
            (std::set<std::string>{new_path_, folder_ + "/" + backup_name(kNow + 1)}));
  EXPECT_EQ(backups(), names({kNow + 1, kNow, 2}));
  EXPECT_EQ(read_file(folder_ + "/" + backup_name(kNow + 1)), content_);
}

TEST_F(AutoBackupTest, ThePathAnsweredIsValidUtf8) {
  // The byte 0xFF is not valid UTF-8; the file is written under the raw name, but the answered
  // path carries U+FFFD.
  folder_ = dir_ / "B\xFF";
  EXPECT_EQ(save(), Result(dir_ / "B\xEF\xBF\xBD/" + backup_name(kNow)));
  EXPECT_EQ(read_file(folder_ + "/" + backup_name(kNow)), content_);
}

TEST(ListFolderTest, NamesEveryEntryAndWhetherItIsARegularFile) {
  TestFolder dir;
  write_file(dir / "file", "x");
  stdfs::create_directory(dir / "folder");
  // The link points to a regular file, yet it is listed as not regular.
  stdfs::create_symlink(dir / "file", dir / "link");
  auto entries = list_folder(dir.path());
  ASSERT_TRUE(entries);
  std::set<std::pair<std::string, bool>> seen;
  for (const FolderEntry& entry : *entries) seen.insert({entry.name, entry.regular_file});
  EXPECT_EQ(seen, (std::set<std::pair<std::string, bool>>{
                      {"file", true}, {"folder", false}, {"link", false}}));

  EXPECT_EQ(list_folder(dir / "missing").error(), "No such file or directory (os error 2)");
  // Listing a file fails with the system's text rather than answering no entries.
  EXPECT_EQ(list_folder(dir / "file").error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace qelvo::documents
