// Very wide and very large pictures: the size arithmetic of start-up and
// loading in 64 bits with its limits, the refusal of a picture that cannot be
// made, the diagnostic lines of huge grids, and presses on nodes far past
// column 32,767 of a level of 32,800 facts.
#include "guiutil.h"

#include <Xm/ScrollBar.h>
#include <Xm/Text.h>

#include <climits>
#include <cstdio>

namespace {

TEST(PictureSize, SizesCountsAndLimitsIn64Bits) {
    constexpr uint64_t kAnySpace = SIZE_MAX, k32BitSpace = UINT32_MAX;
    struct Case {
        int cols, rows;
        uint64_t max_bytes;
        int64_t width, height, nodes;
        bool fits;
    } cases[] = {
        {9, 3, kAnySpace, 900, 490, 54, true},                         // no graph
        {1, 0, kAnySpace, 100, 70, 0, true},                           // one fact
        {400, 1, kAnySpace, 40000, 210, 800, true},                    // two tiles
        {0, 3, kAnySpace, 0, 490, 0, false},                           // no column at all
        // The widest picture and one column more.
        {static_cast<int>(kMaxColumns), 1, kAnySpace, kMaxPictureWidth, 210, 2 * kMaxColumns, true},
        {static_cast<int>(kMaxColumns) + 1, 1, kAnySpace, kMaxPictureWidth + 100, 210, 2 * kMaxColumns + 2, false},
        // Where cols x 100 no longer fits an int, and the largest cols.
        {21474837, 1, kAnySpace, 2147483700LL, 210, 42949674LL, false},
        {INT_MAX, 199, kAnySpace, 214748364700LL, 27930, 854698491506LL, false},
        // A count past an int in a picture that fits.
        {5395690, 199, kAnySpace, 539569000LL, 27930, 2147484620LL, true},
        // The protocol's tallest pixmap and one band more (the 200 levels of the
        // tables stop at 27,930 pixels, so only the check itself meets these).
        {1, 233, kAnySpace, 100, 32690, 466, true},
        {1, 234, kAnySpace, 100, 32830, 468, false},
        // The bytes of the picture against a 32-bit address space, at 4 bytes a pixel.
        {327, 199, k32BitSpace, 32700, 27930, 130146, true},
        {400, 199, k32BitSpace, 40000, 27930, 159200, false},
        // Exactly the bytes there are, and one byte short.
        {1, 0, 28000, 100, 70, 0, true},
        {1, 0, 27999, 100, 70, 0, false},
    };
    for (const Case &c : cases) {
        const PictureSize size = PictureSizeOf(c.cols, c.rows);
        EXPECT_EQ(size.width, c.width) << c.cols << " x " << c.rows;
        EXPECT_EQ(size.height, c.height) << c.cols << " x " << c.rows;
        EXPECT_EQ(size.nodes, c.nodes) << c.cols << " x " << c.rows;
        EXPECT_EQ(PictureFits(size.width, size.height, 4, c.max_bytes), c.fits) << c.cols << " x " << c.rows << " in " << c.max_bytes;
    }
    // Fewer bytes a pixel let a larger picture into the same space.
    EXPECT_TRUE(PictureFits(40000, 27930, 2, k32BitSpace));
    EXPECT_FALSE(PictureFits(100, 70, 0));
    EXPECT_FALSE(PictureFits(-100, 70, 4));
}

// Sets cols and rows for one call, and puts them back.
template <typename F>
void WithGrid(int c, int r, F f) {
    const int kept_cols = cols, kept_rows = rows;
    cols = c;
    rows = r;
    f();
    cols = kept_cols;
    rows = kept_rows;
}

TEST(PictureSize, DiagnosticLinesShowTheTrueSizes) {
    StartApp();
    struct Case {
        int cols, rows;
        const char *lines;
    } cases[] = {
        {9, 3, "\ncols: 9\nrows: 3\npixwidth x pixheight: 900 x 490\nsize: 54 nodes\n"},
        {21474837, 1, "\ncols: 21474837\nrows: 1\npixwidth x pixheight: 2147483700 x 210\nsize: 42949674 nodes\n"},
        {5395690, 199, "\ncols: 5395690\nrows: 199\npixwidth x pixheight: 539569000 x 27930\nsize: 2147484620 nodes\n"},
    };
    for (const Case &c : cases) {
        StderrCapture err;
        WithGrid(c.cols, c.rows, [] { WriteDiagnostics(); });
        EXPECT_EQ(err.Take(), c.lines);
    }
}

TEST(PictureSize, SizePictureSetsTheSizeOrNoneAtAll) {
    StartApp();
    const int kept_width = pix_width, kept_height = pix_height;
    struct Case {
        int cols, rows, width, height;
    } cases[] = {
        {4, 2, 400, 350},
        {static_cast<int>(kMaxColumns), 199, static_cast<int>(kMaxPictureWidth), 27930},
        {21474837, 1, 0, 0},
        {static_cast<int>(kMaxColumns) + 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        WithGrid(c.cols, c.rows, [] { SizePicture(); });
        EXPECT_EQ(pix_width, c.width) << c.cols << " x " << c.rows;
        EXPECT_EQ(pix_height, c.height) << c.cols << " x " << c.rows;
    }
    pix_width = kept_width;
    pix_height = kept_height;
}

// The previous error handler, called after the count of requests is written.
XtErrorHandler default_error;
unsigned long requests_before;
void CountingError(String message) {
    fprintf(stderr, "requests: %lu\n", NextRequest(dpy) - requests_before);
    default_error(message);
}

TEST(PictureSize, PictureTooLargeIsRefusedBeforeAnyRequest) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int c : {21474837, static_cast<int>(kMaxColumns) + 1, INT_MAX}) {
        EXPECT_EXIT(
            {
                StartApp();
                cols = c;
                rows = 1;
                SizePicture();
                XSync(dpy, False);
                default_error = XtAppSetErrorHandler(app_context, CountingError);
                requests_before = NextRequest(dpy);
                CreatePixmap();
                exit(5);
            },
            ::testing::ExitedWithCode(1), "(^|\n)requests: 0\nError: Can't create pixmap\\.\n$")
            << c;
    }
}

// ======================================================================
// A level of 32,800 facts and no operators file: 3,280,000 x 70 pixels
// ======================================================================

constexpr int kFacts = 32800;

std::string FactName(int column) {
    char name[16];
    snprintf(name, sizeof name, "f%05d", column);
    return name;
}

class WideLevel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StartApp();
        std::vector<std::string> facts;
        for (int c = 0; c < kFacts; ++c) {
            facts.push_back("0^" + FactName(c) + "^0");
            if (c == kFacts - 1 || c == 32790) facts.push_back("PRE^op-a^op-b");
        }
        dir = new TempDir;
        dir->Write("wide.facts", Lines(facts));
        StderrCapture quiet;  // the missing operators file
        ReloadGraph(dir->path() + "/wide");
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static TempDir *dir;
};
TempDir *WideLevel::dir = nullptr;

int Maximum(Widget bar) {
    int maximum = 0;
    XtVaGetValues(bar, XmNmaximum, &maximum, NULL);
    return maximum;
}

TEST_F(WideLevel, EveryDrawnNodeCanBeHitAtAnyColumn) {
    ASSERT_EQ(cols, kFacts);
    ASSERT_EQ(rows, 0);
    ASSERT_EQ(pix_width, kFacts * 100);
    ASSERT_EQ(pix_height, 70);
    EXPECT_EQ(Maximum(hsb), kFacts);
    int slider = 0, value = 0, increment = 0, page = 0;
    XmScrollBarGetValues(hsb, &value, &slider, &increment, &page);
    ASSERT_GT(slider, 0);
    const int end = kFacts - slider;

    const unsigned long black = NamedPixel("Black");
    Window win = XtWindow(drawing_area);
    struct Case {
        int scroll, column;
    } cases[] = {
        {end, kFacts - 1},  // the last node, with the view at the end
        {32785, 32790},
        {32765, 32767},
        {32765, 32768},  // the first column past 16 bits
    };
    for (const Case &c : cases) {
        XmScrollBarSetValues(hsb, c.scroll, slider, increment, page, True);
        Pump();
        XmScrollBarGetValues(hsb, &value, &slider, &increment, &page);
        ASSERT_EQ(value, c.scroll);
        ASSERT_EQ(pix_hoffset, c.scroll * 100);
        const int x = c.column * 100 + 50 - pix_hoffset;
        ASSERT_GE(x, 0);
        ASSERT_LT(x, static_cast<int>(view_width));

        // The node is drawn, in the picture and in the window.
        EXPECT_EQ(PicturePixel(c.column * 100 + 10, 25), black) << c.column;
        EXPECT_EQ(WindowPixel(win, x - 40, 25), black) << c.column;

        SendPress(1, x, 35);
        EXPECT_EQ(LabelText(node_l), "Node: " + FactName(c.column));
        EXPECT_EQ(LabelText(level_l), std::to_string(c.column + 1) + "-0");

        SendPress(3, x, 35);
        const auto shells = PopupShells("info_dialog");
        ASSERT_EQ(shells.size(), 1u) << c.column;
        EXPECT_EQ(LabelText(XtNameToWidget(shells[0], "pane.node_name")), "Fact: " + FactName(c.column));
        const bool listed = c.column == kFacts - 1 || c.column == 32790;
        EXPECT_EQ(TextOf(XtNameToWidget(shells[0], "*precond_w")), listed ? "op-a\nop-b\n" : "") << c.column;
        XtDestroyWidget(shells[0]);
        Pump();
    }

    // Past the last node, and past every column a picture can hold: misses.
    const int kept = pix_hoffset;
    pix_hoffset = pix_width;
    EXPECT_EQ(HitTest(10, 35).node, nullptr);
    pix_hoffset = INT_MAX;
    EXPECT_EQ(HitTest(INT_MAX, 35).node, nullptr);
    pix_hoffset = kept;
}

}  // namespace
