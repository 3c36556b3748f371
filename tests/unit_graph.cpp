// The planning graph: row order, plan ordering, freeing, look-up and the
// graph-file reader, including what it does with malformed and hostile files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graph.h"
#include "testutil.h"

using testing::ExitedWithCode;

namespace {

// This text is what the reader writes after the file path when a file has too many levels. It is
// used to build the expected stderr.
const char kTooDeep[] = " has more than 200 levels; levels after the 200th are not shown.\n";

// The reader ends the program on some inputs. An exit in the middle of a test
// (outside a death test's child) would look like success to CTest: fail it.
bool in_test = false;
// Constructing this global during static initialisation registers the handler before any test
// runs.
struct ExitGuard {
    ExitGuard() {
        // _exit with status 1 ends at once, skipping the remaining exit handlers, so CTest sees a
        // failure.
        atexit([] {
            if (!in_test) return;
            fputs("unit_graph: the program exited in the middle of a test\n", stderr);
            _exit(1);
        });
    }
} exit_guard;

// Both tables empty and the counts at their start values around every test.
class Graph : public testing::Test {
protected:
    void SetUp() override {
        // Resetting in SetUp as well starts each test from empty tables, even if an earlier test
        // stopped partway.
        Reset();
        in_test = true;
    }
    void TearDown() override {
        in_test = false;
        Reset();
    }
    static void Reset() {
        FreeGraph(op_table);
        FreeGraph(fact_table);
        // This restores the real allocator in case a test hooked the counting one.
        graph_calloc = calloc;
        // These start values are what several tests compare rows and cols against after loads that
        // must not change them.
        rows = 3;
        cols = 9;
    }
    // Each test gets its own directory, which is removed with its files when the fixture is
    // destroyed.
    TempDir dir;
};

// A node as the reader makes it, for inserting by hand (FreeGraph releases it).
Node *NewNode(const char *name, int used = 0) {
    // calloc leaves prev, next and every list pointer null, so the node starts unlinked and
    // without lists.
    Node *n = static_cast<Node *>(calloc(1, sizeof(Node)));
    n->name = strdup(name);
    n->used = used;
    return n;
}

// Names of row r, read forwards; checks on the way that the prev links walk
// the same row backwards and that the first node has no predecessor.
std::vector<std::string> Row(Node **table, int r) {
    std::vector<std::string> names;
    std::vector<const Node *> seen;
    for (const Node *n = table[r]; n; n = n->next) {
        names.push_back(n->name);
        seen.push_back(n);
    }
    // Walking back from the last node through prev must meet the forward nodes in reverse and then
    // reach null. For an empty row the loop does not run and n is already null.
    const Node *n = seen.empty() ? nullptr : seen.back();
    for (size_t i = seen.size(); i-- > 0; n = n->prev) EXPECT_EQ(n, seen[i]) << "prev link, row " << r;
    EXPECT_EQ(n, nullptr) << "first node's prev, row " << r;
    return names;
}

std::vector<Node *> RowNodes(Node **table, int r) {
    std::vector<Node *> nodes;
    for (Node *n = table[r]; n; n = n->next) nodes.push_back(n);
    return nodes;
}

// Every list starts with an empty head item and has at least one item behind it.
std::string CheckHeads(Node **table) {
    // A token list passes if it is absent, or if its head has no name and at least one item
    // follows it.
    auto tokens = [](const Token *h) { return !h || (!h->name && h->next); };
    for (int r = 0; r < kTableRows; ++r)
        for (const Node *n = table[r]; n; n = n->next) {
            if (!tokens(n->pre) || !tokens(n->exc)) return std::string("token list of ") + n->name;
            for (const CondEdge *h : {n->add, n->del}) {
                if (!h) continue;
                // An edge head must carry neither a name nor conditions, and it must have at least
                // one edge behind it.
                if (h->name || h->cond || !h->next) return std::string("edge head of ") + n->name;
                for (const CondEdge *e = h->next; e; e = e->next)
                    if (!e->name || !tokens(e->cond)) return std::string("edge of ") + n->name;
            }
        }
    return "";
}

int NodeCount(Node **table) {
    int count = 0;
    for (int r = 0; r < kTableRows; ++r)
        for (const Node *n = table[r]; n; n = n->next) ++count;
    return count;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Sends this process's stderr to path; called first in every death-test child,
// where the program is meant to end.
void StderrTo(const std::string &path) {
    // Clearing in_test lets the exit guard pass the expected exit through with the program's own
    // status.
    in_test = false;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // From here on the child's descriptor 2 writes to path; the parent reads the file after
    // EXPECT_EXIT returns.
    dup2(fd, 2);
    close(fd);
}

// ---- Row order -------------------------------------------------------------

struct OrderCase {
    std::vector<std::string> inserted;
    std::vector<std::string> row;
};

TEST_F(Graph, InsertNodeKeepsUnsignedByteOrder) {
    // Each case lists names in inserting order, then the row InsertNode must produce.
    const OrderCase cases[] = {
        {{"park", "load", "park", "move"}, {"load", "move", "park", "park"}},
        {{"beta", "Zulu", "alpha", "Alpha"}, {"Alpha", "Zulu", "alpha", "beta"}},  // upper case first
        {{"parking", "park"}, {"park", "parking"}},
        {{"park", "parking"}, {"park", "parking"}},
        {{"\xe9t\xe9", "z", "a", "~"}, {"a", "z", "~", "\xe9t\xe9"}},  // bytes >= 128 last
        {{"c", "b", "a"}, {"a", "b", "c"}},
    };
    for (const auto &c : cases) {
        Node *tail = nullptr;
        // InsertNode is given the row head and a tail pointer, and it must keep both current.
        for (const auto &name : c.inserted) InsertNode(NewNode(name.c_str()), &fact_table[0], &tail);
        EXPECT_EQ(Row(fact_table, 0), c.row) << c.inserted[0];
        // The tail must follow the last node even when an insertion lands in front of it.
        EXPECT_EQ(tail, RowNodes(fact_table, 0).back()) << "tail is the last node";
        FreeGraph(fact_table);
    }
}

TEST_F(Graph, InsertNodePutsAnEqualNameInFront) {
    // Two nodes named park test which of the equal names ends up first.
    Node *park1 = NewNode("park"), *load = NewNode("load"), *park2 = NewNode("park"), *move = NewNode("move");
    Node *tail = nullptr;
    for (Node *n : {park1, load, park2, move}) InsertNode(n, &fact_table[0], &tail);
    EXPECT_EQ(Row(fact_table, 0), (std::vector<std::string>{"load", "move", "park", "park"}));
    EXPECT_EQ(RowNodes(fact_table, 0), (std::vector<Node *>{load, move, park2, park1}));
    EXPECT_EQ(fact_table[0], load);
    // park1 stays the tail because park2 was placed in front of it.
    EXPECT_EQ(tail, park1);
}

// The reader links each row in one go; it must give exactly the order of
// inserting the records one by one, equal names included, for rows read in
// any order. Nodes of equal name are told apart by a PRE item holding their
// place in the file.
std::vector<std::string> InsertionOrder(const std::vector<std::string> &names) {
    // Insert in front of the first name that is not smaller (unsigned bytes).
    std::vector<std::pair<std::string, int>> row;
    // find_if finds the first existing name that is not smaller, so a new equal name goes in front
    // of the older ones. For example, "a", "b", "a" gives a#0, then a#0 b#1, then a#2 a#0 b#1.
    for (size_t i = 0; i < names.size(); ++i) {
        auto at = std::find_if(row.begin(), row.end(),
                               [&](const auto &p) { return strcmp(p.first.c_str(), names[i].c_str()) >= 0; });
        row.insert(at, {names[i], static_cast<int>(i)});
    }
    std::vector<std::string> out;
    // The "#index" tag tells nodes of equal name apart when the rows are compared.
    for (const auto &p : row) out.push_back(p.first + "#" + std::to_string(p.second));
    return out;
}

std::vector<std::string> Tagged(Node **table, int r) {
    std::vector<std::string> out;
    for (const Node *n = table[r]; n; n = n->next)
        out.push_back(std::string(n->name) + "#" + (n->pre ? n->pre->next->name : "?"));
    return out;
}

TEST_F(Graph, ReaderRowOrderEqualsOneByOneInsertion) {
    // A fixed seed makes the shuffle and the random picks repeat from run to run.
    std::mt19937 rng(7);
    auto pick = [&](const std::vector<std::string> &alphabet, int n) {
        std::vector<std::string> v;
        for (int i = 0; i < n; ++i) v.push_back(alphabet[rng() % alphabet.size()]);
        return v;
    };
    std::vector<std::string> distinct;
    // The 300 names all have the same length and are built in ascending order, steps of 7 apart.
    for (int i = 0; i < 300; ++i) distinct.push_back("node-" + std::to_string(100000 + i * 7));
    std::vector<std::string> tricky = {
        "a", "ab", "abc", "abcdefg", "abcdefgh", "abcdefghi", "abcdefgh\x01", "abcdefgh\xff", "b",
        "common-prefix-longer-than-eight-A", "common-prefix-longer-than-eight-B", "common-prefix-longer-than-eight-",
        "Z", "\xe9", "\xe9\xe9", " lead", "x\ty", "x y", "zz\r"};
    std::vector<std::string> same_start;  // one long shared beginning, differing only late
    // i % 13 gives 13 distinct names, each repeated about three times among the 40.
    for (int i = 0; i < 40; ++i) same_start.push_back(std::string(30, 'q') + std::to_string(i % 13) + "-tail");

    std::vector<std::vector<std::string>> rows_in;
    rows_in.push_back(distinct);  // ascending
    rows_in.push_back(std::vector<std::string>(distinct.rbegin(), distinct.rend()));  // descending
    auto shuffled = distinct;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    rows_in.push_back(shuffled);
    rows_in.push_back(pick(tricky, 400));
    rows_in.push_back(pick(same_start, 300));
    rows_in.push_back(std::vector<std::string>(50, "same"));
    auto asc_dups = pick(tricky, 200);
    std::sort(asc_dups.begin(), asc_dups.end(), [](auto &a, auto &b) { return strcmp(a.c_str(), b.c_str()) < 0; });
    rows_in.push_back(asc_dups);  // ascending with equal neighbours
    rows_in.push_back(std::vector<std::string>(asc_dups.rbegin(), asc_dups.rend()));
    rows_in.push_back({"b", "a"});
    rows_in.push_back({"a", "b", "a"});

    for (size_t k = 0; k < rows_in.size(); ++k) {
        const auto &names = rows_in[k];
        std::string text;
        for (size_t i = 0; i < names.size(); ++i)
            text += "0^" + names[i] + "^0\nPRE^" + std::to_string(i) + "\n";
        std::string path = dir.Write("order" + std::to_string(k), text);
        FreeGraph(fact_table);
        // All records are at level 0 and so form one row. The expected result, the row's width
        // less one, is therefore names.size() - 1.
        EXPECT_EQ(LoadTable(path.c_str(), fact_table), static_cast<int>(names.size()) - 1);
        EXPECT_EQ(Tagged(fact_table, 0), InsertionOrder(names)) << "case " << k;
        EXPECT_EQ(CheckRows(fact_table), "");

        // InsertNode by hand gives the same.
        Node *tail = nullptr;
        for (size_t i = 0; i < names.size(); ++i) {
            Node *n = NewNode(names[i].c_str());
            // The PRE head is allocated by hand, and InsertToken adds the index item after it,
            // matching the shape the reader builds.
            n->pre = static_cast<Token *>(calloc(1, sizeof(Token)));
            InsertToken(std::to_string(i).c_str(), n->pre);
            InsertNode(n, &op_table[0], &tail);
        }
        EXPECT_EQ(Tagged(op_table, 0), InsertionOrder(names)) << "case " << k;
        // Row is called here only for the prev-link checks it makes.
        Row(op_table, 0);
        FreeGraph(op_table);
    }
}

// ---- SortPlan ----------------------------------------------------------------

// Fills operator row r with the given (name, used) pairs in that order, unsorted.
void SetRow(int r, const std::vector<std::pair<std::string, int>> &nodes) {
    // The nodes are linked in the given order without sorting, and the first one becomes the row
    // head.
    Node *prev = nullptr;
    for (const auto &p : nodes) {
        Node *n = NewNode(p.first.c_str(), p.second);
        n->prev = prev;
        if (prev)
            prev->next = n;
        else
            op_table[r] = n;
        prev = n;
    }
}

TEST_F(Graph, SortPlanMovesUsedOperatorsToTheFrontReversed) {
    // Three of the four nodes are used. SortPlan counts them and moves them to the front in
    // reverse order.
    SetRow(0, {{"load", 1}, {"move", 0}, {"park", 1}, {"wait", 1}});
    rows = 1;
    EXPECT_EQ(SortPlan(), 3);
    EXPECT_EQ(Row(op_table, 0), (std::vector<std::string>{"wait", "park", "load", "move"}));
    // A second pass reverses the used nodes again, so their order flips back with each call.
    EXPECT_EQ(SortPlan(), 3);
    EXPECT_EQ(Row(op_table, 0), (std::vector<std::string>{"load", "park", "wait", "move"}));
    EXPECT_EQ(rows, 1);
}

TEST_F(Graph, SortPlanVisitsRowsZeroToRowsLessOne) {
    struct Case {
        int rows;
        int count;
        std::vector<std::string> row0, row1;
    };
    // Each count covers only the used nodes in rows 0 to rows - 1. For rows 2 that is a and c in
    // row 0 plus y in row 1, giving 3; 0 or a negative rows visits nothing.
    const Case cases[] = {
        {0, 0, {"a", "b", "c"}, {"x", "y"}},  // no row at all
        {-2, 0, {"a", "b", "c"}, {"x", "y"}},
        {1, 2, {"c", "a", "b"}, {"x", "y"}},  // row 1 (= rows) is never visited
        {2, 3, {"c", "a", "b"}, {"y", "x"}},
    };
    for (const auto &c : cases) {
        SetRow(0, {{"a", 1}, {"b", 0}, {"c", 1}});  // a used first node is counted, c goes in front of it
        SetRow(1, {{"x", 0}, {"y", 1}});
        SetRow(2, {{"p", 0}, {"q", 0}});  // nothing used: unchanged
        // The fact nodes are marked used so that any pass over the fact table would show up.
        fact_table[0] = NewNode("f", 1);
        fact_table[0]->next = NewNode("g", 1);
        fact_table[0]->next->prev = fact_table[0];
        rows = c.rows;
        EXPECT_EQ(SortPlan(), c.count) << "rows " << c.rows;
        EXPECT_EQ(Row(op_table, 0), c.row0) << "rows " << c.rows;
        EXPECT_EQ(Row(op_table, 1), c.row1) << "rows " << c.rows;
        EXPECT_EQ(Row(op_table, 2), (std::vector<std::string>{"p", "q"}));
        EXPECT_EQ(Row(fact_table, 0), (std::vector<std::string>{"f", "g"})) << "facts untouched";
        // Both tables are emptied each round because SetRow builds rows 0 to 2 afresh.
        FreeGraph(op_table);
        FreeGraph(fact_table);
    }
}

TEST_F(Graph, SortPlanLeavesARowWithOnlyItsFirstNodeUsed) {
    SetRow(0, {{"a", 1}, {"b", 0}, {"c", 0}});
    std::vector<Node *> before = RowNodes(op_table, 0);
    // The marker values in x and y must survive a row that SortPlan leaves in place.
    op_table[0]->x = 300;
    op_table[0]->y = 70;
    rows = 1;
    // The used first node still counts, even though the row keeps its order and its nodes.
    EXPECT_EQ(SortPlan(), 1);
    EXPECT_EQ(RowNodes(op_table, 0), before);
    EXPECT_EQ(op_table[0]->x, 300);
    EXPECT_EQ(op_table[0]->y, 70);
}

// ---- Look-up and freeing -----------------------------------------------------

TEST_F(Graph, FindReturnsTheFirstNodeOfTheName) {
    // The second park, read last with used 1, stands in front of the first by the equal-name rule.
    std::string path = dir.Write("g.facts", Lines({"0^park^0", "0^load^0", "0^park^1", "1^move^0"}));
    LoadTable(path.c_str(), fact_table);
    Node *first_park = FindFact("park", 0);
    ASSERT_NE(first_park, nullptr);
    EXPECT_EQ(first_park->used, 1) << "the park read last stands first";
    EXPECT_EQ(first_park->next->name, std::string("park"));
    EXPECT_EQ(FindFact("move", 1), fact_table[1]);
    EXPECT_EQ(FindFact("move", 0), nullptr);
    // Matching is on the whole name, so neither a prefix nor a longer name finds park.
    EXPECT_EQ(FindFact("par", 0), nullptr);
    EXPECT_EQ(FindFact("parking", 0), nullptr);
    EXPECT_EQ(FindFact("park", 2), nullptr) << "empty row";
    EXPECT_EQ(FindOper("park", 0), nullptr) << "other table";
    // Negative levels and levels from 200 up give null rather than an entry from the table.
    for (int level : {-1, 200, INT_MAX, INT_MIN}) {
        EXPECT_EQ(FindFact("park", level), nullptr) << level;
        EXPECT_EQ(FindOper("park", level), nullptr) << level;
    }
}

TEST_F(Graph, FreeGraphEmptiesOneTableAndKeepsTheCounts) {
    std::string opers = dir.Write("g.opers", Lines({"0^drive^1", "PRE^a^b", "EXC^c", "ADD^d^e^f", "DEL^g", "1^rest^0"}));
    std::string facts = dir.Write("g.facts", Lines({"0^a^0", "ADD^x^y", "DEL^z", "1^b^0", "2^c^0"}));
    LoadTable(opers.c_str(), op_table);
    LoadTable(facts.c_str(), fact_table);
    // cols is changed here to show that FreeGraph leaves it alone.
    cols = 5;
    FreeGraph(fact_table);
    for (int r = 0; r < kTableRows; ++r) EXPECT_EQ(fact_table[r], nullptr) << r;
    EXPECT_EQ(FindFact("a", 0), nullptr);
    EXPECT_EQ(FindFact("c", 2), nullptr);
    // rows still holds the value set by the last load, that of the facts.
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(cols, 5);
    EXPECT_NE(FindOper("drive", 0), nullptr) << "the other table stays";
    FreeGraph(op_table);
    // A second free of the now-empty table must be harmless.
    FreeGraph(op_table);  // an empty table frees to nothing
    EXPECT_EQ(NodeCount(op_table), 0);
}

// ---- Reader: the worked example ------------------------------------------------

TEST_F(Graph, ReadsTheCommutePair) {
    std::string opers = dir.Write("commute.opers", Lines({
        "0^drive^1", "PRE^at-home^has-car", "EXC^stay", "ADD^at-work", "ADD^tired^long-road",
        "DEL^at-home", "0^stay^0", "ADD^at-home", "NOTE^anything", "1^rest^1"}));
    std::string facts = dir.Write("commute.facts", Lines({
        "0^has-car^0", "PRE^drive", "0^at-home^1", "PRE^drive^stay", "1^tired^0", "ADD^drive^long-road",
        "1^at-work^1", "ADD^drive", "1^at-home^0", "ADD^stay", "2^rested^1"}));
    // The widest operator row holds two nodes, so the result is 1. NOTE is skipped, and ADD's
    // third field becomes a condition of the tired edge.
    EXPECT_EQ(LoadTable(opers.c_str(), op_table), 1);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(DumpTable(op_table),
              "row 0: drive(1) stay(0)\n"
              " drive\n"
              "  pre: [at-home] [has-car]\n"
              "  exc: [stay]\n"
              "  add: [at-work] [tired if long-road]\n"
              "  del: [at-home]\n"
              " stay\n"
              "  add: [at-home]\n"
              "row 1: rest(1)\n");
    // Row 1 of the facts holds three nodes, so the result is 2. Each row comes back in bytewise
    // name order.
    EXPECT_EQ(LoadTable(facts.c_str(), fact_table), 2);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(DumpTable(fact_table),
              "row 0: at-home(1) has-car(0)\n"
              " at-home\n"
              "  pre: [drive] [stay]\n"
              " has-car\n"
              "  pre: [drive]\n"
              "row 1: at-home(0) at-work(1) tired(0)\n"
              " at-home\n"
              "  add: [stay]\n"
              " at-work\n"
              "  add: [drive]\n"
              " tired\n"
              "  add: [drive if long-road]\n"
              "row 2: rested(1)\n");
    EXPECT_EQ(CheckHeads(op_table), "");
    EXPECT_EQ(CheckHeads(fact_table), "");
    EXPECT_EQ(CheckRows(fact_table), "");
    const Node *drive = FindOper("drive", 0);
    EXPECT_EQ(drive->add->next->cond, nullptr) << "an edge without conditions has no list";
    EXPECT_EQ(FindOper("rest", 1)->pre, nullptr);
}

// ---- Reader: levels and rows ---------------------------------------------------

struct LevelCase {
    std::vector<std::string> levels;  // field 1 of each record line
    std::vector<size_t> row_sizes;
    int result;
    int rows;
};

TEST_F(Graph, RowIndexRule) {
    // The first record opens row 0, and each later record whose level exceeds the current row
    // index opens the next row. A record with an equal or smaller level joins the current row. The
    // result is the widest row less one: "0","2","2" gives rows 0, 1 and 2 of one node each, so
    // the result is 0 and rows is 2.
    const LevelCase cases[] = {
        {{"0", "0", "1", "1", "1", "2"}, {2, 3, 1}, 2, 2},
        {{"0", "2", "2"}, {1, 1, 1}, 0, 2},        // a jump still opens one row
        {{"0", "1", "0"}, {1, 2}, 1, 1},           // a smaller level joins the current row
        {{"5", "0", "1"}, {2, 1}, 1, 1},           // the first row is row 0 whatever its number
        {{"-1", "0", "0", "1"}, {3, 1}, 2, 1},     // a negative first level still opens row 0
        {{"-99999999999999999999", "0", "1"}, {2, 1}, 1, 1},
        {{"word", "0", "1"}, {2, 1}, 1, 1},        // a first field without digits reads as 0
        // out of int range: read as the largest int, still greater than the row index
        {{"0", "99999999999999999999", "99999999999999999999", "4294967296"}, {1, 1, 1, 1}, 0, 3},
        {{"0", "1", "007", "2"}, {1, 1, 2}, 1, 2},
    };
    int k = 0;
    for (const auto &c : cases) {
        std::vector<std::string> lines;
        // Each level becomes the record line level^n<i>^0.
        for (size_t i = 0; i < c.levels.size(); ++i) lines.push_back(c.levels[i] + "^n" + std::to_string(i) + "^0");
        std::string path = dir.Write("levels" + std::to_string(k++), Lines(lines));
        FreeGraph(fact_table);
        EXPECT_EQ(LoadTable(path.c_str(), fact_table), c.result) << c.levels[0] << "," << c.levels[1];
        EXPECT_EQ(rows, c.rows) << c.levels[0] << "," << c.levels[1];
        for (int r = 0; r < kTableRows; ++r) {
            // Rows beyond those expected must stay empty.
            size_t want = r < static_cast<int>(c.row_sizes.size()) ? c.row_sizes[r] : 0;
            EXPECT_EQ(RowNodes(fact_table, r).size(), want) << "row " << r << " of " << c.levels[0] << "," << c.levels[1];
        }
    }
}

TEST_F(Graph, FileWithMoreThan200LevelsKeepsTheFirst200) {
    std::vector<std::string> lines;
    // Each level gets one record and one PRE line, and row 3 gets a second node, so the widest row
    // makes the result 1.
    for (int level = 0; level < 250; ++level) {
        lines.push_back(std::to_string(level) + "^n" + std::to_string(level) + "^1");
        lines.push_back("PRE^p" + std::to_string(level));
        if (level == 3) lines.push_back("3^wide^0");  // row 3 is the widest: two nodes
    }
    lines.push_back("5^late^0");  // after the cut: joins no row
    lines.push_back("PRE^late-pre");
    std::string path = dir.Write("deep.facts", Lines(lines));
    StderrCapture err;
    EXPECT_EQ(LoadTable(path.c_str(), fact_table), 1);
    EXPECT_EQ(err.Take(), "tamrel: File " + path + kTooDeep);
    // rows stops at 199, the last row index that still fits. NodeCount is then 201: 200 rows plus
    // wide.
    EXPECT_EQ(rows, 199);
    EXPECT_EQ(NodeCount(fact_table), 201);
    EXPECT_EQ(Row(fact_table, 199), (std::vector<std::string>{"n199"}));
    EXPECT_EQ(Row(fact_table, 3), (std::vector<std::string>{"n3", "wide"}));
    EXPECT_STREQ(fact_table[199]->pre->next->name, "p199");
    // PRE lines read after the cut must not reach the last kept node.
    EXPECT_EQ(fact_table[199]->pre->next->next, nullptr) << "no later PRE line reached row 199";
    EXPECT_EQ(fact_table[3]->next->pre, nullptr);
    EXPECT_EQ(CheckRows(fact_table), "");

    // Exactly 200 levels fit without a word.
    lines.resize(0);
    // Exactly 200 levels of one node each give result 0, with nothing written to stderr.
    for (int level = 0; level < 200; ++level) lines.push_back(std::to_string(level) + "^n^0");
    std::string fits = dir.Write("fits.facts", Lines(lines));
    FreeGraph(fact_table);
    StderrCapture quiet;
    EXPECT_EQ(LoadTable(fits.c_str(), fact_table), 0);
    EXPECT_EQ(quiet.Take(), "");
    EXPECT_EQ(rows, 199);
}

// ---- Reader: lines and fields --------------------------------------------------

struct TextCase {
    const char *what;
    std::string file;
    std::string dump;  // DumpTable of the loaded table
};

TEST_F(Graph, FieldsAndRecordLines) {
    using namespace std::string_literals;
    // The cases show how lines are read. Runs of ^ count as one separator. Blanks, tabs, CR and
    // other bytes stay in names. A used field is read as 1 when nonzero and as 0 otherwise. The
    // first line is always a record, while later lines need a leading digit or a known kind. A NUL
    // ends a line's content.
    const TextCase cases[] = {
        {"doubled ^", "0^^a^^1\nPRE^^x^^^y\n", "row 0: a(1)\n a\n  pre: [x] [y]\n"},
        {"leading ^", "^^0^a^1\n^PRE^x\n", "row 0: a(1)\n a\n  pre: [x]\n"},
        {"no final newline", "0^a^1", "row 0: a(1)\n"},
        {"last attribute line without newline", "0^a^1\nPRE^x", "row 0: a(1)\n a\n  pre: [x]\n"},
        {"blanks and tabs belong to names", "0^ a b\t^1\nEXC^ c \n", "row 0:  a b\t(1)\n  a b\t\n  exc: [ c ]\n"},
        {"CR kept", "0^a\r\n1^b^1\r\nPRE^x^y\r\n", "row 0: a\r(0)\nrow 1: b(1)\n b\n  pre: [x] [y\r]\n"},
        {"fourth field ignored", "0^a^1^junk^0\n", "row 0: a(1)\n"},
        {"first line a word", "node^x^1\n0^y^0\n", "row 0: x(1) y(0)\n"},
        {"first line PRE is a record", "PRE^a\nPRE^b\nADD^c\n0^n^1\n",
         "row 0: a(0) n(1)\n a\n  pre: [b]\n  add: [c]\n"},
        {"later lines not beginning with a digit", "0^a^1\n 1^x^1\n+1^y^1\n-1^z^1\n\xb2^w^1\n\xd9\xa3^v^1\n",
         "row 0: a(1)\n"},
        {"digit after leading ^ is a record", "0^a^1\n^1^b^0\n", "row 0: a(1)\nrow 1: b(0)\n"},
        {"used 2, -1, none, word, blank", "0^a^2\n0^b^-1\n0^c\n0^d^yes\n0^e^ 7\n0^f^0\n",
         "row 0: a(1) b(1) c(0) d(0) e(1) f(0)\n"},
        {"used out of range", "0^a^99999999999999999999\n0^b^-99999999999999999999\n", "row 0: a(1) b(1)\n"},
        {"record with one field", "0^a^1\n1\nPRE^p\n", "row 0: a(1)\nrow 1: (0)\n \n  pre: [p]\n"},
        {"record with two fields", "0^a^1\n1^move\n", "row 0: a(1)\nrow 1: move(0)\n"},
        {"line of separators only", "0^a^1\n^^^\n\nPRE^x\n", "row 0: a(1)\n a\n  pre: [x]\n"},
        {"first line separators only", "^^\n1^b^0\n", "row 0: (0)\nrow 1: b(0)\n"},
        {"first line empty", "\n0^b^1\n", "row 0: (0) b(1)\n"},
        {"NUL ends a line's content", "0^a\0b^1\nPRE^x\0^y\n1^c^1\n"s,
         "row 0: a(0)\n a\n  pre: [x]\nrow 1: c(1)\n"},
        {"NUL at a line's start", "0^a^1\n\0" "5^b^1\nPRE^q\n"s, "row 0: a(1)\n a\n  pre: [q]\n"},
        {"binary bytes in names", "0^\x01\xff\x7f^1\n", "row 0: \x01\xff\x7f(1)\n"},
    };
    int k = 0;
    for (const auto &c : cases) {
        std::string path = dir.Write("fields" + std::to_string(k++), c.file);
        FreeGraph(fact_table);
        LoadTable(path.c_str(), fact_table);
        EXPECT_EQ(DumpTable(fact_table), c.dump) << c.what;
        // Every case must also leave well-formed list heads.
        EXPECT_EQ(CheckHeads(fact_table), "") << c.what;
    }
}

TEST_F(Graph, AttributeLines) {
    // The cases show the attribute rules. PRE and EXC replace their list, while ADD and DEL
    // append. A kind is matched on its first three upper-case letters, so PREFIX and ADDED count.
    // Fields after an ADD or DEL target become its conditions. A line with no names changes
    // nothing.
    const TextCase cases[] = {
        {"PRE replaces", "0^a^1\nPRE^x^y\nPRE^z\n", "row 0: a(1)\n a\n  pre: [z]\n"},
        {"EXC replaces", "0^a^1\nEXC^x^y\nEXC^z^w\n", "row 0: a(1)\n a\n  exc: [z] [w]\n"},
        {"PRE without names changes nothing", "0^a^1\nPRE^x\nPRE\nPRE^^\n", "row 0: a(1)\n a\n  pre: [x]\n"},
        {"PREFIX counts as PRE", "0^a^1\nPREFIX^x\nEXCLUSIVE^y\n", "row 0: a(1)\n a\n  pre: [x]\n  exc: [y]\n"},
        {"lower case and short kinds ignored", "0^a^1\npre^x\nPR^x\nAdd^y\nDE^z\nNOTE^w\n", "row 0: a(1)\n"},
        {"ADD appends in file order", "0^a^1\nADD^x\nADD^y\nADD^z\n", "row 0: a(1)\n a\n  add: [x] [y] [z]\n"},
        {"ADD with five fields", "0^a^1\nADD^p^q^r^s\n", "row 0: a(1)\n a\n  add: [p if q if r if s]\n"},
        {"ADD alone adds nothing", "0^a^1\nADD\nADD^^\n", "row 0: a(1)\n"},
        {"DEL keeps its own tail", "0^a^1\nDEL^x^c\nADD^y\nDEL^z\nADDED^w\n",
         "row 0: a(1)\n a\n  add: [y] [w]\n  del: [x if c] [z]\n"},
        {"lists belong to their record", "0^b^0\nPRE^pb\n0^a^0\nPRE^pa\nDEL^da\n1^c^0\nEXC^ec\n",
         "row 0: a(0) b(0)\n a\n  pre: [pa]\n  del: [da]\n b\n  pre: [pb]\nrow 1: c(0)\n c\n  exc: [ec]\n"},
    };
    int k = 0;
    for (const auto &c : cases) {
        std::string path = dir.Write("attr" + std::to_string(k++), c.file);
        FreeGraph(op_table);
        LoadTable(path.c_str(), op_table);
        EXPECT_EQ(DumpTable(op_table), c.dump) << c.what;
        EXPECT_EQ(CheckHeads(op_table), "") << c.what;
    }
}

TEST_F(Graph, ConditionsComeOnlyFromTheLineBeingRead) {
    std::string path = dir.Write("g.opers", Lines({"0^a^1", "ADD^x^c1^c2"}));
    LoadTable(path.c_str(), op_table);
    // tail is the x edge, the one carrying conditions c1 and c2.
    CondEdge *tail = op_table[0]->add->next;
    // InsertCondEdge appends after the given edge with no conditions; those of the earlier line do
    // not carry over.
    CondEdge *e = InsertCondEdge("later", tail);
    EXPECT_EQ(tail->next, e);
    EXPECT_STREQ(e->name, "later");
    EXPECT_EQ(e->cond, nullptr);
    EXPECT_EQ(e->next, nullptr);
    EXPECT_EQ(DumpTable(op_table), "row 0: a(1)\n a\n  add: [x if c1 if c2] [later]\n");
}

// A line of any length is one line: an EXC line of 100,000 bytes whose names
// at 19,999-byte steps begin like "PREPARE" or a digit stays one list.
TEST_F(Graph, LongLineStaysOneLine) {
    // Piece k of a reader with a 20,000-byte buffer would begin at 19,999 * k.
    const std::vector<std::string> at_cut = {"PREPARE-x", "7up", "DELIVER-y", "9lives", "ADDRESS-w"};
    std::string line = "EXC";
    std::vector<std::string> names;
    size_t k = 1;
    while (line.size() < 100000) {
        // start is the index where the next name's first byte will sit, one past the ^ before it.
        size_t start = line.size() + 1;  // where the next name begins
        size_t cut = 19999 * k;
        std::string name;
        // When a name would begin exactly at the cut (19,999 for k = 1), the next awkward name is
        // used there.
        if (k <= at_cut.size() && start == cut) {
            name = at_cut[k - 1];
            ++k;
        } else {
            name = "item-" + std::to_string(names.size());
            // Leave no gap of less than two bytes before the cut: fit the name to it.
            if (k <= at_cut.size() && start + name.size() + 3 > cut) name.resize(cut - start - 1, 'x');
        }
        // A fitted name of length cut - start - 1 makes the following name begin exactly at the
        // cut.
        line += "^" + name;
        names.push_back(name);
    }
    std::string path = dir.Write("long.opers", "0^a^1\n" + line + "\n1^b^0\n");
    // Both rows hold one node each, so the result is 0.
    EXPECT_EQ(LoadTable(path.c_str(), op_table), 0);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(Row(op_table, 0), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Row(op_table, 1), (std::vector<std::string>{"b"}));
    const Node *a = op_table[0];
    // Only exc is set, so no piece of the long line was taken for a PRE or DEL line or a new
    // record.
    EXPECT_EQ(a->pre, nullptr);
    EXPECT_EQ(a->del, nullptr);
    std::vector<std::string> got;
    for (const Token *t = a->exc->next; t; t = t->next) got.push_back(t->name);
    // Every name must be present, in file order, in a single EXC list.
    EXPECT_EQ(got, names);
}

TEST_F(Graph, NameOf100000Bytes) {
    std::string name(100000, 'n');
    // A blank in the middle must stay part of the name rather than end it.
    name[50000] = ' ';
    std::string path = dir.Write("g.facts", "0^" + name + "^1\nPRE^" + name + "\n");
    LoadTable(path.c_str(), fact_table);
    ASSERT_NE(fact_table[0], nullptr);
    EXPECT_EQ(fact_table[0]->name, name);
    EXPECT_EQ(fact_table[0]->pre->next->name, name);
}

// ---- Reader: files that cannot be read -------------------------------------------

TEST_F(Graph, FileThatCannotBeOpened) {
    std::string good = dir.Write("g.facts", Lines({"0^a^1", "1^b^0"}));
    LoadTable(good.c_str(), fact_table);
    std::string before = DumpTable(fact_table);
    // rows is set to 7 so that any change made by a failed open would show.
    rows = 7;
    std::string missing = dir.path() + "/none.facts";
    std::string directory = dir.path() + "/sub.facts";
    dir.Write("sub.facts/x", "0^a^1\n");  // a directory of that name
    // A missing file and a directory are reported alike: result 0, with the table and rows
    // unchanged.
    for (const std::string &path : {missing, directory}) {
        StderrCapture err;
        EXPECT_EQ(LoadTable(path.c_str(), fact_table), 0) << path;
        EXPECT_EQ(err.Take(), "Cannot open file \"" + path + "\".\n");
        EXPECT_EQ(rows, 7);
        EXPECT_EQ(DumpTable(fact_table), before);
    }
}

TEST_F(Graph, EmptyFileEndsTheProgram) {
    std::string path = dir.Write("empty.facts", "");
    std::string err = dir.path() + "/stderr";
    // The comma expression redirects stderr before the load, inside the death-test child only.
    EXPECT_EXIT((StderrTo(err), LoadTable(path.c_str(), fact_table)), ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(err), "\ntamrel: File " + path + " is empty!\a\n");
}

// ---- Reader: memory that runs out -------------------------------------------------

int allocations_left;  // calls the counting allocator still grants
// With allocations_left at -1 the counter never reaches 0, so every call is granted and only
// counted.
int allocations_made;
void *CountingCalloc(size_t count, size_t size) {
    ++allocations_made;
    if (allocations_left == 0) return nullptr;
    --allocations_left;
    return calloc(count, size);
}

TEST_F(Graph, EveryAllocationThatFailsEndsWithStatus99) {
    // node, name, pre head, item, name, add head, edge, name, cond head, item, name
    std::string path = dir.Write("g.opers", Lines({"0^a^1", "PRE^x", "ADD^y^c"}));
    // The eleven allocations are those listed in the comment above, in order.
    const int needed = 11;
    allocations_left = -1;
    allocations_made = 0;
    // graph_calloc is hooked so that every allocation the reader makes passes through the counter.
    graph_calloc = CountingCalloc;
    EXPECT_EQ(LoadTable(path.c_str(), op_table), 0);
    EXPECT_EQ(allocations_made, needed);
    EXPECT_EQ(DumpTable(op_table), "row 0: a(1)\n a\n  pre: [x]\n  add: [y if c]\n");
    FreeGraph(op_table);
    std::string err = dir.path() + "/stderr";
    // In each run, allocation number granted + 1 fails, and the child must exit with 99 and the
    // message. The runs happen in death-test children, so the parent's op_table stays empty.
    for (int granted = 0; granted < needed; ++granted) {
        allocations_left = granted;
        EXPECT_EXIT((StderrTo(err), LoadTable(path.c_str(), op_table)), ExitedWithCode(99), "") << granted;
        EXPECT_EQ(ReadFile(err), "Can't allocate memory.\n") << granted;
    }
    // The real allocator is restored, as Reset also does, before the test ends.
    graph_calloc = calloc;
}

}  // namespace
