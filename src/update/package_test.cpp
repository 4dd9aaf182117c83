// Unpacking a package into a new folder, and swapping it in for the install folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "testing/test_folder.h"
#include "testing/update_fixtures.h"
#include "update/update.h"

namespace qelvo::update {
namespace {

using ::qelvo::testing::mode_of;
using ::qelvo::testing::read_file;
using ::qelvo::testing::TestFolder;
using ::qelvo::testing::write_file;
namespace t = testing;

// The program's 04755 checks that the set-user-id bit is dropped. The link's target is relative to
// its own folder.
const std::vector<t::Entry> kProgram = {
    t::file("qelvora", "#!/bin/sh\necho 1.3.0\n", 04755),
    t::folder("resources"),
    t::folder("resources/help"),
    t::file("resources/help/index.html", "<h1>help</h1>"),
    t::symlink("resources/help/start.html", "index.html"),
};

// Writes the archive beside "new", so "new" does not exist yet, as unpack_package requires.
std::expected<void, std::string> unpack(const TestFolder& folder,
                                        const std::vector<t::Entry>& entries,
                                        const Limits& limits = {}) {
  write_file(folder / "package.tar.gz", t::tar_gz(entries));
  return unpack_package(folder / "package.tar.gz", folder / "new", "qelvora", limits);
}

TEST(UnpackTest, AProgramTreeIsUnpackedWithModesTamed) {
  TestFolder folder;
  auto unpacked = unpack(folder, kProgram);
  ASSERT_TRUE(unpacked.has_value()) << unpacked.error();
  EXPECT_EQ(read_file(folder / "new/qelvora"), "#!/bin/sh\necho 1.3.0\n");
  EXPECT_EQ(mode_of(folder / "new/qelvora"), 0755u);  // the set-user-id bit is dropped
  // (mode & 0755) | 0600 gives 0644 here.
  EXPECT_EQ(mode_of(folder / "new/resources/help/index.html"), 0644u);
  EXPECT_EQ(std::filesystem::read_symlink(folder / "new/resources/help/start.html"), "index.html");
  // Reading through the link reaches index.html, so the link passed both the lexical and the
  // physical check.
  EXPECT_EQ(read_file(folder / "new/resources/help/start.html"), "<h1>help</h1>");
}

TEST(UnpackTest, DotPrefixedPathsAndRepeatedFoldersAreFine) {
  TestFolder folder;
  // "./" is skipped as the new folder itself, "./a" and "a/" open the same folder twice, and the
  // empty component in "a//b" is dropped.
  auto unpacked = unpack(folder, {t::folder("./"), t::file("./qelvora", "x", 0755),
                                  t::folder("./a"), t::folder("a/"), t::file("a//b", "y")});
  ASSERT_TRUE(unpacked.has_value()) << unpacked.error();
  EXPECT_EQ(read_file(folder / "new/a/b"), "y");
}

TEST(UnpackTest, UnsafeOrOversizedPackagesAreRefused) {
  struct Case {
    const char* what;
    std::vector<t::Entry> entries;
    std::string failure;
    Limits limits = {};
  };
  const auto program = t::file("qelvora", "x", 0755);
  // "link out through a link" is caught only by the realpath check after unpacking. "dangling
  // link" stays inside as text but does not resolve. "write through a link" fails on O_NOFOLLOW at
  // "alias". "too many bytes" fails on the header's size.
  const Case cases[] = {
      {"parent path",
       {program, t::file("../x", "escaped")},
       "The package holds a path with \"..\": \"../x\""},
      {"parent inside",
       {program, t::file("a/../../x", "escaped")},
       "The package holds a path with \"..\": \"a/../../x\""},
      {"absolute path",
       {program, t::file("/tmp/qelvo-escaped", "escaped")},
       "The package holds an absolute path: \"/tmp/qelvo-escaped\""},
      {"absolute link",
       {program, t::symlink("etc", "/etc")},
       "The package holds a link leading outside it: \"etc\" -> \"/etc\""},
      {"link up and out",
       {program, t::folder("a"), t::symlink("a/up", "../..")},
       "The package holds a link leading outside it: \"a/up\" -> \"../..\""},
      {"link out through a link",
       {program, t::symlink("here", "."), t::symlink("out", "here/..")},
       "The package holds a link leading outside it: \"out\" -> \"here/..\""},
      {"dangling link",
       {program, t::symlink("gone", "nothing")},
       "The package holds a link leading outside it: \"gone\" -> \"nothing\""},
      {"write through a link",
       {program, t::folder("real"), t::symlink("alias", "real"), t::file("alias/f", "x")},
       "The package writes through a link or a file: \"alias/f\""},
      {"file then file",
       {program, t::file("a", "1"), t::file("a", "2")},
       "The package names one entry twice: \"a\""},
      {"hard link",
       {program, {t::Entry::Kind::kHardlink, "b", "qelvora", 0755}},
       "The package holds an entry of an unsupported kind: \"b\""},
      {"fifo",
       {program, {t::Entry::Kind::kFifo, "pipe", "", 0644}},
       "The package holds an entry of an unsupported kind: \"pipe\""},
      {"no program", {t::file("README", "x")}, "The package holds no program file \"qelvora\""},
      {"program is a folder",
       {t::folder("qelvora")},
       "The package holds no program file \"qelvora\""},
      {"program is a link",
       {t::file("real", "x"), t::symlink("qelvora", "real")},
       "The package holds no program file \"qelvora\""},
      {"too many entries",
       {program, t::file("a", "1"), t::file("b", "2")},
       "The package holds more than 2 entries",
       Limits{.entries = 2}},
      {"too many bytes",
       {program, t::file("big", std::string(5000, 'b'))},
       "The package unpacks to more than 4096 bytes",
       Limits{.unpacked_bytes = 4096}},
  };
  // Each case gets a fresh folder, so a tree left by one case cannot affect the next.
  for (const Case& c : cases) {
    TestFolder folder;
    auto unpacked = unpack(folder, c.entries, c.limits);
    ASSERT_FALSE(unpacked.has_value()) << c.what;
    EXPECT_EQ(unpacked.error(), c.failure) << c.what;
    // "../x" and "a/../../x" would both land at folder/x, beside "new", had they been unpacked.
    EXPECT_FALSE(std::filesystem::exists("/tmp/qelvo-escaped"));
    EXPECT_FALSE(std::filesystem::exists(folder / "x"));
  }
}

TEST(UnpackTest, DamagedArchivesAreRefused) {
  // Half of the compressed bytes leaves a cut stream. Whether the cut falls in a header or in the
  // data, both reads report through the same damaged-archive text.
  const std::string whole = t::tar_gz({t::file("qelvora", std::string(200'000, 'z'), 0755)});
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"truncated", whole.substr(0, whole.size() / 2)},
      {"not gzip", "plain text, not an archive"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    TestFolder folder;
    write_file(folder / "package.tar.gz", c.bytes);
    // Called directly, so the raw bytes of each case reach the reader unchanged.
    auto unpacked = unpack_package(folder / "package.tar.gz", folder / "new", "qelvora", {});
    ASSERT_FALSE(unpacked.has_value()) << c.what;
    EXPECT_TRUE(
        unpacked.error().starts_with("The package is not a whole gzip-compressed tar archive: "))
        << c.what << ": " << unpacked.error();
  }
}

// An install folder and a staged new one, side by side.
struct Swap {
  // Declared first because `install` and `staged` are built from it in their initializers.
  TestFolder folder;
  std::string install = folder / "app";
  std::string staged = folder / "staged";
  // The two program files differ ("old", "new"), so the one that ends up at the install name shows
  // whether the swap happened.
  Swap() {
    std::filesystem::create_directory(install);
    write_file(install + "/qelvora", "old");
    std::filesystem::create_directory(staged);
    write_file(staged + "/qelvora", "new");
  }
};

TEST(SwapTest, TheNewFolderTakesTheInstallFoldersPlace) {
  for (bool exchange_works : {true, false}) {
    Swap s;
    FolderMoves moves = system_folder_moves();
    // An exchange answering EINVAL makes swap_in take the two-rename path; the real renames do the
    // work.
    if (!exchange_works)
      moves.exchange = [](const std::string&, const std::string&) { return EINVAL; };
    auto swapped = swap_in(s.staged, s.install, moves);
    ASSERT_TRUE(swapped.has_value()) << swapped.error();
    EXPECT_EQ(read_file(s.install + "/qelvora"), "new");
  }
}

TEST(SwapTest, AFailedSwapLeavesTheInstallFolderAsItWas) {
  struct Case {
    const char* what;
    int exchange_error;
    int fail_rename_number;  // which rename fails (1 or 2), 0: none
    std::string failure;
  };
  // The expected texts show that EXDEV from the exchange ends the swap at once, while EINVAL leads
  // on to the renames.
  const Case cases[] = {
      {"exchange refused", EXDEV, 0,
       "Could not put the new version in place: Invalid cross-device link (os error 18)"},
      {"first rename refused", EINVAL, 1,
       "Could not put the new version in place: Permission denied (os error 13)"},
      {"second rename refused, first undone", EINVAL, 2,
       "Could not put the new version in place: Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    Swap s;
    // A snapshot of the install tree, compared after the failed swap.
    const auto before = t::tree_of(s.install);
    const FolderMoves real = system_folder_moves();
    int renames = 0;
    // The lambdas capture `c` and `renames` by reference. The rename whose count equals
    // fail_rename_number answers EACCES; every other call goes to the real rename. In the
    // second-rename case, the undoing rename is call 3, so it really runs.
    FolderMoves moves{[&](const std::string&, const std::string&) { return c.exchange_error; },
                      [&](const std::string& from, const std::string& to) {
                        return ++renames == c.fail_rename_number ? EACCES : real.rename(from, to);
                      }};
    auto swapped = swap_in(s.staged, s.install, moves);
    ASSERT_FALSE(swapped.has_value()) << c.what;
    EXPECT_EQ(swapped.error(), c.failure) << c.what;
    // The install folder must match its snapshot exactly, even after a first rename had already
    // moved it.
    EXPECT_EQ(t::tree_of(s.install), before) << c.what;
  }
}

}  // namespace
}  // namespace qelvo::update
