// A figure and its honest reference timed in the same runs, in this thread's
// processor time (ThreadClock.h), so other load on the machine counts in
// neither. Each run adds both spans and reports the figure's span as the
// benchmark's manual time; Report puts the means per run and their ratio in
// the counters, and RunAndPrintRatio prints that ratio as the program's last
// line ("<label> ratio: X"), which scripts read.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

class SideBySide {
 public:
  void Add(benchmark::State& state, double figureMicros, double referenceMicros) {
    m_figureMicros += figureMicros;
    m_referenceMicros += referenceMicros;
    ++m_runs;
    state.SetIterationTime(figureMicros / 1e6);
  }

  double Ratio() const { return m_referenceMicros > 0 ? m_figureMicros / m_referenceMicros : 0; }

  // "<figure>_us", "<reference>_us" and "ratio".
  void SetCounters(benchmark::State& state, const std::string& figure,
                   const std::string& reference) const {
    const double runs = double(std::max<int64_t>(m_runs, 1));
    state.counters[figure + "_us"] = m_figureMicros / runs;
    state.counters[reference + "_us"] = m_referenceMicros / runs;
    state.counters["ratio"] = Ratio();
  }
  // The counters, and the ratio becomes the one the program prints last.
  void Report(benchmark::State& state, const std::string& figure,
              const std::string& reference) const {
    SetCounters(state, figure, reference);
    LastRatio() = Ratio();
    LastFigureMicros() = m_figureMicros / double(std::max<int64_t>(m_runs, 1));
  }

  static double& LastRatio() {
    static double ratio = 0;
    return ratio;
  }
  // The figure's mean per run of the last Report.
  static double& LastFigureMicros() {
    static double micros = 0;
    return micros;
  }

 private:
  double m_figureMicros = 0;
  double m_referenceMicros = 0;
  int64_t m_runs = 0;
};

// Runs the benchmarks the command line selects; false when it holds an
// argument they do not know.
inline bool RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return false;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return true;
}

inline void PrintRatio(const char* label) {
  std::printf("%s ratio: %.2f\n", label, SideBySide::LastRatio());
}

// The main of a benchmark program whose last line is its ratio.
inline int RunAndPrintRatio(int argc, char** argv, const char* label) {
  if (!RunBenchmarks(argc, argv)) {
    return 1;
  }
  PrintRatio(label);
  return 0;
}
