// Planning graph: the level tables, the name lists, sorted insertion into a
// level row, freeing, look-up by name, plan ordering and the graph-file reader.
#include "graph.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <sys/types.h>

Node *op_table[kTableRows];
Node *fact_table[kTableRows];
int rows = 3;
int cols = 9;

void *(*graph_calloc)(size_t count, size_t size) = calloc;

// ---- Memory ----------------------------------------------------------------

// The one place where running out of memory is handled.
[[noreturn]] static void NoMemory() {
    fputs("Can't allocate memory.\n", stderr);
    exit(99);
}

// Zero-filled memory for a node, a list item or a name; never returns null.
static void *GraphAlloc(size_t size) {
    void *p = graph_calloc(1, size);
    if (!p) NoMemory();
    return p;
}

// An own copy of the len bytes at s, zero-terminated, in exactly len + 1 bytes.
static char *CopyName(const char *s, size_t len) {
    char *copy = static_cast<char *>(GraphAlloc(len + 1));
    memcpy(copy, s, len);
    return copy;
}

template <typename T> static T *NewRecord() { return static_cast<T *>(GraphAlloc(sizeof(T))); }

// ---- Line splitting ----------------------------------------------------------

// Position in the line being split, kept between calls so that InsertCondEdge
// can go on with the line the reader started. Null when no line is being split.
static char *split_pos;

// Next field of the current line, zero-terminated in place, with its length in
// *len; null when the line has no further field. Fields are separated by "^"
// and newline; a run of separators counts as one and leading ones are skipped,
// so a field is never empty. A zero byte ends the line.
static char *NextField(size_t *len) {
    char *p = split_pos;
    if (!p) return nullptr;
    while (*p == '^' || *p == '\n') ++p;
    if (*p == '\0') {
        split_pos = p;
        return nullptr;
    }
    char *start = p;
    p += strcspn(p, "^\n");
    *len = static_cast<size_t>(p - start);
    if (*p != '\0') *p++ = '\0';
    split_pos = p;
    return start;
}

// A decimal integer as atoi reads it (leading white space, sign, digits; 0 when
// there are no digits), clamped to the int range instead of overflowing.
static int ReadNumber(const char *field) {
    // The usual field: a few digits and nothing else.
    {
        long long v = 0;
        const char *p = field;
        while (*p >= '0' && *p <= '9' && p - field < 9) v = v * 10 + (*p++ - '0');
        if (p != field && *p == '\0') return static_cast<int>(v);
    }
    long long v = strtoll(field, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// ---- Name lists --------------------------------------------------------------

static Token *AppendToken(const char *name, size_t len, Token *tail) {
    Token *t = NewRecord<Token>();
    t->name = CopyName(name, len);
    tail->next = t;
    return t;
}

Token *InsertToken(const char *name, Token *tail) {
    return AppendToken(name, strlen(name), tail);
}

// A new list (head item plus one item per field) of first and every further
// field of the current line.
static Token *TokensFromLine(const char *first, size_t len) {
    Token *head = NewRecord<Token>();
    Token *tail = AppendToken(first, len, head);
    size_t n;
    while (const char *f = NextField(&n)) tail = AppendToken(f, n, tail);
    return head;
}

CondEdge *InsertCondEdge(const char *name, CondEdge *tail) {
    CondEdge *e = NewRecord<CondEdge>();
    e->name = CopyName(name, strlen(name));
    size_t n;
    if (const char *f = NextField(&n)) e->cond = TokensFromLine(f, n);
    tail->next = e;
    return e;
}

static void FreeTokens(Token *t) {
    while (t) {
        Token *next = t->next;
        free(t->name);
        free(t);
        t = next;
    }
}

static void FreeEdges(CondEdge *e) {
    while (e) {
        CondEdge *next = e->next;
        free(e->name);
        FreeTokens(e->cond);
        free(e);
        e = next;
    }
}

// ---- Level rows --------------------------------------------------------------

// Names compare by unsigned bytes (strcmp), the terminating zero taking part,
// never by locale. The row must be in name order, as InsertNode and the reader
// leave it; a name after the last one is appended at once, without a walk.
void InsertNode(Node *node, Node **slot, Node **tail) {
    if (!*tail) {
        node->next = node->prev = nullptr;
        *slot = node;
        *tail = node;
        return;
    }
    Node *last = *tail;
    if (strcmp(node->name, last->name) <= 0) {
        // In front of the first node whose name is not smaller: that also puts
        // a name equal to others in front of them all.
        Node *at = *slot;
        while (strcmp(at->name, node->name) < 0) at = at->next;  // stops at last at the latest
        node->next = at;
        node->prev = at->prev;
        if (at->prev)
            at->prev->next = node;
        else
            *slot = node;
        at->prev = node;
        return;
    }
    node->next = nullptr;
    node->prev = last;
    last->next = node;
    *tail = node;
}

void FreeGraph(Node **table) {
    for (int r = 0; r < kTableRows; ++r) {
        Node *n = table[r];
        while (n) {
            Node *next = n->next;
            free(n->name);
            FreeTokens(n->pre);
            FreeTokens(n->exc);
            FreeEdges(n->add);
            FreeEdges(n->del);
            free(n);
            n = next;
        }
        table[r] = nullptr;
    }
}

static Node *FindInRow(Node **table, const char *name, int level) {
    if (level < 0 || level >= kTableRows) return nullptr;
    for (Node *n = table[level]; n; n = n->next)
        if (strcmp(n->name, name) == 0) return n;
    return nullptr;
}

Node *FindFact(const char *name, int level) { return FindInRow(fact_table, name, level); }
Node *FindOper(const char *name, int level) { return FindInRow(op_table, name, level); }

int SortPlan() {
    int count = 0;
    for (int r = 0; r < rows && r < kTableRows; ++r) {
        Node *n = op_table[r];
        while (n) {
            Node *next = n->next;
            if (n->used) {
                ++count;
                if (n->prev) {
                    n->prev->next = n->next;
                    if (n->next) n->next->prev = n->prev;
                    n->next = op_table[r];
                    op_table[r]->prev = n;
                    n->prev = nullptr;
                    op_table[r] = n;
                }
            }
            n = next;
        }
    }
    return count;
}

// ---- Graph-file reader -----------------------------------------------------

// Reads one whole line, however long, into the reused buffer. Returns its length
// or -1 when no further line can be read (end of file or a read error).
static ssize_t ReadLine(char **line, size_t *cap, FILE *f) {
    errno = 0;
    ssize_t n = getline(line, cap, f);
    if (n < 0 && errno == ENOMEM) NoMemory();
    return n;
}

// Does the first field of the current line begin with the three bytes of kind?
static bool IsKind(const char *field, size_t len, const char *kind) {
    return len >= 3 && memcmp(field, kind, 3) == 0;
}

// The reader gathers the nodes of a row in reading order and links the row
// when it is complete, in exactly the order that inserting them one by one with
// InsertNode gives: ascending names, and among equal names the one read last
// first. A row read in ascending order is linked as read and one read in
// descending order (no name greater than the one before it) in reverse; any
// other row is sorted, which takes n log n steps where insertion into the list
// would take n squared.
namespace {
struct RowNodes {
    std::vector<Node *> nodes;
    bool ascending = true;   // every name greater than the one read before it
    bool descending = true;  // no name greater than the one read before it

    void Add(Node *node) {
        if (!nodes.empty() && (ascending || descending)) {
            int c = strcmp(node->name, nodes.back()->name);
            ascending = ascending && c > 0;
            descending = descending && c <= 0;
        }
        nodes.push_back(node);
    }
};
}  // namespace

// The 8 bytes at s as a big-endian number, zero bytes after the name's end, so
// that numbers compare as the bytes do.
static uint64_t KeyAt(const char *s) {
    uint64_t key = 0;
    for (int i = 0; i < 8; ++i) {
        unsigned char c = static_cast<unsigned char>(*s);
        key = key << 8 | c;
        if (c) ++s;
    }
    return key;
}

// Sorts the row into the order insertion gives and links it. Keys (8 bytes of
// name behind the common prefix) are sorted by a stable LSD radix sort fed in
// reverse reading order, so equal keys come out with the one read last first;
// runs of equal keys whose names go on are then sorted by the rest. The links
// are written in reading order (the nodes' order in memory).
static void SortAndLink(std::vector<Node *> &nodes, Node **slot) {
    const size_t n = nodes.size();
    const char *first = nodes[0]->name;
    size_t common = strlen(first);
    for (const Node *p : nodes) {
        size_t i = 0;
        while (i < common && p->name[i] == first[i]) ++i;
        common = i;
    }
    static std::vector<uint64_t> keys, keys2;
    static std::vector<uint32_t> idx, idx2, rank;
    keys.resize(n); keys2.resize(n); idx.resize(n); idx2.resize(n); rank.resize(n);
    for (size_t i = 0; i < n; ++i) {
        keys[i] = KeyAt(nodes[n - 1 - i]->name + common);
        idx[i] = static_cast<uint32_t>(n - 1 - i);
    }
    for (int pass = 0; pass < 8; ++pass) {
        const int shift = pass * 8;
        size_t count[257] = {0};
        for (size_t i = 0; i < n; ++i) ++count[((keys[i] >> shift) & 0xff) + 1];
        if (count[((keys[0] >> shift) & 0xff) + 1] == n) continue;  // all the same byte
        for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
        for (size_t i = 0; i < n; ++i) {
            size_t to = count[(keys[i] >> shift) & 0xff]++;
            keys2[to] = keys[i];
            idx2[to] = idx[i];
        }
        keys.swap(keys2);
        idx.swap(idx2);
    }
    const size_t rest = common + 8;
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && keys[j] == keys[i]) ++j;
        if (j - i > 1 && (keys[i] & 0xff) != 0)
            std::stable_sort(idx.begin() + static_cast<long>(i), idx.begin() + static_cast<long>(j),
                             [&](uint32_t a, uint32_t b) { return strcmp(nodes[a]->name + rest, nodes[b]->name + rest) < 0; });
        i = j;
    }
    for (size_t r = 0; r < n; ++r) rank[idx[r]] = static_cast<uint32_t>(r);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t r = rank[i];
        Node *p = nodes[i];
        p->prev = r ? nodes[idx[r - 1]] : nullptr;
        p->next = r + 1 < n ? nodes[idx[r + 1]] : nullptr;
    }
    *slot = nodes[idx[0]];
}

// Links the gathered nodes of a row into its slot and empties the gathering.
static void PlaceRow(RowNodes &row, Node **slot) {
    std::vector<Node *> &nodes = row.nodes;
    if (nodes.empty()) return;
    if (!row.ascending && !row.descending) {
        SortAndLink(nodes, slot);
    } else {
        if (!row.ascending) std::reverse(nodes.begin(), nodes.end());
        Node *prev = nullptr;
        for (Node *n : nodes) {
            n->prev = prev;
            n->next = nullptr;
            if (prev)
                prev->next = n;
            else
                *slot = n;
            prev = n;
        }
    }
    nodes.clear();
    row.ascending = row.descending = true;
}

static int ReadTable(FILE *f, const char *path, Node **table, char **line, size_t *cap) {
    int row = -1;           // index of the row being filled
    int pos = 0;            // records placed in that row, less one
    int widest = 0;         // largest pos of the rows before it
    bool too_deep = false;  // a record would have opened row kTableRows
    RowNodes gathered;      // the nodes of row `row`, not linked yet
    Node *node = nullptr;   // node of the last record line; null when it was not loaded
    CondEdge *add_tail = nullptr, *del_tail = nullptr;
    bool first_line = true;

    do {
        split_pos = *line;
        size_t len = 0;
        char *field = NextField(&len);
        if (first_line || (field && field[0] >= '0' && field[0] <= '9')) {
            // A record line: level, name, used; further fields are ignored.
            // A missing field reads as an empty one.
            first_line = false;
            int level = field ? ReadNumber(field) : 0;
            node = nullptr;
            // The first record always opens row 0. A record that would open a
            // row past the table, and every one after it, is not loaded.
            bool opens_row = row < 0 || level > row;
            if (!too_deep && opens_row && row + 1 >= kTableRows) {
                too_deep = true;
                fprintf(stderr,
                        "tamrel: File %s has more than %d levels; levels after the %dth are not shown.\n",
                        path, kTableRows, kTableRows);
            }
            if (too_deep) continue;
            if (opens_row) {
                if (row >= 0) PlaceRow(gathered, &table[row]);
                ++row;
                if (pos > widest) widest = pos;
                pos = 0;
            } else {
                ++pos;
            }
            node = NewRecord<Node>();
            const char *name = field ? NextField(&len) : nullptr;
            node->name = name ? CopyName(name, len) : CopyName("", 0);
            const char *used = name ? NextField(&len) : nullptr;
            node->used = used && ReadNumber(used) != 0 ? 1 : 0;
            add_tail = del_tail = nullptr;
            gathered.Add(node);
        } else if (node && field) {
            if (IsKind(field, len, "PRE") || IsKind(field, len, "EXC")) {
                Token **list = field[0] == 'P' ? &node->pre : &node->exc;
                if (const char *first = NextField(&len)) {
                    FreeTokens(*list);  // a later line replaces the list
                    *list = TokensFromLine(first, len);
                }
            } else if (IsKind(field, len, "ADD") || IsKind(field, len, "DEL")) {
                bool add = field[0] == 'A';
                CondEdge **list = add ? &node->add : &node->del;
                CondEdge **last = add ? &add_tail : &del_tail;
                if (const char *name = NextField(&len)) {
                    if (!*list) *last = *list = NewRecord<CondEdge>();
                    *last = InsertCondEdge(name, *last);
                }
            }
        }
    } while (ReadLine(line, cap, f) >= 0);
    split_pos = nullptr;

    PlaceRow(gathered, &table[row]);
    if (pos > widest) widest = pos;
    rows = row;
    return widest;
}

int LoadTable(const char *path, Node **table) {
    FILE *f = fopen(path, "r");
    char *line = nullptr;
    size_t cap = 0;
    ssize_t n = f ? ReadLine(&line, &cap, f) : -1;
    if (!f || (n < 0 && ferror(f))) {
        // A path that opens but cannot be read (a directory, say) counts as
        // one that cannot be opened.
        if (f) fclose(f);
        free(line);
        fprintf(stderr, "Cannot open file \"%s\".\n", path);
        return 0;
    }
    if (n < 0) {
        fclose(f);
        free(line);
        fprintf(stderr, "\ntamrel: File %s is empty!\a\n", path);
        exit(0);
    }
    int widest;
    try {
        widest = ReadTable(f, path, table, &line, &cap);
    } catch (const std::bad_alloc &) {
        NoMemory();
    }
    // The input ends where a read yields no line; an error there keeps what was read.
    if (ferror(f)) fprintf(stderr, "tamrel: Read error in file %s.\n", path);
    free(line);
    fclose(f);
    return widest;
}
