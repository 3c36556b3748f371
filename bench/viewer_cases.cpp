// The viewer in this process, with its real widgets, on the X server named by
// DISPLAY: the layout of a graph of 200 levels, the three mouse buttons on the
// widest level of the largest graph (the real one, or one of its shape: see
// LargestGraph) against a press on an empty cell, left presses beside and on
// a name of 1,000,000 bytes against the same presses on short names, plan
// ordering and "Show Plan".
//
// Each action is called the way the translation table calls it
// (XtCallActionProc with a button event), then XSync waits until the server
// has carried out every request, and the events this caused (the copy's
// NoExpose, a new dialog's exposures) are handled, so a figure is the whole
// cost of one press as the user waits for it.

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <Xm/ScrollBar.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench.h"
#include "inprocess.h"
#include "viewer.h"

namespace {

// ---- the viewer ---------------------------------------------------------------

std::string loaded;     // base name of the graph the viewer shows; "" for none
bool reordered = false; // the rows were reordered since that load

void Drain() {
    while (XtAppPending(app_context)) XtAppProcessEvent(app_context, XtIMAll);
}

void Settle(int quiet_ms = 60, int max_ms = 3000) { PumpUntilQuiet(quiet_ms, max_ms); }

void EnsureApp() {
    static bool started = false;
    if (started) return;
    started = true;
    static char name[] = "tamrel";
    static char *argv[] = {name, nullptr};
    static int argc = 1;
    StartUp(&argc, argv);
    Settle(150);
}

// Loads a pair the way the File menu's load does, without the dialog.
void LoadIntoViewer(const std::string &base) {
    std::vector<char> path(base.begin(), base.end());
    path.push_back('\0');
    ReplaceGraph(path.data());
    loaded = base;
    reordered = false;
    Settle();
}

void EnsureGraph(const std::string &base) {
    EnsureApp();
    if (loaded != base || reordered) LoadIntoViewer(base);
}

int RowLength(Node *const *table, int level) {
    int n = 0;
    for (const Node *p = table[level]; p; p = p->next) ++n;
    return n;
}

// ---- a generated graph of 200 levels ---------------------------------------------

constexpr int kDeepLevels = 200;   // fact levels 0 to 199, operator levels 0 to 198
constexpr int kDeepWidth = 10;     // nodes per level

const std::string &DeepGraph() {
    static std::string base;
    if (!base.empty()) return base;
    base = ScratchDir() + "/deep200";
    auto fact = [](int l, int i) { return "fact_l" + std::to_string(l) + "_" + std::to_string(i); };
    auto op = [](int l, int i) { return "oper_l" + std::to_string(l) + "_" + std::to_string(i); };
    FILE *fo = fopen((base + ".opers").c_str(), "w");
    FILE *ff = fopen((base + ".facts").c_str(), "w");
    if (!fo || !ff) {
        perror(base.c_str());
        exit(1);
    }
    const int w = kDeepWidth;
    for (int l = 0; l < kDeepLevels; ++l) {
        for (int i = 0; i < w; ++i) {
            fprintf(ff, "%d^%s^%d\n", l, fact(l, i).c_str(), i == 0);
            if (l + 1 < kDeepLevels) fprintf(ff, "PRE^%s\n", op(l, i).c_str());
            if (l > 0) fprintf(ff, "ADD^%s\n", op(l - 1, i).c_str());
            fprintf(ff, "EXC^%s\n", fact(l, (i + 1) % w).c_str());
        }
        if (l + 1 == kDeepLevels) break;
        for (int i = 0; i < w; ++i) {
            fprintf(fo, "%d^%s^%d\n", l, op(l, i).c_str(), i == 0);
            fprintf(fo, "PRE^%s^%s\n", fact(l, i).c_str(), fact(l, (i + 1) % w).c_str());
            fprintf(fo, "EXC^%s^%s\n", op(l, (i + 1) % w).c_str(), op(l, (i + 2) % w).c_str());
            fprintf(fo, "ADD^%s\n", fact(l + 1, i).c_str());
            fprintf(fo, "DEL^%s\n", fact(l + 1, (i + 1) % w).c_str());
        }
    }
    fclose(fo);
    fclose(ff);
    return base;
}

void BM_InitialGraph(benchmark::State &state) {
    EnsureGraph(DeepGraph());
    for (auto _ : state) {
        InitialGraph();
        XSync(dpy, False);
    }
}

// The same shapes and labels sent straight to the picture with Xlib: what the
// server has to do for a layout, without the layout's own work.
void BM_RawDraw(benchmark::State &state) {
    EnsureGraph(DeepGraph());
    if (PicTileCount() != 1) {
        state.SkipWithError("picture is not a single tile");
        return;
    }
    for (auto _ : state) {
        for (int kind = 0; kind < 2; ++kind) {
            const bool is_op = kind == 1;
            const int last = is_op ? rows - 1 : rows;
            for (int level = 0; level <= last; ++level) {
                const int y = is_op ? (2 * level + 1) * kBandHeight : 2 * level * kBandHeight;
                int x = 0;
                for (const Node *n = (is_op ? op_table : fact_table)[level]; n; n = n->next, x += kColWidth) {
                    if (is_op) XDrawArc(dpy, pixmap, gc_b, x + kArcX, y + kArcY, kArcW, kArcH, 0, kFullCircle);
                    else XDrawRectangle(dpy, pixmap, gc_b, x + kBoxX, y + kBoxY, kBoxW, kBoxH);
                    const int len = static_cast<int>(strnlen(n->name, kLabelBytes));
                    XDrawString(dpy, pixmap, gc_b, x + kLabelX, y + kLabelY, n->name, len);
                }
            }
        }
        XSync(dpy, False);
    }
}

// ---- the parts of a start-up with a graph ------------------------------------------

// A new picture of the size of the largest graph (or of the welcome text's),
// filled white, as start-up and every load make it.
void BM_NewPicture(benchmark::State &state, bool largest) {
    int width = 9 * kColWidth, height = 3 * 2 * kBandHeight + kBandHeight;
    if (largest) {
        EnsureGraph(LargestGraph());
        width = pix_width;
        height = pix_height;
    } else {
        EnsureApp();
    }
    loaded.clear();   // the viewer's picture is replaced: load again before the next case
    for (auto _ : state) {
        state.PauseTiming();
        FreePicture();
        XSync(dpy, False);
        pix_width = width;
        pix_height = height;
        state.ResumeTiming();
        CreatePixmap();
        PicFillRectangle(gc_w, 0, 0, pix_width, pix_height);
        XSync(dpy, False);
    }
}

void BM_InitialGraphLargest(benchmark::State &state) {
    EnsureGraph(LargestGraph());
    for (auto _ : state) {
        InitialGraph();
        XSync(dpy, False);
    }
}

// ---- presses on the widest level of the largest graph ---------------------------

struct PressPlan {
    std::string fault;      // why the plan cannot be made; empty when it can
    int op_level = 0;       // the widest operator level
    int empty_band = 0;     // band of a fact level shorter than every chosen column
    std::vector<int> columns;
};

PressPlan MakePlan() {
    PressPlan plan;
    int widest = -1;
    for (int l = 0; l < rows; ++l) {
        const int n = RowLength(op_table, l);
        if (n > widest) {
            widest = n;
            plan.op_level = l;
        }
    }
    // The fact level just above the widest operator level; its row is short,
    // so the cells to its right are empty.
    const int short_row = RowLength(fact_table, plan.op_level);
    plan.empty_band = 2 * plan.op_level;
    if (widest - short_row < 9) {
        plan.fault = "no empty cells beside the widest level";
        return plan;
    }
    // Nine columns spread over the part of the level that lies over empty cells.
    for (int i = 0; i < 9; ++i) plan.columns.push_back(short_row + (widest - 1 - short_row) * i / 8);
    return plan;
}

struct PressAt {
    int x, y;
};

// Scrolls so that column c and both bands of the plan are in view, as a user
// would, and gives the window positions of the press on the node and on the
// empty cell beneath the same view.
void ShowColumn(const PressPlan &plan, int c, PressAt *node, PressAt *empty) {
    const int hunits = view_width / kColWidth, vunits = view_height / kBandHeight;
    const int bands = 2 * rows + 1;
    const int hcol = std::clamp(c - hunits / 2, 0, std::max(0, cols - hunits));
    const int vval = std::clamp(plan.empty_band - 1, 0, std::max(0, bands - vunits));
    XtVaSetValues(hsb, XmNvalue, hcol, NULL);
    XtVaSetValues(vsb, XmNvalue, vval, NULL);
    pix_hoffset = hcol * kColWidth;
    pix_voffset = vval * kBandHeight;
    const int x = (c - hcol) * kColWidth + kColWidth / 2;
    node->x = empty->x = x;
    node->y = (plan.empty_band + 1) * kBandHeight - pix_voffset + kBandHeight / 2;
    empty->y = plan.empty_band * kBandHeight - pix_voffset + kBandHeight / 2;
}

void Press(const char *action, unsigned button, PressAt at) {
    XEvent ev = DrawingAreaPress(button, at.x, at.y);
    XtCallActionProc(drawing_area, action, &ev, nullptr, 0);
    XSync(dpy, False);
    Drain();
    XSync(dpy, False);
}

// Destroys the effect dialogs that right presses left open.
void CloseEffectDialogs() {
    std::vector<Widget> shells;
    for (Cardinal i = 0; i < toplevel->core.num_popups; ++i) {
        Widget w = toplevel->core.popup_list[i];
        if (!w->core.being_destroyed && strcmp(XtName(w), "info_dialog") == 0) shells.push_back(w);
    }
    for (Widget w : shells) XtDestroyWidget(w);
    XSync(dpy, False);
    Drain();
}

int OpenEffectDialogs() {
    int n = 0;
    for (Cardinal i = 0; i < toplevel->core.num_popups; ++i)
        if (!toplevel->core.popup_list[i]->core.being_destroyed &&
            strcmp(XtName(toplevel->core.popup_list[i]), "info_dialog") == 0)
            ++n;
    return n;
}

enum class Button { kEmpty, kLeft, kMiddle, kRight };

void BM_Press(benchmark::State &state, Button button) {
    EnsureGraph(LargestGraph());
    const PressPlan plan = MakePlan();
    if (!plan.fault.empty()) {
        state.SkipWithError(plan.fault.c_str());
        return;
    }
    const char *action = button == Button::kMiddle ? "ClearNode" : button == Button::kRight ? "EffectInfo" : "ShowInfo";
    const unsigned number = button == Button::kMiddle ? 2 : button == Button::kRight ? 3 : 1;

    // Check once that the positions hit what they should.
    PressAt node, empty;
    for (int c : plan.columns) {
        ShowColumn(plan, c, &node, &empty);
        const Hit on = HitTest(node.x, node.y), off = HitTest(empty.x, empty.y);
        if (!on.node || !on.is_op || on.level != plan.op_level || on.column != c || off.node) {
            state.SkipWithError("press positions do not hit the widest level / an empty cell");
            return;
        }
    }
    if (button == Button::kRight) {
        ShowColumn(plan, plan.columns[0], &node, &empty);
        Press(action, number, node);
        const int opened = OpenEffectDialogs();
        CloseEffectDialogs();
        if (opened != 1) {
            state.SkipWithError("a right press on a node opened no effect dialog");
            return;
        }
    }

    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ShowColumn(plan, plan.columns[i++ % plan.columns.size()], &node, &empty);
        XSync(dpy, False);
        Drain();
        state.ResumeTiming();
        Press(action, number, button == Button::kEmpty ? empty : node);
        if (button == Button::kRight) {
            state.PauseTiming();
            CloseEffectDialogs();
            state.ResumeTiming();
        }
    }
    Settle();
}

// ---- left presses beside and on a huge name -------------------------------------

// Fact level 0 of kHugeRowLength facts f-0 to f-8, in the huge row with f-4
// followed by 'x's up to kHugeNameBytes (it stays in column 4), against the
// same row of short names. f-4 has one exclusive that no node bears, g-4,
// in the huge row followed by 'y's up to kHugeNameBytes: a press on f-4
// writes a huge name into both panes, one beside it (on f-3, which has no
// exclusives) into the non-exclusives pane. Operator level 0 and fact level 1
// hold one node each.
constexpr size_t kHugeNameBytes = 1000000;
constexpr int kHugeRowLength = 9, kHugeColumn = 4, kBesideColumn = 3;

const std::string &HugeNameGraph(bool huge) {
    static std::string made[2];
    std::string &base = made[huge];
    if (!base.empty()) return base;
    base = ScratchDir() + (huge ? "/huge-name" : "/short-names");
    auto sized = [huge](std::string name, char fill) {
        if (huge) name.resize(kHugeNameBytes, fill);
        return name;
    };
    FILE *fo = fopen((base + ".opers").c_str(), "w");
    FILE *ff = fopen((base + ".facts").c_str(), "w");
    if (!fo || !ff) {
        perror(base.c_str());
        exit(1);
    }
    fprintf(fo, "0^op^0\n");
    for (int i = 0; i < kHugeRowLength; ++i) {
        const std::string name = "f-" + std::to_string(i);
        if (i != kHugeColumn) {
            fprintf(ff, "0^%s^0\n", name.c_str());
            continue;
        }
        fprintf(ff, "0^%s^0\n", sized(name, 'x').c_str());
        fprintf(ff, "EXC^%s\n", sized("g-" + std::to_string(i), 'y').c_str());
    }
    fprintf(ff, "1^end^0\n");
    fclose(fo);
    fclose(ff);
    return base;
}

// Left presses on fact column c of level 0 of that graph, with the view at
// the picture's corner.
void BM_PressHugeName(benchmark::State &state, bool huge, int column) {
    EnsureGraph(HugeNameGraph(huge));
    XtVaSetValues(hsb, XmNvalue, 0, NULL);
    XtVaSetValues(vsb, XmNvalue, 0, NULL);
    pix_hoffset = pix_voffset = 0;
    const PressAt at{column * kColWidth + kColWidth / 2, kBandHeight / 2};
    const Hit hit = HitTest(at.x, at.y);
    const bool on_huge = hit.node && strlen(hit.node->name) == kHugeNameBytes;
    if (!hit.node || hit.is_op || hit.level != 0 || hit.column != column ||
        RowLength(fact_table, 0) != kHugeRowLength || on_huge != (huge && column == kHugeColumn)) {
        state.SkipWithError("the press position does not hit the node it should");
        return;
    }
    for (auto _ : state) Press("ShowInfo", 1, at);
    Settle();
}

// ---- plan ordering and "Show Plan" -------------------------------------------------

void BM_SortPlan(benchmark::State &state) {
    EnsureGraph(LargestGraph());
    for (auto _ : state) benchmark::DoNotOptimize(SortPlan());
    reordered = true;
}

// One pass over the same operator rows that only counts the used operators.
void BM_WalkOperatorRows(benchmark::State &state) {
    EnsureGraph(LargestGraph());
    for (auto _ : state) {
        int used = 0;
        for (int l = 0; l < rows; ++l)
            for (Node *n = op_table[l]; n; n = n->next) used += n->used != 0;
        benchmark::DoNotOptimize(used);
    }
}

void BM_Option(benchmark::State &state, int index) {
    EnsureGraph(LargestGraph());
    for (auto _ : state) {
        OptionCB(nullptr, reinterpret_cast<XtPointer>(static_cast<intptr_t>(index)), nullptr);
        XSync(dpy, False);
        Drain();
        XSync(dpy, False);
    }
    if (index == 1) reordered = true;
    Settle();
}

template <typename... A>
benchmark::internal::Benchmark *Reg(const std::string &name, void (*fn)(benchmark::State &, A...), A... a) {
    return Timed(benchmark::RegisterBenchmark(name.c_str(), fn, a...), 0.3);
}

}  // namespace

void RegisterViewerBenchmarks() {
    Reg("RawDraw/200-levels", BM_RawDraw);
    Reg("InitialGraph/200-levels", BM_InitialGraph);
    AddComparison("InitialGraph/200-levels", "RawDraw/200-levels", 0);

    Reg("NewPicture/no-graph", BM_NewPicture, false);
    Reg("NewPicture/largest-graph", BM_NewPicture, true);
    AddComparison("NewPicture/largest-graph", "NewPicture/no-graph", 0);
    Reg("InitialGraph/largest-graph", BM_InitialGraphLargest);
    AddComparison("InitialGraph/largest-graph", "", 0);

    Reg("Press/empty-cell", BM_Press, Button::kEmpty);
    Reg("Press/left/widest-level", BM_Press, Button::kLeft);
    Reg("Press/middle/widest-level", BM_Press, Button::kMiddle);
    Reg("Press/right/widest-level", BM_Press, Button::kRight);
    for (const char *b : {"left", "middle", "right"})
        AddComparison(std::string("Press/") + b + "/widest-level", "Press/empty-cell", 2.0);

    // A press beside and on a name of 1,000,000 bytes, against the same press
    // on the same row of short names.
    for (auto [where, column] : {std::pair{"beside", kBesideColumn}, std::pair{"on", kHugeColumn}}) {
        const std::string huge = std::string("Press/left/huge-name/") + where;
        const std::string plain = std::string("Press/left/short-names/") + where;
        Reg(plain, BM_PressHugeName, false, column);
        Reg(huge, BM_PressHugeName, true, column);
        AddComparison(huge, plain, 3.0);
    }

    Reg("WalkOperatorRows/largest", BM_WalkOperatorRows);
    Reg("SortPlan/largest", BM_SortPlan);
    AddComparison("SortPlan/largest", "WalkOperatorRows/largest", 0);

    Reg("ClearGraph/largest", BM_Option, 0);
    Reg("ShowPlan/largest", BM_Option, 1);
    AddComparison("ShowPlan/largest", "ClearGraph/largest", 0);
}
