// libFuzzer target for the graph-file reader: LoadTable on arbitrary bytes,
// then a check of every invariant a loaded table must keep, then FreeGraph.
// Any violation aborts, which the fuzzer reports as a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "graph.h"

namespace {

[[noreturn]] void Violation(const char *what, int row) {
    fprintf(stderr, "fuzz_loadtable: %s (row %d)\n", what, row);
    abort();
}

// The file every input is written to: one per process, unlinked at once so
// that no run leaves it behind, even one that crashes; the reader opens it
// again through /proc/self/fd.
struct InputFile {
    int fd = -1;
    std::string path;
    InputFile() {
        char name[] = "/tmp/tamrel-fuzz-XXXXXX";
        fd = mkstemp(name);
        if (fd < 0) {
            perror("mkstemp");
            abort();
        }
        unlink(name);
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    void Fill(const uint8_t *data, size_t size) const {
        if (ftruncate(fd, 0) != 0) {
            perror("ftruncate");
            abort();
        }
        for (size_t done = 0; done < size;) {
            ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) {
                perror("pwrite");
                abort();
            }
            done += static_cast<size_t>(n);
        }
    }
};
InputFile input;

void CheckTokens(const Token *head, int row) {
    if (!head) return;
    if (head->name || !head->next) Violation("name list without an empty head and an item", row);
    for (const Token *t = head->next; t; t = t->next)
        if (!t->name) Violation("list item without a name", row);
}

void CheckEdges(const CondEdge *head, int row) {
    if (!head) return;
    if (head->name || head->cond || !head->next) Violation("edge list without an empty head and an item", row);
    for (const CondEdge *e = head->next; e; e = e->next) {
        if (!e->name) Violation("edge without a name", row);
        CheckTokens(e->cond, row);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;  // an empty file ends the program by design

    input.Fill(data, size);
    int widest = LoadTable(input.path.c_str(), fact_table);

    if (rows < 0 || rows >= kTableRows) Violation("rows outside 0 to 199", rows);
    int longest = 0;
    for (int r = 0; r < kTableRows; ++r) {
        // Rows 0 to rows are filled, every later one is empty.
        if ((fact_table[r] != nullptr) != (r <= rows)) Violation("filled rows are not exactly 0 to rows", r);
        int count = 0;
        const Node *prev = nullptr;
        for (const Node *n = fact_table[r]; n; n = n->next) {
            if (n->prev != prev) Violation("prev link does not match", r);
            if (!n->name) Violation("node without a name", r);
            if (prev && strcmp(prev->name, n->name) > 0) Violation("names out of byte order", r);
            if (n->used != 0 && n->used != 1) Violation("used is neither 0 nor 1", r);
            CheckTokens(n->pre, r);
            CheckTokens(n->exc, r);
            CheckEdges(n->add, r);
            CheckEdges(n->del, r);
            if (FindFact(n->name, r) == nullptr) Violation("a node's name is not found in its row", r);
            prev = n;
            ++count;
        }
        if (count > longest) longest = count;
    }
    if (widest != longest - 1) Violation("result is not the widest row's node count less one", rows);

    FreeGraph(fact_table);
    for (int r = 0; r < kTableRows; ++r)
        if (fact_table[r]) Violation("slot not null after FreeGraph", r);
    return 0;
}
