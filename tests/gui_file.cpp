// The File and Help menus in-process: loading a pair through the file
// selection dialog's OK, the base name cut out of the selected path, the
// status labels and diagnostic lines, refused selections, Cancel, and the two
// dialogs that are made once and kept.

#include "guiutil.h"

#include <X11/IntrinsicP.h>
#include <X11/ShellP.h>
#include <X11/extensions/XTest.h>
#include <Xm/FileSB.h>
#include <Xm/MessageB.h>
#include <Xm/ScrollBar.h>
#include <Xm/Text.h>

#include <cstring>
#include <sstream>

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

// Writes base.opers and base.facts under dir; returns the full base name.
std::string WritePair(const TempDir &dir, const std::string &base,
                      const std::vector<std::vector<std::string>> &opers,
                      const std::vector<std::vector<std::string>> &facts) {
    dir.Write(base + ".opers", GraphFile(opers));
    dir.Write(base + ".facts", GraphFile(facts));
    return dir.path() + "/" + base;
}

// Opers levels of at most 4 nodes, fact levels of at most 7: cols 7, rows 2.
const std::vector<std::vector<std::string>> kBlocksOpers = {{"o1", "o2", "o3", "o4"}, {"p1", "p2"}};
const std::vector<std::vector<std::string>> kBlocksFacts = {
    {"a", "b"}, {"c", "d", "e", "f", "g", "h", "i"}, {"j"}};

Widget FileDialog() {
    FileCB(nullptr, reinterpret_cast<XtPointer>(intptr_t{0}), nullptr);
    Pump();
    return Find("*file_sel");
}

// Filters the box into a directory as the user does: the filter text, then a
// real click on Filter.
void FilterInto(Widget box, const std::string &directory) {
    XmTextSetString(XmFileSelectionBoxGetChild(box, XmDIALOG_FILTER_TEXT), const_cast<char *>((directory + "/*").c_str()));
    Click(XmFileSelectionBoxGetChild(box, XmDIALOG_APPLY_BUTTON));
}

bool PoppedUp(Widget box) {
    return reinterpret_cast<ShellWidget>(XtParent(box))->shell.popped_up;
}

int ScrollValue(Widget bar) {
    int value = -1;
    XtVaGetValues(bar, XmNvalue, &value, NULL);
    return value;
}

int ScrollMaximum(Widget bar) {
    int value = -1;
    XtVaGetValues(bar, XmNmaximum, &value, NULL);
    return value;
}

std::string Labels() {
    return LabelText(file_l) + "|" + LabelText(max_level_l) + "|" + LabelText(width_l) + "|" +
           LabelText(node_l) + "|" + LabelText(level_l) + "|" + LabelText(used_display_l);
}

std::string MessageOf(Widget box) {
    XmString s = nullptr;
    XtVaGetValues(box, XmNmessageString, &s, NULL);
    // Every segment, with each line break as a newline.
    XmString separator = XmStringSeparatorCreate();
    Arg args[3];
    XtSetArg(args[0], XmNincludeStatus, XmINSERT);
    XtSetArg(args[1], XmNpattern, "\n");
    XtSetArg(args[2], XmNsubstitute, separator);
    XmParseMapping table[1] = {XmParseMappingCreate(args, 3)};
    char *text = s ? static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, table, 1,
                                                          XmOUTPUT_ALL))
                   : nullptr;
    XmParseMappingFree(table[0]);
    XmStringFree(separator);
    std::string out = text ? text : "";
    XtFree(text);
    XmStringFree(s);
    return out;
}

// The graph on show, as identity: the first node of each table and the picture.
struct Shown {
    Node *op;
    Node *fact;
    Pixmap picture;
    std::string labels;
    bool operator==(const Shown &o) const {
        return op == o.op && fact == o.fact && picture == o.picture && labels == o.labels;
    }
};
Shown Current() { return {op_table[0], fact_table[0], pixmap, Labels()}; }

class FileMenu : public ::testing::Test {
protected:
    void SetUp() override { StartApp(); }
    TempDir dir;
};

}  // namespace

// The base name is the selected text up to its first "." after any leading
// dots, wherever that "." stands; the file label shows its last "/"-piece.
TEST_F(FileMenu, BaseNameIsCutAtTheFirstDot) {
    const std::string t = dir.path();
    struct Case {
        std::string selection, base, label;
    } cases[] = {
        {t + "/graphs/blocks.facts", t + "/graphs/blocks", "File: blocks"},
        {t + "/graphs/blocks.opers", t + "/graphs/blocks", "File: blocks"},
        {t + "/set.2/blocks.facts", t + "/set", "File: set"},
        {"./blocks.facts", "/blocks", "File: blocks"},
        {t + "/graphs/", t + "/graphs/", "File: graphs"},
        {"/.x", "/", "File: "},   // no piece left for the label
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selection);
        const std::string err = AcceptInFileDialog(c.selection);
        EXPECT_EQ(err.substr(0, err.find("\ncols:")),
                  "Cannot open file \"" + c.base + ".opers\".\nCannot open file \"" + c.base + ".facts\".\n");
        EXPECT_EQ(file_name, c.base + ".facts");
        EXPECT_EQ(LabelText(file_l), c.label);
    }
}

// A directory without "." in the selection field reads the hidden pair in it.
TEST_F(FileMenu, DirectoryWithoutDotLoadsItsHiddenPair) {
    WritePair(dir, "graphs/", kBlocksOpers, kBlocksFacts);
    const std::string err = AcceptInFileDialog(dir.path() + "/graphs/");
    EXPECT_EQ(err, "\ncols: 7\nrows: 2\npixwidth x pixheight: 700 x 350\nsize: 28 nodes\n");
    EXPECT_EQ(LabelText(file_l), "File: graphs");
    ASSERT_NE(fact_table[1], nullptr);
    EXPECT_STREQ(fact_table[1]->name, "c");
}

TEST_F(FileMenu, LoadRebuildsPictureLabelsAndScrollBars) {
    const std::string base = WritePair(dir, "graphs/blocks", kBlocksOpers, kBlocksFacts);
    const std::string err = AcceptInFileDialog(base + ".opers");
    // The widest level decides the width: 7 fact nodes against 4 operators.
    EXPECT_EQ(err, "\ncols: 7\nrows: 2\npixwidth x pixheight: 700 x 350\nsize: 28 nodes\n");
    EXPECT_EQ(file_name, base + ".facts");
    EXPECT_EQ(Labels(), "File: blocks|S-Max: 2|Max-Width: 7|No node chosen|0-0|-");
    EXPECT_EQ(cols, 7);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(pix_width, 700);
    EXPECT_EQ(pix_height, 350);
    EXPECT_EQ(ScrollMaximum(vsb), 5);
    EXPECT_EQ(ScrollMaximum(hsb), 7);
    EXPECT_FALSE(PoppedUp(Find("*file_sel")));
    EXPECT_TRUE(XtIsManaged(Find("*file_sel")));   // only its shell goes down

    // The new graph is drawn: the first fact box at (10, 25) and the last
    // fact level's box at (10, 305); nothing past the seventh column.
    const unsigned long black = BlackPixel(dpy, DefaultScreen(dpy));
    EXPECT_EQ(PicturePixel(10, 25), black);
    EXPECT_EQ(PicturePixel(610, 165), black);
    EXPECT_EQ(PicturePixel(10, 305), black);
    EXPECT_EQ(PicturePixel(110, 305), WhitePixel(dpy, DefaultScreen(dpy)));
}

// Both files missing: the old graph is gone, cols 1, rows kept, a white strip.
TEST_F(FileMenu, LoadOfMissingFilesLeavesWhiteStrip) {
    AcceptInFileDialog(WritePair(dir, "four", {{"o"}, {"o"}, {"o"}}, {{"a", "b", "c"}, {"a"}, {"a"}, {"a"}}) + ".facts");
    ASSERT_EQ(rows, 3);
    const std::string missing = dir.path() + "/nothing/here";
    const std::string err = AcceptInFileDialog(missing + ".facts");
    EXPECT_EQ(err, "Cannot open file \"" + missing + ".opers\".\nCannot open file \"" + missing +
                       ".facts\".\n\ncols: 1\nrows: 3\npixwidth x pixheight: 100 x 490\nsize: 6 nodes\n");
    EXPECT_EQ(Labels(), "File: here|S-Max: 3|Max-Width: 1|No node chosen|0-0|-");
    for (int i = 0; i < kTableRows; ++i) {
        EXPECT_EQ(op_table[i], nullptr);
        EXPECT_EQ(fact_table[i], nullptr);
    }
    EXPECT_EQ(pix_width, 100);
    EXPECT_EQ(pix_height, 490);
    EXPECT_EQ(PicTileCount(), 1);
    const unsigned long white = WhitePixel(dpy, DefaultScreen(dpy));
    EXPECT_EQ(CountPixels(0, 0, 100, 490, white), 100 * 490);
    // The window: the white strip at its left, its own background right of it.
    Pump();
    EXPECT_EQ(WindowPixel(XtWindow(drawing_area), 50, 50), white);
    EXPECT_EQ(WindowPixel(XtWindow(drawing_area), 99, 489), white);
    EXPECT_NE(WindowPixel(XtWindow(drawing_area), 150, 50), white);
}

// A load right after an inspection and a scroll puts the node labels, the
// panes and the scroll state back to a fresh view.
TEST_F(FileMenu, LoadAfterInspectionResetsLabelsPanesAndScrolling) {
    std::vector<std::string> wide;
    for (int i = 0; i < 12; ++i) wide.push_back("w" + std::to_string(10 + i));
    const std::string base = WritePair(dir, "deep", {{"o"}, {"o"}, {"o"}, {"o"}},
                                       {wide, {"a"}, {"a"}, {"a"}, {"a"}});
    AcceptInFileDialog(base + ".facts");
    ASSERT_EQ(rows, 4);
    ASSERT_EQ(cols, 12);
    SendPress(1, 150, 35);   // fact level 0, column 1
    ASSERT_NE(LabelText(node_l), "No node chosen");
    ASSERT_NE(TextOf(non_ex_t), "");
    XmScrollBarSetValues(hsb, 2, 9, 1, 8, True);
    XmScrollBarSetValues(vsb, 1, 8, 1, 7, True);
    ASSERT_EQ(pix_hoffset, 200);
    ASSERT_EQ(pix_voffset, 70);

    AcceptInFileDialog(base + ".facts");
    EXPECT_EQ(LabelText(node_l), "No node chosen");
    EXPECT_EQ(LabelText(level_l), "0-0");
    EXPECT_EQ(LabelText(used_display_l), "-");
    EXPECT_EQ(TextOf(ex_t), "");
    EXPECT_EQ(TextOf(non_ex_t), "");
    EXPECT_EQ(ScrollValue(hsb), 0);
    EXPECT_EQ(ScrollValue(vsb), 0);
    EXPECT_EQ(pix_hoffset, 0);
    EXPECT_EQ(pix_voffset, 0);
}

// A selection that gives no base name changes nothing and leaves the dialog up.
TEST_F(FileMenu, SelectionWithoutBaseNameChangesNothing) {
    AcceptInFileDialog(WritePair(dir, "blocks", kBlocksOpers, kBlocksFacts) + ".facts");
    const Shown before = Current();
    const std::string kept_name = file_name;
    for (const char *text : {".", "..", "...", ""}) {
        SCOPED_TRACE(std::string("selection \"") + text + "\"");
        EXPECT_EQ(AcceptInFileDialog(text), "");
        EXPECT_TRUE(Current() == before);
        EXPECT_EQ(file_name, kept_name);
        EXPECT_TRUE(XtIsManaged(Find("*file_sel")));
        EXPECT_TRUE(PoppedUp(Find("*file_sel")));
    }
}

// file_name holds the base name with ".opers" or ".facts": a base name of 249
// bytes fits and is read; one byte more is refused before anything is freed,
// with an error dialog naming the whole selection. No shortened path is opened.
TEST_F(FileMenu, BaseNameTooLongForFileNameIsRefused) {
    const std::string prefix = dir.path() + "/";

    const std::string fits = prefix + std::string(249 - prefix.size(), 'a');
    const std::string err = AcceptInFileDialog(fits + ".facts");
    EXPECT_EQ(err.substr(0, err.find("\ncols:")),
              "Cannot open file \"" + fits + ".opers\".\nCannot open file \"" + fits + ".facts\".\n");
    EXPECT_EQ(file_name, fits + ".facts");

    AcceptInFileDialog(WritePair(dir, "blocks", kBlocksOpers, kBlocksFacts) + ".facts");
    const Shown loaded = Current();
    ASSERT_EQ(XtNameToWidget(toplevel, "*error_dialog"), nullptr);
    for (size_t length : {250u, 300u}) {
        SCOPED_TRACE(length);
        const std::string selection = prefix + std::string(length - prefix.size(), 'b') + ".facts";
        EXPECT_EQ(AcceptInFileDialog(selection), "");
        EXPECT_TRUE(Current() == loaded);
        EXPECT_TRUE(PoppedUp(Find("*file_sel")));
        Widget error = XtNameToWidget(toplevel, "*error_dialog");
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(XtIsManaged(error));
        Widget message = XmMessageBoxGetChild(error, XmDIALOG_MESSAGE_LABEL);
        EXPECT_TRUE(ShowsFitted(message, "Path too long: " + selection, OnScreenBound(message, MessagePadding())));
        unsigned char type = 0;
        XtVaGetValues(error, XmNdialogType, &type, NULL);
        EXPECT_EQ(type, XmDIALOG_ERROR);
        EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(error, XmDIALOG_CANCEL_BUTTON)));
        // Its OK takes it away for good.
        Click(XmMessageBoxGetChild(error, XmDIALOG_OK_BUTTON));
        EXPECT_EQ(XtNameToWidget(toplevel, "*error_dialog"), nullptr);
        EXPECT_TRUE(PopupShells("error_dialog_popup").empty());
    }
}

TEST_F(FileMenu, CancelChangesNothing) {
    AcceptInFileDialog(WritePair(dir, "blocks", kBlocksOpers, kBlocksFacts) + ".facts");
    const Shown before = Current();
    Widget box = FileDialog();
    ASSERT_TRUE(PoppedUp(box));
    StderrCapture err;
    Click(XmFileSelectionBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
    EXPECT_EQ(err.Take(), "");
    EXPECT_FALSE(XtIsManaged(box));
    EXPECT_TRUE(Current() == before);
    EXPECT_EQ(PicturePixel(10, 25), BlackPixel(dpy, DefaultScreen(dpy)));
}

// "Open..." shows the same dialog every time, its Help button greyed out;
// "Help" shows the same help dialog every time.
TEST_F(FileMenu, DialogsAreMadeOnceAndReused) {
    Widget first = FileDialog();
    XtUnmanageChild(first);
    Widget second = FileDialog();
    EXPECT_EQ(first, second);
    EXPECT_EQ(PopupShells("file_sel_popup").size(), 1u);
    EXPECT_FALSE(XtIsSensitive(XmFileSelectionBoxGetChild(second, XmDIALOG_HELP_BUTTON)));
    EXPECT_TRUE(XtIsManaged(second));
    EXPECT_TRUE(PoppedUp(second));
    XtUnmanageChild(second);

    HelpCB(nullptr, nullptr, nullptr);
    Pump();
    Widget help = Find("*help_dialog");
    // OK takes it down by itself.
    Click(XmMessageBoxGetChild(help, XmDIALOG_OK_BUTTON));
    EXPECT_FALSE(XtIsManaged(help));
    HelpCB(nullptr, nullptr, nullptr);
    Pump();
    EXPECT_EQ(Find("*help_dialog"), help);
    EXPECT_EQ(PopupShells("help_dialog_popup").size(), 1u);
    EXPECT_TRUE(XtIsManaged(help));
    EXPECT_TRUE(PoppedUp(help));
    XtUnmanageChild(help);
}

TEST_F(FileMenu, HelpTextHasItsSevenLines) {
    HelpCB(nullptr, nullptr, nullptr);
    Pump();
    Widget help = Find("*help_dialog");
    std::vector<std::string> lines;
    std::istringstream in(MessageOf(help));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::vector<std::string> expected = {
        "To get general information on a node, point",
        "with the mouse on it and press the left mouse button.",
        "To get information on conditional ADD or DEL edges",
        "press the right mouse button on the node.",
        "You can clean one node with the middle mouse button.",
        "For more help have a look at the Orskal homepage:",
        "https://tamrel.example.org/help",
    };
    EXPECT_EQ(lines, expected);
    unsigned char type = 0;
    XtVaGetValues(help, XmNdialogType, &type, NULL);
    EXPECT_EQ(type, XmDIALOG_INFORMATION);
    XtUnmanageChild(help);
}

// The label shows the last "/"-piece, or nothing when there is none; the path
// is cut in place at the "/" that ends each piece.
TEST_F(FileMenu, GraphInfoShowsLastPiece) {
    struct Case {
        const char *path, *label;
    } cases[] = {
        {"graphs/blocks", "File: blocks"}, {"a//b/", "File: b"}, {"/", "File: "},
        {"///", "File: "},                 {"", "File: "},       {"plain", "File: plain"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<char> path(c.path, c.path + strlen(c.path) + 1);
        GraphInfo(path.data());
        EXPECT_EQ(LabelText(file_l), c.label);
    }
    char path[] = "x/yy/z";
    GraphInfo(path);
    EXPECT_EQ(std::string(path, sizeof path), std::string("x\0yy\0z\0", 7));

    // A piece longer than any fixed buffer is shown from its start, cut with
    // "..." to what the left column gives the file label.
    std::string long_piece(1000, 'p');
    std::vector<char> long_path(long_piece.begin(), long_piece.end());
    long_path.push_back('\0');
    GraphInfo(long_path.data());
    EXPECT_TRUE(ShowsFitted(file_l, "File: " + long_piece, kFileLabelPixels));
    EXPECT_NE(LabelText(file_l), "File: " + long_piece);
    EXPECT_EQ(LabelText(max_level_l), "S-Max: " + std::to_string(rows));
    EXPECT_EQ(LabelText(width_l), "Max-Width: " + std::to_string(cols));
}

// A label shows a text whole as long as it is no wider than the label's bound,
// also where the text leaves less room under the bound than "..." takes; only
// a wider text is cut. Widths are those of the label's own font: the file
// label (300 pixels) after a real load of a pair named with runs of "f" and
// of "m", and node_l (16,384) after a press on facts named so.
TEST_F(FileMenu, LabelsShowWholeATextThatFitsTheirBound) {
    struct Label {
        Widget label;
        const char *prefix;
        int bound;
    };
    for (const Label &l : {Label{file_l, "File: ", kFileLabelPixels}, Label{node_l, "Node: ", kLabelPixels}}) {
        SCOPED_TRACE(l.prefix);
        const long mark = LabelTextWidth(l.label, "...");
        ASSERT_GT(mark, 0);
        for (char fill : {'f', 'm'}) {
            SCOPED_TRACE(fill);
            // The names whose label text is wider than the bound less the
            // mark: those up to the bound are shown whole, then the first past it.
            std::string name;
            while (LabelTextWidth(l.label, l.prefix + name + fill) <= l.bound - mark) name += fill;
            std::vector<std::string> names;
            do {
                name += fill;
                names.push_back(name);
            } while (LabelTextWidth(l.label, l.prefix + name) <= l.bound);
            ASSERT_GE(names.size(), 2u);
            for (const std::string &n : names) {
                SCOPED_TRACE(n.size());
                const long width = LabelTextWidth(l.label, l.prefix + n);
                if (l.label == file_l) {
                    StderrCapture quiet;
                    ReloadGraph(WritePair(dir, n, {{"o"}}, {{"a"}, {"b"}}));
                } else {
                    StderrCapture quiet;
                    ReloadGraph(WritePair(dir, "g", {{"o"}}, {{n}, {"b"}}));
                    SendPress(1, 50, 35);
                }
                EXPECT_TRUE(ShowsFitted(l.label, l.prefix + n, l.bound));
                if (width <= l.bound) {
                    EXPECT_EQ(LabelText(l.label), l.prefix + n) << width << " pixels";
                }
            }
        }
    }
}

// A file name too wide for the screen: the dialog is no wider than the screen
// and its buttons stay on it, both when the user filters into its directory
// while the dialog is up and when the dialog opens there again; the file list
// scrolls sideways instead. A name that only makes the dialog grow past the
// screen's right edge narrows it where it stands, and the dialog opens again
// whole, placed on the screen. Back among short names the dialog has the
// size and place it always had (measured before its width was bounded).
TEST_F(FileMenu, LongFileNameKeepsTheDialogOnTheScreen) {
    dir.Write("short/g.facts", "");
    dir.Write("short/g.opers", "");
    dir.Write("long/" + std::string(202, 'x') + ".facts", "");   // a 208-byte name
    dir.Write("wide/" + std::string(170, 'w') + ".facts", "");   // fits, but not where it grows
    const ShellGeometry short_geometry{320, 210, 278, 372};

    Widget box = FileDialog();
    XmString mask = nullptr;
    XtVaGetValues(box, XmNdirMask, &mask, NULL);
    FilterInto(box, dir.path() + "/short");
    Click(XmFileSelectionBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
    box = FileDialog();
    EXPECT_EQ(ShellGeometryOf(box), short_geometry);

    const struct {
        const char *subdir;
        bool scrolls;   // too wide for the screen: the list scrolls sideways
    } cases[] = {{"long", true}, {"wide", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.subdir);
        FilterInto(box, dir.path() + "/" + c.subdir);
        EXPECT_TRUE(WithinScreen(box));
        if (c.scrolls) {
            EXPECT_TRUE(ScrollsSideways(XmFileSelectionBoxGetChild(box, XmDIALOG_LIST)));
        }
        Click(XmFileSelectionBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
        box = FileDialog();   // opens again on that directory
        EXPECT_TRUE(WithinScreen(box));
        if (c.scrolls) {
            EXPECT_TRUE(ScrollsSideways(XmFileSelectionBoxGetChild(box, XmDIALOG_LIST)));
        }

        FilterInto(box, dir.path() + "/short");
        Click(XmFileSelectionBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
        box = FileDialog();
        EXPECT_EQ(ShellGeometryOf(box), short_geometry);
    }

    // The directory the dialog had, for the other tests.
    XtVaSetValues(box, XmNdirMask, mask, NULL);
    XmStringFree(mask);
    XtUnmanageChild(box);
    Pump();
}
