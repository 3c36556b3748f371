// Long texts in the file selection and search dialogs, with a real OK press,
// and in the node label. 32,767 bytes is the longest text one compound string
// of this Motif gives back whole: up to that length a dialog takes a text as
// it always does, a longer one is refused with an error dialog, and a list
// shows it cut with "...". Labels and messages show at most 16,384 pixels
// of text, the rest cut with "...": the toolkit's own sizing of a wider one
// wraps past 16 bits, and the label then draws nothing.

#include "guiutil.h"

#include <X11/IntrinsicP.h>
#include <X11/ShellP.h>
#include <Xm/FileSB.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr size_t kLongest = 32767;

// How a list shows a text: whole up to kLongest bytes, else cut to them with "...".
std::string Shown(const std::string &text) { return CutToBytes(text, kLongest); }

// A text of length bytes: head, then as many of fill as make it up.
std::string Padded(const std::string &head, size_t length, char fill) {
    return head + std::string(length - head.size(), fill);
}

bool PoppedUp(Widget box) { return reinterpret_cast<ShellWidget>(XtParent(box))->shell.popped_up; }

// Whether the newest error dialog of that name shows message (fitted as a
// label is); it is then closed by its OK.
::testing::AssertionResult ErrorShows(const char *shell_name, const char *name, const std::string &message) {
    const int padding = MessagePadding();
    std::vector<Widget> shells = PopupShells(shell_name);
    if (shells.empty()) return ::testing::AssertionFailure() << "no " << shell_name;
    Widget box = XtNameToWidget(shells.back(), name);
    unsigned char type = 0;
    XtVaGetValues(box, XmNdialogType, &type, NULL);
    ::testing::AssertionResult shown =
        ShowsFitted(XmMessageBoxGetChild(box, XmDIALOG_MESSAGE_LABEL), message,
                    OnScreenBound(XmMessageBoxGetChild(box, XmDIALOG_MESSAGE_LABEL), padding));
    Click(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
    if (PopupShells(shell_name).size() != shells.size() - 1)
        return ::testing::AssertionFailure() << "its OK did not close it";
    if (type != XmDIALOG_ERROR) return ::testing::AssertionFailure() << "dialog type " << int{type};
    return shown;
}

class LongText : public ::testing::Test {
protected:
    void SetUp() override { StartApp(); }
    void TearDown() override {
        for (const char *name : {"selection_popup", "dialog_popup", "error_dialog_popup"})
            for (Widget shell : PopupShells(name)) XtDestroyWidget(shell);
        if (Widget box = XtNameToWidget(toplevel, "*file_sel")) XtPopdown(XtParent(box));
        Pump();
    }
    TempDir dir;
};

}  // namespace

// A text of up to 32,767 bytes is taken as the dialog always takes it: loaded
// when its base name fits, refused as too long otherwise. A longer one is
// refused whatever its base name, with the dialog left up and the graph kept.
TEST_F(LongText, FileDialogLoadsOrRefusesByLength) {
    const std::string base = dir.WritePair("g", {"0^op^0"}, {"0^a^0", "1^b^0"});
    const std::string loaded = "\ncols: 1\nrows: 1\npixwidth x pixheight: 100 x 210\nsize: 2 nodes\n";
    struct Case {
        std::string text;
        bool loads;
    } cases[] = {
        {Padded(base + ".", kLongest, 'x'), true},         // base name g, the rest after its "."
        {Padded(base + "/", kLongest, 'y'), false},        // the base name is the whole text
        {Padded(base + ".", kLongest + 1, 'x'), false},
        {Padded(base + ".", 70000, 'x'), false},
    };
    FileCB(nullptr, reinterpret_cast<XtPointer>(intptr_t{0}), nullptr);
    Pump();
    Widget box = Find("*file_sel");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.size());
        SCOPED_TRACE(c.text.substr(base.size(), 2));
        {
            StderrCapture quiet;
            ReloadGraph(dir.path() + "/nothing");   // an empty graph: a load shows
        }
        ASSERT_EQ(fact_table[0], nullptr);
        FileCB(nullptr, reinterpret_cast<XtPointer>(intptr_t{0}), nullptr);
        Pump();
        ASSERT_TRUE(PoppedUp(box));
        XmTextSetString(XmFileSelectionBoxGetChild(box, XmDIALOG_TEXT), const_cast<char *>(c.text.c_str()));
        StderrCapture err;
        Click(XmFileSelectionBoxGetChild(box, XmDIALOG_OK_BUTTON));
        if (c.loads) {
            EXPECT_EQ(err.Take(), loaded);
            EXPECT_EQ(LabelText(file_l), "File: g");
            ASSERT_NE(fact_table[0], nullptr);
            EXPECT_STREQ(fact_table[0]->name, "a");
            EXPECT_FALSE(PoppedUp(box));
            EXPECT_TRUE(PopupShells("error_dialog_popup").empty());
        } else {
            EXPECT_EQ(err.Take(), "");
            EXPECT_EQ(fact_table[0], nullptr);
            EXPECT_TRUE(PoppedUp(box));
            EXPECT_TRUE(ErrorShows("error_dialog_popup", "error_dialog", "Path too long: " + c.text));
        }
    }
}

// The list shows a name past 32,767 bytes cut with "..."; choosing it, or
// typing a text that long, is refused with an error dialog. Up to that length
// a listed name is outlined and an unlisted one is not a valid selection.
TEST_F(LongText, SearchOutlinesOrRefusesByLength) {
    const std::string at_limit(kLongest, 'a'), past(kLongest + 1, 'b'), far_past(70000, 'c');
    dir.WritePair("g", {"0^op^0"},
                  {"0^p^0", "1^" + at_limit + "^0", "1^" + past + "^0", "1^" + far_past + "^0", "1^d^0"});
    {
        StderrCapture quiet;
        ReloadGraph(dir.path() + "/g");
    }
    ASSERT_EQ(cols, 4);
    const unsigned long blue = NamedPixel("Blue");
    auto blue_boxes = [&] { return CountPixels(0, 140, pix_width, 70, blue); };

    {
        Widget box = OpenSearch(1);
        ASSERT_NE(box, nullptr);
        XmStringTable items = nullptr;
        int count = 0;
        XtVaGetValues(box, XmNlistItems, &items, XmNlistItemCount, &count, NULL);
        const std::vector<std::string> expected = {at_limit, Shown(past), Shown(far_past), "d"};
        ASSERT_EQ(count, 4);
        for (int i = 0; i < count; ++i) {
            const std::string item = CompoundText(items[i]);
            EXPECT_TRUE(item == expected[i]) << "item " << i << ": " << item.size() << " bytes, ending \""
                                             << item.substr(item.size() - std::min<size_t>(item.size(), 10)) << "\"";
        }
        XtDestroyWidget(XtParent(box));
    }

    struct Case {
        int list_position;   // the list item chosen, or 0 for typed text
        std::string text;    // typed text
        bool outlined;       // else the message:
        std::string message;
    } cases[] = {
        {1, "", true, ""},
        {2, "", false, "Name too long: " + Shown(past)},
        {3, "", false, "Name too long: " + Shown(far_past)},
        {0, at_limit, true, ""},
        {0, std::string(kLongest, 'e'), false, "Not a valid selection: " + std::string(kLongest, 'e')},
        {0, past, false, "Name too long: " + past},
        {0, std::string(33001, 'e'), false, "Name too long: " + std::string(33001, 'e')},
        {0, far_past, false, "Name too long: " + far_past},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list_position ? "list item " + std::to_string(c.list_position)
                                     : "typed " + std::to_string(c.text.size()) + " bytes");
        OptionCB(nullptr, reinterpret_cast<XtPointer>(intptr_t{0}), nullptr);   // Clear Graph
        ASSERT_EQ(blue_boxes(), 0);
        Widget box = OpenSearch(1);
        ASSERT_NE(box, nullptr);
        ChooseAndOk(box, c.text, c.list_position);
        if (c.outlined) {
            // The box of the first fact of level 1, at (10, 165).
            EXPECT_EQ(PicturePixel(10, 165), blue);
            EXPECT_EQ(blue_boxes(), CountPixels(0, 140, 100, 70, blue));
            EXPECT_TRUE(PopupShells("dialog_popup").empty());
        } else {
            EXPECT_EQ(blue_boxes(), 0);
            EXPECT_TRUE(ErrorShows("dialog_popup", "dialog", c.message));
        }
    }
}

// node_l shows "Node: " and the name whole while it fits 16,384 pixels,
// else cut with "...", and so does the effect dialog's title. Either way it
// draws the start of its text: at the lengths here the toolkit's sizing of
// the whole text would wrap past 16 bits and draw nothing.
TEST_F(LongText, NodeLabelCutsWhatItCannotHold) {
    struct Case {
        size_t length;
        char letter;
    } cases[] = {{1000, 'a'}, {5500, 'b'}, {11000, 'c'}, {kLongest, 'd'}, {kLongest + 1, 'e'}, {70000, 'f'}};
    // One name a level, so that each press lists only its own name in the panes.
    std::vector<std::string> facts;
    for (const Case &c : cases)
        facts.push_back(std::to_string(facts.size()) + "^" + std::string(c.length, c.letter) + "^0");
    dir.WritePair("g", {"0^op^0"}, facts);
    {
        StderrCapture quiet;
        ReloadGraph(dir.path() + "/g");
    }

    // The label's first 200 pixels, where it draws the start of its text.
    Widget parent = XtParent(node_l);
    auto drawn = [&] {
        Pump();
        Position x = 0, y = 0;
        Dimension height = 0;
        XtVaGetValues(node_l, XmNx, &x, XmNy, &y, XmNheight, &height, NULL);
        return WindowPixels(XtWindow(parent), x, y, 200, height);
    };
    Pixel foreground = 0;
    XtVaGetValues(parent, XmNforeground, &foreground, NULL);

    int level = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        const std::string name(c.length, c.letter);
        SetLabel(node_l, "Node: " + name.substr(0, 100));   // a short label of the same start
        const std::vector<unsigned long> reference = drawn();
        ASSERT_GT(std::count(reference.begin(), reference.end(), foreground), 0);

        SendPress(1, 50, 140 * level + 35);
        EXPECT_TRUE(ShowsFitted(node_l, "Node: " + name, kLabelPixels));
        EXPECT_TRUE(drawn() == reference) << "the label does not show the start of its text";

        // The effect dialog's title is cut the same way, to what leaves the dialog on the screen.
        SendPress(3, 50, 140 * level++ + 35);
        std::vector<Widget> shells = PopupShells("info_dialog");
        ASSERT_FALSE(shells.empty());
        Widget title = XtNameToWidget(shells.back(), "pane.node_name");
        EXPECT_TRUE(ShowsFitted(title, "Fact: " + name, OnScreenBound(title, TitlePadding(title))));
        XtDestroyWidget(shells.back());
        Pump();
    }
}

// Dialogs whose title or message is wider than the screen: the effect dialog
// of a long name and the error dialogs of a long name, a long path and an
// unlisted text. Each is no wider than the screen and lies on it, with its
// text's start and "..." as wide as the screen leaves room for, its button on
// the screen and a message's symbol as wide as with a short text. Short texts
// keep the size and place their dialogs had before.
TEST_F(LongText, DialogsStayOnTheScreen) {
    const std::string huge(1000000, 'h'), op(40000, 'o'), listed(40000, 'n');
    dir.WritePair("g", {"0^" + op + "^0", "0^s^0"}, {"0^f^0", "0^" + huge + "^0", "1^" + listed + "^0", "1^short^0"});
    {
        StderrCapture quiet;
        ReloadGraph(dir.path() + "/g");
    }
    ASSERT_EQ(rows, 1);
    const int screen = WidthOfScreen(XtScreen(toplevel));

    auto effect = [](int x, int y) {
        return [x, y]() -> Widget {
            SendPress(3, x, y);
            Pump();
            std::vector<Widget> shells = PopupShells("info_dialog");
            return shells.empty() ? nullptr : XtNameToWidget(shells.back(), "pane");
        };
    };
    auto search = [](int pick, const std::string &typed) {
        return [pick, typed]() -> Widget {
            Widget box = OpenSearch(1);
            if (!box) return nullptr;
            ChooseAndOk(box, typed, pick);
            std::vector<Widget> shells = PopupShells("dialog_popup");
            return shells.empty() ? nullptr : XtNameToWidget(shells.back(), "dialog");
        };
    };
    const std::string path = dir.path() + "/" + std::string(300, 'p') + ".facts";
    auto refuse_path = [path]() -> Widget {
        AcceptInFileDialog(path);
        std::vector<Widget> shells = PopupShells("error_dialog_popup");
        return shells.empty() ? nullptr : XtNameToWidget(shells.back(), "error_dialog");
    };

    auto help = []() -> Widget {
        HelpCB(nullptr, nullptr, nullptr);
        Pump();
        return Find("*help_dialog");
    };

    const struct Case {
        const char *what;
        std::function<Widget()> open;   // makes the dialog and returns its box
        std::string text;               // its title or message (unchecked when empty)
        ShellGeometry before;           // for a short text, as measured before; else all 0
    } cases[] = {
        {"unlisted short text", search(0, "zz"), "Not a valid selection: zz", {354, 342, 210, 109}},
        {"short fact", effect(50, 35), "Fact: f", {0, 0, 343, 473}},
        {"short action", effect(150, 105), "Action: s", {0, 0, 343, 473}},
        {"help", help, "", {275, 306, 369, 180}},
        {"fact of 1,000,000 bytes", effect(150, 35), "Fact: " + huge, {}},
        {"action of 40,000 bytes", effect(50, 105), "Action: " + op, {}},
        {"listed name of 40,000 bytes", search(1, ""), "Name too long: " + Shown(listed), {}},
        {"unlisted text of 300 bytes", search(0, std::string(300, 'x')), "Not a valid selection: " + std::string(300, 'x'), {}},
        {"path of 300 bytes", refuse_path, "Path too long: " + path, {}},
    };
    std::map<unsigned char, Dimension> symbol_widths;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Widget box = c.open();
        ASSERT_NE(box, nullptr);
        const bool message = XmIsMessageBox(box);
        Widget label = message ? XmMessageBoxGetChild(box, XmDIALOG_MESSAGE_LABEL) : XtNameToWidget(box, "node_name");
        Widget button = message ? XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON) : XtNameToWidget(box, "Close");
        const ShellGeometry shell = ShellGeometryOf(box);
        if (c.before.width) {
            EXPECT_EQ(shell, c.before);
            if (!c.text.empty()) {
                EXPECT_EQ(LabelText(label), c.text);
            }
        } else {
            EXPECT_GE(shell.x, 0);
            EXPECT_LE(shell.x + shell.width, screen) << shell;
            EXPECT_TRUE(ShowsFitted(label, c.text, OnScreenBound(label, message ? MessagePadding() : TitlePadding(label))));
        }
        Dimension width = 0;
        XtVaGetValues(button, XmNwidth, &width, NULL);
        Position left = 0, top = 0;
        XtTranslateCoords(button, 0, 0, &left, &top);
        EXPECT_GE(left, 0);
        EXPECT_LE(left + width, screen);
        if (message) {
            // The symbol of each kind of dialog keeps the width of its first dialog.
            Dimension symbol = 0;
            unsigned char type = 0;
            XtVaGetValues(XmMessageBoxGetChild(box, XmDIALOG_SYMBOL_LABEL), XmNwidth, &symbol, NULL);
            XtVaGetValues(box, XmNdialogType, &type, NULL);
            EXPECT_EQ(symbol, symbol_widths.emplace(type, symbol).first->second);
        }
        XtDestroyWidget(XtParent(box));
        Pump();
    }
}
