// Shared pieces of the benchmark program: the table of cases against their
// baselines, the scratch directory, and the registration of each group.
#ifndef TAMREL_BENCH_H
#define TAMREL_BENCH_H

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// One line of the final table: a case, the baseline it is divided by, and the
// ratio it should stay within (0: no target, the ratio is only reported).
// Both names are full benchmark names as Google Benchmark reports them; an
// empty baseline lists the case with its time only.
void AddComparison(const std::string &name, const std::string &baseline, double target);

// The settings of every timed case: real time in milliseconds, the fastest of
// five repetitions of at least min_time seconds each (the least disturbed by
// whatever else the machine runs). The environment
// variable TAMREL_BENCH_MIN_TIME replaces min_time (e.g. to profile one case).
benchmark::internal::Benchmark *Timed(benchmark::internal::Benchmark *b, double min_time);
// The statistic the table uses: the smallest of the repetitions' times.
double Fastest(const std::vector<double> &v);

// A scratch directory for generated graph files, removed when the program ends.
const std::string &ScratchDir();

// The directory of the real planning graphs ("" when it is not there).
const std::string &GraphsDir();
// The base name of the largest real graph, zenotravel-pfile8, or, when it is
// not there, of a graph of its shape generated into the scratch directory
// (the first time it is asked for).
const std::string &LargestGraph();
bool LargestGraphIsGenerated();
// Writes BASE.opers and BASE.facts of that shape.
void WriteLargestShape(const std::string &base);

// Registration, in the order the groups run.
void RegisterStartupBenchmarks();
void RegisterLoadBenchmarks();
void RegisterViewerBenchmarks();

#endif
