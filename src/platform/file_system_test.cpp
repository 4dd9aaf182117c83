/*
 * Checks PosixFileSystem against real entries in a test folder, and FaultInjectingFileSystem's
 * call counting, faults, actions and fixed random bytes. The write_all tests wrap the fixture's
 * PosixFileSystem in a FaultInjectingFileSystem and pass only the wrapper to write_all, so only
 * writes are counted or altered. File creation and closing go straight to fs_. Most failure cases
 * check both the error number and the exact text, because callers show that text. ScopedUmask sets
 * the umask for one case, so the mode expectations hold whatever the umask of the process running
 * the tests.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fault_injecting_file_system.h"
#include "testing/test_folder.h"

namespace qelvo::platform {
namespace {

namespace stdfs = std::filesystem;

using testing::mode_of;
using testing::read_file;
using testing::ScopedUmask;
using testing::write_file;

// Each test gets its own dir_ and a PosixFileSystem with the default renameat2 strategy.
class FileSystemTest : public ::testing::Test {
 protected:
  // Joins a name below the test's folder; a name with a slash such as "no/such" gives a nested
  // path.
  std::string path(const std::string& name) const { return dir_ / name; }

  testing::TestFolder dir_;
  PosixFileSystem fs_;
};

TEST(OsErrorText, IsTheSystemMessageAndTheNumber) {
  // The expected numbers are the platform's errno values, and the message comes before the number;
  // an unknown code still gets a message as well as its number.
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EEXIST), "File exists (os error 17)");
  EXPECT_EQ(os_error_text(9999), "Unknown error 9999 (os error 9999)");
  EXPECT_EQ(os_error(ENOSPC).code, ENOSPC);
}

TEST_F(FileSystemTest, CreateExclusiveMakesAPrivateFileAndRefusesAnyExistingEntry) {
  ScopedUmask umask(0);  // even with nothing masked, nobody else may read it
  auto fd = fs_.create_exclusive(path("new"));
  ASSERT_TRUE(fd) << fd.error().text;
  ASSERT_TRUE(write_all(fs_, *fd, "abc"));
  fs_.close(*fd);
  // The mode is 0600 even with nothing masked, because open asks for 0600 and the umask can only
  // take bits away.
  EXPECT_EQ(mode_of(path("new")), 0600u);
  EXPECT_EQ(read_file(path("new")), "abc");

  auto again = fs_.create_exclusive(path("new"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, EEXIST);
  EXPECT_EQ(again.error().text, "File exists (os error 17)");

  // A link planted under the name is not followed to create its target elsewhere.
  stdfs::create_symlink(path("elsewhere"), path("planted"));
  auto planted = fs_.create_exclusive(path("planted"));
  ASSERT_FALSE(planted);
  EXPECT_EQ(planted.error().code, EEXIST);
  // "elsewhere" is still missing, so O_EXCL refused the name instead of following the link to
  // create its target.
  EXPECT_FALSE(stdfs::exists(path("elsewhere")));

  // A missing parent folder fails with ENOENT, not EEXIST.
  auto missing = fs_.create_exclusive(path("no/such"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
}

TEST_F(FileSystemTest, WriteAllFinishesShortAndInterruptedWrites) {
  FaultInjectingFileSystem faulty(fs_);
  faulty.limit_writes_to(7);
  // Both faults count from now: writes 1 to 8 go 7, EINTR, 7, EINTR, 7, 7, 7 and then 1 byte,
  // which makes 36.
  faulty.fail(FsOp::kWrite, EINTR, 2);
  faulty.fail(FsOp::kWrite, EINTR, 4);
  const std::string content = "0123456789abcdefghijklmnopqrstuvwxyz";  // 36 bytes: 6 writes
  // Creating the file through fs_ rather than faulty keeps it out of faulty's counts.
  auto fd = fs_.create_exclusive(path("f"));
  ASSERT_TRUE(fd);
  auto written = write_all(faulty, *fd, content);
  fs_.close(*fd);
  ASSERT_TRUE(written) << written.error().text;
  EXPECT_EQ(read_file(path("f")), content);
  // Six writes that accepted bytes plus the two interrupted ones, each of which write_all
  // repeated.
  EXPECT_EQ(faulty.calls(FsOp::kWrite), 8);
}

TEST_F(FileSystemTest, WriteAllStopsAtAWriteThatAcceptsNothingOrFails) {
  struct Case {
    const char* name;
    bool accept_nothing;
    int errnum;
    int code;
    const char* text;
  };
  // With writes limited to 4 bytes, write 1 stores "0123". Write 2 then either accepts nothing,
  // which write_all turns into code 0, or fails with ENOSPC, which is passed on unchanged.
  const Case cases[] = {
      {"accepts nothing", true, 0, 0, "failed to write whole buffer"},
      {"disk full", false, ENOSPC, ENOSPC, "No space left on device (os error 28)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultInjectingFileSystem faulty(fs_);
    faulty.limit_writes_to(4);
    if (c.accept_nothing) {
      faulty.write_accepts_nothing(2);
    } else {
      faulty.fail(FsOp::kWrite, c.errnum, 2);
    }
    auto fd = fs_.create_exclusive(path(c.name));
    ASSERT_TRUE(fd);
    auto written = write_all(faulty, *fd, "0123456789");
    fs_.close(*fd);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, c.code);
    EXPECT_EQ(written.error().text, c.text);
    EXPECT_EQ(faulty.calls(FsOp::kWrite), 2);  // no retry after either
    // Only the first write's 4 bytes reached the file.
    EXPECT_EQ(read_file(path(c.name)), "0123");
  }
}

TEST_F(FileSystemTest, ReadFileAnswersTheWholeContent) {
  std::string big(300'000, '\0');
  // The content holds zero bytes (every 251st value) and is larger than the 65536-byte buffer. The
  // read loop must therefore append several chunks and keep the embedded NULs.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  write_file(path("big"), big);
  write_file(path("empty"), "");
  EXPECT_EQ(fs_.read_file(path("big")).value(), big);
  EXPECT_EQ(fs_.read_file(path("empty")).value(), "");
  EXPECT_EQ(fs_.read_file(path("missing")).error().text, "No such file or directory (os error 2)");
  // Opening a folder read-only succeeds; it is the read that fails with EISDIR, and that path
  // closes the descriptor before returning.
  EXPECT_EQ(fs_.read_file(dir_.path()).error().text, "Is a directory (os error 21)");
}

TEST_F(FileSystemTest, NormalModeIsWhatTheUmaskLeavesOfReadWriteForAll) {
  // Each expected mode is 0666 & ~mask, for example 0666 & ~027 = 0640.
  const std::pair<mode_t, mode_t> cases[] = {{022, 0644}, {027, 0640}, {0, 0666}, {077, 0600}};
  for (const auto& [mask, expected] : cases) {
    SCOPED_TRACE(mask);
    ScopedUmask umask(mask);
    const std::string p = path("m" + std::to_string(mask));
    write_file(p, "x");
    // The file starts at 0600, so for most masks the call must visibly widen it.
    ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
    ASSERT_TRUE(fs_.set_normal_mode(p));
    EXPECT_EQ(mode_of(p), expected);
  }
  EXPECT_EQ(fs_.set_normal_mode(path("missing")).error().text,
            "No such file or directory (os error 2)");
}

TEST_F(FileSystemTest, RenameReplaceOverwritesTheTarget) {
  write_file(path("from"), "new");
  write_file(path("to"), "old content");
  ASSERT_TRUE(fs_.rename_replace(path("from"), path("to")));
  EXPECT_EQ(read_file(path("to")), "new");
  EXPECT_FALSE(stdfs::exists(path("from")));
}

TEST_F(FileSystemTest, RenameNoReplaceNeverOverwritesInEitherStrategy) {
  for (auto strategy : {PosixFileSystem::NoReplaceRename::kRenameat2,
                        PosixFileSystem::NoReplaceRename::kLinkUnlink}) {
    SCOPED_TRACE(static_cast<int>(strategy));
    PosixFileSystem fs(strategy);
    write_file(path("from"), "new");
    write_file(path("taken"), "old");
    // Both strategies must refuse with EEXIST: renameat2 through its flag, the fallback because
    // link refuses an existing target.
    auto refused = fs.rename_no_replace(path("from"), path("taken"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EEXIST);
    EXPECT_EQ(refused.error().text, "File exists (os error 17)");
    EXPECT_EQ(read_file(path("taken")), "old");
    // A refused rename leaves the source in place, too.
    EXPECT_EQ(read_file(path("from")), "new");

    ASSERT_TRUE(fs.rename_no_replace(path("from"), path("free")));
    EXPECT_EQ(read_file(path("free")), "new");
    EXPECT_FALSE(stdfs::exists(path("from")));
    // "free" must go before the next strategy runs, or its rename to "free" would be refused.
    stdfs::remove(path("free"));
    stdfs::remove(path("taken"));
  }
}

TEST_F(FileSystemTest, CreateDirectoriesMakesEveryMissingFolder) {
  // None of a, a/b or a/b/c exists yet, so the first mkdir fails with ENOENT and the call recurses
  // upward through parent_of.
  ASSERT_TRUE(fs_.create_directories(path("a/b/c")));
  EXPECT_TRUE(stdfs::is_directory(path("a/b/c")));
  EXPECT_TRUE(fs_.create_directories(path("a/b/c")));  // existing is fine
  // The trailing slash is accepted: mkdir fails with EEXIST and is_directory then finds the
  // folder.
  EXPECT_TRUE(fs_.create_directories(path("a/b/c/")));
  write_file(path("file"), "x");
  // mkdir fails with EEXIST and the entry is no folder, so EEXIST is reported.
  EXPECT_EQ(fs_.create_directories(path("file")).error().text, "File exists (os error 17)");
  // mkdir below a file fails with ENOTDIR rather than ENOENT, so no parent is attempted and the
  // error is reported.
  EXPECT_EQ(fs_.create_directories(path("file/sub")).error().text, "Not a directory (os error 20)");
  EXPECT_EQ(read_file(path("file")), "x");
}

TEST_F(FileSystemTest, EveryFolderItCreatesIsTheOwnersAloneWhateverTheUmask) {
  // 0277 takes the owner's own writing and searching too; 0 would leave the folder open to all.
  for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{0}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    ScopedUmask umask(mask);
    const std::string top = path("u" + std::to_string(mask));
    // Under umask 0277, mkdir's 0700 would become 0500; the chmod in make_private_directory
    // restores 0700 for each level.
    ASSERT_TRUE(fs_.create_directories(top + "/parent/child"));
    for (const std::string& folder : {top, top + "/parent", top + "/parent/child"}) {
      EXPECT_EQ(mode_of(folder), 0700u) << folder;
    }
  }
  // An existing folder keeps its mode: narrowing is restrict_to_owner's business.
  ASSERT_EQ(::mkdir(path("open").c_str(), 0755), 0);
  // The chmod is repeated because the umask may have removed some of the bits mkdir asked for.
  ASSERT_EQ(::chmod(path("open").c_str(), 0755), 0);
  ASSERT_TRUE(fs_.create_directories(path("open/inner")));
  EXPECT_EQ(mode_of(path("open")), 0755u);
  EXPECT_EQ(mode_of(path("open/inner")), 0700u);
}

TEST_F(FileSystemTest, PrivateModeIsReadWriteForTheOwnerWhateverTheUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{0}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    ScopedUmask umask(mask);
    const std::string p = path("p" + std::to_string(mask));
    write_file(p, "x");
    // The file starts at 0755, so set_private_mode must remove the execute bits and the group's
    // and others' bits.
    ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
    ASSERT_TRUE(fs_.set_private_mode(p));
    EXPECT_EQ(mode_of(p), 0600u);
  }
  EXPECT_EQ(fs_.set_private_mode(path("missing")).error().text,
            "No such file or directory (os error 2)");
}

TEST_F(FileSystemTest, CreatePrivateFileMakesAnEmptyOwnerOnlyFileOrLeavesAnEntryAlone) {
  for (const mode_t mask : {mode_t{022}, mode_t{0}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    ScopedUmask umask(mask);
    const std::string p = path("c" + std::to_string(mask));
    // Under umask 0277, open gives 0400, and the fchmod afterwards restores 0600.
    EXPECT_EQ(fs_.create_private_file(p), true);
    EXPECT_EQ(mode_of(p), 0600u);
    EXPECT_EQ(read_file(p), "");
  }
  write_file(path("kept"), "content");
  ASSERT_EQ(::chmod(path("kept").c_str(), 0644), 0);
  // EEXIST is answered as false, and the existing file's content and mode stay as they were.
  EXPECT_EQ(fs_.create_private_file(path("kept")), false);
  EXPECT_EQ(read_file(path("kept")), "content");
  EXPECT_EQ(mode_of(path("kept")), 0644u);
  // A planted link is neither followed nor replaced.
  stdfs::create_symlink(path("elsewhere"), path("planted"));
  // A dangling link counts as an existing entry, so open with O_EXCL refuses it and its target is
  // never created.
  EXPECT_EQ(fs_.create_private_file(path("planted")), false);
  EXPECT_FALSE(stdfs::exists(path("elsewhere")));
  EXPECT_EQ(fs_.create_private_file(path("no/such")).error().text,
            "No such file or directory (os error 2)");
}

TEST_F(FileSystemTest, RestrictToOwnerTakesOnlyTheGroupsAndOthersPermissions) {
  const struct {
    mode_t before;
    mode_t after;
    bool folder;
  } cases[] = {
      {0644, 0600, false}, {0666, 0600, false}, {0604, 0600, false},
      {0755, 0700, true},  {0777, 0700, true},  {02775, 02700, true},
      {0600, 0600, false}, {0400, 0400, false}, {0700, 0700, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    const std::string p = path("r" + std::to_string(++n));
    if (c.folder) {
      ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
    } else {
      write_file(p, "x");
    }
    ASSERT_EQ(::chmod(p.c_str(), c.before), 0);
    ASSERT_TRUE(fs_.restrict_to_owner(p));
    EXPECT_EQ(mode_of(p), c.after);
  }
  // Through a link, the entry it names is narrowed.
  write_file(path("target"), "x");
  ASSERT_EQ(::chmod(path("target").c_str(), 0644), 0);
  stdfs::create_symlink(path("target"), path("link"));
  // stat and chmod both follow the link, so the target narrows and the link itself is left alone.
  ASSERT_TRUE(fs_.restrict_to_owner(path("link")));
  EXPECT_EQ(mode_of(path("target")), 0600u);
  EXPECT_EQ(fs_.restrict_to_owner(path("missing")).error().text,
            "No such file or directory (os error 2)");
}

TEST_F(FileSystemTest, ExistsCountsEveryEntryAndReportsLookupFailures) {
  write_file(path("file"), "x");
  stdfs::create_symlink(path("nowhere"), path("dangling"));
  EXPECT_TRUE(fs_.exists(path("file")).value());
  EXPECT_TRUE(fs_.exists(dir_.path()).value());
  // A dangling link counts because exists uses lstat, which does not follow the link.
  EXPECT_TRUE(fs_.exists(path("dangling")).value());
  EXPECT_FALSE(fs_.exists(path("missing")).value());
  // Looking below a file fails with ENOTDIR; only ENOENT is answered as false, so this comes back
  // as an error.
  EXPECT_EQ(fs_.exists(path("file/below")).error().text, "Not a directory (os error 20)");
}

TEST_F(FileSystemTest, SyncDirectoryAndRemove) {
  EXPECT_TRUE(fs_.sync_directory(dir_.path()));
  EXPECT_EQ(fs_.sync_directory(path("missing")).error().text,
            "No such file or directory (os error 2)");
  write_file(path("f"), "x");
  // O_DIRECTORY makes the open fail on a plain file.
  EXPECT_EQ(fs_.sync_directory(path("f")).error().text, "Not a directory (os error 20)");
  EXPECT_TRUE(fs_.remove_file(path("f")));
  // A second removal fails, because unlink does not treat a missing file as success.
  EXPECT_EQ(fs_.remove_file(path("f")).error().text, "No such file or directory (os error 2)");
}

TEST(RandomBytes, FillTheWholeBufferWithFreshValues) {
  PosixFileSystem fs;
  std::array<std::uint8_t, 4096> a{}, b{};
  ASSERT_TRUE(fs.random_bytes(a));
  ASSERT_TRUE(fs.random_bytes(b));
  // Two 4096-byte draws from getrandom that came out equal would mean the source repeated itself.
  EXPECT_NE(a, b);
  // A buffer left partly unfilled would keep a long run of zeros at its end.
  EXPECT_NE(std::count(a.end() - 64, a.end(), 0), 64);
}

TEST(FaultInjectingFileSystem, FaultsCountFromTheirInjectionAndActionsRunFirst) {
  FaultInjectingFileSystem faulty;
  const std::string missing = "/nonexistent-qelvo-path";
  EXPECT_EQ(faulty.exists(missing).value(), false);  // call 1 reaches the real system
  faulty.fail(FsOp::kExists, EIO, 2);                // so this is call 3
  std::vector<std::string> seen;
  // The action is added after call 1, so it sees calls 2 to 4, including the failing one, which
  // makes three paths.
  faulty.before(FsOp::kExists, [&](const std::string& p) { seen.push_back(p); });
  EXPECT_TRUE(faulty.exists(missing).has_value());
  EXPECT_EQ(faulty.exists(missing).error().text, "Input/output error (os error 5)");
  // A fault not marked always applies to its one call only; call 4 reaches the real system again.
  EXPECT_TRUE(faulty.exists(missing).has_value());
  EXPECT_EQ(faulty.calls(FsOp::kExists), 4);
  EXPECT_EQ(seen.size(), 3u);

  faulty.fix_random_bytes({1, 2, 3});
  std::array<std::uint8_t, 4> first{}, second{};
  ASSERT_TRUE(faulty.random_bytes(first));
  ASSERT_TRUE(faulty.random_bytes(second));
  EXPECT_EQ(first, (std::array<std::uint8_t, 4>{1, 2, 3, 1}));
  // The pattern continues across calls: the first call takes 1,2,3,1, leaving the position at 2,
  // so the second call starts at pattern[1].
  EXPECT_EQ(second, (std::array<std::uint8_t, 4>{2, 3, 1, 2}));
  // The log lists every call made through faulty, in order; calls made on fs_ directly are not in
  // it.
  EXPECT_EQ(faulty.log(),
            (std::vector<FsOp>{FsOp::kExists, FsOp::kExists, FsOp::kExists, FsOp::kExists,
                               FsOp::kRandomBytes, FsOp::kRandomBytes}));
}

}  // namespace
}  // namespace qelvo::platform
