// Entry point of the benchmark program: runs every case, then prints each
// case's time as a ratio against its baseline measured in the same run.
//
// Extra flag beside Google Benchmark's own:
//   --table_out=FILE   also write the final table to FILE as Markdown.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "bench.h"

#ifndef TAMREL_GRAPHS_DIR
// With no directory given at build time and no TAMREL_GRAPHS in the environment, GraphsDir answers
// "" and the largest graph is generated.
#define TAMREL_GRAPHS_DIR ""
#endif

namespace {

// One line of the final table, kept in the order AddComparison was called; that order is the
// table's order.
struct Comparison {
    std::string name, baseline;
    double target;
};

// A function-local static, built on first use, so it exists whenever a registration function adds
// to it.
std::vector<Comparison> &Comparisons() {
    static std::vector<Comparison> list;
    return list;
}

struct Result {
    double seconds = 0;   // real time per iteration (of the fastest repetition)
    std::string error;    // set when the case was skipped
};

// Keeps the console output and remembers each case's time by its name.
class TableReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Result> results;

    // Runs are keyed by function_name, so a later run of the same case overwrites an earlier one.
    // An error run only sets the error, leaving seconds at 0.
    void ReportRuns(const std::vector<Run> &reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run &run : reports) {
            const std::string &name = run.run_name.function_name;
            if (run.error_occurred) {
                results[name].error = run.error_message;
                continue;
            }
            // With ReportAggregatesOnly, repeated cases arrive as aggregates, and only the "min"
            // one from Fastest is kept. A case run once arrives as a plain iteration run.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (single || fastest)
                results[name].seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
};

std::string FormatTime(double s) {
    char buf[64];
    if (s >= 1) snprintf(buf, sizeof buf, "%.3g s", s);
    else if (s >= 1e-3) snprintf(buf, sizeof buf, "%.3g ms", s * 1e3);
    else if (s >= 1e-6) snprintf(buf, sizeof buf, "%.3g us", s * 1e6);
    else snprintf(buf, sizeof buf, "%.3g ns", s * 1e9);
    return buf;
}

// A ratio with two decimals, or with as many more as it takes for the printed
// figure to lie on the same side of the target as the ratio itself, so that
// the verdict beside it can be read off it ("2.004x" over a target of 2, not
// "2.00x").
std::string FormatRatio(double ratio, double target) {
    char buf[32];
    // Example with ratio 2.004 and target 2: "2.00x" reads back as 2.00, which is within the
    // target while the ratio is not, so a third digit gives "2.004x". strtod stops at the 'x'. The
    // cap of 9 digits ends the loop when the ratio lies too close to the target to print apart.
    for (int digits = 2;; ++digits) {
        snprintf(buf, sizeof buf, "%.*fx", digits, ratio);
        if (target <= 0 || digits >= 9 || (strtod(buf, nullptr) <= target) == (ratio <= target)) return buf;
    }
}

struct Row {
    std::string name, time, baseline, base_time, ratio, target, met;
};

// Cases missing from the results, such as those excluded by a filter, are left out. A baseline
// that is missing or empty leaves its time and the ratio as "-".
std::vector<Row> BuildTable(const std::map<std::string, Result> &results) {
    std::vector<Row> table;
    for (const Comparison &c : Comparisons()) {
        auto a = results.find(c.name), b = results.find(c.baseline);
        if (a == results.end()) continue;   // filtered out
        Row r{c.name, "-", c.baseline.empty() ? "-" : c.baseline, "-", "-", "-", "-"};
        if (c.target > 0) {
            char buf[32];
            snprintf(buf, sizeof buf, "<= %.1fx", c.target);
            r.target = buf;
        }
        const bool have_a = a != results.end() && a->second.error.empty();
        const bool have_b = b != results.end() && b->second.error.empty();
        if (a != results.end()) r.time = have_a ? FormatTime(a->second.seconds) : "skipped: " + a->second.error;
        if (b != results.end()) r.base_time = have_b ? FormatTime(b->second.seconds) : "skipped: " + b->second.error;
        // The ratio needs both cases without error and a nonzero baseline time, so nothing is
        // divided by zero. With a target but no ratio, the verdict is "n/a".
        if (have_a && have_b && b->second.seconds > 0) {
            const double ratio = a->second.seconds / b->second.seconds;
            r.ratio = FormatRatio(ratio, c.target);
            if (c.target > 0) r.met = ratio <= c.target ? "yes" : "NO";
        } else if (c.target > 0) {
            r.met = "n/a";
        }
        table.push_back(r);
    }
    return table;
}

// Each column is as wide as its widest cell or header, followed by two spaces; the last column is
// not padded.
void PrintPlain(const std::vector<Row> &table, std::ostream &out) {
    const char *head[] = {"case", "time", "baseline", "baseline time", "ratio", "target", "met?"};
    size_t w[7];
    for (int i = 0; i < 7; ++i) w[i] = strlen(head[i]);
    auto cells = [](const Row &r) {
        return std::vector<const std::string *>{&r.name, &r.time, &r.baseline, &r.base_time, &r.ratio, &r.target,
                                                 &r.met};
    };
    for (const Row &r : table) {
        auto c = cells(r);
        for (int i = 0; i < 7; ++i) w[i] = std::max(w[i], c[static_cast<size_t>(i)]->size());
    }
    auto line = [&](const std::vector<std::string> &c) {
        for (size_t i = 0; i < 7; ++i) {
            out << c[i];
            if (i + 1 < 7) out << std::string(w[i] - c[i].size() + 2, ' ');
        }
        out << "\n";
    };
    line({head, head + 7});
    for (const Row &r : table) {
        std::vector<std::string> c;
        for (auto *s : cells(r)) c.push_back(*s);
        line(c);
    }
}

void PrintMarkdown(const std::vector<Row> &table, std::ostream &out) {
    out << "| case | time | baseline | baseline time | ratio | target | met? |\n";
    // The alignment row right-aligns the times, ratio and target and centres the verdict.
    out << "|---|---:|---|---:|---:|---:|:---:|\n";
    for (const Row &r : table)
        out << "| " << r.name << " | " << r.time << " | " << r.baseline << " | " << r.base_time << " | " << r.ratio
            << " | " << r.target << " | " << r.met << " |\n";
}

// A namespace-scope object, so its destructor runs when main returns or exit is called, including
// the exit(1) paths. If ScratchDir was never called, the path is empty and nothing is removed.
struct Scratch {
    std::string path;
    ~Scratch() {
        if (!path.empty()) {
            std::string cmd = "rm -rf '" + path + "'";
            if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path.c_str());
        }
    }
};
Scratch scratch;

}  // namespace

void AddComparison(const std::string &name, const std::string &baseline, double target) {
    Comparisons().push_back({name, baseline, target});
}

double Fastest(const std::vector<double> &v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

benchmark::internal::Benchmark *Timed(benchmark::internal::Benchmark *b, double min_time) {
    // A value that atof reads as zero or less, including text that is not a number, leaves
    // min_time as passed.
    if (const char *env = getenv("TAMREL_BENCH_MIN_TIME"))
        if (atof(env) > 0) min_time = atof(env);
    return b->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(min_time)
        ->Repetitions(5)
        ->ComputeStatistics("min", Fastest)
        ->ReportAggregatesOnly(true);
}

// The directory is created on the first call only. mkdtemp replaces the XXXXXX in place, so the
// template is copied into a writable, NUL-terminated buffer.
const std::string &ScratchDir() {
    if (scratch.path.empty()) {
        const char *tmp = getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tamrel-bench-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) {
            perror("mkdtemp");
            exit(1);
        }
        scratch.path = buf.data();
    }
    return scratch.path;
}

const std::string &GraphsDir() {
    // Decided once. TAMREL_GRAPHS takes precedence over the build-time directory, and a path that
    // is not an existing directory counts as none.
    static std::string dir = [] {
        const char *env = getenv("TAMREL_GRAPHS");
        std::string d = env && *env ? env : TAMREL_GRAPHS_DIR;
        struct stat st;
        if (d.empty() || stat(d.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
        return d;
    }();
    return dir;
}

bool LargestGraphIsGenerated() {
    static const bool generated = [] {
        const std::string base = GraphsDir() + "/zenotravel-pfile8";
        // The real graph is used only if both of its files are readable; otherwise the generated
        // one is used.
        return GraphsDir().empty() || access((base + ".opers").c_str(), R_OK) != 0 ||
               access((base + ".facts").c_str(), R_OK) != 0;
    }();
    return generated;
}

const std::string &LargestGraph() {
    // The shape is written once, on the first call; this is also what creates the scratch
    // directory if nothing has yet.
    static const std::string base = [] {
        if (!LargestGraphIsGenerated()) return GraphsDir() + "/zenotravel-pfile8";
        const std::string made = ScratchDir() + "/zenotravel-pfile8-shape";
        WriteLargestShape(made);
        return made;
    }();
    return base;
}

int main(int argc, char **argv) {
    std::string table_out;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        // --table_out= is 12 characters. The flag is removed before Initialize so that
        // ReportUnrecognizedArguments does not reject it.
        if (strncmp(argv[i], "--table_out=", 12) == 0) table_out = argv[i] + 12;
        else args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    // A null entry follows the last argument, matching the layout of a real argv.
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;

    // This check does not generate anything; the graph is written only when a case first calls
    // LargestGraph.
    if (LargestGraphIsGenerated())
        fprintf(stderr, "note: the real graphs (zenotravel-pfile8) are not there; the cases on the largest graph "
                        "run on a generated graph of its shape\n");

    RegisterStartupBenchmarks();
    RegisterLoadBenchmarks();
    RegisterViewerBenchmarks();

    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Built after all the cases have run, so each ratio pairs times measured in this same run.
    std::vector<Row> table = BuildTable(reporter.results);
    std::cout << "\n";
    PrintPlain(table, std::cout);
    const std::string largest = LargestGraphIsGenerated()
        ? "a generated graph of the shape of zenotravel-pfile8"
        : LargestGraph();
    std::cout << "\nlargest graph: " << largest << "\n";
    if (!table_out.empty()) {
        std::ofstream f(table_out);
        PrintMarkdown(table, f);
        f << "\nlargest graph: " << largest << "\n";
    }
    return 0;
}
