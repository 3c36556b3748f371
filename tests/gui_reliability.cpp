// Reliability in-process: loads in a row give back all the memory and every
// server pixmap of the graph they replace, and names of 10,000 bytes reach
// every text that shows a name whole (labels and messages as much of them as
// they can hold, the lines of the exclusives panes up to their bound).
#include "guiutil.h"

#include <Xm/FileSB.h>
#include <Xm/MessageB.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMREL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TAMREL_ASAN 1
#endif

#ifdef TAMREL_ASAN
#include <sanitizer/lsan_interface.h>
// From the sanitizers' allocator interface (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

namespace {

// Bytes of heap in use by the whole process: the allocator's own count, exact
// to the byte (glibc: arena chunks plus mmapped blocks; ASan: live user bytes).
size_t HeapInUse() {
#ifdef TAMREL_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// What a count may drift by although nothing was lost: glibc counts the free
// chunks it keeps in its per-thread cache as in use; ASan counts exactly.
#ifdef TAMREL_ASAN
constexpr long kHeapSlack = 0;
#else
constexpr long kHeapSlack = 2048;
#endif

// ---- Toolkit warnings ------------------------------------------------------

// Every toolkit warning of the run, so that a test can demand there was none.
std::vector<std::string> &Warnings() {
    static std::vector<std::string> w;
    return w;
}
void RecordWarning(String message) { Warnings().push_back(message ? message : ""); }

// The long base name given on the command line: no such file can exist (a
// file name has at most 255 bytes), so start-up shows it in the file label only.
const std::string &CommandLineBase() {
    static const std::string s(10000, 'q');
    return s;
}
// Whether start-up showed the file label as it must, and what it wrote to stderr.
::testing::AssertionResult startup_file_label = ::testing::AssertionFailure() << "no start-up";
std::string startup_stderr;

void Start() {
    static bool done = false;
    if (done) return;
    done = true;
    StderrCapture capture;
    StartApp({CommandLineBase()});
    startup_file_label = ShowsFitted(file_l, "File: " + CommandLineBase(), kFileLabelPixels);
    startup_stderr = capture.Take();
    XtAppSetWarningHandler(app_context, RecordWarning);
}

// ---- The File menu's loading ------------------------------------------------

Widget FileBox() {
    std::vector<Widget> shells = PopupShells("file_sel_popup");
    return shells.empty() ? nullptr : XtNameToWidget(shells[0], "file_sel");
}

bool ShellShown(Widget shell) {
    XWindowAttributes a{};
    return XtIsRealized(shell) && XGetWindowAttributes(dpy, XtWindow(shell), &a) && a.map_state == IsViewable;
}

// "Open..." from the File menu, then OK with path as the dialog's selection,
// exactly as the file selection box hands it to its OK callbacks.
void OpenAndAccept(const std::string &path) {
    FileCB(nullptr, reinterpret_cast<XtPointer>(intptr_t{0}), nullptr);
    Pump();
    Widget box = FileBox();
    ASSERT_NE(box, nullptr) << "Open... made no file_sel box";
    ASSERT_TRUE(ShellShown(XtParent(box))) << "Open... did not show file_sel";
    XmFileSelectionBoxCallbackStruct cbs{};
    cbs.reason = XmCR_OK;
    cbs.value = XmStringCreateLocalized(const_cast<char *>(path.c_str()));
    cbs.length = XmStringLength(cbs.value);
    XtCallCallbacks(box, XmNokCallback, &cbs);
    XmStringFree(cbs.value);
    Pump();
}

// ---- Server resources --------------------------------------------------------

int x_error;
int CatchXError(Display *, XErrorEvent *e) {
    x_error = e->error_code;
    return 0;
}

// Asks the server for the geometry of a drawable; the error code it answers
// with (0 when the drawable exists), and its size when it does.
int DrawableError(Drawable d, unsigned *width = nullptr, unsigned *height = nullptr) {
    XSync(dpy, False);
    x_error = 0;
    int (*old)(Display *, XErrorEvent *) = XSetErrorHandler(CatchXError);
    Window root;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    XGetGeometry(dpy, d, &root, &x, &y, &w, &h, &border, &depth);
    XSync(dpy, False);
    XSetErrorHandler(old);
    if (width) *width = w;
    if (height) *height = h;
    return x_error;
}

std::vector<Pixmap> CurrentTiles() {
    std::vector<Pixmap> tiles;
    for (int i = 0; i < PicTileCount(); ++i) tiles.push_back(PicTile(i));
    return tiles;
}

// ---- Fixtures ------------------------------------------------------------------

// A graph with `levels` operator levels of `width` nodes each (and one fact
// level more), every node with precondition, exclusive, ADD (with conditions)
// and DEL lists, so that a load allocates every kind of record.
void WriteGraph(const TempDir &dir, const std::string &base, int levels, int width, const std::string &tag) {
    std::string opers, facts;
    auto name = [&](const char *kind, int level, int i) {
        return tag + "-" + kind + "-" + std::to_string(level) + "-" + std::to_string(i) + "-padding-to-forty-bytes";
    };
    for (int l = 0; l < levels; ++l)
        for (int i = 0; i < width; ++i) {
            opers += std::to_string(l) + "^" + name("op", l, i) + "^" + (i % 3 == 0 ? "1" : "0") + "\n";
            opers += "PRE^" + name("f", l, i) + "^" + name("f", l, (i + 1) % width) + "\n";
            opers += "EXC^" + name("op", l, (i + 1) % width) + "\n";
            opers += "ADD^" + name("f", l + 1, i) + "^" + name("f", l, i) + "^cond-b\n";
            opers += "DEL^" + name("f", l + 1, (i + 2) % width) + "\n";
        }
    for (int l = 0; l <= levels; ++l)
        for (int i = 0; i < width; ++i) {
            facts += std::to_string(l) + "^" + name("f", l, i) + "^0\n";
            if (l < levels) facts += "PRE^" + name("op", l, i) + "\n";
            facts += "EXC^" + name("f", l, (i + 1) % width) + "\n";
            if (l > 0) facts += "ADD^" + name("op", l - 1, i) + "^" + name("f", l - 1, i) + "\n";
            if (l > 0) facts += "DEL^" + name("op", l - 1, (i + width - 2) % width) + "\n";
        }
    dir.Write(base + ".opers", opers);
    dir.Write(base + ".facts", facts);
}

struct PairCase {
    std::string base;   // path without suffix
    std::string shown;  // what the file label shows after "File: "
    bool opers, facts;  // which of the two files exist
    int rows, cols;     // the extent after the load (rows -1: kept from before)
};

// Two graphs of different shapes, a pair of which only the operators file
// exists, and a pair of which neither exists.
std::vector<PairCase> ReloadCases(const TempDir &dir) {
    WriteGraph(dir, "alpha", 6, 9, "alpha");
    WriteGraph(dir, "beta", 2, 14, "beta");
    WriteGraph(dir, "half", 3, 4, "half");
    std::remove((dir.path() + "/half.facts").c_str());
    return {
        {dir.path() + "/alpha", "alpha", true, true, 6, 9},
        {dir.path() + "/gone", "gone", false, false, -1, 1},
        {dir.path() + "/beta", "beta", true, true, 2, 14},
        {dir.path() + "/half", "half", true, false, 2, 4},
    };
}

std::string DiagnosticLines(int c, int r) {
    return "\ncols: " + std::to_string(c) + "\nrows: " + std::to_string(r) + "\npixwidth x pixheight: " +
           std::to_string(c * 100) + " x " + std::to_string(r * 140 + 70) + "\nsize: " + std::to_string(2 * c * r) +
           " nodes\n";
}

}  // namespace

// ======================================================================
// Reloads
// ======================================================================

// The reader and FreeGraph alone, on tables of the test's own: after every
// FreeGraph the heap is back at its level before the load (to the byte under
// ASan; within what glibc's cache of free chunks makes the count drift).
TEST(Reload, FreeGraphGivesBackEveryByteItsLoadTook) {
    TempDir dir;
    const std::vector<PairCase> cases = ReloadCases(dir);
    const int saved_rows = rows;
    Node *ops[kTableRows] = {}, *facts[kTableRows] = {};
    StderrCapture capture;
    // One load of each first, so that whatever the C library makes once (stdio,
    // locale) exists before the counting starts.
    for (const PairCase &c : cases) {
        LoadTable((c.base + ".opers").c_str(), ops);
        LoadTable((c.base + ".facts").c_str(), facts);
        FreeGraph(ops);
        FreeGraph(facts);
    }
    const size_t start = HeapInUse();
    for (int i = 0; i < 50; ++i) {
        const PairCase &c = cases[static_cast<size_t>(i) % cases.size()];
        const size_t before = HeapInUse();
        LoadTable((c.base + ".opers").c_str(), ops);
        LoadTable((c.base + ".facts").c_str(), facts);
        const size_t loaded = HeapInUse();
        FreeGraph(ops);
        FreeGraph(facts);
        const size_t after = HeapInUse();
        EXPECT_LE(static_cast<long>(after - before), kHeapSlack)
            << "load " << i << " of " << c.base << ": " << static_cast<long>(after - before)
            << " bytes not given back";
        // The loaded graph really took memory (the paths were read).
        if (c.opers) {
            EXPECT_GT(loaded, before + 2000) << c.base;
        }
        for (int r = 0; r < kTableRows; ++r) ASSERT_TRUE(!ops[r] && !facts[r]) << "row " << r << " not emptied";
    }
    EXPECT_LE(static_cast<long>(HeapInUse() - start), kHeapSlack) << "lost over 50 loads";
    rows = saved_rows;
    const std::string err = capture.Take();
    EXPECT_NE(err.find("Cannot open file \"" + dir.path() + "/gone.opers\".\n"), std::string::npos) << err;
}

// Fifty loads through "Open..." and the file selection box's OK, alternating
// graphs and missing pairs. Each load shows the new pair, frees every server
// pixmap of the picture it replaces, and the heap does not grow from load to
// load (a graph that stayed behind would add its whole size each time; the
// LeakSanitizer lane and the check at the end catch smaller losses).
TEST(Reload, FiftyLoadsFromTheFileMenuFreeTheOldGraphAndPicture) {
    Start();
    TempDir dir;
    const std::vector<PairCase> cases = ReloadCases(dir);

    // The size of the biggest graph alone, measured as the reader takes it.
    size_t alpha_bytes;
    {
        const int saved_rows = rows;
        Node *ops[kTableRows] = {}, *facts[kTableRows] = {};
        const size_t before = HeapInUse();
        LoadTable((cases[0].base + ".opers").c_str(), ops);
        LoadTable((cases[0].base + ".facts").c_str(), facts);
        alpha_bytes = HeapInUse() - before;
        FreeGraph(ops);
        FreeGraph(facts);
        rows = saved_rows;
    }
    ASSERT_GT(alpha_bytes, 20000u);

    std::vector<size_t> heap_after_alpha;
    int expected_rows = rows;
    for (int i = 0; i < 50; ++i) {
        const PairCase &c = cases[static_cast<size_t>(i) % cases.size()];
        SCOPED_TRACE("load " + std::to_string(i) + ": " + c.base);
        const std::vector<Pixmap> old_tiles = CurrentTiles();
        ASSERT_FALSE(old_tiles.empty());

        StderrCapture capture;
        OpenAndAccept(c.base + ".facts");
        const std::string err = capture.Take();

        if (c.rows >= 0) expected_rows = c.rows;
        EXPECT_EQ(rows, expected_rows);
        EXPECT_EQ(cols, c.cols);
        EXPECT_EQ(LabelText(file_l), "File: " + c.shown);
        EXPECT_EQ(LabelText(max_level_l), "S-Max: " + std::to_string(expected_rows));
        EXPECT_EQ(LabelText(width_l), "Max-Width: " + std::to_string(c.cols));
        std::string expected_err;
        if (!c.opers) expected_err += "Cannot open file \"" + c.base + ".opers\".\n";
        if (!c.facts) expected_err += "Cannot open file \"" + c.base + ".facts\".\n";
        EXPECT_EQ(err, expected_err + DiagnosticLines(c.cols, expected_rows));
        EXPECT_FALSE(ShellShown(XtParent(FileBox()))) << "the dialog stayed up";

        // Every tile of the replaced picture is gone from the server; the new
        // picture exists at its full size.
        for (Pixmap p : old_tiles) EXPECT_EQ(DrawableError(p), BadDrawable) << "old tile " << p << " still exists";
        unsigned w = 0, h = 0;
        ASSERT_EQ(DrawableError(pixmap, &w, &h), 0);
        EXPECT_EQ(static_cast<int>(w), pix_width);
        EXPECT_EQ(static_cast<int>(h), pix_height);
        EXPECT_EQ(PicturePixel(0, 0), WhitePixel(dpy, DefaultScreen(dpy)));

        if (i % cases.size() == 0) heap_after_alpha.push_back(HeapInUse());
    }
    // The toolkit settles in the first loads (the dialog's lists, label
    // strings); from then on the level after showing the same graph stays put:
    // the toolkit's own churn stays far below one graph (measured: glibc about
    // 8 KB over the run, ASan about 100 bytes).
    ASSERT_GE(heap_after_alpha.size(), 10u);
    const size_t settled = heap_after_alpha[2];
    const long limit = kHeapSlack == 0 ? 2048 : static_cast<long>(alpha_bytes / 4);
    for (size_t k = 3; k < heap_after_alpha.size(); ++k)
        EXPECT_LT(static_cast<long>(heap_after_alpha[k]) - static_cast<long>(settled), limit)
            << "heap grew by " << static_cast<long>(heap_after_alpha[k] - settled) << " bytes over " << k - 2
            << " more rounds of loads (a graph of " << alpha_bytes << " bytes among them)";
#ifdef TAMREL_ASAN
    // Nothing the loads allocated is lost now (lsan.supp hides nothing of ours).
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found lost memory, see above";
#endif
    EXPECT_TRUE(Warnings().empty()) << Warnings().front();
}

#ifdef TAMREL_ASAN
namespace {
Node *lost_ops[kTableRows];
int lost_widest;
// A callback of ours that reads a table, as LoadGraph does; the allocations
// are made below the toolkit's callback dispatch, as all of the viewer's are.
void LoadInCallback(Widget, XtPointer client_data, XtPointer) {
    lost_widest = LoadTable(static_cast<const char *>(client_data), lost_ops);
}
}  // namespace

// The suppressions hide nothing of ours: a table that a callback loaded and
// that nothing points to any more is reported, although every allocation of
// it has the toolkit's dispatch on its stack.
TEST(Reload, LeakSanitizerStillReportsMemoryOurCallbacksLose) {
    Start();
    TempDir dir;
    WriteGraph(dir, "lost", 1, 3, "lost");
    const std::string path = dir.path() + "/lost.opers";
    const int saved_rows = rows;
    XtAddCallback(drawing_area, XmNhelpCallback, LoadInCallback, const_cast<char *>(path.c_str()));
    XtCallCallbacks(drawing_area, XmNhelpCallback, nullptr);
    XtRemoveCallback(drawing_area, XmNhelpCallback, LoadInCallback, const_cast<char *>(path.c_str()));
    rows = saved_rows;
    ASSERT_NE(lost_ops[0], nullptr);
    // Hide the only pointers to the rows from the scan, check, and take them back.
    static uintptr_t hidden[kTableRows];
    for (int r = 0; r < kTableRows; ++r) {
        hidden[r] = reinterpret_cast<uintptr_t>(lost_ops[r]) ^ 0x5a5a5a5a5a5a5a5aULL;
        lost_ops[r] = nullptr;
    }
    StderrCapture capture;
    const int found = __lsan_do_recoverable_leak_check();
    const std::string report = capture.Take();
    for (int r = 0; r < kTableRows; ++r) lost_ops[r] = reinterpret_cast<Node *>(hidden[r] ^ 0x5a5a5a5a5a5a5a5aULL);
    FreeGraph(lost_ops);
    EXPECT_NE(found, 0) << "the lost table was not reported";
    EXPECT_NE(report.find("LoadTable"), std::string::npos) << report;
    EXPECT_NE(report.find("libXt.so"), std::string::npos) << report;
}
#endif

// ======================================================================
// Names of 10,000 bytes in every text that shows a name
// ======================================================================

namespace {

std::string Long(char c) { return std::string(10000, c); }

// Operator level 0: op (exclusive with op2, which is in its row), op2.
// Fact level 0: f0 (exclusive with a name no node bears); level 1: f1 and the
// short "short". op needs f0, adds f1 and (under a long condition) "short",
// deletes f2.
const std::string kOp = Long('o'), kOp2 = Long('p'), kF0 = Long('f'), kF1 = Long('g'), kF2 = Long('h'),
                  kCond = Long('c'), kNoNode = Long('x');

void WriteLongNames(const TempDir &dir) {
    dir.Write("long.opers", Lines({"0^" + kOp + "^1", "PRE^" + kF0, "EXC^" + kOp2, "ADD^" + kF1,
                                   "ADD^short^" + kCond + "^" + kCond, "DEL^" + kF2, "0^" + kOp2 + "^0"}));
    dir.Write("long.facts", Lines({"0^" + kF0 + "^0", "PRE^" + kOp, "EXC^" + kNoNode, "1^" + kF1 + "^0",
                                   "ADD^" + kOp + "^" + kCond, "1^short^0"}));
}

std::string TextIn(Widget shell, const char *name) {
    Widget w = XtNameToWidget(shell, name);
    return w ? TextOf(w) : "<no widget>";
}

std::string XmText(XmString s) {
    char *text = nullptr;
    std::string out;
    if (s && XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) && text) out = text;
    XtFree(text);
    return out;
}

// A press of the OK button of a selection box with text typed into its field.
void ConfirmSelection(Widget box, const std::string &text) {
    XmTextSetString(XmSelectionBoxGetChild(box, XmDIALOG_TEXT), const_cast<char *>(text.c_str()));
    XEvent ev{};
    ev.xbutton.type = ButtonRelease;
    ev.xbutton.display = dpy;
    XmPushButtonCallbackStruct cbs{};
    cbs.reason = XmCR_ACTIVATE;
    cbs.event = &ev;
    cbs.click_count = 1;
    XtCallCallbacks(XmSelectionBoxGetChild(box, XmDIALOG_OK_BUTTON), XmNactivateCallback, &cbs);
    Pump();
}

}  // namespace

TEST(LongNames, StatusLabelAndPanesShowTheNameWithinTheirBounds) {
    Start();
    TempDir dir;
    WriteLongNames(dir);
    OpenAndAccept(dir.path() + "/long.facts");
    ASSERT_EQ(rows, 1);

    // Operator op, column 0 of operator level 0: its exclusive op2 on the left,
    // itself on the right.
    SendPress(1, 50, 105);
    EXPECT_TRUE(ShowsFitted(node_l, "Node: " + kOp, kLabelPixels));
    EXPECT_EQ(LabelText(level_l), "1-1");
    EXPECT_EQ(TextOf(ex_t), PaneName(kOp2) + "\n");
    EXPECT_EQ(TextOf(non_ex_t), PaneName(kOp) + "\n");

    // Fact f0: an empty line first in both panes; its exclusive names no node.
    SendPress(1, 50, 35);
    EXPECT_TRUE(ShowsFitted(node_l, "Node: " + kF0, kLabelPixels));
    EXPECT_EQ(TextOf(ex_t), "\n" + PaneName(kNoNode) + "\n");
    EXPECT_EQ(TextOf(non_ex_t), "\n" + PaneName(kF0) + "\n");

    // Operator op2, column 1: without exclusives both names are its row.
    SendPress(1, 150, 105);
    EXPECT_TRUE(ShowsFitted(node_l, "Node: " + kOp2, kLabelPixels));
    EXPECT_EQ(TextOf(ex_t), "");
    EXPECT_EQ(TextOf(non_ex_t), PaneName(kOp) + "\n" + PaneName(kOp2) + "\n");
    EXPECT_TRUE(Warnings().empty()) << Warnings().front();
}

TEST(LongNames, EffectDialogShowsTheWholeNames) {
    Start();
    TempDir dir;
    WriteLongNames(dir);
    OpenAndAccept(dir.path() + "/long.facts");

    struct Case {
        int x, y;
        std::string title, pre, add, del;
    } cases[] = {
        {50, 105, "Action: " + kOp, kF0 + "\n", "\n" + kF1 + " <= \nshort <= " + kCond + ", " + kCond + ", ",
         "\n" + kF2 + " <= "},
        {50, 35, "Fact: " + kF0, kOp + "\n", "", ""},
        {50, 175, "Fact: " + kF1, "", "\n" + kOp + "  " + kCond + ", ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.substr(0, 8));
        const size_t before = PopupShells("info_dialog").size();
        SendPress(3, c.x, c.y);
        std::vector<Widget> shells = PopupShells("info_dialog");
        ASSERT_EQ(shells.size(), before + 1);
        Widget shell = shells.back();
        EXPECT_TRUE(ShellShown(shell));
        Widget title = XtNameToWidget(shell, "pane.node_name");
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(ShowsFitted(title, c.title, OnScreenBound(title, TitlePadding(title))));
        EXPECT_EQ(TextIn(shell, "*precond_w"), c.pre);
        EXPECT_EQ(TextIn(shell, "*add_text_w"), c.add);
        EXPECT_EQ(TextIn(shell, "*del_text_w"), c.del);
        XtDestroyWidget(shell);
        Pump();
    }
    EXPECT_TRUE(Warnings().empty()) << Warnings().front();
}

TEST(LongNames, SearchListAndErrorMessageShowTheWholeName) {
    Start();
    TempDir dir;
    WriteLongNames(dir);
    OpenAndAccept(dir.path() + "/long.facts");

    // "Search Action...": the last operator level lists both long names.
    const size_t before = PopupShells("selection_popup").size();
    SearchCB(drawing_area, reinterpret_cast<XtPointer>(intptr_t{0}), nullptr);
    Pump();
    std::vector<Widget> shells = PopupShells("selection_popup");
    ASSERT_EQ(shells.size(), before + 1);
    Widget box = XtNameToWidget(shells.back(), "selection");
    ASSERT_NE(box, nullptr);
    XmStringTable items = nullptr;
    int count = 0;
    XtVaGetValues(box, XmNlistItems, &items, XmNlistItemCount, &count, NULL);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(XmText(items[0]), kOp);
    EXPECT_EQ(XmText(items[1]), kOp2);

    // A listed long name is found: op's ellipse is outlined in blue.
    const unsigned long blue = NamedPixel("Blue");
    // The left end of the ellipse's bounding box (7, 92) + (0..86, 0..26).
    EXPECT_EQ(CountPixels(4, 95, 8, 20, blue), 0);
    ConfirmSelection(box, kOp);
    EXPECT_GT(CountPixels(4, 95, 8, 20, blue), 0);

    // An unlisted long name gets the error dialog, its message as wide as the screen leaves room for.
    SearchCB(drawing_area, reinterpret_cast<XtPointer>(intptr_t{1}), nullptr);
    Pump();
    shells = PopupShells("selection_popup");
    ASSERT_FALSE(shells.empty());
    box = XtNameToWidget(shells.back(), "selection");
    ASSERT_NE(box, nullptr);
    const int padding = MessagePadding();
    const size_t errors_before = PopupShells("dialog_popup").size();
    ConfirmSelection(box, kNoNode);
    std::vector<Widget> errors = PopupShells("dialog_popup");
    ASSERT_EQ(errors.size(), errors_before + 1);
    Widget message_box = XtNameToWidget(errors.back(), "dialog");
    ASSERT_NE(message_box, nullptr);
    Widget message = XmMessageBoxGetChild(message_box, XmDIALOG_MESSAGE_LABEL);
    EXPECT_TRUE(ShowsFitted(message, "Not a valid selection: " + kNoNode, OnScreenBound(message, padding)));
    XtDestroyWidget(errors.back());
    Pump();
    EXPECT_TRUE(Warnings().empty()) << Warnings().front();
}

// The file label shows "File: " and the last "/"-piece of the base name, a
// long piece cut with "..." to 300 pixels so that the rest of the status area
// keeps its room. A file name has at most 255 bytes, so a 10,000-byte last
// piece only reaches the file label as a base name that names no file: from
// the command line (start-up), or through GraphInfo as every load calls it.
// A 10,000-byte selection in the file dialog is refused with an error dialog
// instead, its message cut at 16,384 pixels as every message is.
TEST(LongNames, FileLabelShowsTheStartOfALongLastPiece) {
    Start();
    EXPECT_TRUE(startup_file_label);
    EXPECT_EQ(startup_stderr, "Cannot open file \"" + CommandLineBase() + ".opers\".\nCannot open file \"" +
                                  CommandLineBase() + ".facts\".\n" + DiagnosticLines(1, 3));

    std::string path = "/some/dir//" + Long('n');
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    GraphInfo(buffer.data());
    EXPECT_TRUE(ShowsFitted(file_l, "File: " + Long('n'), kFileLabelPixels));

    // A path of 2,500 short pieces: the last one is shown.
    std::string deep;
    for (int i = 0; i < 2500; ++i) deep += "ab/";
    deep += "tail";
    buffer.assign(deep.begin(), deep.end());
    buffer.push_back('\0');
    GraphInfo(buffer.data());
    EXPECT_EQ(LabelText(file_l), "File: tail");

    // Through the File menu a selection of 10,000 bytes (pieces of a few bytes:
    // the system's 255-byte limit is per piece) is refused with its text (cut to the screen),
    // and the graph on show stays.
    std::string selection;
    while (selection.size() < 10000 - 6) selection += "/abcd";
    selection = selection.substr(0, 10000 - 6) + ".facts";
    ASSERT_EQ(selection.size(), 10000u);
    const std::string label = LabelText(file_l);
    const int padding = MessagePadding();
    const size_t before = PopupShells("error_dialog_popup").size();
    OpenAndAccept(selection);
    std::vector<Widget> refusals = PopupShells("error_dialog_popup");
    ASSERT_EQ(refusals.size(), before + 1);
    Widget refusal = XtNameToWidget(refusals.back(), "error_dialog");
    ASSERT_NE(refusal, nullptr);
    Widget message = XmMessageBoxGetChild(refusal, XmDIALOG_MESSAGE_LABEL);
    EXPECT_TRUE(ShowsFitted(message, "Path too long: " + selection, OnScreenBound(message, padding)));
    EXPECT_EQ(LabelText(file_l), label);
    XtDestroyWidget(refusals.back());
    XtPopdown(XtParent(FileBox()));
    Pump();
    EXPECT_TRUE(Warnings().empty()) << Warnings().front();
}
