// A generated graph of the shape of the largest real graph, zenotravel-pfile8,
// for the cases on the largest graph when the real graphs are not there.
//
// What is kept from the real graph (measured from its two files): fact levels
// 0 to 5 and operator levels 0 to 4 of the same widths, a no-op operator
// "noop_<fact>" for every fact of its level, operators and facts carried on
// from one level to the next under the same names, names of the same lengths,
// the same number of used nodes per level, one PRE line of 1 to 4 facts per
// operator (3.2 on average), one ADD line per added fact (1.7 per operator)
// and per deleted fact (1.6), exclusive pairs of the same number per level,
// and the facts' PRE, ADD and DEL lines as the inverse of the operators'. Each
// row is written in byte order of names, as the real files are. The pairs are
// drawn at random (a fixed seed), so a press outlines about as many nodes as on
// the real graph, but which ones differs.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench.h"

namespace {

constexpr int kFactLevels = 6;
constexpr int kOpLevels = kFactLevels - 1;
// Nodes per level; every fact of a level has its no-op among the operators.
constexpr int kFactWidth[kFactLevels] = {18, 37, 54, 75, 88, 89};
constexpr int kOpWidth[kOpLevels] = {45, 289, 564, 782, 950};
// Used (plan) nodes per level.
constexpr int kFactUsed[kFactLevels] = {16, 14, 14, 13, 10, 7};
constexpr int kActionUsed[kOpLevels] = {3, 4, 4, 4, 2};
constexpr int kNoopUsed[kOpLevels] = {9, 9, 8, 6, 5};
// Items of the EXC lines per level (each pair counted from both of its nodes).
constexpr double kFactExcItems[kFactLevels] = {0, 130, 326, 588, 548, 526};
constexpr double kOpExcItems[kOpLevels] = {354, 33972, 132334, 221138, 285648};
// Name lengths, in the proportions of the real names (facts 12 to 21 bytes,
// operators other than no-ops 26 to 35; a no-op's is 5 more than its fact's).
constexpr size_t kFactLength[] = {16, 21, 15, 17, 16, 21, 15, 17, 16, 12};
constexpr size_t kActionLength[] = {30, 35, 30, 27, 35, 30, 26, 35, 30, 27};
// List sizes of an operator other than a no-op, drawn from these.
constexpr size_t kPreCount[] = {1, 2, 3, 3, 4, 4, 4, 4, 3, 4};
constexpr size_t kAddCount[] = {1, 1, 1, 2, 2, 2, 2, 2, 2, 2};
constexpr size_t kDelCount[] = {1, 1, 1, 1, 2, 2, 2, 2, 2, 2};

int ActionCount(int level) { return kOpWidth[level] - kFactWidth[level]; }

// A name of the given length: an 8-byte head, the id, "_" and as much of the
// tail as fits. Like the real names, neighbours in a row share their first
// bytes and differ in a number, and the first 12 bytes (the label) differ.
std::string Named(const char *head, int id, const char *tail, size_t length) {
    const std::string front = head + std::to_string(id) + "_";
    return front + std::string(tail).substr(0, length - front.size());
}

std::string FactName(int f) { return Named("at_place", f, "person_plane_city_fl", kFactLength[f % 10]); }
std::string ActionName(int a) {
    return Named("fly_zoom", a, "plane_city_city_fuel_level_fl", kActionLength[a % 10]);
}

// Whether nodes i and j of a level are exclusive: the same answer both ways,
// true for a share p of all pairs.
bool Exclusive(uint64_t salt, int i, int j, double p) {
    if (i > j) std::swap(i, j);
    uint64_t x = salt * 0x9e3779b97f4a7c15u + (static_cast<uint64_t>(i) << 32) + static_cast<uint64_t>(j);
    x ^= x >> 30;   // splitmix64's finaliser
    x *= 0xbf58476d1ce4e5b9u;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebu;
    x ^= x >> 31;
    return static_cast<double>(x >> 11) * 0x1.0p-53 < p;
}

// Whether item k of n is one of the count used ones, spread over the row.
bool Used(int k, int n, int count) {
    for (int u = 0; u < count; ++u)
        if (k == (2 * u + 1) * n / (2 * count)) return true;
    return false;
}

struct Action {
    std::vector<int> pre, add, del;   // fact ids
};

bool Has(const std::vector<int> &v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Adds ids below limit to out, none twice and none of avoid, until out holds
// count of them (or no id is left).
void Pick(std::mt19937 &rng, std::vector<int> *out, size_t count, int limit, const std::vector<int> &avoid) {
    while (out->size() < count && out->size() + avoid.size() < static_cast<size_t>(limit)) {
        const int f = static_cast<int>(rng() % static_cast<unsigned>(limit));
        if (!Has(*out, f) && !Has(avoid, f)) out->push_back(f);
    }
}

// An operator or fact of one level, by name, with where its lists point.
struct Entry {
    std::string name;
    int action = -1;   // operators: the action's id, or -1 for a no-op
    int fact = -1;     // facts: the fact's id; no-ops: the fact it carries on
};

std::vector<Entry> SortedRow(std::vector<Entry> row) {
    std::sort(row.begin(), row.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return row;
}

// The four lists of one node, by name.
struct Lists {
    std::vector<std::string> pre, exc, add, del;
};

// Writes a node and its lists as the real files have them: one PRE and one EXC
// line with all their names, one ADD and one DEL line per name, each list in
// byte order.
void WriteNode(FILE *f, int level, const std::string &name, bool used, Lists lists) {
    fprintf(f, "%d^%s^%d\n", level, name.c_str(), used ? 1 : 0);
    struct {
        const char *kind;
        std::vector<std::string> *names;
        bool one_per_line;
    } kinds[] = {{"PRE", &lists.pre, false}, {"EXC", &lists.exc, false},
                 {"ADD", &lists.add, true}, {"DEL", &lists.del, true}};
    for (auto &k : kinds) {
        if (k.names->empty()) continue;
        std::sort(k.names->begin(), k.names->end());
        if (!k.one_per_line) fputs(k.kind, f);
        for (const std::string &n : *k.names) {
            if (k.one_per_line) fprintf(f, "%s^%s\n", k.kind, n.c_str());
            else fprintf(f, "^%s", n.c_str());
        }
        if (!k.one_per_line) fputc('\n', f);
    }
}

// The names of the nodes of row exclusive with node i, when the level has
// items EXC items in all (salt tells the levels and kinds apart).
std::vector<std::string> Exclusives(const std::vector<Entry> &row, size_t i, uint64_t salt, double items) {
    const double p = items / (static_cast<double>(row.size()) * static_cast<double>(row.size() - 1));
    std::vector<std::string> names;
    for (size_t j = 0; j < row.size(); ++j)
        if (j != i && Exclusive(salt, static_cast<int>(i), static_cast<int>(j), p)) names.push_back(row[j].name);
    return names;
}

}  // namespace

void WriteLargestShape(const std::string &base) {
    // The actions, each with the lists it keeps on every level it is on; the
    // actions new on a level between them add the facts new on the next one.
    std::mt19937 rng(2991);
    std::vector<Action> actions;
    for (int l = 0; l < kOpLevels; ++l) {
        int new_fact = kFactWidth[l];
        while (static_cast<int>(actions.size()) < ActionCount(l)) {
            Action a;
            Pick(rng, &a.pre, kPreCount[rng() % 10], kFactWidth[l], {});
            if (new_fact < kFactWidth[l + 1]) a.add.push_back(new_fact++);
            Pick(rng, &a.add, kAddCount[rng() % 10], kFactWidth[l + 1], a.pre);
            const size_t dels = std::min(a.pre.size(), kDelCount[rng() % 10]);
            a.del.assign(a.pre.begin(), a.pre.begin() + static_cast<long>(dels));
            actions.push_back(a);
        }
    }
    // A no-op needs its fact and adds it again on the next level.
    std::vector<Action> noops;
    for (int f = 0; f < kFactWidth[kFactLevels - 1]; ++f) noops.push_back({{f}, {f}, {}});
    auto lists_of = [&](const Entry &op) -> const Action & {
        return op.action >= 0 ? actions[static_cast<size_t>(op.action)] : noops[static_cast<size_t>(op.fact)];
    };
    auto names_of = [](const std::vector<int> &facts) {
        std::vector<std::string> names;
        for (int f : facts) names.push_back(FactName(f));
        return names;
    };

    std::vector<std::vector<Entry>> ops(kOpLevels), facts(kFactLevels);
    for (int l = 0; l < kFactLevels; ++l) {
        for (int f = 0; f < kFactWidth[l]; ++f) facts[static_cast<size_t>(l)].push_back({FactName(f), -1, f});
        facts[static_cast<size_t>(l)] = SortedRow(facts[static_cast<size_t>(l)]);
        if (l == kOpLevels) break;
        for (int a = 0; a < ActionCount(l); ++a) ops[static_cast<size_t>(l)].push_back({ActionName(a), a, -1});
        for (int f = 0; f < kFactWidth[l]; ++f) ops[static_cast<size_t>(l)].push_back({"noop_" + FactName(f), -1, f});
        ops[static_cast<size_t>(l)] = SortedRow(ops[static_cast<size_t>(l)]);
    }

    FILE *fo = fopen((base + ".opers").c_str(), "w");
    FILE *ff = fopen((base + ".facts").c_str(), "w");
    if (!fo || !ff) {
        perror(base.c_str());
        exit(1);
    }
    for (int l = 0; l < kOpLevels; ++l) {
        const std::vector<Entry> &row = ops[static_cast<size_t>(l)];
        for (size_t i = 0; i < row.size(); ++i) {
            const Entry &op = row[i];
            const bool used = op.action >= 0 ? Used(op.action, ActionCount(l), kActionUsed[l])
                                             : Used(op.fact, kFactWidth[l], kNoopUsed[l]);
            WriteNode(fo, l, op.name, used,
                      {names_of(lists_of(op).pre), Exclusives(row, i, 2 * static_cast<uint64_t>(l), kOpExcItems[l]),
                       names_of(lists_of(op).add), names_of(lists_of(op).del)});
        }
    }
    // A fact's lists are the operators' turned round: PRE the operators of its
    // level that need it, ADD and DEL those of the level above that add or
    // delete it.
    for (int l = 0; l < kFactLevels; ++l) {
        const std::vector<Entry> &row = facts[static_cast<size_t>(l)];
        for (size_t i = 0; i < row.size(); ++i) {
            const int fact = row[i].fact;
            Lists lists{{}, Exclusives(row, i, 2 * static_cast<uint64_t>(l) + 1, kFactExcItems[l]), {}, {}};
            if (l < kOpLevels)
                for (const Entry &op : ops[static_cast<size_t>(l)])
                    if (Has(lists_of(op).pre, fact)) lists.pre.push_back(op.name);
            if (l > 0)
                for (const Entry &op : ops[static_cast<size_t>(l - 1)]) {
                    if (Has(lists_of(op).add, fact)) lists.add.push_back(op.name);
                    if (Has(lists_of(op).del, fact)) lists.del.push_back(op.name);
                }
            WriteNode(ff, l, row[i].name, Used(fact, kFactWidth[l], kFactUsed[l]), lists);
        }
    }
    fclose(fo);
    fclose(ff);
}
