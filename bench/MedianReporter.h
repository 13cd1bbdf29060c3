#pragma once
// Prints as usual and keeps each benchmark's median, by "function/args", so a
// bench can print its ratios after the run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // cpuTime: keep the process's CPU time (what one core pays) instead of wall time.
  explicit MedianReporter(bool cpuTime = false) : CpuTime(cpuTime) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (run.aggregate_name == "median")
        medians[run.run_name.function_name + "/" + run.run_name.args] =
            CpuTime ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
  }
  double Median(const std::string& name, const std::string& args) const {
    const auto it = medians.find(name + "/" + args);
    return it == medians.end() ? 0.0 : it->second;
  }
  std::map<std::string, double> medians;

 private:
  bool CpuTime;
};

// Runs every registered benchmark with their repetitions interleaved (unless
// the command line chooses), so a busy spell of the machine does not fall on
// one of them alone; the reporter keeps the medians.
inline void RunInterleaved(int argc, char** argv, MedianReporter& reporter) {
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  bool chosen = false;
  for (char* a : args)
    chosen = chosen || std::string(a).rfind("--benchmark_enable_random_interleaving", 0) == 0;
  if (!chosen) args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
