// Graph layout and edge drawing, the hit test, and the left and middle buttons.

#include <Xm/Text.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

#include "viewer.h"

// ======================================================================
// Rows and the hit test
// ======================================================================

bool RowLaidOut(bool is_op, int level) {
    if (level < 0 || level >= kTableRows) return false;
    return is_op ? level < rows : level <= rows;
}

Hit HitTest(int x, int y) {
    Hit hit{false, 0, 0, nullptr};
    if (x < 0 || y < 0) return hit;
    const int64_t px = int64_t{x} + pix_hoffset, py = int64_t{y} + pix_voffset;
    const int64_t column = px / kColWidth, band = py / kBandHeight;
    hit.is_op = band % 2 == 1;
    // column fits an int: the offset and the pointer are ints, and the sum is
    // divided by 100. A column past the row's last node is a miss below.
    if (band / 2 >= kTableRows) return hit;
    hit.level = static_cast<int>(band / 2);
    hit.column = static_cast<int>(column);
    if (!RowLaidOut(hit.is_op, hit.level)) return hit;
    Node *n = (hit.is_op ? op_table : fact_table)[hit.level];
    for (int i = 0; n && i < hit.column; ++i) n = n->next;
    hit.node = n;
    return hit;
}

// The node of a laid-out row with that name (the first in row order), or null.
// A row that the last layout did not place has no node to draw a line to.
static Node *PlacedFact(const char *name, int level) {
    return RowLaidOut(false, level) ? FindFact(name, level) : nullptr;
}
static Node *PlacedOper(const char *name, int level) {
    return RowLaidOut(true, level) ? FindOper(name, level) : nullptr;
}

// ======================================================================
// Shapes and layout
// ======================================================================

void DrawFactBox(GC gc, const Node *n) {
    PicDrawRectangle(gc, n->x + kBoxX, n->y + kBoxY, kBoxW, kBoxH);
}

void DrawOpEllipse(GC gc, const Node *n) {
    PicDrawArc(gc, n->x + kArcX, n->y + kArcY, kArcW, kArcH, 0, kFullCircle);
}

// The node's own shape: an ellipse for an operator, a box for a fact.
static void DrawShape(GC gc, const Node *n, bool is_op) {
    if (is_op)
        DrawOpEllipse(gc, n);
    else
        DrawFactBox(gc, n);
}

// The node's label: at most the first kLabelBytes bytes of its name.
static void DrawLabel(GC gc, const Node *n) {
    const int length = static_cast<int>(strnlen(n->name, kLabelBytes));
    PicDrawString(gc, n->x + kLabelX, n->y + kLabelY, n->name, length);
}

// Places every node of one row in its band and draws it with gc_b. A row
// holds at most kMaxColumns nodes: a graph with a wider level is refused when
// its picture is made, before any layout, so every node's x fits an int.
static void LayOutRow(Node *row, int top, bool is_op) {
    int column = 0;
    for (Node *n = row; n; n = n->next, ++column) {
        n->x = column * kColWidth;
        n->y = top;
        DrawShape(gc_b, n, is_op);
        DrawLabel(gc_b, n);
    }
}

void InitialGraph() {
    for (int i = 0; i <= rows && i < kTableRows; ++i) LayOutRow(fact_table[i], 2 * i * kBandHeight, false);
    for (int i = 0; i < rows && i < kTableRows; ++i) LayOutRow(op_table[i], (2 * i + 1) * kBandHeight, true);
}

// ======================================================================
// Edges
// ======================================================================
//
// Each line runs from the node's own anchor to the anchor of the node found
// for a list name in the neighbouring level. Some lists skip a name that has
// no node there, others end their walk at it; the middle button relies on both
// kinds drawing exactly the same lines again.

namespace {
enum class Missing { kSkip, kEndWalk };
}

template <typename Item, typename Find>
static void DrawEdges(GC gc, const Node *n, int own_dy, const Item *head, Find find, int far_dy,
                      Missing missing) {
    if (!head) return;
    for (const Item *item = head->next; item; item = item->next) {
        const Node *other = find(item->name);
        if (!other) {
            if (missing == Missing::kEndWalk) return;
            continue;
        }
        PicDrawLine(gc, n->x + kAnchorX, n->y + own_dy, other->x + kAnchorX, other->y + far_dy);
    }
}

void DrawOpAddEdges(GC gc, Node *n, int level) {
    DrawEdges(gc, n, kOpBottom, n->add, [level](const char *s) { return PlacedFact(s, level + 1); }, kFactTop,
              Missing::kSkip);
}

void DrawOpDelEdges(GC gc, Node *n, int level) {
    DrawEdges(gc, n, kOpBottom, n->del, [level](const char *s) { return PlacedFact(s, level + 1); }, kFactTop,
              Missing::kEndWalk);
}

void DrawOpPreCond(GC gc, Node *n, int level) {
    DrawEdges(gc, n, kOpTop, n->pre, [level](const char *s) { return PlacedFact(s, level); }, kFactBottom,
              Missing::kEndWalk);
}

void DrawFactPreCond(GC gc, Node *n, int level) {
    DrawEdges(gc, n, kFactBottom, n->pre, [level](const char *s) { return PlacedOper(s, level); }, kOpTop,
              Missing::kEndWalk);
}

void DrawFactAddEdges(GC gc, Node *n, int level) {
    DrawEdges(gc, n, kFactTop, n->add, [level](const char *s) { return PlacedOper(s, level - 1); }, kOpBottom,
              Missing::kSkip);
}

void DrawFactDelEdges(GC gc, Node *n, int level) {
    DrawEdges(gc, n, kFactTop, n->del, [level](const char *s) { return PlacedOper(s, level - 1); }, kOpBottom,
              Missing::kSkip);
}

// ======================================================================
// The exclusives panes
// ======================================================================

void ResetTextWidgets() {
    for (Widget text : {non_ex_t, ex_t}) {
        XmTextSetString(text, const_cast<char *>(""));
        XtVaSetValues(text, XmNcursorPosition, static_cast<XmTextPosition>(0), NULL);
    }
}

// Appends text to a pane unless it is empty.
static void AppendToPane(Widget pane, const std::string &text) {
    if (!text.empty()) WriteText(pane, text.c_str());
}

// Appends the pane line of a name: the name, cut past kMaxPaneNameBytes, and
// "\n". Only the start of the name that the cut needs is read, so a name of
// any length costs as little as one at the bound.
static void AppendPaneLine(std::string &text, const char *name) {
    const std::string_view start = TextStart(name, kMaxPaneNameBytes);
    if (start.size() <= kMaxPaneNameBytes)
        text += start;
    else
        text += ShownText(start, kMaxPaneNameBytes);
    text += '\n';
}

namespace {
// Names compared whole (strcmp), and hashed by at most their first kHashBytes
// bytes: neither reads a huge name further than the first difference, and
// only names alike in all those bytes share a bucket.
struct NameHash {
    static constexpr size_t kHashBytes = 1024;
    size_t operator()(const char *name) const {
        return std::hash<std::string_view>{}(std::string_view(name, strnlen(name, kHashBytes)));
    }
};
struct SameName {
    bool operator()(const char *a, const char *b) const { return strcmp(a, b) == 0; }
};
}  // namespace

// Lists n's exclusives in ex_t and the other nodes of its row in non_ex_t,
// outlining each of the latter with gc. A fact's panes begin with an empty
// line (ex_t only when the fact has an exc list). Each pane's text is built
// whole and written at once, which leaves the same text and insertion point
// as writing it line by line and keeps a press on a long row quick. The
// exclusives are matched by their whole names; only the lines shown are cut.
static void DrawNonExclusives(GC gc, Node *n, Node *row, bool is_op) {
    std::string exclusives, others;
    std::unordered_set<const char *, NameHash, SameName> names;
    if (n->exc) {
        if (!is_op) exclusives += '\n';
        for (const Token *t = n->exc->next; t; t = t->next) {
            AppendPaneLine(exclusives, t->name);
            names.insert(t->name);
        }
    }
    if (!is_op) others += '\n';
    for (Node *m = row; m; m = m->next) {
        if (names.count(m->name)) continue;
        AppendPaneLine(others, m->name);
        DrawShape(gc, m, is_op);
    }
    AppendToPane(ex_t, exclusives);
    AppendToPane(non_ex_t, others);
}

void DrawOpNonExclusives(GC gc, Node *n, int level) {
    if (level < 0 || level >= kTableRows) return;
    DrawNonExclusives(gc, n, op_table[level], true);
}

void DrawFactNonExclusives(GC gc, Node *n, int level) {
    if (level < 0 || level >= kTableRows) return;
    DrawNonExclusives(gc, n, fact_table[level], false);
}

// ======================================================================
// The left and middle buttons
// ======================================================================

// The node under the pointer position of the event that ran the action, as the
// hit test finds it; a miss for an event without a pointer position (or none).
Hit PressedNode(const XEvent *event) {
    if (!event) return Hit{false, 0, 0, nullptr};
    switch (event->type) {
    case ButtonPress:
    case ButtonRelease:
    case KeyPress:
    case KeyRelease:
    case MotionNotify:
    case EnterNotify:
    case LeaveNotify:
        // These event structures keep x and y at the same place.
        return HitTest(event->xbutton.x, event->xbutton.y);
    default:
        return Hit{false, 0, 0, nullptr};
    }
}

void ShowInfo(Widget, XEvent *event, String *, Cardinal *) {
    const Hit hit = PressedNode(event);
    if (Node *n = hit.node) {
        const int level = hit.level;
        ResetTextWidgets();
        // The label shows at most kMaxCompoundBytes of the text: the name is
        // read only that far (TextStart), which leaves the label the same.
        SetLabel(node_l, "Node: " + std::string(TextStart(n->name)));
        SetLabel(level_l, std::to_string(hit.column + 1) + "-" + std::to_string(hit.is_op ? level + 1 : level));
        SetLabel(used_display_l, n->used ? kUsedYes : kUsedNo);

        if (hit.is_op) {
            DrawOpPreCond(gc_b, n, level);
            DrawOpAddEdges(gc_b, n, level);
        } else {
            DrawFactPreCond(gc_b, n, level);
            DrawFactAddEdges(gc_b, n, level);
        }

        SetLineWidth(0);
        SetColor(drawing_area, "Red");
        if (hit.is_op)
            DrawOpDelEdges(gc_g, n, level);
        else
            DrawFactDelEdges(gc_g, n, level);

        SetColor(drawing_area, "Black");
        SetLineWidth(2);
        if (hit.is_op)
            DrawOpNonExclusives(gc_g, n, level);
        else
            DrawFactNonExclusives(gc_g, n, level);
    }
    redraw(XtWindow(drawing_area));
}

void ClearNode(Widget, XEvent *event, String *, Cardinal *) {
    const Hit hit = PressedNode(event);
    if (Node *n = hit.node) {
        const int level = hit.level;
        SetLineWidth(2);
        SetColor(drawing_area, "White");
        if (hit.is_op) {
            DrawOpAddEdges(gc_g, n, level);
            DrawOpDelEdges(gc_g, n, level);
            DrawOpPreCond(gc_g, n, level);
        } else {
            DrawFactAddEdges(gc_g, n, level);
            DrawFactDelEdges(gc_g, n, level);
            DrawFactPreCond(gc_g, n, level);
        }
        // Wipe every bold or coloured outline of the row, then draw it plain.
        for (Node *m = (hit.is_op ? op_table : fact_table)[level]; m; m = m->next) {
            DrawShape(gc_g, m, hit.is_op);
            DrawShape(gc_b, m, hit.is_op);
        }
    }
    redraw(XtWindow(drawing_area));
}
