// A writer killed at any moment leaves its target whole: the old content or the new, never a
// mixture or a cut-off file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "files/files.h"
#include "testing/child_process.h"
#include "testing/test_folder.h"

namespace qelvo::files {
namespace {

using testing::read_file;
using testing::temp_files_in;
using testing::TestFolder;

constexpr std::size_t kHeaderSize = 40;

// The content of generation `g`: a header naming g, then between 1 and 3 MiB of bytes that
// depend on g, so that any cut, mixture or stale part shows.
std::string generation_content(std::uint64_t g) {
  const std::size_t size = (1u << 20) + static_cast<std::size_t>(g * 2654435761u % (2u << 20));
  std::string content(size, '\0');
  std::snprintf(content.data(), kHeaderSize, "generation %020llu\n",
                static_cast<unsigned long long>(g));
  std::uint64_t x = g * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = kHeaderSize; i < size; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    content[i] = static_cast<char>(x);
  }
  return content;
}

// The generation whose exact content `content` is, if any.
std::optional<std::uint64_t> generation_of(const std::string& content) {
  unsigned long long g;
  if (content.size() < kHeaderSize || std::sscanf(content.c_str(), "generation %llu", &g) != 1) {
    return std::nullopt;
  }
  if (content != generation_content(g)) return std::nullopt;
  return g;
}

[[noreturn]] void write_forever(const std::string& target, std::uint64_t first, int ready_fd) {
  const char started = 1;
  if (::write(ready_fd, &started, 1) != 1) ::_exit(2);
  for (std::uint64_t g = first;; ++g) {
    if (!write_file_atomically(target, generation_content(g), true, FileMode::kPrivate)) ::_exit(3);
  }
}

TEST(CrashTest, AWriterKilledAtAnyMomentLeavesTheTargetWhole) {
  TestFolder dir;
  const std::string target = dir / "channel.json";
  ASSERT_TRUE(write_file_atomically(target, generation_content(0), true, FileMode::kPrivate));

  // Kill moments spread over about two writes, however fast this machine writes.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(write_file_atomically(target, generation_content(1), true, FileMode::kPrivate));
  const auto one_write = std::chrono::steady_clock::now() - start;
  const auto seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<std::int64_t> moment(
      0, 2 * std::chrono::duration_cast<std::chrono::microseconds>(one_write).count());

  // Many rounds, but within a time budget on machines whose disks flush slowly.
  constexpr int kMaxRounds = 150;
  constexpr int kMinRounds = 20;
  const auto budget_end = std::chrono::steady_clock::now() + std::chrono::seconds(12);
  std::uint64_t last = 1;
  int rounds_with_a_new_target = 0;
  int kills_during_a_write = 0;
  int round = 1;
  for (; round <= kMaxRounds; ++round) {
    if (round > kMinRounds && std::chrono::steady_clock::now() > budget_end) break;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const std::uint64_t first = static_cast<std::uint64_t>(round) * 1'000'000;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      write_forever(target, first, ready[1]);
    }
    ::close(ready[1]);
    char started;
    ASSERT_EQ(::read(ready[0], &started, 1), 1);
    ::close(ready[0]);
    // The pause chooses where in the writer's work the kill lands; it synchronises nothing.
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ASSERT_TRUE(testing::kill_child(child)) << "the writer, round " << round;

    const auto g = generation_of(read_file(target));
    ASSERT_TRUE(g) << "torn target after round " << round;
    // Old (the last content seen) or new (one this writer wrote), never anything older.
    ASSERT_TRUE(*g == last || *g >= first) << "round " << round << ": generation " << *g;
    if (*g != last) ++rounds_with_a_new_target;
    last = *g;
    // A killed writer may leave its temporary file behind; only ever that.
    const auto leftovers = temp_files_in(dir.path());
    if (!leftovers.empty()) ++kills_during_a_write;
    for (const auto& name : leftovers) std::filesystem::remove(dir / name);
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
  // The kills must have landed both inside writes and after finished ones to show anything.
  EXPECT_GT(kills_during_a_write, 0);
  EXPECT_GT(rounds_with_a_new_target, 0);
  RecordProperty("rounds", round - 1);
  RecordProperty("kills_during_a_write", kills_during_a_write);
  RecordProperty("rounds_with_a_new_target", rounds_with_a_new_target);
}

}  // namespace
}  // namespace qelvo::files
