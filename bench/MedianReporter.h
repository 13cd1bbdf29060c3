#pragma once
// Prints as usual and keeps each benchmark's median, by "function/args", so a
// bench can print its ratios after the run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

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
