/*
 * Runs the registered benchmarks and turns their results into closing figures. RunBenchmarks
 * extends the command line and hands the reporter to the library, which calls ReportRuns with
 * batches of finished runs. Those calls fill _medians, which MedianMicros reads later, so lookups
 * belong after RunBenchmarks has returned.
 */
#include "bench/gameboard/bench_report.h"

#include <cstdio>
#include <cstring>

namespace Korvel::TORVExamples::Gameboard::Bench {

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
    double scale = 1.0;
    switch (run.time_unit) {
      case benchmark::kNanosecond:
        scale = 1e-3;
        break;
      case benchmark::kMicrosecond:
        scale = 1.0;
        break;
      case benchmark::kMillisecond:
        scale = 1e3;
        break;
      case benchmark::kSecond:
        scale = 1e6;
        break;
    }
    // The adjusted time is per iteration in the run's own unit, so the factor brings it to
    // microseconds: 2.5 ms is stored as 2500.
    _medians[run.run_name.function_name] = run.GetAdjustedRealTime() * scale;
  }
}

double MedianReporter::MedianMicros(const std::string& name) const {
  auto it = _medians.find(name);
  return it == _medians.end() ? 0.0 : it->second;
}

void RunBenchmarks(int argc, char** argv, MedianReporter& reporter) {
  // Initialize removes the flags it recognises and lowers count, so it works on a copy and argv
  // stays untouched.
  std::vector<char*> args(argv, argv + argc);
  bool repetitionsGiven = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0) repetitionsGiven = true;
  }
  static char repetitions[] = "--benchmark_repetitions=9";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  // Interleaving the repetitions of all benchmarks spreads bursts of machine load over ours
  // and the peers alike, which keeps the ratios honest on a shared machine.
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!repetitionsGiven) {
    args.push_back(repetitions);
    args.push_back(aggregates);
    args.push_back(interleave);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}

void PrintFigure(const std::string& label, double micros) { std::printf("  %-48s %10.2f us\n", label.c_str(), micros); }

void PrintRatio(const std::string& label, double ours, double peer) {
  // A median of 0 means the benchmark did not run, so no ratio is formed and nothing is divided by
  // zero.
  if (ours <= 0.0 || peer <= 0.0) {
    std::printf("  %-48s        n/a\n", label.c_str());
    return;
  }
  std::printf("  %-48s %10.3f  (ours %.2f us / peer %.2f us)\n", label.c_str(), ours / peer, ours, peer);
}

}  // namespace Korvel::TORVExamples::Gameboard::Bench
