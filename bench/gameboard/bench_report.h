// Console reporting for the gameboard benchmarks: the usual table, plus the median of every
// benchmark kept by name so that a program can print its figures and ratios at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace Korvel::TORVExamples::Gameboard::Bench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  // Median real time of the named benchmark in microseconds; 0 when it did not run.
  double MedianMicros(const std::string& name) const;

 private:
  std::map<std::string, double> _medians;
};

// Runs the registered benchmarks with 9 randomly interleaved repetitions reported as
// aggregates, unless the command line sets the repetitions itself; the reporter keeps the medians.
void RunBenchmarks(int argc, char** argv, MedianReporter& reporter);

// "name  12.3 us" and "ours / peer = 0.42" lines of the closing summary.
void PrintFigure(const std::string& label, double micros);
void PrintRatio(const std::string& label, double ours, double peer);

}  // namespace Korvel::TORVExamples::Gameboard::Bench
