// Layout, node shapes and labels, the six edge routines, the hit test and the
// left and middle buttons, checked on the pixels of the picture, the status
// labels and the exclusives panes.
#include "guiutil.h"

#include <Xm/ScrollBar.h>
#include <Xm/Text.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace {

TempDir fixtures;

std::string Graph(const std::string &name, const std::vector<std::string> &opers,
                  const std::vector<std::string> &facts) {
    return fixtures.WritePair(name, opers, facts);
}

// Loads a fixture: the first one through the command line, later ones as a
// load from the File menu does.
void Use(const std::string &base) {
    static bool started = false;
    if (!started) {
        started = true;
        StartApp({base});
    } else {
        ReloadGraph(base);
    }
}

// Cell centres of the grid.
int ColX(int column) { return column * 100 + 50; }
int FactY(int level) { return level * 140 + 35; }
int OpY(int level) { return level * 140 + 105; }

unsigned long Black() { return NamedPixel("Black"); }
unsigned long White() { return NamedPixel("White"); }
unsigned long Red() { return NamedPixel("Red"); }

// Whether a pixel of the colour lies within one pixel of (x, y).
bool Near(int x, int y, unsigned long pixel) { return CountPixels(x - 1, y - 1, 3, 3, pixel) > 0; }

// Black pixels on the row through a shape's left edge, around its x: one for
// a thin outline, more for a bold one.
int OutlineWidth(int x, int y) { return CountPixels(x - 3, y, 7, 1, Black()); }
int EllipseOutline(int column, int level) { return OutlineWidth(column * 100 + 7, OpY(level)); }
int BoxOutline(int column, int level) { return OutlineWidth(column * 100 + 10, FactY(level)); }

struct GcState {
    unsigned long foreground;
    int line_width;
    bool operator==(const GcState &o) const { return foreground == o.foreground && line_width == o.line_width; }
};
GcState GcG() {
    XGCValues v;
    XGetGCValues(dpy, gc_g, GCForeground | GCLineWidth, &v);
    return {v.foreground, v.line_width};
}

std::vector<unsigned long> Snapshot() {
    std::vector<unsigned long> out;
    XImage *img = XGetImage(dpy, PicTile(0), 0, 0, static_cast<unsigned>(pix_width),
                            static_cast<unsigned>(pix_height), AllPlanes, ZPixmap);
    for (int y = 0; y < pix_height; ++y)
        for (int x = 0; x < pix_width; ++x) out.push_back(XGetPixel(img, x, y));
    XDestroyImage(img);
    return out;
}

struct Shown {
    std::string node, level, used, ex, non_ex;
    bool operator==(const Shown &o) const {
        return node == o.node && level == o.level && used == o.used && ex == o.ex && non_ex == o.non_ex;
    }
};
Shown StatusNow() {
    return {LabelText(node_l), LabelText(level_l), LabelText(used_display_l), TextOf(ex_t), TextOf(non_ex_t)};
}

// Picture rows 0 to 2: op-a ADDs the third fact of level 1.
std::string Geometry() {
    return Graph("geom", {"0^op-a^0", "ADD^f1-c", "0^op-b^0", "1^op1-a^0"},
                 {"0^f0-a^0", "1^f1-a^0", "1^f1-b^0", "1^f1-c^0", "2^f2-a^0", "2^f2-b^0"});
}

// Lists that name nodes which are not there. Fact row 1: a, a2, c, c2, z.
std::string Walks() {
    return Graph("walk",
                 {"0^mover^0", "PRE^p-gone^p0", "DEL^a", "DEL^b-gone", "DEL^c", "ADD^a2", "ADD^b2-gone",
                  "ADD^c2", "0^taker^0", "PRE^p0^p-gone^p1"},
                 {"0^p0^0", "PRE^gone-op^mover", "0^p1^0", "1^a^0", "1^a2^0", "1^c^0", "1^c2^0", "1^z^0",
                  "DEL^mover", "DEL^gone-op", "DEL^taker"});
}

// Operators and facts load, move and stack; move is exclusive with stack and
// with fly, which no node bears.
std::string Panes() {
    return Graph("panes", {"0^load^0", "0^move^1", "EXC^stack^fly", "0^stack^0"},
                 {"0^load^0", "0^move^0", "EXC^stack^fly", "0^stack^0", "1^end^0"});
}

// 11 columns, fact levels 0 to 5 and operator levels 0 to 4, all full.
std::string Grid() {
    std::vector<std::string> opers, facts;
    FullGrid(11, 5, opers, facts);
    return Graph("grid", opers, facts);
}

TEST(Layout, ShapesAnchorsAndPositionsAtTheirPixels) {
    Use(Geometry());
    ASSERT_EQ(rows, 2);
    ASSERT_EQ(cols, 3);
    Node *f2b = fact_table[2]->next, *opa = op_table[0], *f1c = fact_table[1]->next->next;
    ASSERT_STREQ(f2b->name, "f2-b");
    EXPECT_EQ(f2b->x, 100);
    EXPECT_EQ(f2b->y, 280);
    EXPECT_EQ(opa->x, 0);
    EXPECT_EQ(opa->y, 70);
    EXPECT_EQ(f1c->x, 200);
    EXPECT_EQ(f1c->y, 140);
    EXPECT_EQ(op_table[1]->y, 210);

    // The box at (110, 305), 80 x 20: its corners, and nothing just outside or inside.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{110, 305}, {190, 305}, {110, 325}, {190, 325}})
        EXPECT_EQ(PicturePixel(x, y), Black()) << x << "," << y;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{109, 305}, {191, 325}, {110, 304}, {190, 326}, {112, 307}})
        EXPECT_EQ(PicturePixel(x, y), White()) << x << "," << y;

    // The ellipse in the box (7, 92), 86 x 26: its four extreme points.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{7, 105}, {93, 105}, {50, 92}, {50, 118}})
        EXPECT_EQ(PicturePixel(x, y), Black()) << x << "," << y;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{6, 105}, {94, 105}, {50, 91}, {50, 119}, {50, 100}})
        EXPECT_EQ(PicturePixel(x, y), White()) << x << "," << y;

    // op-a's ADD line runs from its bottom anchor (50, 119) to f1-c's top anchor (250, 164).
    EXPECT_EQ(PicturePixel(250, 164), White());
    DrawOpAddEdges(gc_b, opa, 0);
    EXPECT_EQ(PicturePixel(50, 119), Black());
    EXPECT_EQ(PicturePixel(250, 164), Black());
    EXPECT_TRUE(Near(150, 141, Black()));
    EXPECT_EQ(PicturePixel(250, 165 + 10), White()) << "the box's inside stays white";
}

TEST(Layout, LabelIsTheFirstTwelveBytesAndTheStatusLabelTheWholeName) {
    const std::string forty = "abcdefghijklmnopqrstuvwxyzabcdefghijklmn";
    ASSERT_EQ(forty.size(), 40u);
    Use(Graph("label", {"0^op^0"}, {"0^" + forty + "^0", "1^ab^0", "1^abcdefghijkl^0"}));

    // A reference drawing of a fact cell with the same font.
    auto reference = [](const std::string &text) {
        Pixmap p = XCreatePixmap(dpy, DefaultRootWindow(dpy), 100, 70,
                                 static_cast<unsigned>(DefaultDepth(dpy, DefaultScreen(dpy))));
        GC gc = XCreateGC(dpy, p, 0, nullptr);
        XSetForeground(dpy, gc, White());
        XFillRectangle(dpy, p, gc, 0, 0, 100, 70);
        XSetForeground(dpy, gc, Black());
        if (name_font) XSetFont(dpy, gc, name_font->fid);
        XDrawRectangle(dpy, p, gc, 10, 25, 80, 20);
        XDrawString(dpy, p, gc, 18, 38, text.data(), static_cast<int>(text.size()));
        std::vector<unsigned long> out;
        XImage *img = XGetImage(dpy, p, 0, 0, 100, 70, AllPlanes, ZPixmap);
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 100; ++x) out.push_back(XGetPixel(img, x, y));
        XDestroyImage(img);
        XFreeGC(dpy, gc);
        XFreePixmap(dpy, p);
        return out;
    };
    auto cell = [](int x0, int y0) {
        std::vector<unsigned long> out;
        XImage *img = XGetImage(dpy, PicTile(0), x0, y0, 100, 70, AllPlanes, ZPixmap);
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 100; ++x) out.push_back(XGetPixel(img, x, y));
        XDestroyImage(img);
        return out;
    };
    EXPECT_TRUE(cell(0, 0) == reference(forty.substr(0, 12)));
    EXPECT_FALSE(cell(0, 0) == reference(forty.substr(0, 13))) << "the 13th byte would show in the cell";
    EXPECT_TRUE(cell(0, 140) == reference("ab"));
    EXPECT_TRUE(cell(100, 140) == reference("abcdefghijkl"));
    // Nothing of the name reaches the empty cell to its right.
    EXPECT_EQ(CountPixels(100, 0, 100, 70, Black()), 0);

    SendPress(1, ColX(0), FactY(0));
    EXPECT_EQ(LabelText(node_l), "Node: " + forty);
}

TEST(Edges, WalkEndsAtAMissingNameOrSkipsItAsEachListDoes) {
    Use(Walks());
    ASSERT_EQ(rows, 1);
    // mover: PRE p-gone, p0 (no line at all); DEL a, b-gone, c (a only); ADD a2, b2-gone, c2 (a2 and c2).
    SendPress(1, ColX(0), OpY(0));
    EXPECT_EQ(LabelText(node_l), "Node: mover");
    EXPECT_EQ(PicturePixel(50, 60), White()) << "PRE line to p0 after a missing first name";
    EXPECT_TRUE(Near(50, 140, Red())) << "DEL line to a";
    EXPECT_FALSE(Near(250, 164, Red())) << "DEL line to c after the missing b-gone";
    EXPECT_EQ(CountPixels(140, 135, 20, 15, Red()), 0);
    EXPECT_EQ(PicturePixel(150, 164), Black()) << "ADD line to a2";
    EXPECT_EQ(PicturePixel(350, 164), Black()) << "ADD line to c2 after the missing b2-gone";
    EXPECT_FALSE(Near(250, 141, Black()));

    // taker: PRE p0, p-gone, p1: the line to p0 only.
    SendPress(1, ColX(1), OpY(0));
    EXPECT_EQ(PicturePixel(50, 46), Black());
    EXPECT_EQ(PicturePixel(150, 46), White());
    EXPECT_EQ(PicturePixel(150, 60), White());

    // The fact z: DEL mover, gone-op, taker: the missing name is skipped.
    SendPress(1, ColX(4), FactY(1));
    EXPECT_EQ(LabelText(node_l), "Node: z");
    EXPECT_TRUE(Near(250, 141, Red())) << "to mover";
    EXPECT_TRUE(Near(300, 141, Red())) << "to taker, after gone-op";

    // The fact p0: PRE gone-op, mover: no line.
    SendPress(1, ColX(0), FactY(0));
    EXPECT_EQ(PicturePixel(50, 60), White());
}

TEST(Edges, RowsThatWereNotLaidOutHaveNoNodes) {
    // The operators file is as deep as the facts file: operator row 2 is
    // never laid out, its node keeps the position of the load.
    Use(Graph("deep", {"0^o0^0", "1^o1^0", "2^o2^0"}, {"0^f0^0", "1^f1^0", "2^f2^0", "PRE^o2"}));
    ASSERT_EQ(rows, 2);
    ASSERT_NE(op_table[2], nullptr);
    EXPECT_EQ(op_table[2]->x, 0);
    EXPECT_EQ(op_table[2]->y, 0);
    EXPECT_FALSE(RowLaidOut(true, 2));
    EXPECT_TRUE(RowLaidOut(false, 2));

    // The last fact level's PRE line would go to that node's (50, 21).
    SendPress(1, ColX(0), FactY(2));
    EXPECT_EQ(LabelText(node_l), "Node: f2");
    EXPECT_EQ(PicturePixel(50, 21), White());
    EXPECT_EQ(PicturePixel(50, 60), White());
    EXPECT_EQ(PicturePixel(50, 200), White());

    // A press in the band just below the picture (operator level 2) misses,
    // for all three buttons.
    ASSERT_EQ(pix_height, 350);
    const Shown before = StatusNow();
    const auto picture = Snapshot();
    const size_t dialogs = PopupShells("info_dialog").size();
    for (unsigned button : {1u, 2u, 3u}) SendPress(button, 10, 360);
    EXPECT_TRUE(StatusNow() == before);
    EXPECT_TRUE(Snapshot() == picture);
    EXPECT_EQ(PopupShells("info_dialog").size(), dialogs);
    EXPECT_EQ(HitTest(10, 360).node, nullptr);
}

TEST(Layout, NoRowPastTheTablesIsRead) {
    Use(Geometry());
    const auto normal = Snapshot();
    const int kept = rows;
    rows = 250;
    PicFillRectangle(gc_w, 0, 0, pix_width, pix_height);
    InitialGraph();
    rows = kept;
    EXPECT_TRUE(Snapshot() == normal);
    EXPECT_FALSE(RowLaidOut(false, 200));
    EXPECT_FALSE(RowLaidOut(true, -1));
}

TEST(HitTest, PressPositionsAndScrollOffsets) {
    Use(Grid());
    ASSERT_EQ(cols, 11);
    ASSERT_EQ(rows, 5);
    struct Case {
        int hsb, vsb, x, y;
        const char *level, *node;
    } cases[] = {
        {2, 2, 35, 75, "3-2", "o1-02"},  // offsets (200, 140)
        {0, 0, 99, 69, "1-0", "f0-00"},
        {0, 0, 100, 70, "2-1", "o0-01"},
        {0, 0, 0, 140, "1-1", "f1-00"},
        {0, 0, 0, 280, "1-2", "f2-00"},
        {0, 0, 0, 210, "1-2", "o1-00"},
        {0, 0, 899, 599, "9-4", "f4-08"},
        {1, 0, 1, 1, "2-0", "f0-01"},   // the blank corner of a cell
    };
    for (const Case &c : cases) {
        XmScrollBarSetValues(hsb, c.hsb, 9, 1, 8, True);
        XmScrollBarSetValues(vsb, c.vsb, 8, 1, 7, True);
        Pump();
        ASSERT_EQ(pix_hoffset, 100 * c.hsb);
        ASSERT_EQ(pix_voffset, 70 * c.vsb);
        SendPress(1, c.x, c.y);
        EXPECT_EQ(LabelText(level_l), c.level) << c.x << "," << c.y;
        EXPECT_EQ(LabelText(node_l), std::string("Node: ") + c.node) << c.x << "," << c.y;
        EXPECT_EQ(LabelText(used_display_l), "No");
    }
    XmScrollBarSetValues(hsb, 0, 9, 1, 8, True);
    XmScrollBarSetValues(vsb, 0, 8, 1, 7, True);
    Pump();

    // Misses: a synthetic press at negative coordinates, and a level of 200 or more.
    SendPress(1, 50, 35);
    const Shown before = StatusNow();
    const GcState gc = GcG();
    const auto picture = Snapshot();
    SendPress(1, 10, -5);
    SendPress(1, -5, 10);
    SendPress(2, 10, -5);
    pix_voffset = 28000;  // band 400, level 200
    EXPECT_EQ(HitTest(10, 10).node, nullptr);
    SendPress(1, 10, 10);
    SendPress(2, 10, 10);
    pix_voffset = 0;
    EXPECT_TRUE(StatusNow() == before);
    EXPECT_TRUE(GcG() == gc);
    EXPECT_TRUE(Snapshot() == picture);
}

TEST(ShowInfo, PaneContentsAndOutlines) {
    Use(Panes());
    ASSERT_EQ(rows, 1);
    struct Case {
        int column;
        bool op;
        const char *ex, *non_ex;
        std::vector<int> bold;  // columns outlined in bold
    } cases[] = {
        {1, true, "stack\nfly\n", "load\nmove\n", {0, 1}},
        {1, false, "\nstack\nfly\n", "\nload\nmove\n", {0, 1}},
        {0, true, "", "load\nmove\nstack\n", {0, 1, 2}},
        {0, false, "", "\nload\nmove\nstack\n", {0, 1, 2}},
    };
    for (const Case &c : cases) {
        OptionCB(nullptr, reinterpret_cast<XtPointer>(intptr_t{0}), nullptr);  // plain outlines
        Pump();
        SendPress(1, ColX(c.column), c.op ? OpY(0) : FactY(0));
        EXPECT_EQ(TextOf(ex_t), c.ex);
        EXPECT_EQ(TextOf(non_ex_t), c.non_ex);
        EXPECT_EQ(XmTextGetInsertionPosition(ex_t), XmTextGetLastPosition(ex_t));
        EXPECT_EQ(XmTextGetInsertionPosition(non_ex_t), XmTextGetLastPosition(non_ex_t));
        for (int column = 0; column < 3; ++column) {
            const bool bold = std::find(c.bold.begin(), c.bold.end(), column) != c.bold.end();
            const int width = c.op ? EllipseOutline(column, 0) : BoxOutline(column, 0);
            if (bold)
                EXPECT_GE(width, 2) << (c.op ? "operator " : "fact ") << column;
            else
                EXPECT_EQ(width, 1) << (c.op ? "operator " : "fact ") << column;
            // The other kind's row keeps thin outlines.
            EXPECT_EQ(c.op ? BoxOutline(column, 0) : EllipseOutline(column, 0), 1);
        }
    }
    EXPECT_EQ(LabelText(node_l), "Node: load");
    EXPECT_EQ(LabelText(level_l), "1-0");

    // The same node again, after the user moved the insertion points: each list once.
    SendPress(1, ColX(1), OpY(0));
    XmTextSetInsertionPosition(ex_t, 2);
    XmTextSetInsertionPosition(non_ex_t, 1);
    SendPress(1, ColX(1), OpY(0));
    EXPECT_EQ(TextOf(ex_t), "stack\nfly\n");
    EXPECT_EQ(TextOf(non_ex_t), "load\nmove\n");
    EXPECT_EQ(LabelText(used_display_l), "Yes");
    EXPECT_EQ(LabelText(level_l), "2-1");
}

TEST(ShowInfo, RedDelLinesBoldOutlinesThenClearNodeErases) {
    Use(Walks());
    const Shown empty = StatusNow();
    SendPress(1, ColX(0), OpY(0));  // mover
    EXPECT_FALSE(StatusNow() == empty);
    EXPECT_TRUE(Near(50, 140, Red()));
    EXPECT_EQ(CountPixels(45, 125, 11, 35, Black()), 0) << "the DEL line is red only";
    EXPECT_EQ(CountPixels(45, 140, 11, 1, Red()), 1) << "and thin";
    EXPECT_GT(CountPixels(95, 136, 11, 11, Black()), 0) << "ADD line to a2";
    EXPECT_GE(EllipseOutline(0, 0), 2);
    EXPECT_GE(EllipseOutline(1, 0), 2);
    EXPECT_EQ(BoxOutline(0, 1), 1);
    EXPECT_TRUE(GcG() == (GcState{Black(), 2}));

    // A second node of another level keeps the first one's marks.
    SendPress(1, ColX(4), FactY(1));  // z
    EXPECT_TRUE(Near(50, 140, Red()));
    EXPECT_GE(BoxOutline(4, 1), 2);
    EXPECT_GE(EllipseOutline(0, 0), 2);
    const Shown shown = StatusNow();

    // The middle button on mover: its lines turn white, its row's outlines thin.
    SendPress(2, ColX(0), OpY(0));
    EXPECT_EQ(CountPixels(45, 125, 11, 35, Red()), 0);
    EXPECT_EQ(CountPixels(95, 136, 11, 11, Black()), 0);
    EXPECT_EQ(PicturePixel(350, 164), White());
    EXPECT_EQ(EllipseOutline(0, 0), 1);
    EXPECT_EQ(EllipseOutline(1, 0), 1);
    EXPECT_GE(BoxOutline(4, 1), 2) << "other rows keep their outlines";
    EXPECT_TRUE(Near(300, 141, Red())) << "z's lines stay";
    EXPECT_TRUE(StatusNow() == shown);
    EXPECT_TRUE(GcG() == (GcState{White(), 2}));

    // The middle button on z: its DEL lines go and its row is thin again.
    SendPress(2, ColX(4), FactY(1));
    EXPECT_FALSE(Near(300, 141, Red()));
    EXPECT_FALSE(Near(250, 141, Red()));
    for (int column = 0; column < 5; ++column) EXPECT_EQ(BoxOutline(column, 1), 1) << column;
}

TEST(ShowInfo, MissesRedrawTheWindowAndChangeNothingElse) {
    Use(Walks());
    SendPress(1, ColX(1), OpY(0));
    const Shown before = StatusNow();
    const auto picture = Snapshot();
    const GcState gc = GcG();
    Window win = XtWindow(drawing_area);
    GC mark = XCreateGC(dpy, win, 0, nullptr);
    XSetForeground(dpy, mark, Red());
    // Right of a row's last node, and in a band below the last level.
    for (auto [button, x, y] : std::vector<std::tuple<unsigned, int, int>>{
             {1, ColX(2), FactY(0)}, {2, ColX(2), FactY(0)}, {1, ColX(0), OpY(1)}, {2, ColX(0), OpY(1)}}) {
        XDrawPoint(dpy, win, mark, 20, 10);
        XSync(dpy, False);
        ASSERT_EQ(WindowPixel(win, 20, 10), Red());
        SendPress(button, x, y);
        EXPECT_EQ(WindowPixel(win, 20, 10), White()) << "button " << button << " copies the picture";
    }
    XFreeGC(dpy, mark);
    EXPECT_TRUE(StatusNow() == before);
    EXPECT_TRUE(Snapshot() == picture);
    EXPECT_TRUE(GcG() == gc);
}

TEST(ShowInfo, NamesOfAnyLengthAreShownWithinTheirBounds) {
    const std::string fact(10000, 'f'), op = std::string(9999, 'o') + "p", other = std::string(10000, 'g');
    Use(Graph("long", {"0^" + op + "^0", "PRE^" + fact, "EXC^" + other + "^" + op, "ADD^" + other},
              {"0^" + fact + "^0", "EXC^" + other, "1^" + other + "^0"}));
    SendPress(1, ColX(0), OpY(0));
    EXPECT_TRUE(ShowsFitted(node_l, "Node: " + op, kLabelPixels));
    EXPECT_EQ(TextOf(ex_t), PaneName(other) + "\n" + PaneName(op) + "\n");
    EXPECT_EQ(TextOf(non_ex_t), "") << "the operator is its own exclusive";
    EXPECT_EQ(PicturePixel(50, 46), Black()) << "PRE line";
    EXPECT_EQ(PicturePixel(50, 164), Black()) << "ADD line";
    SendPress(1, ColX(0), FactY(0));
    EXPECT_TRUE(ShowsFitted(node_l, "Node: " + fact, kLabelPixels));
    EXPECT_EQ(TextOf(ex_t), "\n" + PaneName(other) + "\n");
    EXPECT_EQ(TextOf(non_ex_t), "\n" + PaneName(fact) + "\n");
}

// The pane lines of names around the bound, cut where they must be (a
// character of the locale that straddles the cut is left out whole), and the
// exclusives matched by whole names even where their lines are the same.
TEST(ShowInfo, PaneNamesAreCutPastTheBound) {
    const size_t bound = kPaneNameBytes, room = bound - 3;
    const bool multibyte = MB_CUR_MAX > 1;
    // "\xc3\xa9" (e acute in UTF-8) straddles the cut; "\xe2\x82\xac" (the euro sign) ends at it.
    const std::string straddle = std::string(room - 1, 'e') + "\xc3\xa9" + std::string(10, 'e');
    const std::string ends_at_cut = std::string(room - 3, 'u') + "\xe2\x82\xac" + std::string(10, 'u');
    const std::string under(bound - 1, 't'), at(bound, 'w'), over(bound + 1, 'v');
    const std::string h1 = std::string(600, 'h') + "1", h2 = std::string(600, 'h') + "2";
    const std::string gone(600, 'x'), op_over(bound + 1, 'o'), op_gone(bound + 2, 'z');
    // The rule written out, apart from PaneName.
    ASSERT_EQ(PaneName(under), under);
    ASSERT_EQ(PaneName(at), at);
    ASSERT_EQ(PaneName(over), std::string(room, 'v') + "...");
    ASSERT_EQ(PaneName(straddle), multibyte ? std::string(room - 1, 'e') + "..." : straddle.substr(0, room) + "...");
    ASSERT_EQ(PaneName(ends_at_cut), ends_at_cut.substr(0, room) + "...");
    ASSERT_EQ(PaneName(h1), PaneName(h2));

    // Fact row 0: straddle, h1, h2, short, under, ends_at_cut, over, at.
    // short's exclusives: h1 and a name that no node bears.
    Use(Graph("bounds", {"0^" + op_over + "^0", "0^p-op^0", "EXC^" + op_gone},
              {"0^" + straddle + "^0", "0^" + h1 + "^0", "0^" + h2 + "^0", "0^short^0", "EXC^" + h1 + "^" + gone,
               "0^" + under + "^0", "0^" + ends_at_cut + "^0", "0^" + over + "^0", "0^" + at + "^0", "1^end^0"}));
    ASSERT_EQ(cols, 8);
    SendPress(1, ColX(3), FactY(0));
    ASSERT_EQ(LabelText(node_l), "Node: short");
    ASSERT_EQ(TextOf(ex_t), "\n" + PaneName(h1) + "\n" + PaneName(gone) + "\n");
    ASSERT_EQ(TextOf(non_ex_t), "\n" + PaneName(straddle) + "\n" + PaneName(h2) + "\nshort\n" + under + "\n" +
                                    PaneName(ends_at_cut) + "\n" + PaneName(over) + "\n" + at + "\n")
        << "h2 is listed (and h1 is not), though their lines are the same";
    EXPECT_EQ(XmTextGetInsertionPosition(non_ex_t), XmTextGetLastPosition(non_ex_t));
    EXPECT_EQ(BoxOutline(1, 0), 1) << "h1 is an exclusive";
    EXPECT_GE(BoxOutline(2, 0), 2) << "h2 is not";
    // An operator: no empty first lines.
    SendPress(1, ColX(1), OpY(0));
    ASSERT_EQ(LabelText(node_l), "Node: p-op");
    ASSERT_EQ(TextOf(ex_t), PaneName(op_gone) + "\n");
    ASSERT_EQ(TextOf(non_ex_t), PaneName(op_over) + "\np-op\n");

    // Names of 1,000,000 bytes, pressed beside and on, twice.
    const std::string huge(1000000, 'm');
    const std::string huge_gone = std::string(room - 1, 'y') + "\xc3\xa9" + std::string(1000000 - room - 1, 'y');
    ASSERT_EQ(PaneName(huge), std::string(room, 'm') + "...");
    ASSERT_EQ(PaneName(huge_gone), multibyte ? std::string(room - 1, 'y') + "..." : huge_gone.substr(0, room) + "...");
    ReloadGraph(Graph("huge", {"0^op^0"},
                      {"0^a-short^0", "0^" + huge + "^0", "EXC^" + huge_gone, "0^z-short^0", "1^end^0"}));
    const std::string row = "\na-short\n" + PaneName(huge) + "\nz-short\n";
    for (int round = 0; round < 2; ++round) {
        SendPress(1, ColX(0), FactY(0));
        EXPECT_EQ(LabelText(node_l), "Node: a-short");
        EXPECT_EQ(TextOf(ex_t), "");
        EXPECT_EQ(TextOf(non_ex_t), row);
        SendPress(1, ColX(1), FactY(0));
        EXPECT_TRUE(ShowsFitted(node_l, "Node: " + huge, kLabelPixels));
        EXPECT_EQ(TextOf(ex_t), "\n" + PaneName(huge_gone) + "\n");
        EXPECT_EQ(TextOf(non_ex_t), row);
        EXPECT_EQ(XmTextGetInsertionPosition(ex_t), XmTextGetLastPosition(ex_t));
        EXPECT_EQ(XmTextGetInsertionPosition(non_ex_t), XmTextGetLastPosition(non_ex_t));
    }
}

}  // namespace
