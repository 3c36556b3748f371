// Graph layout and edge drawing, the hit test, and the left and middle buttons.

#include <Xm/Text.h>

#include <cstdint>

#include "viewer.h"

bool RowLaidOut(bool is_op, int level) {
    if (level < 0 || level >= kTableRows) return false;
    return is_op ? level < rows : level <= rows;
}

Hit HitTest(int x, int y) {
    Hit hit{false, 0, 0, nullptr};
    if (x < 0 || y < 0) return hit;
    const long px = static_cast<long>(x) + pix_hoffset, py = static_cast<long>(y) + pix_voffset;
    const long column = px / kColWidth, band = py / kBandHeight;
    hit.is_op = band % 2 == 1;
    if (band / 2 >= kTableRows || column > INT16_MAX) return hit;
    hit.level = static_cast<int>(band / 2);
    hit.column = static_cast<int>(column);
    if (!RowLaidOut(hit.is_op, hit.level)) return hit;
    Node *n = (hit.is_op ? op_table : fact_table)[hit.level];
    for (int i = 0; n && i < hit.column; ++i) n = n->next;
    hit.node = n;
    return hit;
}

void ResetTextWidgets() {
    for (Widget text : {non_ex_t, ex_t}) {
        XmTextSetString(text, const_cast<char *>(""));
        XtVaSetValues(text, XmNcursorPosition, static_cast<XmTextPosition>(0), NULL);
    }
}

// ---- to be written ----
void InitialGraph() {}
void DrawFactBox(GC, const Node *) {}
void DrawOpEllipse(GC, const Node *) {}
void DrawOpAddEdges(GC, Node *, int) {}
void DrawOpDelEdges(GC, Node *, int) {}
void DrawOpPreCond(GC, Node *, int) {}
void DrawFactPreCond(GC, Node *, int) {}
void DrawFactAddEdges(GC, Node *, int) {}
void DrawFactDelEdges(GC, Node *, int) {}
void ShowInfo(Widget, XEvent *, String *, Cardinal *) {}
void ClearNode(Widget, XEvent *, String *, Cardinal *) {}
void DrawOpNonExclusives(GC, Node *, int) {}
void DrawFactNonExclusives(GC, Node *, int) {}
