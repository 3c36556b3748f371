// The graph-file reader on generated files, against one pass that only reads
// the same file's lines and splits their fields.
//
// Files hold levels of equal size, each level's records listed in name order,
// in reverse name order or shuffled. A table has 200 rows, so only sizes with
// at most 200 levels are generated. Files are written once per run into the
// scratch directory, the first time a case needs them.

#include <malloc.h>
#include <sys/types.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench.h"
#include "graph.h"

namespace {

enum class Order { kName, kReverse, kShuffled };

const char *OrderName(Order o) {
    switch (o) {
    case Order::kName: return "name-order";
    case Order::kReverse: return "reverse";
    case Order::kShuffled: return "shuffled";
    }
    return "?";
}

struct GraphShape {
    long nodes;
    long row;      // nodes per level
    Order order;
    bool attrs;    // each record followed by PRE, ADD and DEL lines
};

std::string ShapeName(const GraphShape &s) {
    std::string n = "nodes:" + std::to_string(s.nodes) + "/row:" + std::to_string(s.row) + "/" + OrderName(s.order);
    if (s.attrs) n += "+attrs";
    return n;
}

// Writes the file for shape (once) and returns its path.
const std::string &GraphFile(const GraphShape &shape) {
    static std::map<std::string, std::string> made;
    const std::string key = ShapeName(shape);
    auto it = made.find(key);
    if (it != made.end()) return it->second;

    std::string file = key;
    std::replace(file.begin(), file.end(), '/', '_');
    std::replace(file.begin(), file.end(), ':', '-');
    const std::string path = ScratchDir() + "/" + file + ".opers";
    FILE *f = fopen(path.c_str(), "w");
    if (!f) {
        perror(path.c_str());
        exit(1);
    }
    std::mt19937 rng(12345);
    std::vector<long> order(static_cast<size_t>(shape.row));
    const long levels = shape.nodes / shape.row;
    for (long level = 0; level < levels; ++level) {
        std::iota(order.begin(), order.end(), level * shape.row);
        if (shape.order == Order::kReverse) std::reverse(order.begin(), order.end());
        if (shape.order == Order::kShuffled) std::shuffle(order.begin(), order.end(), rng);
        for (long i : order) {
            fprintf(f, "%ld^op-%07ld^%d\n", level, i, i % 100 == 0 ? 1 : 0);
            if (shape.attrs)
                fprintf(f, "PRE^fact-%07ld^fact-%07ld\nADD^fact-%07ld\nDEL^fact-%07ld^cond-%07ld\n", i, i + 1,
                        i + 2, i, i + 3);
        }
    }
    fclose(f);
    return made.emplace(key, path).first->second;
}

// Checks what the reader built against the file: every level a row of the
// right size in ascending byte order of names. Empty when all is well.
std::string CheckLoad(const GraphShape &shape) {
    const long levels = shape.nodes / shape.row;
    for (long r = 0; r < kTableRows; ++r) {
        long count = 0;
        const Node *prev = nullptr;
        for (const Node *n = op_table[r]; n; prev = n, n = n->next, ++count) {
            if (n->prev != prev) return "row " + std::to_string(r) + ": broken prev link";
            if (prev && strcmp(prev->name, n->name) >= 0) return "row " + std::to_string(r) + ": not in name order";
        }
        const long want = r < levels ? shape.row : 0;
        if (count != want)
            return "row " + std::to_string(r) + ": " + std::to_string(count) + " nodes, want " + std::to_string(want);
    }
    if (rows != levels - 1) return "rows is " + std::to_string(rows);
    return "";
}

// The heap between two loads. Warm: the memory that the previous load freed
// stays with the process (no trimming; the freed chunks are consolidated
// before the next load starts), so the figure is the reader's own work. Cold:
// every free page goes back to the system after each load, so the next load
// faults its memory in afresh, as a new process does.
enum class Heap { kWarm, kCold };

void BM_LoadTable(benchmark::State &state, GraphShape shape, Heap heap) {
    const std::string &path = GraphFile(shape);
    const int saved_rows = rows;
    FreeGraph(op_table);
    LoadTable(path.c_str(), op_table);   // warm the page cache and check the result once
    const std::string fault = CheckLoad(shape);
    FreeGraph(op_table);
    if (!fault.empty()) {
        state.SkipWithError(("wrong table: " + fault).c_str());
        return;
    }
    if (heap == Heap::kWarm) {
        // Fixing one threshold turns off glibc's own adjustment of both, so set
        // both: nothing is trimmed, and the reader's large buffers come from the
        // heap (as the adjustment would have them) instead of fresh mappings.
        mallopt(M_TRIM_THRESHOLD, INT_MAX);
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadTable(path.c_str(), op_table));
        state.PauseTiming();
        FreeGraph(op_table);
        if (heap == Heap::kWarm) {
            void *large = malloc(1 << 16);   // a large request consolidates the freed chunks
            benchmark::DoNotOptimize(large);
            free(large);
        } else {
            malloc_trim(0);
        }
        state.ResumeTiming();
    }
    if (heap == Heap::kWarm) {   // back to glibc's starting values
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    }
    malloc_trim(0);
    rows = saved_rows;
    state.SetItemsProcessed(state.iterations() * shape.nodes);
}

// One pass over the file: each line read with getline and split at every "^"
// and newline into its fields, as the reader splits them; nothing is kept.
size_t ReadAndSplit(const char *path) {
    FILE *f = fopen(path, "r");
    if (!f) return 0;
    char *line = nullptr;
    size_t cap = 0, fields = 0, bytes = 0;
    ssize_t len;
    while ((len = getline(&line, &cap, f)) > 0) {
        const char *p = line, *end = line + len;
        for (;;) {
            while (p < end && (*p == '^' || *p == '\n')) ++p;
            if (p == end) break;
            const char *start = p;
            while (p < end && *p != '^' && *p != '\n') ++p;
            ++fields;
            bytes += static_cast<size_t>(p - start);
        }
    }
    free(line);
    fclose(f);
    return fields + bytes;
}

void BM_ReadSplit(benchmark::State &state, GraphShape shape) {
    const std::string &path = GraphFile(shape);
    ReadAndSplit(path.c_str());   // warm the page cache
    for (auto _ : state) benchmark::DoNotOptimize(ReadAndSplit(path.c_str()));
    state.SetItemsProcessed(state.iterations() * shape.nodes);
}

// Both files of the largest graph (the real one, or one of its shape: see
// LargestGraph), the heap cold, as a start-up with it reads them.
void BM_LoadLargest(benchmark::State &state) {
    const std::string &base = LargestGraph();
    const std::string opers = base + ".opers", facts = base + ".facts";
    FreeGraph(op_table);
    FreeGraph(fact_table);
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadTable(opers.c_str(), op_table));
        benchmark::DoNotOptimize(LoadTable(facts.c_str(), fact_table));
        state.PauseTiming();
        FreeGraph(op_table);
        FreeGraph(fact_table);
        malloc_trim(0);
        state.ResumeTiming();
    }
}

void BM_ReadSplitLargest(benchmark::State &state) {
    const std::string &base = LargestGraph();
    const std::string opers = base + ".opers", facts = base + ".facts";
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadAndSplit(opers.c_str()));
        benchmark::DoNotOptimize(ReadAndSplit(facts.c_str()));
    }
}

}  // namespace

void RegisterLoadBenchmarks() {
    // (nodes, nodes per level), at most 200 levels each.
    const std::pair<long, long> sizes[] = {
        {1000, 10},      {1000, 100},      {1000, 1000},
        {10000, 100},    {10000, 1000},    {10000, 10000},
        {100000, 1000},  {100000, 10000},  {100000, 100000},
        {1000000, 10000}, {1000000, 100000},
    };
    std::vector<GraphShape> shapes;
    for (auto [nodes, row] : sizes)
        for (Order o : {Order::kName, Order::kReverse, Order::kShuffled}) shapes.push_back({nodes, row, o, false});
    for (Order o : {Order::kName, Order::kReverse, Order::kShuffled}) shapes.push_back({1000000, 10000, o, true});

    for (const GraphShape &shape : shapes) {
        const std::string name = "LoadTable/" + ShapeName(shape), base = "ReadSplit/" + ShapeName(shape);
        Timed(benchmark::RegisterBenchmark(base.c_str(), BM_ReadSplit, shape), 0.2);
        Timed(benchmark::RegisterBenchmark(name.c_str(), BM_LoadTable, shape, Heap::kWarm), 0.2);
        AddComparison(name, base, shape.nodes >= 1000000 ? 2.0 : 0.0);
    }
    // The bare 10^6-node files with rows of 10^4 once more, the heap cold.
    for (Order o : {Order::kName, Order::kReverse, Order::kShuffled}) {
        const GraphShape shape{1000000, 10000, o, false};
        const std::string name = "LoadTable/" + ShapeName(shape) + "/cold-heap";
        Timed(benchmark::RegisterBenchmark(name.c_str(), BM_LoadTable, shape, Heap::kCold), 0.2);
        AddComparison(name, "ReadSplit/" + ShapeName(shape), 2.0);
    }

    Timed(benchmark::RegisterBenchmark("ReadSplit/largest-graph", BM_ReadSplitLargest), 0.2);
    Timed(benchmark::RegisterBenchmark("LoadTable/largest-graph/cold-heap", BM_LoadLargest), 0.2);
    AddComparison("LoadTable/largest-graph/cold-heap", "ReadSplit/largest-graph", 0);
}
