// The main window with fonts set through the resources, for every widget or
// for one label alone: the window opens within the screen, the forms lay it
// out without a warning, and every label of the status area shows whole, at
// start-up and after a press, a load, Show Plan and a search. Resources are
// read once, at start-up, so each font runs in a child process of its own.
#include "guiutil.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TempDir fixtures;

// A used fact at the top left, a used operator below it.
std::string Pair() {
    return fixtures.WritePair("fonts", {"0^drive^1", "PRE^at-home", "ADD^at-work"},
                              {"0^at-home^1", "0^has-car^0", "1^at-work^1"});
}

// What every load of Pair() writes to stderr: its four diagnostic lines.
const char kLoadLines[] = "\ncols: 2\nrows: 1\npixwidth x pixheight: 200 x 210\nsize: 4 nodes\n";

struct Box {
    int x, y, width, height;   // in root coordinates
};

Box RootBox(Widget w) {
    Position x = 0, y = 0;
    XtTranslateCoords(w, 0, 0, &x, &y);
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, NULL);
    return {x, y, width, height};
}

::testing::AssertionResult Inside(Widget w, Widget outer) {
    const Box b = RootBox(w), o = RootBox(outer);
    if (b.x >= o.x && b.y >= o.y && b.x + b.width <= o.x + o.width && b.y + b.height <= o.y + o.height)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << XtName(w) << " " << b.width << "x" << b.height << "+" << b.x << "+" << b.y
                                         << " lies outside " << XtName(outer) << " " << o.width << "x" << o.height
                                         << "+" << o.x << "+" << o.y;
}

// A label is whole when it has at least the size it asks for in its fonts.
::testing::AssertionResult Whole(Widget label) {
    XtWidgetGeometry wanted{};
    XtQueryGeometry(label, nullptr, &wanted);
    Dimension width = 0, height = 0;
    XtVaGetValues(label, XmNwidth, &width, XmNheight, &height, NULL);
    if (width >= wanted.width && height >= wanted.height) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << XtName(label) << " \"" << LabelText(label) << "\" is " << width << "x"
                                         << height << ", its text needs " << wanted.width << "x" << wanted.height;
}

std::string WidgetSize(Widget w) {
    const Box b = RootBox(w);
    return std::to_string(b.width) + "x" + std::to_string(b.height);
}

// The main window's size and where the widgets of its tree stand in it.
std::string Geometry() {
    Pump();
    std::string out = "window " + WidgetSize(toplevel);
    const Box top = RootBox(toplevel);
    for (const char *name : {"*menu_bar", "*scrolled_window", "*drawing_area", "*sub_form", "*sub_form.level_f",
                             "*file_l", "*max_level_l", "*width_l", "*level_l", "*node_l", "*used_l",
                             "*used_display_l", "*text_f", "*ex_p", "*non_ex_p"}) {
        const Box b = RootBox(Find(name));
        out += std::string("; ") + (name + 1) + " " + std::to_string(b.width) + "x" + std::to_string(b.height) +
               "+" + std::to_string(b.x - top.x) + "+" + std::to_string(b.y - top.y);
    }
    return out;
}

// The checks after each step; geometry, when given, is what Geometry() must give.
void ExpectLayout(const char *step, const char *geometry) {
    SCOPED_TRACE(step);
    Pump();
    if (geometry) {
        EXPECT_EQ(Geometry(), geometry);
    }
    if (getenv("SHOW_GEOMETRY")) printf("%s: %s\n", step, Geometry().c_str());
    const ShellGeometry window = ShellGeometryOf(Find("main_form"));
    Screen *screen = XtScreen(toplevel);
    EXPECT_GE(window.x, 0);
    EXPECT_GE(window.y, 0);
    EXPECT_LE(window.x + window.width, WidthOfScreen(screen));
    EXPECT_LE(window.y + window.height, HeightOfScreen(screen));
    // The view keeps the size it was made with; the status area takes what its fonts need besides it.
    EXPECT_EQ(WidgetSize(drawing_area), "900x600");

    Widget sub_form = Find("*sub_form"), used_l = Find("*used_l"), text_f = Find("*text_f");
    EXPECT_TRUE(Inside(sub_form, toplevel));
    for (Widget label : {file_l, max_level_l, width_l, level_l, used_l, used_display_l}) {
        EXPECT_TRUE(Whole(label));
        EXPECT_TRUE(Inside(label, sub_form));
    }
    // "Used:" and its value stand above the panes, and node_l ends where "Used:" begins.
    EXPECT_LE(RootBox(used_l).y + RootBox(used_l).height, RootBox(text_f).y);
    EXPECT_LE(RootBox(used_display_l).y + RootBox(used_display_l).height, RootBox(text_f).y);
    EXPECT_LE(RootBox(used_l).x + RootBox(used_l).width, RootBox(used_display_l).x);
    EXPECT_EQ(RootBox(node_l).x + RootBox(node_l).width, RootBox(used_l).x);

    // File, Options and Search from the left, Help at the right, in one row.
    Widget bar = Find("*menu_bar");
    const Box b = RootBox(bar);
    Box buttons[4];
    for (int i = 0; i < 4; ++i) {
        const std::string name = "*menu_bar.button_" + std::to_string(i);
        buttons[i] = RootBox(Find(name.c_str()));
        EXPECT_EQ(buttons[i].y, buttons[0].y) << name;
        if (i > 0) {
            EXPECT_GE(buttons[i].x, buttons[i - 1].x + buttons[i - 1].width) << name;
        }
    }
    EXPECT_EQ(b.x + b.width - (buttons[3].x + buttons[3].width), buttons[0].x - b.x);
}

struct FontCase {
    const char *what;
    std::vector<std::string> resources;   // each given with -xrm
    const char *geometry;                 // Geometry() at start-up, when stated
};

void RunCase(const FontCase &c) {
    std::vector<std::string> args;
    for (const std::string &r : c.resources) {
        args.push_back("-xrm");
        args.push_back(r);
    }
    const std::string base = Pair();
    args.push_back(base);
    {
        StderrCapture err;
        StartApp(args);
        EXPECT_EQ(err.Take(), kLoadLines) << "at start-up";
    }
    ExpectLayout("start-up", c.geometry);
    {
        StderrCapture err;
        SendPress(1, 50, 35);
        EXPECT_EQ(err.Take(), "") << "after a press";
    }
    ASSERT_EQ(LabelText(node_l), "Node: at-home");
    ASSERT_EQ(LabelText(used_display_l), "Yes");
    ExpectLayout("left press on a used fact", c.geometry);

    EXPECT_EQ(AcceptInFileDialog(base + ".facts"), kLoadLines) << "after a load";
    ExpectLayout("load", c.geometry);
    {
        StderrCapture err;
        OptionCB(nullptr, reinterpret_cast<XtPointer>(intptr_t{1}), nullptr);
        Pump();
        SendPress(1, 50, 105);
        EXPECT_EQ(err.Take(), "") << "after Show Plan and a press";
    }
    ASSERT_EQ(LabelText(used_display_l), "Yes");
    ExpectLayout("Show Plan", c.geometry);
    {
        StderrCapture err;
        Widget box = OpenSearch(1);
        ASSERT_NE(box, nullptr);
        ChooseAndOk(box, "", 1);
        EXPECT_EQ(err.Take(), "") << "after a search";
    }
    ExpectLayout("search", c.geometry);
}

// Runs the case in a child process and reports whether every check passed;
// the child prints the failures of its checks itself.
bool InChild(const FontCase &c) {
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        RunCase(c);
        fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// The layout with the default fonts, as it was before the status area was
// fitted to its fonts.
const char kDefaultGeometry[] =
    "window 919x793; menu_bar 919x31+0+0; scrolled_window 919x619+0+31; drawing_area 900x600+0+31; "
    "sub_form 919x140+0+653; sub_form.level_f 86x140+0+653; file_l 76x17+5+658; max_level_l 76x17+5+683; "
    "width_l 76x17+5+708; level_l 72x51+7+735; node_l 753x17+86+653; used_l 49x17+839+653; "
    "used_display_l 30x17+889+653; text_f 833x123+86+670; ex_p 415x119+88+672; non_ex_p 414x119+503+672";

TEST(Fonts, MainWindowFitsItsFonts) {
    const FontCase cases[] = {
        {"default fonts", {}, kDefaultGeometry},
        {"10x20", {"*fontList: 10x20"}, nullptr},
        {"12x24", {"*fontList: 12x24"}, nullptr},
        {"helvetica 18", {"*fontList: -*-helvetica-medium-r-normal-*-18-*-*-*-*-*-*-*"}, nullptr},
        {"helvetica bold 24", {"*fontList: -*-helvetica-bold-r-normal-*-24-*-*-*-*-*-*-*"}, nullptr},
        {"used_l alone", {"*used_l.fontList: 10x20"}, nullptr},
        {"used_display_l alone", {"*used_display_l.fontList: 12x24"}, nullptr},
    };
    for (const FontCase &c : cases) EXPECT_TRUE(InChild(c)) << c.what << ": see the failures above";
}
