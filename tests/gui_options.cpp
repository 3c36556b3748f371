// The Options menu: "Clear Graph" and "Show Plan" on the picture, the rows and
// the scroll state, and the warning for a graph without plan.
#include "guiutil.h"

#include <Xm/MessageB.h>
#include <Xm/ScrollBar.h>

namespace {

TempDir fixtures;
bool graph_loaded = false;

std::string Graph(const std::string &name, const std::vector<std::string> &opers,
                  const std::vector<std::string> &facts) {
    return fixtures.WritePair(name, opers, facts);
}

// The process starts without a graph, showing the welcome text.
void Start() { StartApp(); }

void Use(const std::string &base) {
    Start();
    ReloadGraph(base);
    graph_loaded = true;
}

void Option(int item) {
    OptionCB(nullptr, reinterpret_cast<XtPointer>(static_cast<intptr_t>(item)), nullptr);
    Pump();
}
void ClearGraph() { Option(0); }
void ShowPlan() { Option(1); }

unsigned long Red() { return NamedPixel("Red"); }
unsigned long Black() { return NamedPixel("Black"); }
unsigned long White() { return NamedPixel("White"); }

// Red at the left edge of the ellipse of the operator at (column, level).
bool RedEllipse(int column, int level) { return CountPixels(column * 100 + 5, level * 140 + 105, 5, 1, Red()) > 0; }
int BlackAtEllipseEdge(int column, int level) {
    return CountPixels(column * 100 + 4, level * 140 + 105, 7, 1, Black());
}

std::vector<std::string> Row(int level) {
    std::vector<std::string> names;
    for (Node *n = op_table[level]; n; n = n->next) names.push_back(n->name);
    return names;
}

int ScrollValue(Widget bar) {
    int value = -1;
    XtVaGetValues(bar, XmNvalue, &value, NULL);
    return value;
}

Widget Warning() { return XtNameToWidget(toplevel, "*warning"); }

struct GcState {
    unsigned long foreground;
    int line_width;
};
GcState GcG() {
    XGCValues v;
    XGetGCValues(dpy, gc_g, GCForeground | GCLineWidth, &v);
    return {v.foreground, v.line_width};
}

// Operator row 0: a, b, c with b and c used; row 1: d (used) and e. c adds y,
// deletes x, a missing name and y, and needs p, a fact marked used.
std::string Plan() {
    return Graph("plan",
                 {"0^a^0", "0^b^1", "0^c^1", "PRE^p", "ADD^y", "DEL^x", "DEL^gone", "DEL^y", "1^d^1", "1^e^0"},
                 {"0^p^1", "1^x^0", "1^y^0", "2^z^1"});
}

// 11 columns and 6 fact levels, nothing used.
std::string Wide() {
    std::vector<std::string> opers, facts;
    FullGrid(11, 5, opers, facts);
    return Graph("wide", opers, facts);
}

TEST(Options, WithoutAGraphBothLeaveAWhitePictureAndShowPlanWarns) {
    Start();
    if (graph_loaded) GTEST_SKIP() << "needs the start without a graph";
    ASSERT_EQ(pix_width, 900);
    ASSERT_EQ(pix_height, 490);
    EXPECT_LT(CountPixels(0, 0, 900, 490, White()), 900 * 490) << "the welcome text";
    ClearGraph();
    EXPECT_EQ(CountPixels(0, 0, 900, 490, White()), 900 * 490);
    EXPECT_EQ(Warning(), nullptr);
    ShowPlan();
    EXPECT_EQ(CountPixels(0, 0, 900, 490, White()), 900 * 490);
    ASSERT_NE(Warning(), nullptr);
    EXPECT_TRUE(XtIsManaged(Warning()));
}

TEST(Options, ShowPlanMovesUsedOperatorsFrontAndMarksThem) {
    Use(Plan());
    ASSERT_EQ(rows, 2);
    ShowPlan();
    EXPECT_EQ(Row(0), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(op_table[0]->x, 0);
    EXPECT_EQ(op_table[0]->next->x, 100);
    EXPECT_TRUE(RedEllipse(0, 0));
    EXPECT_TRUE(RedEllipse(1, 0));
    EXPECT_FALSE(RedEllipse(2, 0));
    EXPECT_GE(CountPixels(0, 105, 10, 1, Red()), 2) << "bold";
    EXPECT_TRUE(RedEllipse(0, 1)) << "d";
    EXPECT_FALSE(RedEllipse(1, 1)) << "e";
    // c's lines: PRE to p and ADD to y thin black, DEL to x thin red; its DEL
    // walk ends at the missing name, so the line to y stays black.
    EXPECT_EQ(PicturePixel(50, 60), Black());
    EXPECT_EQ(CountPixels(45, 140, 11, 1, Red()), 1);
    EXPECT_GT(CountPixels(95, 136, 11, 11, Black()), 0);
    EXPECT_EQ(CountPixels(95, 136, 11, 11, Red()), 0);
    // The used facts p and z get no mark.
    EXPECT_EQ(CountPixels(0, 0, 100, 70, Red()), 0);
    EXPECT_EQ(CountPixels(0, 280, 100, 70, Red()), 0);
    const GcState gc = GcG();
    EXPECT_EQ(gc.foreground, Red());
    EXPECT_EQ(gc.line_width, 0);

    // Each Show Plan reverses the used operators among themselves.
    ShowPlan();
    EXPECT_EQ(Row(0), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_TRUE(RedEllipse(0, 0));
    EXPECT_TRUE(RedEllipse(1, 0));
    EXPECT_FALSE(RedEllipse(2, 0));
    // c now stands at column 1: its DEL line to x runs from (150, 119) to (50, 164).
    EXPECT_EQ(CountPixels(45, 140, 11, 1, Red()), 0);
    EXPECT_GT(CountPixels(95, 136, 11, 11, Red()), 0);

    // Clear Graph lays the rows out in their new order, without marks.
    ClearGraph();
    EXPECT_EQ(Row(0), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(CountPixels(0, 0, pix_width, pix_height, Red()), 0);
    EXPECT_EQ(BlackAtEllipseEdge(0, 0), 1);
    EXPECT_EQ(PicturePixel(50, 60), White());
}

TEST(Options, MiddlePressWipesThePlanMarksOfItsRowOnly) {
    Use(Plan());
    ShowPlan();
    SendPress(2, 50, 105);  // c
    EXPECT_FALSE(RedEllipse(0, 0));
    EXPECT_FALSE(RedEllipse(1, 0));
    EXPECT_EQ(BlackAtEllipseEdge(0, 0), 1);
    EXPECT_EQ(BlackAtEllipseEdge(1, 0), 1);
    EXPECT_EQ(CountPixels(45, 125, 11, 35, Red()), 0) << "c's DEL line is erased";
    EXPECT_TRUE(RedEllipse(0, 1)) << "d keeps its mark";
}

TEST(Options, ClearGraphKeepsTheViewAndTheStatusShowPlanGoesToTheCorner) {
    Use(Wide());
    ASSERT_EQ(cols, 11);
    SendPress(1, 150, 35);  // f0-01, before scrolling
    const std::string node = LabelText(node_l), non_ex = TextOf(non_ex_t);
    ASSERT_EQ(node, "Node: f0-01");
    EXPECT_GE(CountPixels(107, 35, 7, 1, Black()), 2) << "bold box";
    XmScrollBarSetValues(hsb, 2, 9, 1, 8, True);
    XmScrollBarSetValues(vsb, 3, 8, 1, 7, True);
    Pump();
    ASSERT_EQ(pix_hoffset, 200);
    ASSERT_EQ(pix_voffset, 210);

    ClearGraph();
    EXPECT_EQ(pix_hoffset, 200);
    EXPECT_EQ(pix_voffset, 210);
    EXPECT_EQ(ScrollValue(hsb), 2);
    EXPECT_EQ(ScrollValue(vsb), 3);
    EXPECT_EQ(LabelText(node_l), node);
    EXPECT_EQ(TextOf(non_ex_t), non_ex);
    for (int column = 0; column < 11; ++column)
        EXPECT_EQ(CountPixels(column * 100 + 7, 35, 7, 1, Black()), 1) << "thin box " << column;
    // The window shows the picture from the view's corner: the box of the
    // fact at column 2 of level 2 has its left edge at window (10, 105).
    EXPECT_EQ(PicturePixel(210, 315), Black());
    EXPECT_EQ(WindowPixel(XtWindow(drawing_area), 10, 105), Black());
    EXPECT_EQ(WindowPixel(XtWindow(drawing_area), 9, 105), White());

    ShowPlan();  // nothing used: the warning, and the picture from its corner
    EXPECT_EQ(pix_hoffset, 0);
    EXPECT_EQ(pix_voffset, 0);
    EXPECT_EQ(ScrollValue(hsb), 0);
    EXPECT_EQ(ScrollValue(vsb), 0);
    EXPECT_EQ(Row(0).front(), "o0-00");
    ASSERT_NE(Warning(), nullptr);
    EXPECT_TRUE(XtIsManaged(Warning()));
}

TEST(Options, OneWarningReusedAndRaised) {
    Use(Graph("noplan", {"0^a^0", "0^b^0"}, {"0^p^1", "1^q^0"}));
    ShowPlan();
    Widget warning = Warning();
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(XtIsManaged(warning));
    EXPECT_EQ(XtParent(XtParent(warning)), toplevel);

    auto text = [](Widget w, const char *resource) {
        XmString s = nullptr;
        XtVaGetValues(w, resource, &s, NULL);
        char *t = nullptr;
        std::string out;
        if (s && XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &t) && t) out = t;
        XtFree(t);
        XmStringFree(s);
        return out;
    };
    EXPECT_EQ(text(warning, XmNmessageString), " This graph contains no Plan ");
    EXPECT_EQ(text(warning, XmNokLabelString), "Ok");
    EXPECT_EQ(LabelText(XmMessageBoxGetChild(warning, XmDIALOG_OK_BUTTON)), "Ok");
    unsigned char default_button = 0;
    XtVaGetValues(warning, XmNdefaultButtonType, &default_button, NULL);
    EXPECT_EQ(default_button, XmDIALOG_OK_BUTTON);
    unsigned char type = 0;
    XtVaGetValues(warning, XmNdialogType, &type, NULL);
    EXPECT_EQ(type, XmDIALOG_WARNING);

    // A dialog opened over it, then Show Plan again: the same warning comes to the front.
    SendPress(3, 50, 105);
    ASSERT_EQ(PopupShells("info_dialog").size(), 1u);
    Widget info = PopupShells("info_dialog")[0];
    ShowPlan();
    EXPECT_EQ(Warning(), warning);
    EXPECT_EQ(PopupShells(XtName(XtParent(warning))).size(), 1u);
    Window root_return, parent_return, *children = nullptr;
    unsigned count = 0;
    XQueryTree(dpy, DefaultRootWindow(dpy), &root_return, &parent_return, &children, &count);
    int warning_at = -1, info_at = -1;
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == XtWindow(XtParent(warning))) warning_at = static_cast<int>(i);
        if (children[i] == XtWindow(info)) info_at = static_cast<int>(i);
    }
    XFree(children);
    ASSERT_GE(warning_at, 0);
    ASSERT_GE(info_at, 0);
    EXPECT_GT(warning_at, info_at) << "the warning is on top";
    XtDestroyWidget(info);

    // Hidden by its OK button and shown again by the next Show Plan.
    XtUnmanageChild(warning);
    Pump();
    EXPECT_FALSE(XtIsManaged(warning));
    ShowPlan();
    EXPECT_EQ(Warning(), warning);
    EXPECT_TRUE(XtIsManaged(warning));
}

}  // namespace
