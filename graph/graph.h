// Planning graph: node records, the two level tables, the graph-file reader,
// look-up by name, plan ordering and freeing. Knows nothing of X or Motif.
#ifndef TAMREL_GRAPH_H
#define TAMREL_GRAPH_H

#include <cstddef>
#include <cstdint>

// Number of row slots of each level table: levels 0 to 199.
constexpr int kTableRows = 200;

// One item of a list of names. A list is reached through an empty head item
// (name null); the real items follow it through next, in file order.
struct Token {
    char *name;   // own copy, zero-terminated; null in a head item
    Token *next;
};

// One ADD or DEL effect edge with the names of its conditions.
struct CondEdge {
    char *name;     // node at the other end; null in a head item
    Token *cond;    // head of the condition-name list, or null when there is none
    CondEdge *next;
};

// One fact or operator of one level row.
struct Node {
    char *name;       // own copy, zero-terminated
    int32_t x;        // left edge of the node's cell in the picture (set by the layout)
    int32_t y;        // top of the node's band (set by the layout)
    int32_t used;     // 1 when the node belongs to the plan
    Token *pre;       // each list: head item, or null when the file gave none
    Token *exc;
    CondEdge *add;
    CondEdge *del;
    Node *next;       // following node of the row, or null
    Node *prev;       // preceding node of the row, or null
};

// ---- load_files ----------------------------------------------------------

extern Node *op_table[kTableRows];    // operator levels; a slot holds its row's first node
extern Node *fact_table[kTableRows];  // fact levels
extern int rows;  // index of the last level of the file read last; 3 before any load
extern int cols;  // node count of the widest level; 9 before any load (set by the callers)

// Appends a new item holding a copy of name after tail and returns it.
Token *InsertToken(const char *name, Token *tail);

// Appends a new edge holding a copy of name after tail and returns it; every
// remaining field of the line the reader is splitting becomes a condition name.
// Only the reader calls it, right after taking the edge's name from that line.
CondEdge *InsertCondEdge(const char *name, CondEdge *tail);

// Inserts node into the row in ascending unsigned byte order of names; a name
// equal to one already there goes in front of it. tail is the caller's variable:
// null before the first node of a row (which then starts the row, whatever the
// slot held), the row's last node afterwards.
void InsertNode(Node *node, Node **slot, Node **tail);

// Releases every node of all rows with everything hanging from it and sets
// every slot to null. rows and cols are left alone.
void FreeGraph(Node **table);

// First node of row level whose name equals name byte for byte, or null.
// A level outside 0 to 199 has no node.
Node *FindFact(const char *name, int level);
Node *FindOper(const char *name, int level);

// Moves the used operators of operator rows 0 to rows - 1 to the front of their
// rows (in reverse of their previous order) and returns how many there were.
int SortPlan();

// Reads one graph file into an emptied table. Returns the node count of the
// widest row less one, or 0 when the file cannot be opened (then the table and
// rows are unchanged). Sets rows to the last row filled, always within 0 to 199.
// An empty file, or memory that runs out, ends the program.
int LoadTable(const char *path, Node **table);

// The allocator behind every node, list item and name of the graph: calloc at
// start; tests replace it (with one whose memory free() releases) to make memory
// run out. A null result ends the program with "Can't allocate memory.\n" and
// status 99.
extern void *(*graph_calloc)(size_t count, size_t size);

#endif
