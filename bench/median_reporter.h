// The console reporter of the host benchmarks, keeping the median of every benchmark run with
// repetitions, so that a benchmark can print its figures against a baseline measured in the same
// run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qelvo::bench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[run.run_name.str()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median of the first benchmark whose name starts with `prefix`, or 0.
  double median(const std::string& prefix) const {
    for (const auto& [name, time] : medians_) {
      if (name.starts_with(prefix)) return time;
    }
    return 0;
  }

 private:
  std::map<std::string, double> medians_;
};

using Benchmark = void (*)(benchmark::State&);

// Registers each benchmark at every size (7 repetitions, their aggregates reported), runs them and
// hands the medians to `report`; the main function of a host benchmark.
template <class Report>
int run_with_medians(int argc, char** argv,
                     const std::vector<std::pair<const char*, Benchmark>>& benchmarks,
                     std::span<const int> sizes, Report report) {
  for (const auto& [name, function] : benchmarks) {
    auto* registered = benchmark::RegisterBenchmark(name, function);
    for (int size : sizes) registered->Arg(size);
    registered->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  report(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qelvo::bench
