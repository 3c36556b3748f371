// The main window, the picture, exposure and scrolling, with the real widget
// tree under Xvfb: what the user sees in widgets, scroll bars and pixels.
//
// All tests share one process and one start-up (no graph, with a resource for
// "level_f" given on the command line). They run in file order: the start-up
// state is checked first, then graphs are loaded one after another.

#include "guiutil.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/CascadeB.h>
#include <Xm/CascadeBG.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/LabelG.h>
#include <Xm/PanedW.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/Separator.h>
#include <Xm/SeparatoG.h>
#include <Xm/Text.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kStartArgs = {"-xrm", "*level_f.shadowThickness: 5"};

void Start() { StartApp(kStartArgs); }

// ---- reading what is shown ------------------------------------------------

std::string XmText(XmString s) {
    std::string out;
    char *text = nullptr;
    if (s && XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) && text) {
        out = text;
        XtFree(text);
    }
    return out;
}

std::string AcceleratorText(Widget w) {
    XmString s = nullptr;
    XtVaGetValues(w, XmNacceleratorText, &s, NULL);
    std::string out = XmText(s);
    if (s) XmStringFree(s);
    return out;
}

struct Geometry { Position x, y; Dimension width, height; };

Geometry GeometryOf(Widget w) {
    Geometry g{};
    XtVaGetValues(w, XmNx, &g.x, XmNy, &g.y, XmNwidth, &g.width, XmNheight, &g.height, NULL);
    return g;
}

struct BarState {
    int maximum, slider, value, page;
    bool operator==(const BarState &o) const {
        return maximum == o.maximum && slider == o.slider && value == o.value && page == o.page;
    }
};

std::ostream &operator<<(std::ostream &os, const BarState &b) {
    return os << "{max " << b.maximum << ", slider " << b.slider << ", value " << b.value << ", page " << b.page
              << "}";
}

BarState Bar(Widget bar) {
    BarState b{};
    XtVaGetValues(bar, XmNmaximum, &b.maximum, XmNsliderSize, &b.slider, XmNvalue, &b.value,
                  XmNpageIncrement, &b.page, NULL);
    return b;
}

// Moves a scroll bar as the user would: the toolkit reports the new value
// through the value-changed list.
void ScrollTo(Widget bar, int value) {
    int slider = 0, increment = 0, page = 0;
    XtVaGetValues(bar, XmNsliderSize, &slider, XmNincrement, &increment, XmNpageIncrement, &page, NULL);
    XmScrollBarSetValues(bar, value, slider, increment, page, True);
    Pump();
}

// Resizes the top-level shell so that the drawing area becomes width x height:
// the form lays its children out again and the drawing area's resize callback runs.
void ResizeView(int width, int height) {
    Geometry da = GeometryOf(drawing_area), shell = GeometryOf(toplevel);
    XtVaSetValues(toplevel, XmNwidth, shell.width + width - da.width, XmNheight, shell.height + height - da.height,
                  NULL);
    Pump();
    Geometry now = GeometryOf(drawing_area);
    ASSERT_EQ(now.width, width) << "the drawing area did not take the width";
    ASSERT_EQ(now.height, height) << "the drawing area did not take the height";
}

Window DaWindow() { return XtWindow(drawing_area); }

Pixel DaBackground() {
    Pixel bg = 0;
    XtVaGetValues(drawing_area, XmNbackground, &bg, NULL);
    return bg;
}

// Pixels of a rectangle of the picture, row by row, read from every tile it spans.
std::vector<unsigned long> PictureRect(int x, int y, int width, int height) {
    std::vector<unsigned long> out(static_cast<size_t>(width) * static_cast<size_t>(height), ~0UL);
    for (int px = x; px < x + width;) {
        const int tile = px / kTileWidth, tx = tile * kTileWidth;
        const int span = std::min(x + width, tx + kTileWidth) - px;
        XImage *img = XGetImage(dpy, PicTile(tile), px - tx, y, static_cast<unsigned>(span),
                                static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (img) {
            for (int j = 0; j < height; ++j)
                for (int i = 0; i < span; ++i)
                    out[static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(px - x + i)] =
                        XGetPixel(img, i, j);
            XDestroyImage(img);
        }
        px += span;
    }
    return out;
}

std::vector<unsigned long> WindowRect(Window win, int x, int y, int width, int height) {
    std::vector<unsigned long> out(static_cast<size_t>(width) * static_cast<size_t>(height), ~0UL);
    XImage *img = XGetImage(dpy, win, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
    if (!img) return out;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            out[static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i)] = XGetPixel(img, i, j);
    XDestroyImage(img);
    return out;
}

// How many of the drawing area's top rows lie on the screen (only those can be read back).
int RowsOnScreen() {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(dpy, DaWindow(), DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child);
    return std::min<int>(view_height, HeightOfScreen(DefaultScreenOfDisplay(dpy)) - ry);
}

// Checks that the window shows the picture's view at the current offsets:
// where the view lies on the picture the same pixels, elsewhere the drawing
// area's background.
void ExpectWindowShowsView() {
    const int rows = RowsOnScreen(), cols_shown = view_width;
    auto win = WindowRect(DaWindow(), 0, 0, cols_shown, rows);
    const int pic_w = std::max(0, std::min(cols_shown, pix_width - pix_hoffset));
    const int pic_h = std::max(0, std::min(rows, pix_height - pix_voffset));
    auto pic = PictureRect(pix_hoffset, pix_voffset, pic_w, pic_h);
    const Pixel bg = DaBackground();
    int bad = 0;
    for (int j = 0; j < rows && bad < 5; ++j)
        for (int i = 0; i < cols_shown && bad < 5; ++i) {
            const bool on_picture = i < pic_w && j < pic_h;
            const unsigned long want =
                on_picture ? pic[static_cast<size_t>(j) * static_cast<size_t>(pic_w) + static_cast<size_t>(i)] : bg;
            const unsigned long got = win[static_cast<size_t>(j) * static_cast<size_t>(cols_shown) + static_cast<size_t>(i)];
            if (got != want) {
                ++bad;
                ADD_FAILURE() << "window pixel (" << i << ", " << j << ") is " << std::hex << got << ", want " << want
                              << (on_picture ? " (picture)" : " (background)") << " at offsets " << std::dec
                              << pix_hoffset << ", " << pix_voffset;
            }
        }
}

// Paints the window red, so that a later check sees only what was copied since.
void SpoilWindow() {
    GC gc = XCreateGC(dpy, DaWindow(), 0, nullptr);
    XSetForeground(dpy, gc, NamedPixel("Red"));
    XFillRectangle(dpy, DaWindow(), gc, 0, 0, view_width, view_height);
    XFreeGC(dpy, gc);
    XSync(dpy, False);
}

unsigned long Black() { return BlackPixelOfScreen(XtScreen(drawing_area)); }
unsigned long White() { return WhitePixelOfScreen(XtScreen(drawing_area)); }

unsigned long Foreground(GC gc) {
    XGCValues v{};
    XGetGCValues(dpy, gc, GCForeground, &v);
    return v.foreground;
}

// The entries of a callback list as (procedure, client data).
std::vector<std::pair<XtCallbackProc, intptr_t>> Callbacks(Widget w, const char *list_name) {
    XtCallbackList list = nullptr;
    XtVaGetValues(w, list_name, &list, NULL);
    std::vector<std::pair<XtCallbackProc, intptr_t>> out;
    for (; list && list->callback; ++list) out.emplace_back(list->callback, reinterpret_cast<intptr_t>(list->closure));
    return out;
}

// ---- graph fixtures -------------------------------------------------------

// Writes base.opers and base.facts: level i of each file gets counts[i] nodes
// named with the level and a zero-padded index, so that row order is index order.
std::string WriteGraph(const TempDir &dir, const std::string &base, const std::vector<int> &op_counts,
                       const std::vector<int> &fact_counts) {
    auto file = [](const char *kind, const std::vector<int> &counts) {
        std::string s;
        char name[64];
        for (size_t level = 0; level < counts.size(); ++level)
            for (int i = 0; i < counts[level]; ++i) {
                snprintf(name, sizeof name, "%zu^%s%zu_%03d^0\n", level, kind, level, i);
                s += name;
            }
        return s;
    };
    dir.Write(base + ".opers", file("o", op_counts));
    dir.Write(base + ".facts", file("f", fact_counts));
    return dir.path() + "/" + base;
}

// The worked example pair: operators drive (used), stay, rest; facts in three levels.
std::string WriteCommute(const TempDir &dir) {
    dir.Write("commute.opers", Lines({"0^drive^1", "PRE^at-home^has-car", "EXC^stay", "ADD^at-work", "ADD^tired^long-road",
                                      "DEL^at-home", "0^stay^0", "ADD^at-home", "NOTE^anything", "1^rest^1"}));
    dir.Write("commute.facts", Lines({"0^has-car^0", "PRE^drive", "0^at-home^1", "PRE^drive^stay", "1^tired^0",
                                      "ADD^drive^long-road", "1^at-work^1", "ADD^drive", "1^at-home^0", "ADD^stay",
                                      "2^rested^1"}));
    return dir.path() + "/commute";
}

}  // namespace

// ======================================================================
// Start-up state
// ======================================================================

TEST(StartUp, WidgetTreeHasEveryNamedWidgetWithItsClassAndText) {
    Start();
    struct Row { const char *path; WidgetClass cls; const char *text; };
    const Row tree[] = {
        {"main_form", xmFormWidgetClass, nullptr},
        {"main_form.sub_form", xmFormWidgetClass, nullptr},
        {"main_form.scrolled_window", xmScrolledWindowWidgetClass, nullptr},
        {"main_form.scrolled_window.drawing_area", xmDrawingAreaWidgetClass, nullptr},
        {"main_form.scrolled_window.vsb", xmScrollBarWidgetClass, nullptr},
        {"main_form.scrolled_window.hsb", xmScrollBarWidgetClass, nullptr},
        {"main_form.sub_form.level_f", xmFrameWidgetClass, nullptr},
        {"main_form.sub_form.level_f.file_p", xmPanedWindowWidgetClass, nullptr},
        {"main_form.sub_form.level_f.file_p.file_l", xmLabelGadgetClass, "No graph loaded"},
        {"main_form.sub_form.level_f.file_p.max_level_l", xmLabelGadgetClass, "S-Max"},
        {"main_form.sub_form.level_f.file_p.width_l", xmLabelGadgetClass, "Max-Width"},
        {"main_form.sub_form.level_f.file_p.level_f", xmFrameWidgetClass, nullptr},
        {"main_form.sub_form.level_f.file_p.level_f.level_l", xmLabelGadgetClass, "0-0"},
        {"main_form.sub_form.node_l", xmLabelGadgetClass, "No node chosen"},
        {"main_form.sub_form.used_l", xmLabelGadgetClass, "Used:"},
        {"main_form.sub_form.used_display_l", xmLabelGadgetClass, "-"},
        {"main_form.sub_form.text_f", xmFrameWidgetClass, nullptr},
        {"main_form.sub_form.text_f.text_frame_f", xmFormWidgetClass, nullptr},
        {"main_form.sub_form.text_f.text_frame_f.ex_p", xmPanedWindowWidgetClass, nullptr},
        {"main_form.sub_form.text_f.text_frame_f.ex_p.ex_l", xmLabelGadgetClass, "Exclusives"},
        {"main_form.sub_form.text_f.text_frame_f.ex_p*ex_t", xmTextWidgetClass, nullptr},
        {"main_form.sub_form.text_f.text_frame_f.non_ex_p", xmPanedWindowWidgetClass, nullptr},
        {"main_form.sub_form.text_f.text_frame_f.non_ex_p.non_ex_l", xmLabelGadgetClass, "Non-Exclusives"},
        {"main_form.sub_form.text_f.text_frame_f.non_ex_p*non_ex_t", xmTextWidgetClass, nullptr},
    };
    for (const Row &r : tree) {
        SCOPED_TRACE(r.path);
        Widget w = Find(r.path);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(XtClass(w), r.cls);
        EXPECT_TRUE(XtIsManaged(w));
        if (r.text) {
            EXPECT_EQ(LabelText(w), r.text);
        }
    }

    // The globals hold those widgets.
    EXPECT_EQ(drawing_area, Find("main_form.scrolled_window.drawing_area"));
    EXPECT_EQ(vsb, Find("main_form.scrolled_window.vsb"));
    EXPECT_EQ(hsb, Find("main_form.scrolled_window.hsb"));
    EXPECT_EQ(scrolled_window, Find("main_form.scrolled_window"));
    EXPECT_EQ(file_l, Find("*file_l"));
    EXPECT_EQ(max_level_l, Find("*max_level_l"));
    EXPECT_EQ(width_l, Find("*width_l"));
    EXPECT_EQ(level_l, Find("*level_l"));
    EXPECT_EQ(node_l, Find("*node_l"));
    EXPECT_EQ(used_display_l, Find("*used_display_l"));
    EXPECT_EQ(ex_t, Find("*ex_p*ex_t"));
    EXPECT_EQ(non_ex_t, Find("*non_ex_p*non_ex_t"));

    // Both frames are named "level_f", so the resource given for that name reached both.
    for (const char *path : {"main_form.sub_form.level_f", "main_form.sub_form.level_f.file_p.level_f"}) {
        Dimension shadow = 0;
        XtVaGetValues(Find(path), XmNshadowThickness, &shadow, NULL);
        EXPECT_EQ(shadow, 5) << path;
    }

    // The scrolled window scrolls under the program's control, over the drawing area.
    unsigned char scrolling = 0, visual = 0, display_policy = 0;
    Widget work = nullptr, h = nullptr, v = nullptr;
    XtVaGetValues(scrolled_window, XmNscrollingPolicy, &scrolling, XmNvisualPolicy, &visual,
                  XmNscrollBarDisplayPolicy, &display_policy, XmNworkWindow, &work, XmNhorizontalScrollBar, &h,
                  XmNverticalScrollBar, &v, NULL);
    EXPECT_EQ(scrolling, XmAPPLICATION_DEFINED);
    EXPECT_EQ(visual, XmVARIABLE);
    EXPECT_EQ(display_policy, XmSTATIC);
    EXPECT_EQ(work, drawing_area);
    EXPECT_EQ(h, hsb);
    EXPECT_EQ(v, vsb);
    unsigned char orientation = 0;
    XtVaGetValues(vsb, XmNorientation, &orientation, NULL);
    EXPECT_EQ(orientation, XmVERTICAL);
    XtVaGetValues(hsb, XmNorientation, &orientation, NULL);
    EXPECT_EQ(orientation, XmHORIZONTAL);

    // Both panes: read-only, multi-line, wrapping, no horizontal scrolling, no cursor, empty.
    for (Widget text : {ex_t, non_ex_t}) {
        SCOPED_TRACE(XtName(text));
        Boolean editable = True, wrap = False, hscroll = True, cursor = True;
        int mode = -1;
        XtVaGetValues(text, XmNeditable, &editable, XmNeditMode, &mode, XmNwordWrap, &wrap,
                      XmNcursorPositionVisible, &cursor, XmNscrollHorizontal, &hscroll, NULL);
        EXPECT_FALSE(editable);
        EXPECT_EQ(mode, XmMULTI_LINE_EDIT);
        EXPECT_TRUE(wrap);
        EXPECT_FALSE(hscroll);
        EXPECT_FALSE(cursor);
        EXPECT_EQ(XtClass(XtParent(text)), xmScrolledWindowWidgetClass);
        EXPECT_TRUE(XtIsManaged(XtParent(text)));
        EXPECT_EQ(TextOf(text), "");
    }
}

TEST(StartUp, LayoutPutsMenuBarOnTopViewInTheMiddleAndStatusAreaAtTheBottom) {
    Start();
    Geometry form = GeometryOf(Find("main_form")), bar = GeometryOf(Find("main_form.menu_bar"));
    Geometry sub = GeometryOf(Find("main_form.sub_form")), sw = GeometryOf(scrolled_window);
    Geometry da = GeometryOf(drawing_area);
    EXPECT_EQ(da.width, 900);
    EXPECT_EQ(da.height, 600);
    EXPECT_EQ(view_width, 900);
    EXPECT_EQ(view_height, 600);
    EXPECT_EQ(bar.x, 0);
    EXPECT_EQ(bar.y, 0);
    EXPECT_EQ(bar.width, form.width);
    EXPECT_EQ(sw.y, bar.y + bar.height);
    EXPECT_EQ(sw.y + sw.height, form.height - 143) << "3-pixel gap above the status area";
    EXPECT_EQ(sub.height, 140);
    EXPECT_EQ(sub.y + sub.height, form.height);
    EXPECT_EQ(sub.width, form.width);

    // The file, extent and position labels stack from top to bottom.
    int last_y = -1;
    for (const char *path : {"*file_p.file_l", "*file_p.max_level_l", "*file_p.width_l", "*file_p.level_f"}) {
        Geometry g = GeometryOf(Find(path));
        EXPECT_GT(g.y, last_y) << path;
        last_y = g.y;
    }
    // The two panes split the frame below the node label in halves.
    Geometry node = GeometryOf(node_l), text_f = GeometryOf(Find("*text_f"));
    Geometry ex = GeometryOf(Find("*ex_p")), non_ex = GeometryOf(Find("*non_ex_p"));
    EXPECT_GE(text_f.y, node.y + node.height);
    EXPECT_LT(ex.x, non_ex.x);
    EXPECT_NEAR(ex.width, non_ex.width, 2);
    // "Used:" and its value in the top right corner.
    Geometry used = GeometryOf(Find("*used_l")), used_display = GeometryOf(used_display_l);
    EXPECT_EQ(used.x, sub.width - 80);
    EXPECT_EQ(used.x + used.width, sub.width - 31);
    EXPECT_EQ(used_display.x, sub.width - 30);
    EXPECT_EQ(used_display.x + used_display.width, sub.width);
}

TEST(StartUp, MenusHaveTheirItemsMnemonicsAcceleratorsAndIndexedCallbacks) {
    Start();
    Widget bar = Find("main_form.menu_bar");
    ASSERT_NE(bar, nullptr);
    unsigned char type = 0;
    XtVaGetValues(bar, XmNrowColumnType, &type, NULL);
    EXPECT_EQ(type, XmMENU_BAR);

    struct Cascade { const char *label; KeySym mnemonic; const char *menu; };
    const Cascade cascades[] = {
        {"File  ", 'F', "file_menu"}, {"Options  ", 'O', "option_menu"},
        {"Search  ", 'S', "search_menu"}, {"Help", 'H', "help-menu"},
    };
    Position last_x = -1;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "button_" + std::to_string(i);
        SCOPED_TRACE(name);
        Widget c = XtNameToWidget(bar, name.c_str());
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(XmIsCascadeButton(c) || XmIsCascadeButtonGadget(c));
        EXPECT_EQ(LabelText(c), cascades[i].label);
        KeySym mnemonic = 0;
        Widget sub = nullptr;
        XtVaGetValues(c, XmNmnemonic, &mnemonic, XmNsubMenuId, &sub, NULL);
        EXPECT_EQ(mnemonic, cascades[i].mnemonic);
        ASSERT_NE(sub, nullptr);
        EXPECT_STREQ(XtName(sub), cascades[i].menu);
        unsigned char sub_type = 0;
        XtVaGetValues(sub, XmNrowColumnType, &sub_type, NULL);
        EXPECT_EQ(sub_type, XmMENU_PULLDOWN);
        Geometry g = GeometryOf(c);
        EXPECT_GT(g.x, last_x);
        last_x = g.x;
    }
    // "Help" is the help widget and stands at the right end, the others from the left.
    Widget help = XtNameToWidget(bar, "button_3");
    Widget help_widget = nullptr;
    XtVaGetValues(bar, XmNmenuHelpWidget, &help_widget, NULL);
    EXPECT_EQ(help_widget, help);
    Geometry bar_g = GeometryOf(bar), help_g = GeometryOf(help), file_g = GeometryOf(XtNameToWidget(bar, "button_0"));
    EXPECT_GT(help_g.x + help_g.width, bar_g.width - 12);
    EXPECT_LT(file_g.x, 12);
    Geometry search_g = GeometryOf(XtNameToWidget(bar, "button_2"));
    EXPECT_GT(help_g.x, search_g.x + search_g.width + 100) << "Help is not pushed to the right";

    // Items: the simple-menu routine numbers push buttons and separators apart,
    // and hands each push button its index among the buttons as client data.
    struct Item {
        const char *menu; int index; const char *label; KeySym mnemonic; const char *accel; const char *accel_text;
        XtCallbackProc cb;
    };
    const Item items[] = {
        {"file_menu", 0, "Open...", 'N', nullptr, "", FileCB},
        {"file_menu", 1, "Quit", 'Q', "Ctrl<Key>q", "Ctrl+Q", FileCB},
        {"option_menu", 0, "Clear Graph", 'C', "Ctrl<Key>c", "Ctrl+C", OptionCB},
        {"option_menu", 1, "Show Plan", 'P', nullptr, "", OptionCB},
        {"search_menu", 0, "Search Action...", 'o', nullptr, "", SearchCB},
        {"search_menu", 1, "Search Fact...", 'f', nullptr, "", SearchCB},
        {"help-menu", 0, "Help", 'H', nullptr, "", HelpCB},
    };
    for (const Item &it : items) {
        const std::string path = std::string("*") + it.menu + ".button_" + std::to_string(it.index);
        SCOPED_TRACE(path);
        Widget b = Find(path.c_str());
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(XmIsPushButton(b) || XmIsPushButtonGadget(b));
        EXPECT_EQ(LabelText(b), it.label);
        KeySym mnemonic = 0;
        char *accel = nullptr;
        XtVaGetValues(b, XmNmnemonic, &mnemonic, XmNaccelerator, &accel, NULL);
        EXPECT_EQ(mnemonic, it.mnemonic);
        if (it.accel) {
            ASSERT_NE(accel, nullptr);
            EXPECT_STREQ(accel, it.accel);
        } else {
            EXPECT_TRUE(accel == nullptr || *accel == '\0') << accel;
        }
        // A gadget hands out a copy of its accelerator text; a widget its own.
        if (accel && XmIsGadget(b)) XtFree(accel);
        EXPECT_EQ(AcceleratorText(b), it.accel_text);
        auto list = Callbacks(b, XmNactivateCallback);
        int found = 0;
        for (auto &[proc, data] : list)
            if (proc == it.cb) {
                ++found;
                EXPECT_EQ(data, it.index);
            }
        EXPECT_EQ(found, 1);
    }
    // A separator stands between the two items of the first three menus; the help menu has one item.
    for (const char *menu : {"*file_menu", "*option_menu", "*search_menu"}) {
        Widget m = Find(menu);
        Widget sep = XtNameToWidget(m, "separator_0");
        ASSERT_NE(sep, nullptr) << menu;
        EXPECT_TRUE(XmIsSeparator(sep) || XmIsSeparatorGadget(sep));
        EXPECT_EQ(XtNameToWidget(m, "button_2"), nullptr) << menu;
    }
    EXPECT_EQ(XtNameToWidget(Find("*help-menu"), "button_1"), nullptr);
}

TEST(StartUp, ScrollBarsFitTheEmptyPictureAndReportToScrolled) {
    Start();
    EXPECT_EQ(Bar(vsb), (BarState{7, 7, 0, 7}));
    EXPECT_EQ(Bar(hsb), (BarState{9, 9, 0, 8}));
    EXPECT_EQ(pix_hoffset, 0);
    EXPECT_EQ(pix_voffset, 0);
    using List = std::vector<std::pair<XtCallbackProc, intptr_t>>;
    EXPECT_EQ(Callbacks(vsb, XmNvalueChangedCallback), (List{{scrolled, 1}}));
    EXPECT_EQ(Callbacks(vsb, XmNdragCallback), (List{{scrolled, 1}}));
    EXPECT_EQ(Callbacks(hsb, XmNvalueChangedCallback), (List{{scrolled, 2}}));
    EXPECT_EQ(Callbacks(hsb, XmNdragCallback), (List{{scrolled, 2}}));
    EXPECT_EQ(Callbacks(drawing_area, XmNexposeCallback), (List{{expose_resize, 0}}));
    EXPECT_EQ(Callbacks(drawing_area, XmNresizeCallback), (List{{expose_resize, 0}}));
}

TEST(StartUp, PictureIsWhiteWithTheFiveWelcomeLines) {
    Start();
    Window root;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    ASSERT_TRUE(XGetGeometry(dpy, pixmap, &root, &x, &y, &w, &h, &border, &depth));
    EXPECT_EQ(w, 900u);
    EXPECT_EQ(h, 490u);
    EXPECT_EQ(depth, static_cast<unsigned>(DefaultDepthOfScreen(XtScreen(toplevel))));
    EXPECT_EQ(root, DefaultRootWindow(dpy));
    EXPECT_EQ(PicTileCount(), 1);
    ASSERT_NE(welcome_font, nullptr) << "the test needs the welcome font (xfonts-75dpi/100dpi)";

    const char *const lines[] = {
        "Welcome to tamrel.",
        "To open a graph select a *.facts or *.opers file in the file-menu.",
        "The according files will be loaded and the graph shown.",
        "For more information see",
        nullptr,  // the address line: its text is ours to choose
    };
    const int ascent = welcome_font->ascent, descent = welcome_font->descent;
    auto pic = PictureRect(0, 0, 900, 490);
    const unsigned long black = Black(), white = White();
    int dark_in_band[5] = {}, right_edge[5] = {}, left_edge[5] = {9999, 9999, 9999, 9999, 9999};
    int stray = 0, other = 0;
    for (int j = 0; j < 490; ++j)
        for (int i = 0; i < 900; ++i) {
            const unsigned long p = pic[static_cast<size_t>(j) * 900 + static_cast<size_t>(i)];
            if (p == white) continue;
            if (p != black) { ++other; continue; }
            int band = -1;
            for (int k = 0; k < 5; ++k)
                if (j >= 40 + 30 * k - ascent && j < 40 + 30 * k + descent) band = k;
            if (band < 0) { ++stray; continue; }
            ++dark_in_band[band];
            right_edge[band] = std::max(right_edge[band], i);
            left_edge[band] = std::min(left_edge[band], i);
        }
    EXPECT_EQ(other, 0) << "pixels neither white nor black";
    EXPECT_EQ(stray, 0) << "dark pixels outside the five text lines";
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE("line " + std::to_string(k + 1));
        EXPECT_GT(dark_in_band[k], 30);
        EXPECT_GE(left_edge[k], 20 + std::min(0, static_cast<int>(welcome_font->min_bounds.lbearing)));
        EXPECT_LE(left_edge[k], 24);
        if (lines[k]) {
            // Drawn whole: the ink reaches into the last character cell.
            const int width = XTextWidth(welcome_font, lines[k], static_cast<int>(strlen(lines[k])));
            EXPECT_GT(right_edge[k], 20 + width - welcome_font->max_bounds.width - 1);
            EXPECT_LE(right_edge[k], 20 + width + 2);
        }
    }
}

TEST(StartUp, ExposureCopiesTheViewAndLeavesTheBackgroundBelowThePicture) {
    Start();
    EXPECT_NE(DaBackground(), White()) << "the test needs a background that is not white";
    SpoilWindow();
    XClearArea(dpy, DaWindow(), 0, 0, 0, 0, True);  // the server sends an exposure for the whole window
    Pump();
    ExpectWindowShowsView();
    // Rows 490 to 599 lie below the picture: the drawing area's background.
    auto below = WindowRect(DaWindow(), 0, 490, 900, 110);
    int not_bg = 0;
    for (unsigned long p : below) not_bg += p != DaBackground();
    EXPECT_EQ(not_bg, 0);
}

TEST(StartUp, QuitItemEndsTheProgramWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Start();
            Widget quit = XtNameToWidget(toplevel, "*file_menu.button_1");
            if (!quit) exit(3);
            XmPushButtonCallbackStruct cbs{};
            cbs.reason = XmCR_ACTIVATE;
            XtCallCallbacks(quit, XmNactivateCallback, &cbs);
            exit(4);  // Quit did not end the program
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(StartUp, PictureTooTallEndsWithTheToolkitError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A picture taller than 32,767 pixels cannot be made and is refused.
    EXPECT_EXIT(
        {
            Start();
            FreePicture();
            pix_width = 100;
            pix_height = 40000;
            CreatePixmap();
            exit(5);
        },
        ::testing::ExitedWithCode(1), "(^|\n)Error: Can't create pixmap\\.\n$");
}

TEST(SetColor, UnknownNameWarnsAndKeepsTheColourOfTheNextStrokes) {
    Start();
    SetColor(drawing_area, "Red");
    const unsigned long red = NamedPixel("Red");
    EXPECT_EQ(Foreground(gc_g), red);
    {
        StderrCapture err;
        SetColor(drawing_area, "NoSuchColour");
        EXPECT_EQ(err.Take(), "Warning: Can't alloc NoSuchColour\n");
    }
    EXPECT_EQ(Foreground(gc_g), red);
    // A name too long for the message is cut, never written past it.
    {
        StderrCapture err;
        const std::string name(60, 'q');
        SetColor(drawing_area, name.c_str());
        EXPECT_EQ(err.Take(), "Warning: Can't alloc " + name.substr(0, 31 - 12) + "\n");
    }
    EXPECT_EQ(Foreground(gc_g), red);
    // The next stroke comes out red; draw it on a scratch pixmap to leave the picture alone.
    Pixmap scratch = XCreatePixmap(dpy, DefaultRootWindow(dpy), 10, 10,
                                   static_cast<unsigned>(DefaultDepthOfScreen(XtScreen(toplevel))));
    XDrawLine(dpy, scratch, gc_g, 0, 5, 9, 5);
    XImage *img = XGetImage(dpy, scratch, 0, 0, 10, 10, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(XGetPixel(img, 4, 5), red);
    XDestroyImage(img);
    XFreePixmap(dpy, scratch);
    SetColor(drawing_area, "Black");
    EXPECT_EQ(Foreground(gc_g), Black());
}

// ======================================================================
// Resizing the view of the empty picture (7 bands, 9 columns)
// ======================================================================

TEST(Resize, EmptyPictureTallerAndBackAndBelowOneBand) {
    Start();
    // 900 x 1000: 14 bands fit, the picture has 7: slider 7, page 6, cleared and copied.
    ResizeView(900, 1000);
    EXPECT_EQ(view_height, 1000);
    EXPECT_EQ(Bar(vsb), (BarState{7, 7, 0, 6}));
    EXPECT_EQ(Bar(hsb), (BarState{9, 9, 0, 8}));
    EXPECT_EQ(pix_voffset, 0);
    ExpectWindowShowsView();

    // Back to 900 x 300: 4 bands of 7; the old view was taller than the picture,
    // so the window is cleared and copied again.
    SpoilWindow();
    ResizeView(900, 300);
    EXPECT_EQ(Bar(vsb), (BarState{7, 4, 0, 3}));
    EXPECT_EQ(pix_voffset, 0);
    ExpectWindowShowsView();

    // A view shorter than one band: slider 1, page 1.
    ResizeView(900, 50);
    EXPECT_EQ(Bar(vsb), (BarState{7, 1, 0, 1}));
    EXPECT_EQ(Bar(hsb), (BarState{9, 9, 0, 8}));

    // Exactly as high as the picture counts as holding every band.
    ResizeView(900, 490);
    EXPECT_EQ(Bar(vsb), (BarState{7, 7, 0, 6}));
    ExpectWindowShowsView();

    ResizeView(900, 600);
    EXPECT_EQ(Bar(vsb), (BarState{7, 7, 0, 6}));
    EXPECT_EQ(Bar(hsb), (BarState{9, 9, 0, 8}));
    ExpectWindowShowsView();
}

// ======================================================================
// A graph of 41 bands and 30 columns: scrolling and resizing
// ======================================================================

TEST(Scroll, OffsetsFollowTheBarsAndTheViewClampsOnResize) {
    Start();
    TempDir dir;
    std::vector<int> facts(21, 1), ops(20, 1);
    facts[0] = 30;
    const std::string base = WriteGraph(dir, "big", ops, facts);
    ReloadGraph(base);
    ASSERT_EQ(rows, 20);
    ASSERT_EQ(cols, 30);
    // Page increments keep the values of the last resize (900 x 600, which held all 7 bands).
    EXPECT_EQ(Bar(vsb), (BarState{41, 8, 0, 6}));
    EXPECT_EQ(Bar(hsb), (BarState{30, 9, 0, 8}));
    // Mark the picture so that the view's position shows in the window.
    for (int band = 0; band < 41; ++band) PicFillRectangle(gc_b, 5 + 2 * band, band * kBandHeight + 3, 2, 2);
    for (int col = 0; col < 30; ++col) PicFillRectangle(gc_b, col * kColWidth + 3, 60, 3, 3);

    // The last vertical position: 560 rows of picture remain, the 40 below show the background.
    SpoilWindow();
    ScrollTo(vsb, 33);
    EXPECT_EQ(pix_voffset, 2310);
    EXPECT_EQ(pix_hoffset, 0);
    ExpectWindowShowsView();
    // A press at the window's corner now hits band 33: operator level 16.
    SendPress(1, 0, 0);
    EXPECT_EQ(LabelText(node_l), "Node: o16_000");
    EXPECT_EQ(LabelText(level_l), "1-17");
    // The last horizontal position: exactly 900 columns remain.
    SpoilWindow();
    ScrollTo(hsb, 21);
    EXPECT_EQ(pix_hoffset, 2100);
    EXPECT_EQ(pix_voffset, 2310);
    ExpectWindowShowsView();

    // 900 x 1000 at value 33: 14 bands fit, the view moves up to start at band 27.
    ResizeView(900, 1000);
    EXPECT_EQ(Bar(vsb), (BarState{41, 14, 27, 13}));
    EXPECT_EQ(Bar(hsb), (BarState{30, 9, 21, 8}));
    EXPECT_EQ(pix_voffset, 1890);
    EXPECT_EQ(pix_hoffset, 2100);
    ExpectWindowShowsView();

    // Views below one band and below one column keep their offsets.
    ResizeView(900, 50);
    EXPECT_EQ(Bar(vsb), (BarState{41, 1, 27, 1}));
    EXPECT_EQ(pix_voffset, 1890);
    ResizeView(80, 600);
    EXPECT_EQ(Bar(hsb), (BarState{30, 1, 21, 1}));
    EXPECT_EQ(Bar(vsb), (BarState{41, 8, 27, 7}));
    EXPECT_EQ(pix_hoffset, 2100);
    EXPECT_EQ(pix_voffset, 1890);

    ResizeView(900, 600);
    EXPECT_EQ(Bar(vsb), (BarState{41, 8, 27, 7}));
    EXPECT_EQ(Bar(hsb), (BarState{30, 9, 21, 8}));
    ExpectWindowShowsView();

    // The drag list moves the view too.
    XmScrollBarCallbackStruct drag{};
    drag.reason = XmCR_DRAG;
    drag.value = 5;
    XtCallCallbacks(vsb, XmNdragCallback, &drag);
    EXPECT_EQ(pix_voffset, 350);
    EXPECT_EQ(pix_hoffset, 2100);
    drag.value = 4;
    XtCallCallbacks(hsb, XmNdragCallback, &drag);
    EXPECT_EQ(pix_hoffset, 400);
    EXPECT_EQ(pix_voffset, 350);
    XmScrollBarSetValues(vsb, 5, 8, 1, 7, False);
    XmScrollBarSetValues(hsb, 4, 9, 1, 8, False);
    Pump();
    ExpectWindowShowsView();

    // A new picture starts at the top-left corner again.
    ResetScrollBars();
    EXPECT_EQ(pix_hoffset, 0);
    EXPECT_EQ(pix_voffset, 0);
    EXPECT_EQ(Bar(vsb).value, 0);
    EXPECT_EQ(Bar(hsb).value, 0);
}

// ======================================================================
// A level of 400 nodes: a picture of 40,000 pixels in two tiles
// ======================================================================

TEST(WidePicture, NodesBeyondTheProtocolLimitAreDrawnInPlace) {
    Start();
    TempDir dir;
    const std::string base = WriteGraph(dir, "wide", {1}, {400, 1});
    ReloadGraph(base);
    ASSERT_EQ(cols, 400);
    ASSERT_EQ(rows, 1);
    EXPECT_EQ(pix_width, 40000);
    EXPECT_EQ(pix_height, 210);
    ASSERT_EQ(PicTileCount(), 2);
    EXPECT_EQ(PicTile(0), pixmap);
    Window root;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    ASSERT_TRUE(XGetGeometry(dpy, PicTile(0), &root, &x, &y, &w, &h, &border, &depth));
    EXPECT_EQ(w, static_cast<unsigned>(kTileWidth));
    EXPECT_EQ(h, 210u);
    ASSERT_TRUE(XGetGeometry(dpy, PicTile(1), &root, &x, &y, &w, &h, &border, &depth));
    EXPECT_EQ(w, static_cast<unsigned>(40000 - kTileWidth));
    EXPECT_EQ(h, 210u);
    EXPECT_EQ(Bar(hsb), (BarState{400, 9, 0, 8}));

    // Every fact box of level 0 has its top-left corner in place.
    const unsigned long black = Black(), white = White();
    int missing = 0;
    for (int c = 0; c < 400; ++c)
        if (PicturePixel(c * 100 + 10, 25) != black) ++missing;
    EXPECT_EQ(missing, 0) << "fact boxes not drawn at their column";

    // The box of column 350 (tile 1) at its exact pixels.
    auto cell = PictureRect(35000, 0, 100, 70);
    auto at = [&](int px, int py) { return cell[static_cast<size_t>(py) * 100 + static_cast<size_t>(px)]; };
    for (int px = 10; px <= 90; ++px) {
        EXPECT_EQ(at(px, 25), black) << "top edge x " << px;
        EXPECT_EQ(at(px, 45), black) << "bottom edge x " << px;
        EXPECT_EQ(at(px, 24), white) << "above the box x " << px;
        EXPECT_EQ(at(px, 46), white) << "below the box x " << px;
    }
    for (int py = 25; py <= 45; ++py) {
        EXPECT_EQ(at(10, py), black) << "left edge y " << py;
        EXPECT_EQ(at(90, py), black) << "right edge y " << py;
        EXPECT_EQ(at(9, py), white) << "left of the box y " << py;
        EXPECT_EQ(at(91, py), white) << "right of the box y " << py;
    }
    int label = 0;
    for (int py = 26; py < 45; ++py)
        for (int px = 11; px < 90; ++px) label += at(px, py) == black;
    EXPECT_GT(label, 10) << "no label inside the box";

    // The view scrolled there shows those pixels.
    ScrollTo(hsb, 345);
    EXPECT_EQ(pix_hoffset, 34500);
    ExpectWindowShowsView();
    EXPECT_EQ(WindowPixel(DaWindow(), 35010 - 34500, 25), black);
}

TEST(WidePicture, ShapesAndLinesCrossTheSeamBetweenTiles) {
    Start();
    ASSERT_EQ(PicTileCount(), 2) << "needs the picture of the previous test";
    const unsigned long black = Black(), white = White();
    PicFillRectangle(gc_w, 0, 0, pix_width, pix_height);
    EXPECT_EQ(CountPixels(0, 0, pix_width, pix_height, white), pix_width * pix_height) << "the fill left pixels";

    // A thin line from column 300 to column 340: one pixel in every x column, on the ideal line.
    const int x1 = 30050, y1 = 20, x2 = 34050, y2 = 190;
    PicDrawLine(gc_b, x1, y1, x2, y2);
    auto band = PictureRect(x1 - 10, 0, x2 - x1 + 21, pix_height);
    const int bw = x2 - x1 + 21;
    int last_y = -1, gaps = 0, off_line = 0, outside = 0;
    for (int i = 0; i < bw; ++i) {
        const int px = x1 - 10 + i;
        int first = -1;
        for (int j = 0; j < pix_height; ++j)
            if (band[static_cast<size_t>(j) * static_cast<size_t>(bw) + static_cast<size_t>(i)] == black) {
                first = j;
                break;
            }
        if (px < x1 || px > x2) { outside += first >= 0; continue; }
        if (first < 0) { ++gaps; continue; }
        const double ideal = y1 + static_cast<double>(px - x1) * (y2 - y1) / (x2 - x1);
        if (first < ideal - 1.5 || first > ideal + 1.5) ++off_line;
        if (last_y >= 0 && (first - last_y > 1 || last_y - first > 1)) ++gaps;
        last_y = first;
    }
    EXPECT_EQ(gaps, 0) << "the line breaks";
    EXPECT_EQ(off_line, 0) << "the line leaves its course";
    EXPECT_EQ(outside, 0) << "pixels beyond the line's ends";

    // A box, an ellipse and a text across the seam at x = kTileWidth.
    const int seam = kTileWidth;
    PicDrawRectangle(gc_b, seam - 50, 100, 100, 20);
    for (int px = seam - 50; px <= seam + 50; ++px) {
        EXPECT_EQ(PicturePixel(px, 100), black) << "box top x " << px;
        EXPECT_EQ(PicturePixel(px, 120), black) << "box bottom x " << px;
    }
    EXPECT_EQ(PicturePixel(seam - 51, 100), white);
    EXPECT_EQ(PicturePixel(seam + 51, 100), white);
    EXPECT_EQ(PicturePixel(seam - 50, 110), black);
    EXPECT_EQ(PicturePixel(seam + 50, 110), black);
    EXPECT_EQ(PicturePixel(seam, 110), white);

    PicDrawArc(gc_b, seam - 43, 140, 86, 26, 0, kFullCircle);
    EXPECT_EQ(CountPixels(seam - 43, 150, 2, 7, black) > 0, true) << "left end of the ellipse";
    EXPECT_EQ(CountPixels(seam + 42, 150, 2, 7, black) > 0, true) << "right end of the ellipse";
    EXPECT_GT(CountPixels(seam - 3, 139, 6, 3, black), 0) << "top of the ellipse at the seam";
    EXPECT_GT(CountPixels(seam - 3, 165, 6, 3, black), 0) << "bottom of the ellipse at the seam";

    // An outline wider than a tile keeps its far side in place.
    PicDrawRectangle(gc_b, 100, 5, 39800, 200);
    EXPECT_EQ(PicturePixel(100, 50), black);
    EXPECT_EQ(PicturePixel(39900, 50), black);
    EXPECT_EQ(PicturePixel(39901, 50), white);
    EXPECT_EQ(PicturePixel(20000, 5), black);
    EXPECT_EQ(PicturePixel(39000, 205), black);

    PicDrawString(gc_b, seam - 30, 200, "MMMMMM", 6);
    EXPECT_GT(CountPixels(seam - 30, 190, 30, 12, black), 10) << "text left of the seam";
    EXPECT_GT(CountPixels(seam, 190, 30, 12, black), 10) << "text right of the seam";

    // A view across the seam shows both tiles' parts side by side.
    ScrollTo(hsb, seam / 100 - 4);
    EXPECT_EQ(pix_hoffset, (seam / 100 - 4) * 100);
    ExpectWindowShowsView();
    ScrollTo(hsb, 340);
    ExpectWindowShowsView();
}

// ======================================================================
// Mouse buttons and accelerators
// ======================================================================

namespace {
int input_calls;
void CountInput(Widget, XtPointer, XtPointer) { ++input_calls; }

void PressKeys(KeySym modifier, KeySym key) {
    XSetInputFocus(dpy, XtWindow(toplevel), RevertToPointerRoot, CurrentTime);
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(dpy, DaWindow(), DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy, -1, rx + 400, ry + 300, CurrentTime);
    const KeyCode m = XKeysymToKeycode(dpy, modifier), k = XKeysymToKeycode(dpy, key);
    XTestFakeKeyEvent(dpy, m, True, CurrentTime);
    XTestFakeKeyEvent(dpy, k, True, CurrentTime);
    XTestFakeKeyEvent(dpy, k, False, CurrentTime);
    XTestFakeKeyEvent(dpy, m, False, CurrentTime);
    XSync(dpy, False);
    Pump();
}
}  // namespace

TEST(Buttons, EachPressRunsItsActionAndNoDefaultBindingIsLeft) {
    Start();
    TempDir dir;
    ReloadGraph(WriteCommute(dir));
    ASSERT_EQ(cols, 3);
    ASSERT_EQ(rows, 2);
    input_calls = 0;
    XtAddCallback(drawing_area, XmNinputCallback, CountInput, nullptr);

    // Button 1 on the operator "drive" (operator level 0, first cell): ShowInfo.
    SendPress(1, 50, 100);
    EXPECT_EQ(LabelText(node_l), "Node: drive");
    EXPECT_EQ(LabelText(level_l), "1-1");
    EXPECT_EQ(LabelText(used_display_l), "Yes");
    // Its ADD edge to at-work (fact level 1, second cell) runs from (50, 119) to (150, 164).
    EXPECT_GT(CountPixels(100, 120, 1, 44, Black()), 0) << "ShowInfo drew no ADD edge";

    // Button 2 on it: ClearNode erases that edge.
    SendPress(2, 50, 100);
    EXPECT_EQ(CountPixels(100, 120, 1, 44, Black()), 0) << "ClearNode left the ADD edge";

    // Button 3 on it: EffectInfo opens the node's effect dialog.
    SendPress(3, 50, 100);
    auto dialogs = PopupShells("info_dialog");
    EXPECT_EQ(dialogs.size(), 1u);
    for (Widget d : dialogs) XtDestroyWidget(d);
    Pump();

    EXPECT_EQ(input_calls, 0) << "a default binding of the drawing area is still there";
    XtRemoveCallback(drawing_area, XmNinputCallback, CountInput, nullptr);
}

TEST(Buttons, CtrlCClearsTheGraph) {
    Start();
    TempDir dir;
    ReloadGraph(WriteCommute(dir));
    // A mark in an empty part of the picture, shown in the window.
    PicFillRectangle(gc_b, 5, 55, 10, 10);
    redraw(DaWindow());
    ASSERT_EQ(CountPixels(5, 55, 10, 10, Black()), 100);
    PressKeys(XK_Control_L, XK_c);
    EXPECT_EQ(CountPixels(5, 55, 10, 10, Black()), 0) << "Ctrl+C did not draw the graph afresh";
    EXPECT_EQ(PicturePixel(10, 25), Black()) << "the graph is gone";
    ExpectWindowShowsView();
}
