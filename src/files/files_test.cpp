/*
 * Tests atomic whole-file writes, owned temporary files, read-back verification, moves into place
 * and timestamped JSON files. Most tests go through a FaultInjectingFileSystem that logs each
 * operation, counts calls, fails chosen calls with an errno, fixes the random bytes and runs hooks
 * before an operation. Errors are checked as the exact texts callers see, so a changed message or
 * an added step breaks these tests. The fixture gives each test its own folder and a file system
 * whose names come out predictable. Cases that need a clean log or fresh call counts build their
 * own FaultInjectingFileSystem, and most tests end by checking that no temporary file is left
 * behind.
 */
#include "files/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/fault_injecting_file_system.h"
#include "testing/test_folder.h"

namespace qelvo::files {
namespace {

using namespace std::string_literals;
using platform::FaultInjectingFileSystem;
using platform::FsOp;
using testing::mode_of;
using testing::read_file;
using testing::ScopedUmask;
using testing::temp_files_in;
using testing::TestFolder;
using testing::write_file;
namespace stdfs = std::filesystem;

// Bytes that any conversion would change: a NUL, CR LF, a lone CR, no final newline, UTF-8.
const std::string kContent = "{\"a\":1}\r\n\0tail\r\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A"s;

// Shared setup: one folder per test and one fault-injecting file system whose call counts and
// hooks build up across the whole test body.
class FilesTest : public ::testing::Test {
 protected:
  // Every random byte is 0, so every temporary name is ".qelvo-owned-AAAAAA" + suffix.
  FilesTest() { fs_.fix_random_bytes({0}); }

  // The target that every write aims at; other files in the same folder are named through dir_.
  std::string target() const { return dir_ / "target.json"; }
  // The first temporary name when every random byte is 0: byte 0 picks the alphabet's first
  // character six times, and write_file_atomically uses the .tmp suffix.
  std::string temp_path() const { return dir_ / ".qelvo-owned-AAAAAA.tmp"; }

  TestFolder dir_;
  FaultInjectingFileSystem fs_;
};

// --- write_file_atomically -----------------------------------------------------------------

TEST_F(FilesTest, WriteRunsItsStepsInOrderOnTheTemporaryFileThenTheTarget) {
  // Each file mode is paired with the file-system operation that must apply it, and each pair is
  // tried with both kinds of rename.
  const struct {
    bool replace;
    FileMode mode;
    FsOp mode_op;
  } cases[] = {
      {true, FileMode::kDocument, FsOp::kSetNormalMode},
      {false, FileMode::kDocument, FsOp::kSetNormalMode},
      {true, FileMode::kPrivate, FsOp::kSetPrivateMode},
      {false, FileMode::kPrivate, FsOp::kSetPrivateMode},
  };
  for (const auto& [replace, mode, mode_op] : cases) {
    SCOPED_TRACE(std::string(replace ? "replace " : "no replace ") + platform::fs_op_name(mode_op));
    // A fresh file system per case, so the log starts empty each time.
    FaultInjectingFileSystem fs;
    fs.fix_random_bytes({0});
    std::vector<std::string> paths;
    // Only operations that take a path get a hook; writes, syncs and closes act on the descriptor
    // and show up only in the log.
    for (FsOp op :
         {FsOp::kCreateExclusive, FsOp::kReadFile, FsOp::kSetNormalMode, FsOp::kSetPrivateMode,
          FsOp::kRenameReplace, FsOp::kRenameNoReplace, FsOp::kSyncDirectory, FsOp::kRemoveFile}) {
      fs.before(op, [&paths, op](const std::string& p) {
        paths.push_back(std::string(platform::fs_op_name(op)) + " " + p);
      });
    }
    const std::string rename = replace ? "rename_replace " : "rename_no_replace ";
    // Without this, the no-replace cases would meet the file left by the previous case and fail
    // with EEXIST.
    stdfs::remove(target());

    ASSERT_TRUE(write_file_atomically(fs, target(), kContent, replace, mode));

    EXPECT_EQ(read_file(target()), kContent);
    // The full sequence: draw random bytes for the name, create the temporary file exclusively,
    // write, sync the data, read it back, close, set the mode, rename, sync the folder, read the
    // target back, and finally remove the temporary name, which the rename has already moved away.
    EXPECT_EQ(fs.log(),
              (std::vector<FsOp>{FsOp::kRandomBytes, FsOp::kCreateExclusive, FsOp::kWrite,
                                 FsOp::kSync, FsOp::kReadFile, FsOp::kClose, mode_op,
                                 replace ? FsOp::kRenameReplace : FsOp::kRenameNoReplace,
                                 FsOp::kSyncDirectory, FsOp::kReadFile, FsOp::kRemoveFile}));
    // Everything up to the mode change touches the temporary file; only the rename and the last
    // read-back touch the target.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "create_exclusive " + temp_path(), "read_file " + temp_path(),
                         platform::fs_op_name(mode_op) + (" " + temp_path()), rename + target(),
                         "sync_directory " + dir_.path(), "read_file " + target(),
                         "remove_file " + temp_path()}));
    EXPECT_TRUE(temp_files_in(dir_.path()).empty());
  }
}

TEST_F(FilesTest, WriteReplacesWholeOrRefusesAnExistingTarget) {
  struct Case {
    const char* name;
    const char* old_content;  // nullptr: no target yet
    std::string content;
    bool replace;
    const char* error;  // nullptr: success
  };
  // Replacing a longer file with a shorter one checks that the target is swapped whole rather than
  // overwritten in place, which would leave old bytes past the end.
  const Case cases[] = {
      {"new target", nullptr, kContent, false, nullptr},
      {"replace a longer file", "old content, much longer than the new one", "new", true, nullptr},
      {"replace a shorter file", "old", kContent, true, nullptr},
      {"empty content", nullptr, "", false, nullptr},
      {"empty content replaces", "old", "", true, nullptr},
      {"existing target without replace", "old", kContent, false, "File exists (os error 17)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stdfs::remove(target());
    if (c.old_content) write_file(target(), c.old_content);

    auto written = write_file_atomically(target(), c.content, c.replace, FileMode::kDocument);

    if (c.error) {
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error(), c.error);
      // A refused write leaves the old content untouched.
      EXPECT_EQ(read_file(target()), c.old_content);
    } else {
      ASSERT_TRUE(written) << written.error();
      EXPECT_EQ(read_file(target()), c.content);
      // For the longer-file case this is 3 bytes, not the 42 of the old content.
      EXPECT_EQ(stdfs::file_size(target()), c.content.size());
    }
    EXPECT_TRUE(temp_files_in(dir_.path()).empty());
  }
}

// The temporary file's mode is read just before its mode is set. Only umask 0277 shows in it: 0600
// & ~0277 = 0400. A document target gets 0666 less the umask, so 0666 & ~027 = 0640, while a
// private target is 0600 under every umask.
TEST_F(FilesTest, TheTemporaryFileIsPrivateAndTheTargetGetsItsMode) {
  const struct {
    mode_t umask;
    FileMode mode;
    mode_t temp_mode;
    mode_t target_mode;
  } cases[] = {
      // A document gets what any new file of the user gets.
      {027, FileMode::kDocument, 0600, 0640},
      {022, FileMode::kDocument, 0600, 0644},
      {002, FileMode::kDocument, 0600, 0664},
      // The household's own files stay the owner's, whatever the umask leaves open or takes.
      {022, FileMode::kPrivate, 0600, 0600},
      {002, FileMode::kPrivate, 0600, 0600},
      {0, FileMode::kPrivate, 0600, 0600},
      {0277, FileMode::kPrivate, 0400, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.umask) + (c.mode == FileMode::kPrivate ? " private" : ""));
    FaultInjectingFileSystem fs;
    ScopedUmask umask(c.umask);
    mode_t temp_mode = 0;
    for (FsOp op : {FsOp::kSetNormalMode, FsOp::kSetPrivateMode}) {
      // Both hooks write the same variable; only the one for the case's mode fires.
      fs.before(op, [&](const std::string& p) { temp_mode = mode_of(p); });
    }
    write_file(target(), "old");
    // The old target starts at 0644, so a private result of 0600 shows that the old mode is not
    // carried over.
    ASSERT_EQ(::chmod(target().c_str(), 0644), 0);

    ASSERT_TRUE(write_file_atomically(fs, target(), kContent, true, c.mode));

    EXPECT_EQ(temp_mode, c.temp_mode);
    EXPECT_EQ(mode_of(target()), c.target_mode);
  }
}

TEST_F(FilesTest, AFaultBeforeTheMoveLeavesTheTargetAsItWasAndNoTemporaryFile) {
  // Only errors from creating or writing the temporary file name its path; later steps report the
  // bare system error.
  const std::string at_temp = " at path \"" + temp_path() + "\"";
  struct Case {
    const char* name;
    std::function<void(FaultInjectingFileSystem&)> inject;
    std::string error;
    // When creation fails there is no descriptor, so no close is expected.
    bool opened = true;  // whether a temporary file was open and must have been closed
    FileMode mode = FileMode::kDocument;
  };
  const Case cases[] = {
      {"create", [](auto& fs) { fs.fail(FsOp::kCreateExclusive, EACCES); },
       "Permission denied (os error 13)" + at_temp, false},
      {"first write", [](auto& fs) { fs.fail(FsOp::kWrite, ENOSPC); },
       "No space left on device (os error 28)" + at_temp},
      {"a later write",
       [](auto& fs) {
         // Writes take at most 5 bytes each, and the third write call fails with EIO after two
         // pieces have gone through.
         fs.limit_writes_to(5);
         fs.fail(FsOp::kWrite, EIO, 3);
       },
       "Input/output error (os error 5)" + at_temp},
      {"write accepts nothing",
       [](auto& fs) {
         fs.limit_writes_to(5);
         // The second write call takes no bytes; the writer must give up with an error instead of
         // offering the same piece again forever.
         fs.write_accepts_nothing(2);
       },
       "failed to write whole buffer"},
      {"flush", [](auto& fs) { fs.fail(FsOp::kSync, EIO); }, "Input/output error (os error 5)"},
      {"first read-back fails", [](auto& fs) { fs.fail(FsOp::kReadFile, EIO); },
       "Input/output error (os error 5)"},
      {"first read-back differs", [](auto& fs) { fs.corrupt_read(1); },
       "Saved file verification failed"},
      {"mode change", [](auto& fs) { fs.fail(FsOp::kSetNormalMode, EPERM); },
       "Operation not permitted (os error 1)"},
      {"private mode change", [](auto& fs) { fs.fail(FsOp::kSetPrivateMode, EPERM); },
       "Operation not permitted (os error 1)", true, FileMode::kPrivate},
      {"move", [](auto& fs) { fs.fail(FsOp::kRenameReplace, EBUSY); },
       "Device or resource busy (os error 16)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultInjectingFileSystem fs;
    // Fixed bytes make the temporary path in the error texts match temp_path().
    fs.fix_random_bytes({0});
    write_file(target(), "old content");
    c.inject(fs);

    auto written = write_file_atomically(fs, target(), kContent, true, c.mode);

    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), c.error);
    // Every fault here comes before the rename, so the target keeps its old content and the
    // temporary file is gone.
    EXPECT_EQ(read_file(target()), "old content");
    EXPECT_TRUE(temp_files_in(dir_.path()).empty());
    // The descriptor is closed exactly once whenever one was opened.
    EXPECT_EQ(fs.calls(FsOp::kClose), c.opened ? 1 : 0);
  }
}

TEST_F(FilesTest, AFaultAfterTheMoveIsReportedWithTheTargetAlreadyNew) {
  struct Case {
    const char* name;
    std::function<void(FaultInjectingFileSystem&)> inject;
    const char* error;
  };
  // The second read is the target's read-back; the first, on the temporary file, succeeds.
  const Case cases[] = {
      {"final read-back fails", [](auto& fs) { fs.fail(FsOp::kReadFile, EIO, 2); },
       "Input/output error (os error 5)"},
      {"final read-back differs", [](auto& fs) { fs.corrupt_read(2); },
       "Saved file verification failed"},
      {"folder flush", [](auto& fs) { fs.fail(FsOp::kSyncDirectory, EIO); },
       "Input/output error (os error 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No fixed random bytes here: none of these errors names the temporary path.
    FaultInjectingFileSystem fs;
    write_file(target(), "old content");
    c.inject(fs);

    auto written = write_file_atomically(fs, target(), kContent, true, FileMode::kDocument);

    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), c.error);
    // The rename has already happened, so the target holds the new bytes even though the call
    // failed.
    EXPECT_EQ(read_file(target()), kContent);
    EXPECT_TRUE(temp_files_in(dir_.path()).empty());
  }
}

TEST_F(FilesTest, ShortAndInterruptedWritesStillWriteEveryByte) {
  // The bytes cycle through 0..252, a period that does not divide the 999-byte pieces, so a
  // dropped or repeated piece would change the content.
  std::string content(10'000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 253);
  // 10,000 bytes in pieces of at most 999 take 11 successful writes, the last one 10 bytes long;
  // the two interrupted calls bring the total to 13.
  fs_.limit_writes_to(999);
  // The first and seventh write calls report EINTR and must be retried without losing or repeating
  // bytes.
  fs_.fail(FsOp::kWrite, EINTR, 1);
  fs_.fail(FsOp::kWrite, EINTR, 7);

  ASSERT_TRUE(write_file_atomically(fs_, target(), content, false, FileMode::kDocument));

  EXPECT_EQ(read_file(target()), content);
  EXPECT_EQ(fs_.calls(FsOp::kWrite), 11 + 2);
}

TEST_F(FilesTest, ATargetWithoutAFolderFailsBeforeTouchingTheDisk) {
  // None of these has a parent folder, so the write is refused before any operation, not even
  // drawing random bytes.
  for (const std::string bad : {"/", "///", ""}) {
    SCOPED_TRACE(bad);
    FaultInjectingFileSystem fs;
    auto written = write_file_atomically(fs, bad, kContent, true, FileMode::kDocument);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Output has no parent directory");
    EXPECT_TRUE(fs.log().empty());
  }
  // The overload that uses the default file system refuses the same way.
  EXPECT_EQ(create_owned_temp_file("/", ".pdf").error(), "Output has no parent directory");
}

TEST_F(FilesTest, AMissingFolderFailsAndIsNotCreated) {
  const std::string missing = dir_ / "missing";

  auto written =
      write_file_atomically(fs_, missing + "/target.json", kContent, true, FileMode::kDocument);

  ASSERT_FALSE(written);
  // Creating the temporary file fails with ENOENT, and unlike timestamped writes the folder is not
  // created.
  EXPECT_EQ(written.error(), "No such file or directory (os error 2) at path \"" + missing +
                                 "/.qelvo-owned-AAAAAA.tmp\"");
  EXPECT_FALSE(stdfs::exists(missing));
  EXPECT_EQ(fs_.calls(FsOp::kWrite), 0);
}

// --- create_owned_temp_file ----------------------------------------------------------------

TEST_F(FilesTest, TemporaryFilesAreNewPrivateFilesWithRandomNamesBesideTheTarget) {
  // A name is the prefix, six characters from the 62-character alphabet, and the suffix passed in.
  const std::regex name_form(R"(\.qelvo-owned-[A-Za-z0-9]{6}\.pdf)");
  std::set<std::string> names;
  std::set<char> characters;
  // Each holder deletes its file at the end of its iteration, so 300 distinct names come from the
  // random draws and not from EEXIST retries.
  for (int i = 0; i < 300; ++i) {
    auto temp = create_owned_temp_file(target(), ".pdf");
    ASSERT_TRUE(temp) << temp.error();
    const stdfs::path path = temp->path();
    const std::string name = path.filename();
    ASSERT_EQ(path.parent_path(), dir_.path());
    ASSERT_TRUE(std::regex_match(name, name_form)) << name;
    ASSERT_EQ(mode_of(temp->path()), 0600u);
    names.insert(name);
    // Characters 13 to 18 are the random part, after the 13-character prefix.
    characters.insert(name.begin() + 13, name.begin() + 19);
  }  // each is deleted as its holder goes
  EXPECT_EQ(names.size(), 300u);
  // 1,800 draws miss one of the 62 characters with a chance of about 10^-11.
  EXPECT_EQ(characters.size(), 62u);
  EXPECT_TRUE(temp_files_in(dir_.path()).empty());
}

TEST_F(FilesTest, RandomBytesMapEvenlyOntoTheSixtyTwoCharacters) {
  // 248 and above would favour the first eight characters and are drawn again.
  fs_.fix_random_bytes({255, 248, 0, 61, 62, 25, 26, 51, 247});
  auto temp = create_owned_temp_file(fs_, target(), ".pdf");
  ASSERT_TRUE(temp) << temp.error();
  EXPECT_EQ(temp->path(), dir_ / ".qelvo-owned-A9AZaz.pdf");
}

TEST_F(FilesTest, ATakenNameIsReplacedByANewRandomOne) {
  write_file(dir_ / ".qelvo-owned-AAAAAA.tmp", "someone else's");
  // Random characters are drawn 16 bytes at a time, so sixteen zeros give the first name and
  // sixteen ones the second.
  std::vector<std::uint8_t> pattern(16, 0);
  pattern.resize(32, 1);  // the first draw gives "AAAAAA", the second "BBBBBB"
  fs_.fix_random_bytes(pattern);

  auto temp = create_owned_temp_file(fs_, target(), ".tmp");

  ASSERT_TRUE(temp) << temp.error();
  EXPECT_EQ(temp->path(), dir_ / ".qelvo-owned-BBBBBB.tmp");
  // The first exclusive create meets the existing file and the second succeeds.
  EXPECT_EQ(fs_.calls(FsOp::kCreateExclusive), 2);
  // The file that was already there is left alone.
  EXPECT_EQ(read_file(dir_ / ".qelvo-owned-AAAAAA.tmp"), "someone else's");
}

TEST_F(FilesTest, NamesThatAreAlwaysTakenFailAfterExactly65536Tries) {
  const std::string error = "too many temporary files exist at path \"" + dir_.path() + "\"";
  // Every exclusive create reports EEXIST, so each try draws a new name until the limit is
  // reached.
  fs_.fail_always(FsOp::kCreateExclusive, EEXIST);
  auto temp = create_owned_temp_file(fs_, target(), ".tmp");
  ASSERT_FALSE(temp);
  EXPECT_EQ(temp.error(), error);
  EXPECT_EQ(fs_.calls(FsOp::kCreateExclusive), 65536);

  auto written = write_file_atomically(fs_, target(), kContent, true, FileMode::kDocument);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), error);
  // Call counts carry over from the first attempt, hence twice the limit.
  EXPECT_EQ(fs_.calls(FsOp::kCreateExclusive), 2 * 65536);

  // The timestamped write goes through the same temporary-file step and reports the same error.
  auto timestamped = write_timestamped_json(fs_, dir_.path(), "qelvo_backup_", kContent, [] {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1));
  });
  ASSERT_FALSE(timestamped);
  EXPECT_EQ(timestamped.error(), error);
}

TEST_F(FilesTest, OtherCreationFailuresAreNotRetried) {
  fs_.fail(FsOp::kCreateExclusive, ENOSPC);
  auto temp = create_owned_temp_file(fs_, target(), ".tmp");
  ASSERT_FALSE(temp);
  EXPECT_EQ(temp.error(), "No space left on device (os error 28) at path \"" + temp_path() + "\"");
  // Only EEXIST leads to another name; any other creation error ends the search at once.
  EXPECT_EQ(fs_.calls(FsOp::kCreateExclusive), 1);

  fs_.fail(FsOp::kRandomBytes, ENOSYS);
  // A failure to draw random bytes happens before there is a file name, so the folder is named
  // instead.
  EXPECT_EQ(create_owned_temp_file(fs_, target(), ".tmp").error(),
            "Function not implemented (os error 38) at path \"" + dir_.path() + "\"");
}

TEST_F(FilesTest, PathsInTextsAreQuotedUnambiguously) {
  struct Case {
    std::string folder;
    std::string quoted;
  };
  const Case cases[] = {
      {"/plain/folder", "/plain/folder"},
      {"/a \"quoted\" name", "/a \\\"quoted\\\" name"},
      {"/back\\slash", "/back\\\\slash"},
      {"/tab\there\nnew\rline", "/tab\\there\\nnew\\rline"},
      {"/bell\a\x1b\x7f", "/bell\\u{7}\\u{1b}\\u{7f}"},
      {"/\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A", "/\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A"},
      {"/bad\xFF\xC3", "/bad\\xFF\\xC3"},
      {"/cut\xE2\x82", "/cut\\xE2\\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    // Creation fails in each case so that the error text shows how the folder is quoted.
    fs_.fail(FsOp::kCreateExclusive, EACCES);
    EXPECT_EQ(
        create_owned_temp_file(fs_, c.folder + "/t.json", ".tmp").error(),
        "Permission denied (os error 13) at path \"" + c.quoted + "/.qelvo-owned-AAAAAA.tmp\"");
  }
}

TEST_F(FilesTest, TheHolderOwnsTheFileUntilItLetsGo) {
  auto created = create_owned_temp_file(fs_, target(), ".pdf");
  ASSERT_TRUE(created);
  const std::string path = created->path();
  {
    // After the move, the expected value holds an emptied holder that owns nothing.
    OwnedTempFile temp = std::move(*created);
    ASSERT_TRUE(temp.is_open());
    ASSERT_EQ(::write(temp.fd(), "abc", 3), 3);
    char back[3];
    // pread at offset 0 returns what was just written, so the descriptor is open for reading as
    // well as writing.
    ASSERT_EQ(::pread(temp.fd(), back, 3, 0), 3);  // open for reading too
    EXPECT_EQ(std::string(back, 3), "abc");

    temp.close_handle();
    EXPECT_FALSE(temp.is_open());
    EXPECT_EQ(temp.fd(), -1);
    EXPECT_EQ(read_file(path), "abc");  // closing keeps the file

    // With shared ownership the file goes only when the last holder goes, not when the first
    // reference is dropped.
    auto shared = std::make_shared<OwnedTempFile>(std::move(temp));
    auto other_holder = shared;
    shared.reset();
    EXPECT_TRUE(stdfs::exists(path));
  }  // the moved-from holder deletes nothing; the last shared holder goes here
  EXPECT_FALSE(stdfs::exists(path));
  created = std::unexpected("released");  // releasing a moved-from holder deletes nothing
  // All these holders together removed the file only once.
  EXPECT_EQ(fs_.calls(FsOp::kRemoveFile), 1);

  // A file that is already gone (moved into place) is not an error.
  {
    auto moved = create_owned_temp_file(fs_, target(), ".tmp");
    ASSERT_TRUE(moved);
    // The file is renamed away, so the holder's removal at the end of this scope finds nothing;
    // the call is counted but is not an error.
    stdfs::rename(moved->path(), target());
  }
  EXPECT_TRUE(stdfs::exists(target()));
  EXPECT_EQ(fs_.calls(FsOp::kRemoveFile), 2);
}

// --- verify_file_contents and move_into_place ---------------------------------------------

TEST_F(FilesTest, VerificationComparesEveryByteAndTheLength) {
  write_file(target(), kContent);
  struct Case {
    const char* name;
    std::string path;
    std::string expected;
    const char* error;
  };
  // Comparison is exact: a changed last byte, an extra NUL, a missing first byte and an empty
  // expectation all fail, while a missing path or a folder reports the system error.
  const Case cases[] = {
      {"same bytes", target(), kContent, nullptr},
      {"one byte differs", target(), kContent.substr(0, kContent.size() - 1) + "X",
       "Saved file verification failed"},
      {"expected longer", target(), kContent + "\0"s, "Saved file verification failed"},
      {"expected shorter", target(), kContent.substr(1), "Saved file verification failed"},
      {"expected empty", target(), "", "Saved file verification failed"},
      {"missing file", dir_ / "missing", "", "No such file or directory (os error 2)"},
      {"a folder", dir_.path(), "", "Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto verified = verify_file_contents(c.path, c.expected);
    if (c.error) {
      ASSERT_FALSE(verified);
      EXPECT_EQ(verified.error(), c.error);
    } else {
      EXPECT_TRUE(verified) << verified.error();
    }
  }
}

TEST_F(FilesTest, MoveIntoPlaceOnItsOwn) {
  // A name that create_owned_temp_file did not make works here just as well.
  const std::string temp = dir_ / ".qelvo-owned-XXXXXX.pdf";
  write_file(temp, "%PDF-new");
  write_file(target(), "%PDF-old");

  // Refused: both files stay; deleting the temporary file is its owner's business.
  EXPECT_EQ(move_into_place(temp, target(), false, FileMode::kDocument).error(),
            "File exists (os error 17)");
  EXPECT_EQ(read_file(target()), "%PDF-old");
  EXPECT_EQ(read_file(temp), "%PDF-new");

  // A failed mode change means no move is tried.
  fs_.fail(FsOp::kSetNormalMode, EPERM);
  EXPECT_EQ(move_into_place(fs_, temp, target(), true, FileMode::kDocument).error(),
            "Operation not permitted (os error 1)");
  // Because the mode change failed, the rename was never called.
  EXPECT_EQ(fs_.calls(FsOp::kRenameReplace), 0);
  EXPECT_EQ(read_file(target()), "%PDF-old");

  ASSERT_TRUE(move_into_place(temp, target(), true, FileMode::kDocument));
  EXPECT_EQ(read_file(target()), "%PDF-new");
  EXPECT_FALSE(stdfs::exists(temp));

  // The previous move already took the temporary file away.
  EXPECT_EQ(move_into_place(temp, target(), true, FileMode::kDocument).error(),
            "No such file or directory (os error 2)");
}

// --- write_timestamped_json ----------------------------------------------------------------

Clock fixed_clock(std::int64_t seconds, std::int64_t nanoseconds = 0) {
  // A clock fixed at the given seconds plus nanoseconds after 1970, cut down to the system clock's
  // tick; negative values give instants before 1970.
  return [=] {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds)));
  };
}

TEST_F(FilesTest, TimestampedNamesTakeTheNextFreeMillisecond) {
  const Clock clock = fixed_clock(1'700'000'000, 123'456'789);  // 1700000000123 ms
  write_file(dir_ / "qelvo_backup_1700000000123.json", "first");
  write_file(dir_ / "qelvo_backup_1700000000124.json", "second");

  auto written = write_timestamped_json(fs_, dir_.path(), "qelvo_backup_", kContent, clock);

  ASSERT_TRUE(written) << written.error();
  // 123 and 124 are taken, so 125 is the first free millisecond.
  EXPECT_EQ(*written, dir_ / "qelvo_backup_1700000000125.json");
  EXPECT_EQ(read_file(*written), kContent);
  EXPECT_EQ(read_file(dir_ / "qelvo_backup_1700000000123.json"), "first");
  EXPECT_EQ(read_file(dir_ / "qelvo_backup_1700000000124.json"), "second");
  // One existence check for each of 123, 124 and 125.
  EXPECT_EQ(fs_.calls(FsOp::kExists), 3);
  EXPECT_EQ(fs_.calls(FsOp::kRenameNoReplace), 1);  // never overwrites
  EXPECT_EQ(fs_.calls(FsOp::kRenameReplace), 0);
}

TEST_F(FilesTest, TimestampsAreWholeMillisecondsSince1970) {
  struct Case {
    std::int64_t seconds;
    std::int64_t nanoseconds;
    const char* millis;
  };
  // Milliseconds are truncated, not rounded: 999,999 ns is still 0 ms, and 1 s plus 999,999 ns is
  // 1000 ms.
  const Case cases[] = {
      {0, 0, "0"},
      {0, 999'999, "0"},
      {1, 999'999, "1000"},
      {1'700'000'000, 999'999'999, "1700000000999"},
      {9'000'000'000, 1'000'000, "9000000000001"},  // year 2255
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.millis);
    auto written = write_timestamped_json(fs_, dir_.path(), "qelvo_migration_", "{}",
                                          fixed_clock(c.seconds, c.nanoseconds));
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, dir_ / ("qelvo_migration_"s + c.millis + ".json"));
    stdfs::remove(*written);
  }
}

TEST_F(FilesTest, AClockBefore1970WritesNothing) {
  // One nanosecond before 1970 and a whole day before both fail.
  for (const Clock& clock : {fixed_clock(0, -1), fixed_clock(-86'400)}) {
    auto written = write_timestamped_json(fs_, dir_.path(), "qelvo_backup_", kContent, clock);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "second time provided was later than self");
  }
  // Nothing was written, not even a temporary file.
  EXPECT_TRUE(stdfs::is_empty(dir_.path()));
}

TEST_F(FilesTest, TimestampedWritesCreateTheirFolder) {
  const std::string folder = dir_ / "Backups/nested";
  auto written = write_timestamped_json(fs_, folder, "qelvo_backup_", kContent, fixed_clock(5));
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, folder + "/qelvo_backup_5000.json");
  EXPECT_EQ(read_file(*written), kContent);
  // Each folder level that was created is open to its owner only.
  EXPECT_EQ(mode_of(dir_ / "Backups"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);

  // A folder given with its final slash gets no second one.
  written = write_timestamped_json(fs_, folder + "/", "qelvo_backup_", kContent, fixed_clock(5));
  ASSERT_TRUE(written) << written.error();
  // The first write took 5000, so this one takes 5001.
  EXPECT_EQ(*written, folder + "/qelvo_backup_5001.json");
}

TEST_F(FilesTest, TimestampedFilesAreTheOwnersAloneWhateverTheUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    ScopedUmask umask(mask);
    auto written =
        write_timestamped_json(fs_, dir_.path(), "qelvo_backup_", kContent, fixed_clock(mask));
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(mode_of(*written), 0600u);
  }
  // Timestamped files always go through the private mode step, once per write.
  EXPECT_EQ(fs_.calls(FsOp::kSetPrivateMode), 3);
  EXPECT_EQ(fs_.calls(FsOp::kSetNormalMode), 0);
}

TEST_F(FilesTest, TimestampedFolderAndLookupFailuresAreReported) {
  // A plain file where the folder should be makes folder creation fail.
  write_file(dir_ / "Backups", "a file where the folder should be");
  EXPECT_EQ(write_timestamped_json(fs_, dir_ / "Backups", "qelvo_backup_", kContent, fixed_clock(5))
                .error(),
            "File exists (os error 17)");

  // A failing existence check is reported and stops the write.
  fs_.fail(FsOp::kExists, EACCES);
  EXPECT_EQ(
      write_timestamped_json(fs_, dir_.path(), "qelvo_backup_", kContent, fixed_clock(5)).error(),
      "Permission denied (os error 13)");
  EXPECT_EQ(testing::names_starting(dir_.path(), "qelvo_backup_").size(), 0u);
}

TEST_F(FilesTest, ANameTakenAfterTheLookFailsTheWriteInsteadOfReplacingTheFile) {
  const std::string name = dir_ / "qelvo_backup_5000.json";
  // Just before the temporary file is created, another writer takes the name that the existence
  // check found free.
  fs_.before(FsOp::kCreateExclusive,
             [&](const std::string&) { write_file(name, "the other writer's"); });

  auto written =
      write_timestamped_json(fs_, dir_.path(), "qelvo_backup_", kContent, fixed_clock(5));

  ASSERT_FALSE(written);
  // The no-replace rename refuses, so the other writer's file survives and the temporary file is
  // removed.
  EXPECT_EQ(written.error(), "File exists (os error 17)");
  EXPECT_EQ(read_file(name), "the other writer's");
  EXPECT_TRUE(temp_files_in(dir_.path()).empty());
}

TEST_F(FilesTest, TheRealClockNamesTheFileAfterTheMomentOfWriting) {
  using namespace std::chrono;
  const auto ms = [] {
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  };
  const auto before = ms();
  auto written = write_timestamped_json(dir_.path(), "qelvo_backup_", kContent);
  const auto after = ms();
  ASSERT_TRUE(written) << written.error();
  const std::string name = stdfs::path(*written).filename();
  // Dropping the 13-character prefix and the 5-character .json suffix leaves the millisecond
  // stamp.
  const auto stamp = std::stoll(name.substr(13, name.size() - 13 - 5));
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  EXPECT_EQ(read_file(*written), kContent);
}

}  // namespace
}  // namespace qelvo::files
