// The right button's effect dialog: its widget tree, settings and texts, its
// life apart from the main window and the graph, and GetTopShell.
#include "guiutil.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <Xm/DialogS.h>
#include <Xm/LabelG.h>
#include <Xm/PanedW.h>
#include <Xm/PushBG.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>

namespace {

TempDir fixtures;

// Writes the operator and fact lines as a file pair named after name and returns what WritePair
// gives back; Use passes that value on as the base to load.
std::string Graph(const std::string &name, const std::vector<std::string> &opers,
                  const std::vector<std::string> &facts) {
    return fixtures.WritePair(name, opers, facts);
}

// Operator row 0: drive, stay; row 1: rest. Fact row 0: at-home, has-car;
// row 1: at-home, at-work, tired; row 2: rested.
std::string Commute() {
    // Lines after a node line belong to that node: drive's ADD of tired carries long-road, which
    // the dialog shows as "tired <= long-road, ", and the fact tired's ADD line names drive with
    // long-road, which its dialog shows as "drive  long-road, ".
    return Graph("commute",
                 {"0^drive^1", "PRE^at-home^has-car", "EXC^stay", "ADD^at-work", "ADD^tired^long-road",
                  "DEL^at-home", "0^stay^0", "ADD^at-home", "NOTE^anything", "1^rest^1"},
                 {"0^has-car^0", "PRE^drive", "0^at-home^1", "PRE^drive^stay", "1^tired^0",
                  "ADD^drive^long-road", "1^at-work^1", "ADD^drive", "1^at-home^0", "ADD^stay", "2^rested^1"});
}

// StartApp runs once per test program, with the first fixture as its only argument; every later
// call goes through ReloadGraph, so tests in any order share one running application.
void Use(const std::string &base) {
    static bool started = false;
    if (!started) {
        started = true;
        StartApp({base});
    } else {
        ReloadGraph(base);
    }
}

// Every test starts on the commute graph with no dialog open.
class EffectDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Loading first and closing after leaves no dialog from an earlier test, so every
        // PopupShells count in a test starts at zero.
        Use(Commute());
        CloseAll();
    }
    void TearDown() override { CloseAll(); }
    // Destroys every info_dialog shell, then runs Pump so the destruction is handled before
    // PopupShells is read again.
    static void CloseAll() {
        for (Widget w : PopupShells("info_dialog")) XtDestroyWidget(w);
        Pump();
    }
};

// Opens a dialog with a right press and returns the new shell (or null).
Widget Open(int x, int y) {
    // Exactly one more shell after the press counts as an opened dialog, and the one absent from
    // the old list is returned; a miss, or a press that adds more than one shell, gives null.
    const auto before = PopupShells("info_dialog");
    SendPress(3, x, y);
    const auto after = PopupShells("info_dialog");
    if (after.size() != before.size() + 1) return nullptr;
    for (Widget w : after)
        if (std::find(before.begin(), before.end(), w) == before.end()) return w;
    return nullptr;
}

// A missing child is recorded as a test failure under its name, and null is still returned to the
// caller.
Widget Child(Widget shell, const char *name) {
    Widget w = XtNameToWidget(shell, name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

std::string Text(Widget shell, const char *name) { return TextOf(Child(shell, name)); }
std::string Label(Widget shell, const char *name) { return LabelText(Child(shell, name)); }

// The seven strings of a dialog in the pane's order: the title, then a label and a text for each
// of the preconditions, ADD and DEL lists.
struct Texts {
    std::string title, pre_label, pre, add_label, add, del_label, del;
};
// Labels are found by their full path under pane; texts by a wildcard, since each one sits inside
// its own scrolled window, such as precond_wSW.
Texts TextsOf(Widget shell) {
    return {Label(shell, "pane.node_name"), Label(shell, "pane.precond_l"), Text(shell, "*precond_w"),
            Label(shell, "pane.add_eff_l"), Text(shell, "*add_text_w"),  Label(shell, "pane.del_eff_l"),
            Text(shell, "*del_text_w")};
}

// Checked field by field, so a failure names the one string that differs.
void ExpectTexts(const Texts &got, const Texts &want) {
    EXPECT_EQ(got.title, want.title);
    EXPECT_EQ(got.pre_label, want.pre_label);
    EXPECT_EQ(got.pre, want.pre);
    EXPECT_EQ(got.add_label, want.add_label);
    EXPECT_EQ(got.add, want.add);
    EXPECT_EQ(got.del_label, want.del_label);
    EXPECT_EQ(got.del, want.del);
}

// Preconditions come one per line; the ADD and DEL texts start with an empty line, and each effect
// ends with " <= " and its conditions, each condition followed by ", ".
const Texts kDrive{"Action: drive", "Preconditions:", "at-home\nhas-car\n", "ADD effects:",
                   "\nat-work <= \ntired <= long-road, ", "DEL effects:", "\nat-home <= "};

// An unrealized shell has no window, so XtIsRealized is checked first; IsViewable needs the shell
// and every ancestor window mapped.
bool Viewable(Widget shell) {
    XWindowAttributes a;
    return XtIsRealized(shell) && XGetWindowAttributes(dpy, XtWindow(shell), &a) && a.map_state == IsViewable;
}

TEST_F(EffectDialog, OperatorTreeSettingsAndTexts) {
    // (50, 105) is the centre of column 0 at operator level 0: 0 times 100 plus 50, and 0 times
    // 140 plus 105, where drive is.
    Widget shell = Open(50, 105);  // drive
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(XtIsSubclass(shell, xmDialogShellWidgetClass));
    EXPECT_EQ(XtParent(shell), toplevel);
    unsigned char response = 0;
    // XmDESTROY makes the window manager's close destroy the shell, which the later
    // WM_DELETE_WINDOW message relies on.
    XtVaGetValues(shell, XmNdeleteResponse, &response, NULL);
    EXPECT_EQ(response, XmDESTROY);
    EXPECT_TRUE(Viewable(shell));
    char *title = nullptr;
    ASSERT_TRUE(XFetchName(dpy, XtWindow(shell), &title));
    EXPECT_STREQ(title, "info_dialog");
    XFree(title);

    // The pane and its children in order (the paned window's own sashes and
    // separators aside).
    Widget pane = Child(shell, "pane");
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(XtIsSubclass(pane, xmPanedWindowWidgetClass));
    EXPECT_TRUE(XtIsManaged(pane));
    Dimension sash_w = 0, sash_h = 0;
    XtVaGetValues(pane, XmNsashWidth, &sash_w, XmNsashHeight, &sash_h, NULL);
    EXPECT_EQ(sash_w, 1);
    EXPECT_EQ(sash_h, 1);
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(pane, XmNchildren, &children, XmNnumChildren, &count, NULL);
    std::vector<Widget> own;
    // The paned window holds Sash and Separator children of its own; they are dropped, so the
    // order check sees only the dialog's eight children.
    for (Cardinal i = 0; i < count; ++i) {
        const std::string name = XtName(children[i]);
        if (name != "Sash" && name != "Separator") own.push_back(children[i]);
    }
    struct Expected {
        const char *name;
        WidgetClass cls;
    } expected[] = {
        {"node_name", xmLabelGadgetClass},        {"precond_l", xmLabelGadgetClass},
        {"precond_wSW", xmScrolledWindowWidgetClass}, {"add_eff_l", xmLabelGadgetClass},
        {"add_text_wSW", xmScrolledWindowWidgetClass}, {"del_eff_l", xmLabelGadgetClass},
        {"del_text_wSW", xmScrolledWindowWidgetClass}, {"Close", xmPushButtonGadgetClass},
    };
    // Asserted, not expected, so the loop below never indexes expected past its end.
    ASSERT_EQ(own.size(), std::size(expected));
    for (size_t i = 0; i < own.size(); ++i) {
        EXPECT_EQ(std::string(XtName(own[i])), expected[i].name) << i;
        EXPECT_EQ(XtClass(own[i]), expected[i].cls) << expected[i].name;
        EXPECT_TRUE(XtIsManaged(own[i])) << expected[i].name;
    }

    // The three scrolled texts.
    for (const char *name : {"*precond_w", "*add_text_w", "*del_text_w"}) {
        Widget t = Child(shell, name);
        EXPECT_TRUE(XtIsSubclass(t, xmTextWidgetClass)) << name;
        EXPECT_TRUE(XtIsManaged(t)) << name;
        // Each value starts opposite to the expected one, so a resource that XtVaGetValues leaves
        // unfilled fails its check.
        Boolean vertical = False, horizontal = False, editable = True, cursor = True, wrap = False;
        int mode = 0;
        short rows_set = 0, columns = 0;
        XtVaGetValues(t, XmNscrollVertical, &vertical, XmNscrollHorizontal, &horizontal, XmNeditMode, &mode,
                      XmNeditable, &editable, XmNcursorPositionVisible, &cursor, XmNwordWrap, &wrap, XmNrows,
                      &rows_set, XmNcolumns, &columns, NULL);
        EXPECT_TRUE(vertical) << name;
        EXPECT_TRUE(horizontal) << name;
        EXPECT_EQ(mode, XmMULTI_LINE_EDIT) << name;
        EXPECT_FALSE(editable) << name;
        EXPECT_FALSE(cursor) << name;
        EXPECT_TRUE(wrap) << name;
        EXPECT_EQ(rows_set, 5) << name;
        // Only the ADD and DEL texts are held to 50 columns; the preconditions text's column count
        // goes unchecked.
        if (std::string(name) != "*precond_w") {
            EXPECT_EQ(columns, 50) << name;
        }
        EXPECT_EQ(XmTextGetInsertionPosition(t), XmTextGetLastPosition(t)) << name;
    }

    Widget close = Child(shell, "pane.Close");
    Dimension as_default = 0, shadow = 0;
    XtVaGetValues(close, XmNshowAsDefault, &as_default, XmNdefaultButtonShadowThickness, &shadow, NULL);
    EXPECT_EQ(as_default, 1);
    EXPECT_EQ(shadow, 1);
    EXPECT_EQ(LabelText(close), "Close");

    ExpectTexts(TextsOf(shell), kDrive);
}

TEST_F(EffectDialog, FactTextsAndEmptyLists) {
    // (250, 175) is column 2 at fact level 1 (1 times 140 plus 35), where tired is third in that
    // row.
    Widget tired = Open(250, 175);
    ASSERT_NE(tired, nullptr);
    ExpectTexts(TextsOf(tired),
                {"Fact: tired", "Is precondition for:", "", "Is ADD effect of:", "\ndrive  long-road, ",
                 "Is DEL effect of:", ""});
    // Fact level 0 puts has-car in column 0 and at-home in column 1, so this press lands on
    // at-home.
    Widget home = Open(50, 35);  // the fact at-home of level 0
    ASSERT_NE(home, nullptr);
    ExpectTexts(TextsOf(home), {"Fact: at-home", "Is precondition for:", "drive\nstay\n", "Is ADD effect of:", "",
                                "Is DEL effect of:", ""});
    // An operator without any list still gets every child, with empty texts.
    Widget rest = Open(50, 245);
    ASSERT_NE(rest, nullptr);
    ExpectTexts(TextsOf(rest), {"Action: rest", "Preconditions:", "", "ADD effects:", "", "DEL effects:", ""});
    EXPECT_NE(XtNameToWidget(rest, "pane.Close"), nullptr);
}

TEST_F(EffectDialog, EachPressMakesAnIndependentDialogClosedByItsButton) {
    // The same press twice gives two different shells, so an open dialog for a node is never
    // reused.
    Widget first = Open(50, 105), second = Open(50, 105);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(PopupShells("info_dialog").size(), 2u);

    // The main window goes on answering while both are up.
    SendPress(1, 250, 175);
    EXPECT_EQ(LabelText(node_l), "Node: tired");

    // Running the Close button's activate callbacks directly stands in for a click and must
    // destroy only that one dialog.
    XtCallCallbacks(XtNameToWidget(first, "pane.Close"), XmNactivateCallback, nullptr);
    Pump();
    const auto left = PopupShells("info_dialog");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], second);
    EXPECT_TRUE(Viewable(second));
    ExpectTexts(TextsOf(second), kDrive);

    // The window manager's close destroys it the same way.
    Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    Atom delete_window = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = XtWindow(second);
    ev.xclient.message_type = protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(delete_window);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, XtWindow(second), False, NoEventMask, &ev);
    Pump();
    EXPECT_TRUE(PopupShells("info_dialog").empty());
}

TEST_F(EffectDialog, AMissOpensNothingAndCopiesNothing) {
    Window win = XtWindow(drawing_area);
    GC mark = XCreateGC(dpy, win, 0, nullptr);
    XSetForeground(dpy, mark, NamedPixel("Red"));
    // The red point is drawn on the window, not on the picture, so any copy of the picture to the
    // window turns it white again.
    XDrawPoint(dpy, win, mark, 20, 10);
    XFreeGC(dpy, mark);
    XSync(dpy, False);
    ASSERT_EQ(WindowPixel(win, 20, 10), NamedPixel("Red"));
    // Right of a row's last node; the band below the last level; a negative position.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{250, 105}, {350, 175}, {50, 380}, {50, -5}}) {
        SendPress(3, x, y);
        EXPECT_TRUE(PopupShells("info_dialog").empty()) << x << "," << y;
    }
    EXPECT_EQ(WindowPixel(win, 20, 10), NamedPixel("Red")) << "a miss does not copy the picture";
    // The same position pressed with the left button does redraw the window, which shows the right
    // button's miss path skips the copy.
    SendPress(1, 350, 175);
    EXPECT_EQ(WindowPixel(win, 20, 10), NamedPixel("White")) << "while a left miss does";
}

TEST_F(EffectDialog, ADialogOutlivesTheGraphItShows) {
    Widget shell = Open(50, 105);
    ASSERT_NE(shell, nullptr);
    // Both tables are freed while the dialog is open; the texts read the same afterwards and again
    // after a new graph is loaded into the freed memory, so the dialog keeps strings of its own.
    FreeGraph(op_table);
    FreeGraph(fact_table);
    ExpectTexts(TextsOf(shell), kDrive);
    // A new graph takes the freed memory.
    ReloadGraph(Graph("other", {"0^zz^0"}, {"0^yy^0", "1^xx^0"}));
    ExpectTexts(TextsOf(shell), kDrive);
    XtCallCallbacks(XtNameToWidget(shell, "pane.Close"), XmNactivateCallback, nullptr);
    Pump();
    EXPECT_TRUE(PopupShells("info_dialog").empty());
}

TEST_F(EffectDialog, NamesOfAnyLengthAreShownInTheTexts) {
    // Every name is 10000 bytes long; cond appears only as a condition, never as a node.
    const std::string op(10000, 'o'), fact(10000, 'f'), added(10000, 'a'), cond(10000, 'c');
    Use(Graph("long", {"0^" + op + "^0", "PRE^" + fact, "ADD^" + added + "^" + cond + "^short", "DEL^" + added},
              {"0^" + fact + "^0", "1^" + added + "^0", "ADD^" + op + "^" + cond}));
    Widget action = Open(50, 105);
    ASSERT_NE(action, nullptr);
    // The title is cut to what leaves the dialog on the screen; the texts hold every name whole.
    Widget title = Child(action, "pane.node_name");
    // The title passes if it shows "Action: " and the name cut to the width that OnScreenBound
    // allows for this label's padding.
    EXPECT_TRUE(ShowsFitted(title, "Action: " + op, OnScreenBound(title, TitlePadding(title))));
    Texts texts = TextsOf(action);
    // Cleared both here and in the expected value, so ExpectTexts compares only the six other
    // strings.
    texts.title.clear();   // checked above
    ExpectTexts(texts, {"", "Preconditions:", fact + "\n", "ADD effects:", "\n" + added + " <= " + cond + ", short, ",
                        "DEL effects:", "\n" + added + " <= "});
    // (50, 175) is column 0 at fact level 1, the only fact on that level, which is the added one.
    Widget added_fact = Open(50, 175);
    ASSERT_NE(added_fact, nullptr);
    title = Child(added_fact, "pane.node_name");
    EXPECT_TRUE(ShowsFitted(title, "Fact: " + added, OnScreenBound(title, TitlePadding(title))));
    texts = TextsOf(added_fact);
    texts.title.clear();
    ExpectTexts(texts, {"", "Is precondition for:", "", "Is ADD effect of:", "\n" + op + "  " + cond + ", ",
                        "Is DEL effect of:", ""});
}

TEST(GetTopShell, FindsTheNearestWindowManagerShell) {
    Use(Commute());
    // A null widget gives null; a top-level shell is its own answer.
    EXPECT_EQ(GetTopShell(nullptr), nullptr);
    EXPECT_EQ(GetTopShell(toplevel), toplevel);
    EXPECT_EQ(GetTopShell(drawing_area), toplevel);
    EXPECT_EQ(GetTopShell(ex_t), toplevel);
    // A menu's own shell is no window-manager shell: the walk passes it.
    Widget item = XtNameToWidget(toplevel, "*option_menu.button_0");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(GetTopShell(item), toplevel);
    SendPress(3, 50, 105);
    const auto shells = PopupShells("info_dialog");
    ASSERT_EQ(shells.size(), 1u);
    // A text inside the dialog finds the dialog shell, which is nearer than toplevel.
    EXPECT_EQ(GetTopShell(XtNameToWidget(shells[0], "*add_text_w")), shells[0]);
    // TEST, not TEST_F, has no TearDown, so the dialog opened here is destroyed by hand.
    XtDestroyWidget(shells[0]);
    Pump();
}

}  // namespace
