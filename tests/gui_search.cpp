// The Search menu in-process: the lists of the selection dialogs, the blue
// outlines of a chosen name, the error dialog of a name that is not listed,
// and the dialogs going away once they are hidden. Names are chosen the way a
// user does it: text in the dialog's field and a real click on its buttons.

#include "guiutil.h"

#include <X11/extensions/XTest.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>

#include <set>

namespace {

// One graph file: levels of names, each "name" or "name*" for a node in the plan.
std::string GraphFile(const std::vector<std::vector<std::string>> &levels) {
    std::vector<std::string> lines;
    for (size_t level = 0; level < levels.size(); ++level)
        for (std::string name : levels[level]) {
            const bool used = !name.empty() && name.back() == '*';
            if (used) name.pop_back();
            lines.push_back(std::to_string(level) + "^" + name + "^" + (used ? "1" : "0"));
        }
    return Lines(lines);
}

// Fact levels 0 to 3 and operator levels 0 to 2 (rows 3, cols 4). "f" stands
// in fact levels 1, 2 (position 1) and 3; "dup" twice in fact level 3; "act"
// first in every operator level; "early" only in operator level 0; "late" and
// "mid" are the plan's operators of the last operator level.
const std::vector<std::vector<std::string>> kOpers = {
    {"act", "early"}, {"act", "bct"}, {"act", "late*", "mid*"}};
const std::vector<std::vector<std::string>> kFacts = {
    {"a", "b"}, {"f", "g"}, {"e", "f", "z"}, {"dup", "dup", "f", "k"}};

// Destroys every selection and error dialog.
void CloseDialogs() {
    for (Widget shell : PopupShells("selection_popup")) XtDestroyWidget(shell);
    for (Widget shell : PopupShells("dialog_popup")) XtDestroyWidget(shell);
    Pump();
}

class Search : public ::testing::Test {
protected:
    void SetUp() override {
        StartApp();
        Load(kOpers, kFacts);
    }
    void TearDown() override { CloseDialogs(); }
    void Load(const std::vector<std::vector<std::string>> &opers,
              const std::vector<std::vector<std::string>> &facts) {
        dir.Write("g.opers", GraphFile(opers));
        dir.Write("g.facts", GraphFile(facts));
        StderrCapture quiet;
        ReloadGraph(dir.path() + "/g");
    }
    TempDir dir;
};

std::vector<std::string> ListItems(Widget box) {
    XmStringTable items = nullptr;
    int count = -1;
    XtVaGetValues(box, XmNlistItems, &items, XmNlistItemCount, &count, NULL);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        char *text = nullptr;
        if (XmStringGetLtoR(items[i], const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) && text) out.push_back(text);
        XtFree(text);
    }
    return out;
}

std::vector<std::string> RowNames(Node *row) {
    std::vector<std::string> out;
    for (Node *n = row; n; n = n->next) out.push_back(n->name);
    return out;
}

std::string CompoundText(Widget w, const char *resource) {
    XmString s = nullptr;
    XtVaGetValues(w, resource, &s, NULL);
    char *text = nullptr;
    std::string out;
    if (s && XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) && text) out = text;
    XtFree(text);
    XmStringFree(s);
    return out;
}

Widget ErrorDialog() { return XtNameToWidget(toplevel, "*dialog"); }

int Blue(int x, int y, int width, int height) { return CountPixels(x, y, width, height, NamedPixel("Blue")); }

// Blue pixels on the outline of the fact box / operator ellipse of a cell
// (the shape with the margin of a bold line), and in the whole picture.
int BlueBox(int column, int level) { return Blue(100 * column + 8, 140 * level + 23, 85, 25); }
int BlueEllipse(int column, int level) { return Blue(100 * column + 5, 140 * level + 70 + 20, 91, 31); }
int BlueAll() { return Blue(0, 0, pix_width, pix_height); }


// One search as a user makes it, and the cells it must outline.
struct SearchCase {
    int index;    // Search item: 0 actions, 1 facts
    int pick;     // list position picked and OK clicked; negative: double-clicked; 0: typed
    std::string typed;
    std::vector<std::pair<int, int>> cells;   // (column, level) outlined; none: the error dialog
};

// A real double-click in the middle of a list item.
void DoubleClickItem(Widget list, int position) {
    XmListSetPos(list, position);
    Pump();
    Position x = 0, y = 0;
    Dimension width = 0, height = 0;
    ASSERT_TRUE(XmListPosToBounds(list, position, &x, &y, &width, &height));
    Position root_x = 0, root_y = 0;
    XtTranslateCoords(list, static_cast<Position>(x + width / 2), static_cast<Position>(y + height / 2), &root_x,
                      &root_y);
    XTestFakeMotionEvent(dpy, -1, root_x, root_y, CurrentTime);
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    }
    Pump();
}

// Each case from a clean picture: nothing on stderr, blue in exactly the
// case's cells, and the error dialog where it has none.
void ExpectSearches(const std::vector<SearchCase> &cases) {
    for (const SearchCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.index) +
                     (c.pick ? " picked " + std::to_string(c.pick) : " typed " + c.typed));
        OptionCB(nullptr, reinterpret_cast<XtPointer>(intptr_t{0}), nullptr);   // Clear Graph
        ASSERT_EQ(BlueAll(), 0);
        Widget box = OpenSearch(c.index);
        ASSERT_NE(box, nullptr);
        StderrCapture warnings;
        if (c.pick < 0)
            DoubleClickItem(XmSelectionBoxGetChild(box, XmDIALOG_LIST), -c.pick);
        else
            ChooseAndOk(box, c.typed, c.pick);
        EXPECT_EQ(warnings.Take(), "");
        EXPECT_TRUE(PopupShells("selection_popup").empty());
        int outlined = 0;
        for (auto [column, level] : c.cells) {
            const int blue = c.index == 0 ? BlueEllipse(column, level) : BlueBox(column, level);
            EXPECT_GT(blue, 0) << column << "," << level;
            outlined += blue;
        }
        EXPECT_EQ(BlueAll(), outlined);
        if (c.cells.empty()) {
            ASSERT_NE(ErrorDialog(), nullptr);
            EXPECT_EQ(CompoundText(ErrorDialog(), XmNmessageString), "Not a valid selection: " + c.typed);
        } else {
            EXPECT_EQ(ErrorDialog(), nullptr);
        }
        CloseDialogs();
    }
}
}  // namespace

TEST_F(Search, ListsNamesOfTheLastLevelInRowOrder) {
    Widget actions = OpenSearch(0);
    EXPECT_EQ(CompoundText(actions, XmNlistLabelString), "Actions");
    EXPECT_EQ(ListItems(actions), (std::vector<std::string>{"act", "late", "mid"}));
    Boolean must_match = False;
    XtVaGetValues(actions, XmNmustMatch, &must_match, NULL);
    EXPECT_TRUE(must_match);
    EXPECT_FALSE(XtIsSensitive(XmSelectionBoxGetChild(actions, XmDIALOG_HELP_BUTTON)));
    EXPECT_FALSE(XtIsSensitive(XmSelectionBoxGetChild(actions, XmDIALOG_APPLY_BUTTON)));
    EXPECT_EQ(XtParent(XtParent(actions)), toplevel);

    Widget facts = OpenSearch(1);
    EXPECT_NE(facts, actions);   // a new dialog for every choice, both open at once
    EXPECT_EQ(CompoundText(facts, XmNlistLabelString), "Facts");
    EXPECT_EQ(ListItems(facts), (std::vector<std::string>{"dup", "dup", "f", "k"}));
    EXPECT_EQ(PopupShells("selection_popup").size(), 2u);
}

// A fact of levels 1, 2 and 3: one bold blue box on each of them, and blue
// nowhere else; the names of level 3 are checked one by one.
TEST_F(Search, FactIsOutlinedOnEveryLevelThatHoldsIt) {
    ASSERT_EQ(BlueAll(), 0);
    ChooseAndOk(OpenSearch(1), "f");
    EXPECT_GT(BlueBox(0, 1), 0);
    EXPECT_GT(BlueBox(1, 2), 0);
    EXPECT_GT(BlueBox(2, 3), 0);
    EXPECT_EQ(BlueAll(), BlueBox(0, 1) + BlueBox(1, 2) + BlueBox(2, 3));
    // Level 2, position 1: the box at (110, 305), 80 by 20, drawn 2 pixels wide.
    const unsigned long blue = NamedPixel("Blue");
    EXPECT_EQ(PicturePixel(110, 305), blue);
    EXPECT_EQ(PicturePixel(190, 325), blue);
    EXPECT_EQ(PicturePixel(150, 304), blue);
    EXPECT_EQ(PicturePixel(150, 305), blue);
    EXPECT_NE(PicturePixel(150, 315), blue);
    // The window got the new picture.
    EXPECT_EQ(WindowPixel(XtWindow(drawing_area), 0, 0), PicturePixel(0, 0));
}

TEST_F(Search, OnlyTheFirstOfTwoEqualNamesIsOutlined) {
    ChooseAndOk(OpenSearch(1), "dup");
    EXPECT_GT(BlueBox(0, 3), 0);
    EXPECT_EQ(BlueBox(1, 3), 0);
    EXPECT_EQ(BlueAll(), BlueBox(0, 3));
}

// An action: one blue ellipse per operator level; the one of level 0,
// position 0 has the bounding box (7, 92), 86 by 26.
TEST_F(Search, ActionIsOutlinedOnEveryOperatorLevel) {
    ChooseAndOk(OpenSearch(0), "act");
    for (int level = 0; level < 3; ++level) EXPECT_GT(BlueEllipse(0, level), 100) << level;
    EXPECT_EQ(BlueAll(), BlueEllipse(0, 0) + BlueEllipse(0, 1) + BlueEllipse(0, 2));
    const unsigned long blue = NamedPixel("Blue");
    EXPECT_EQ(PicturePixel(7, 105), blue);    // left end of the ellipse
    EXPECT_EQ(PicturePixel(92, 105), blue);   // right end
    EXPECT_EQ(PicturePixel(50, 92), blue);    // top
    EXPECT_NE(PicturePixel(50, 105), blue);   // inside

    // A second search adds its outlines to the first.
    ChooseAndOk(OpenSearch(0), "mid");
    EXPECT_GT(BlueEllipse(2, 2), 100);
    EXPECT_GT(BlueEllipse(0, 0), 100);
}

// A name that is not listed (here one of an earlier level only), an empty
// text, and a very long typed text: nothing drawn, an error dialog with the
// text (cut where the dialog would be wider than the screen), OK only, which
// destroys it.
TEST_F(Search, UnlistedNameGetsErrorDialog) {
    const int padding = MessagePadding();
    const std::string long_name(1000, 'x');
    for (const std::string &text : {std::string("early"), std::string(), long_name}) {
        SCOPED_TRACE(text.substr(0, 10));
        ChooseAndOk(OpenSearch(0), text);
        EXPECT_EQ(BlueAll(), 0);
        Widget error = ErrorDialog();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(PopupShells("dialog_popup").size(), 1u);
        EXPECT_EQ(XtParent(XtParent(error)), toplevel);
        EXPECT_TRUE(XtIsManaged(error));
        Widget message = XmMessageBoxGetChild(error, XmDIALOG_MESSAGE_LABEL);
        EXPECT_TRUE(ShowsFitted(message, "Not a valid selection: " + text, OnScreenBound(message, padding)));
        unsigned char type = 0;
        XtVaGetValues(error, XmNdialogType, &type, NULL);
        EXPECT_EQ(type, XmDIALOG_ERROR);
        EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(error, XmDIALOG_CANCEL_BUTTON)));
        EXPECT_TRUE(XtIsManaged(XmMessageBoxGetChild(error, XmDIALOG_OK_BUTTON)));
        EXPECT_FALSE(XtIsSensitive(XmMessageBoxGetChild(error, XmDIALOG_HELP_BUTTON)));

        Click(XmMessageBoxGetChild(error, XmDIALOG_OK_BUTTON));
        EXPECT_EQ(ErrorDialog(), nullptr);
        EXPECT_TRUE(PopupShells("dialog_popup").empty());
    }
}

// Once hidden (by OK, by a mismatch, or by Cancel) a selection dialog is gone.
TEST_F(Search, HiddenSelectionDialogsAreDestroyed) {
    ChooseAndOk(OpenSearch(1), "k");
    EXPECT_TRUE(PopupShells("selection_popup").empty());
    EXPECT_EQ(XtNameToWidget(toplevel, "*selection"), nullptr);

    ChooseAndOk(OpenSearch(1), "nothing");
    EXPECT_TRUE(PopupShells("selection_popup").empty());
    ASSERT_NE(ErrorDialog(), nullptr);
    Click(XmMessageBoxGetChild(ErrorDialog(), XmDIALOG_OK_BUTTON));

    const int blue = BlueAll();
    std::vector<Widget> boxes;
    for (int i = 0; i < 3; ++i) boxes.push_back(OpenSearch(i % 2));
    EXPECT_EQ(PopupShells("selection_popup").size(), 3u);
    // The newest lies on top: cancel from the newest to the oldest.
    for (size_t left = boxes.size(); left-- > 0;) {
        Click(XmSelectionBoxGetChild(boxes[left], XmDIALOG_CANCEL_BUTTON));
        EXPECT_EQ(PopupShells("selection_popup").size(), left);
    }
    EXPECT_EQ(XtNameToWidget(toplevel, "*selection"), nullptr);
    EXPECT_EQ(BlueAll(), blue);   // Cancel draws nothing
    EXPECT_EQ(ErrorDialog(), nullptr);
}

// After "Show Plan" the used operators stand first in the last operator
// level, and the Actions list follows the row.
TEST_F(Search, ActionsListFollowsPlanOrder) {
    OptionCB(Find("*option_menu.button_1"), reinterpret_cast<XtPointer>(intptr_t{1}), nullptr);
    Pump();
    const std::vector<std::string> row = RowNames(op_table[2]);
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(std::set<std::string>(row.begin(), row.begin() + 2), (std::set<std::string>{"late", "mid"}));
    EXPECT_EQ(row[2], "act");
    EXPECT_EQ(ListItems(OpenSearch(0)), row);
}

// A graph with fact level 0 only: no operator level, so no actions to list.
TEST_F(Search, GraphWithoutOperatorLevelListsNoActions) {
    StderrCapture quiet;
    dir.Write("one.facts", GraphFile({{"p", "q"}}));
    ReloadGraph(dir.path() + "/one");   // the operators file does not exist
    ASSERT_EQ(rows, 0);
    Widget actions = OpenSearch(0);
    EXPECT_TRUE(ListItems(actions).empty());
    ChooseAndOk(actions, "p");
    ASSERT_NE(ErrorDialog(), nullptr);
    EXPECT_EQ(CompoundText(ErrorDialog(), XmNmessageString), "Not a valid selection: p");
    EXPECT_EQ(BlueAll(), 0);
    EXPECT_EQ(ListItems(OpenSearch(1)), (std::vector<std::string>{"p", "q"}));
}

// Names holding bytes that are no character of UTF-8. In a multibyte locale
// the lists show each such byte as "?", in the C locale every byte is a
// character and a name is listed as it is; either way a listed item, picked
// or typed as the list shows it, outlines the nodes of its own name. In UTF-8
// "m?n" and "m\xffn" are listed alike: a pick tells them apart, and a typed
// "m?n" is the name "m?n" itself.
TEST_F(Search, NamesOutsideTheLocaleArePickedAndFound) {
    const bool multibyte = MB_CUR_MAX > 1;
    const std::string mn = "m\xffn", xy = "x\xfey", go = "g\xe9o", ze = "z\xc3\xa9";
    Load({{"go", go}}, {{"m?n", mn, xy, ze}, {"m?n", mn, "q", xy, ze}});
    ASSERT_EQ(rows, 1);
    const std::string mn_shown = multibyte ? "m?n" : mn, xy_shown = multibyte ? "x?y" : xy,
                      go_shown = multibyte ? "g?o" : go;
    {
        StderrCapture warnings;
        EXPECT_EQ(ListItems(OpenSearch(1)), (std::vector<std::string>{"m?n", mn_shown, "q", xy_shown, ze}));
        EXPECT_EQ(ListItems(OpenSearch(0)), (std::vector<std::string>{"go", go_shown}));
        EXPECT_EQ(warnings.Take(), "");
        TearDown();
    }

    ExpectSearches({
        {1, 2, "", {{1, 0}, {1, 1}}},
        {1, 1, "", {{0, 0}, {0, 1}}},
        {1, 0, "m?n", {{0, 0}, {0, 1}}},
        {1, 0, xy_shown, {{2, 0}, {3, 1}}},
        {1, 5, "", {{3, 0}, {4, 1}}},
        {0, 2, "", {{1, 0}}},
        {0, 0, go_shown, {{1, 0}}},
        {1, 0, "m??n", {}},
    });
}

// Names holding a tab, in any locale: the lists show each tab as "?" (the
// toolkit would take it for a tab component, not drawn in the list and lost
// to the field). A listed name is found when it is picked (and OK pressed, or
// double-clicked) or typed as the list shows it; "lead?t" and "lead\tt" are
// listed alike, and the rules of names listed alike hold.
TEST_F(Search, NamesWithATabArePickedAndFound) {
    const std::string lead = "lead\tt", op = "op\tx", two = "\ttwo\t\t";
    Load({{op, "run"}}, {{lead, "plain", two}, {"plain", lead, "lead?t", two}});
    ASSERT_EQ(rows, 1);
    // Each row in name order: fact level 0 two, lead, plain; level 1 two, lead, "lead?t", plain.
    {
        StderrCapture warnings;
        EXPECT_EQ(ListItems(OpenSearch(1)), (std::vector<std::string>{"?two??", "lead?t", "lead?t", "plain"}));
        EXPECT_EQ(ListItems(OpenSearch(0)), (std::vector<std::string>{"op?x", "run"}));
        EXPECT_EQ(warnings.Take(), "");
        TearDown();
    }
    ExpectSearches({
        {1, 2, "", {{1, 0}, {1, 1}}},
        {1, -2, "", {{1, 0}, {1, 1}}},
        {1, 3, "", {{2, 1}}},
        {1, 0, "lead?t", {{2, 1}}},
        {1, -1, "", {{0, 0}, {0, 1}}},
        {1, 0, "?two??", {{0, 0}, {0, 1}}},
        {0, 1, "", {{0, 0}}},
        {0, -1, "", {{0, 0}}},
        {0, 0, "op?x", {{0, 0}}},
        {1, 0, "leadt", {}},
        {0, 0, "opx", {}},
    });
}

// Names too wide for the screen in the last fact level: the dialog is no
// wider than the screen, its buttons stay on it, and the list scrolls
// sideways instead.
TEST_F(Search, LongNamesKeepTheDialogOnTheScreen) {
    const struct {
        const char *what;
        std::vector<std::string> names;
    } cases[] = {
        {"four names of 300 bytes",
         {std::string(300, 'a'), std::string(300, 'b'), std::string(300, 'c'), std::string(300, 'd')}},
        {"one name of 40,000 bytes", {std::string(40000, 'n')}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Load(kOpers, {{"a"}, c.names});
        Widget box = OpenSearch(1);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(WithinScreen(box));
        EXPECT_EQ(ShellGeometryOf(box).width, WidthOfScreen(XtScreen(box)));
        EXPECT_TRUE(ScrollsSideways(XmSelectionBoxGetChild(box, XmDIALOG_LIST)));
        Click(XmSelectionBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
        EXPECT_TRUE(PopupShells("selection_popup").empty());
    }
}

// Short names: both dialogs have the size and place they always had, as
// measured before their width was bounded.
TEST_F(Search, ShortNamesKeepTheDialogsGeometry) {
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        Widget box = OpenSearch(index);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(ShellGeometryOf(box), (ShellGeometry{320, 249, 278, 295}));
        Click(XmSelectionBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
    }
}
