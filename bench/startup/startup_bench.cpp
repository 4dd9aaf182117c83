// Start-up of the real program, each run in a fresh portable copy (its own data folder and
// runtime folder):
// - FirstStart: a new data folder (the store creates the database, the interface saves its
//   default snapshot);
// - ExistingData: the same copy started again, as a user starts it every day;
// - Household/N: a copy whose store holds a household of N transactions (1,000, 10,000, 50,000),
//   written through the store before the first start;
// - HandOver (the baseline): a second start while one runs, which loads the program and its
//   libraries and ends at once.
// Times are from just before the process is started to the program's own trace lines
// (QELVO_TEST_STARTUP_TRACE): the page's first paint (Paint Timing, in the page's clock, which is
// the system's) and the answer of the first load_snapshot. Medians of 10 runs; the summary
// prints them with their ratio to the baseline.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" build/bench/startup/bench_startup
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "storage/storage.h"
#include "testing/test_household.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kRuns = 10;
constexpr double kGiveUpMs = 30'000;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_startup: %s\n", what.c_str());
  std::exit(1);
}

double now_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string program() {
  const char* chosen = std::getenv("QELVORA_BINARY");
  return chosen ? chosen : QELVO_BENCH_PROGRAM;
}

// A portable copy of the program with a runtime folder of its own.
struct Copy {
  fs::path root;
  std::string exe() const { return (root / "app" / "qelvora").string(); }
};

Copy make_copy() {
  static std::vector<fs::path> made;
  static const bool cleanup = [] {
    std::atexit([] {
      for (const auto& root : made) fs::remove_all(root);
    });
    return true;
  }();
  (void)cleanup;
  std::string pattern = (fs::temp_directory_path() / "qelvo-startup-XXXXXX").string();
  if (!mkdtemp(pattern.data())) die("mkdtemp failed");
  Copy copy{pattern};
  made.push_back(copy.root);
  fs::create_directories(copy.root / "app");
  fs::create_directories(copy.root / "home");
  fs::create_directory(copy.root / "run");
  fs::permissions(copy.root / "run", fs::perms::owner_all);
  fs::copy_file(program(), copy.exe());
  std::fclose(std::fopen((copy.root / "app" / "portable.flag").c_str(), "w"));
  return copy;
}

// A copy whose store already holds a household of `transactions` transactions, at revision 1.
Copy make_copy_with_household(std::size_t transactions) {
  Copy copy = make_copy();
  const fs::path data = copy.root / "app" / "Data";
  auto db = qelvo::storage::open_snapshot_database(data.string(),
                                                   (data / "legacy" / "none.json").string());
  if (!db) die(db.error());
  const auto saved =
      qelvo::storage::save_snapshot_checked(*db, qelvo::testing::make_household(transactions), 0);
  if (!saved) die(saved.error());
  return copy;
}

struct Running {
  pid_t pid = -1;
  int stderr_fd = -1;
  double started_ms = 0;
  std::string output;
};

Running start(const Copy& copy) {
  std::vector<std::string> env = {
      "HOME=" + (copy.root / "home").string(),
      "XDG_RUNTIME_DIR=" + (copy.root / "run").string(),
      "NO_AT_BRIDGE=1",
      "QELVO_TEST_STARTUP_TRACE=1",
  };
  const std::size_t own = env.size();
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view variable(*entry);
    const std::string_view name = variable.substr(0, variable.find('='));
    const bool overridden = std::any_of(env.begin(), env.begin() + own, [&](const std::string& e) {
      return std::string_view(e).substr(0, e.find('=')) == name;
    });
    if (!overridden) env.emplace_back(variable);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = copy.exe();
  char* argv[] = {exe.data(), nullptr};

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) die("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  Running running;
  running.started_ms = now_ms();
  if (posix_spawn(&running.pid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
    die("could not start " + exe);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  running.stderr_fd = pipe_fds[0];
  return running;
}

// The time of a trace line "qelvo-trace <event> <ms>", reading the output until it comes.
double wait_for(Running& running, const std::string& event) {
  const std::string marker = "qelvo-trace " + event + " ";
  const double deadline = now_ms() + kGiveUpMs;
  for (;;) {
    if (auto at = running.output.find(marker); at != std::string::npos) {
      const auto end = running.output.find('\n', at);
      if (end != std::string::npos) {
        return std::strtod(running.output.c_str() + at + marker.size(), nullptr);
      }
    }
    pollfd waiting{running.stderr_fd, POLLIN, 0};
    const int left = static_cast<int>(deadline - now_ms());
    if (left <= 0 || poll(&waiting, 1, left) <= 0) die("no " + event + " in: " + running.output);
    char buffer[4096];
    const ssize_t n = read(running.stderr_fd, buffer, sizeof(buffer));
    if (n <= 0) die("the program ended before " + event + ": " + running.output);
    running.output.append(buffer, static_cast<std::size_t>(n));
  }
}

void stop(Running& running) {
  kill(running.pid, SIGTERM);
  waitpid(running.pid, nullptr, 0);
  close(running.stderr_fd);
}

std::map<std::string, std::vector<double>> samples;

// One start of `copy`: records both figures and reports the first paint as the run's time.
void measure_start(benchmark::State& state, const Copy& copy, const std::string& name) {
  Running running = start(copy);
  const double paint = wait_for(running, "first-paint") - running.started_ms;
  const double loaded = wait_for(running, "load_snapshot-answered") - running.started_ms;
  stop(running);
  samples[name + " first paint"].push_back(paint);
  samples[name + " first load_snapshot"].push_back(loaded);
  state.SetIterationTime(paint / 1000.0);
  state.counters["load_snapshot_ms"] = loaded;
}

void BM_FirstStart(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const Copy copy = make_copy();
    state.ResumeTiming();
    measure_start(state, copy, "FirstStart");
  }
}

void BM_ExistingData(benchmark::State& state) {
  static const Copy copy = [] {
    Copy made = make_copy();
    Running first = start(made);  // creates the data folder and the first snapshot
    wait_for(first, "load_snapshot-answered");
    stop(first);
    return made;
  }();
  for (auto _ : state) measure_start(state, copy, "ExistingData");
}

void BM_Household(benchmark::State& state) {
  static std::map<std::int64_t, Copy> copies;
  const std::int64_t transactions = state.range(0);
  auto made = copies.find(transactions);
  if (made == copies.end()) {
    made = copies.emplace(transactions, make_copy_with_household(transactions)).first;
    Running first = start(made->second);  // warms the caches and the web view's own folders
    wait_for(first, "load_snapshot-answered");
    stop(first);
  }
  for (auto _ : state) {
    measure_start(state, made->second, "Household/" + std::to_string(transactions));
  }
}

void BM_HandOver(benchmark::State& state) {
  static const Copy copy = make_copy();
  static Running primary = [] {
    Running running = start(copy);
    wait_for(running, "first-paint");
    return running;
  }();
  for (auto _ : state) {
    Running second = start(copy);
    int status = 0;
    waitpid(second.pid, &status, 0);
    const double ms = now_ms() - second.started_ms;
    close(second.stderr_fd);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("a second start did not end with 0");
    samples["HandOver"].push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  if (state.thread_index() == 0 && samples["HandOver"].size() >= kRuns) stop(primary);
}

BENCHMARK(BM_HandOver)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStart)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExistingData)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Household)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) die("no DISPLAY: run under xvfb-run");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (samples["HandOver"].empty()) return 0;
  const double baseline = median(samples["HandOver"]);
  std::printf("\nmedians over %d runs (ms from process start), and against a hand-over start:\n",
              kRuns);
  for (const auto& [name, values] : samples) {
    std::printf("  %-34s %8.1f ms  %6.2fx\n", name.c_str(), median(values),
                median(values) / baseline);
  }
  return 0;
}
