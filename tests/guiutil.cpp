/*
 * Supports the in-process GUI tests: it starts the viewer once, handles its events until the
 * display is idle, reads pixels from picture tiles and windows, reads what labels and text fields
 * show, and drives menus and dialogs through their callbacks or through real XTest clicks. Text
 * widths are measured in the core font of a label's render table, and ShowsFitted and CutToBytes
 * use them to check how long texts are cut with "...". The helpers act on the viewer's display and
 * widgets (dpy, toplevel, drawing_area). Nearly every action ends with Pump, so its events are
 * handled before a test reads the result.
 */
#include "guiutil.h"
#include "inprocess.h"

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <Xm/FileSB.h>
#include <Xm/List.h>
#include <Xm/SelectioB.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/MessageB.h>
#include <Xm/Text.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <ostream>
#include <thread>
#include <utility>

// The static flag turns every later call into a no-op, even one with other arguments. The strings
// and the pointer array are static so that they outlive this call, whatever StartUp keeps of them.
// For args {"a"}, storage is {"tamrel", "a"}, argc is 2, and argv has three entries, the last one
// null.
void StartApp(const std::vector<std::string> &args) {
    static bool started = false;
    if (started) return;
    started = true;
    static std::vector<std::string> storage;
    storage.assign(1, "tamrel");
    storage.insert(storage.end(), args.begin(), args.end());
    static std::vector<char *> argv;
    for (auto &s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    static int argc;
    argc = static_cast<int>(storage.size());
    StartUp(&argc, argv.data());
    // Waits for 150 quiet milliseconds instead of the default 60, so the first layout has settled.
    Pump(150);
}

void Pump(int quiet_ms, int max_ms) { PumpUntilQuiet(quiet_ms, max_ms); }

// Copies a 1x1 image of the drawable. When XGetImage fails it returns ~0UL, the same failure value
// NamedPixel uses.
static unsigned long DrawablePixel(Drawable d, int x, int y) {
    XImage *img = XGetImage(dpy, d, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return ~0UL;
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return p;
}

// The picture is stored in tiles kTileWidth columns wide. For x = 2 * kTileWidth + 5, it reads
// column 5 of tile 2.
unsigned long PicturePixel(int x, int y) {
    int tile = x / kTileWidth;
    return DrawablePixel(PicTile(tile), x - tile * kTileWidth, y);
}

unsigned long WindowPixel(Window w, int x, int y) { return DrawablePixel(w, x, y); }

std::vector<unsigned long> WindowPixels(Window w, int x, int y, unsigned width, unsigned height) {
    std::vector<unsigned long> pixels;
    // The pixels are pushed row by row, so pixel (i, j) ends up at index j * img->width + i.
    XImage *img = XGetImage(dpy, w, x, y, width, height, AllPlanes, ZPixmap);
    if (!img) return pixels;
    for (int j = 0; j < img->height; ++j)
        for (int i = 0; i < img->width; ++i) pixels.push_back(XGetPixel(img, i, j));
    XDestroyImage(img);
    return pixels;
}

// Walks the rectangle in column spans that each lie inside one tile and fetches one image per
// span. For x = kTileWidth - 2 and width 5, the first span is 2 columns at the end of tile 0 and
// the second is 3 columns at the start of tile 1. A span whose image cannot be read adds nothing
// to the count.
int CountPixels(int x, int y, int width, int height, unsigned long pixel) {
    int count = 0;
    for (int px = x; px < x + width;) {
        int tile = px / kTileWidth;
        int tx = tile * kTileWidth;
        // Ends the span at whichever comes first, the rectangle's right edge or the tile's, so px
        // then steps to the next tile's first column.
        int span = std::min(x + width, tx + kTileWidth) - px;
        XImage *img = XGetImage(dpy, PicTile(tile), px - tx, y, static_cast<unsigned>(span),
                                static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (img) {
            for (int j = 0; j < height; ++j)
                for (int i = 0; i < span; ++i)
                    if (XGetPixel(img, i, j) == pixel) ++count;
            XDestroyImage(img);
        }
        px += span;
    }
    return count;
}

unsigned long NamedPixel(const char *name) {
    XColor screen, exact;
    Colormap cmap = DefaultColormap(dpy, DefaultScreen(dpy));
    // Returns the pixel of the closest colour the screen supports, not the exact one. An unknown
    // name gives ~0UL.
    if (!XAllocNamedColor(dpy, cmap, name, &screen, &exact)) return ~0UL;
    return screen.pixel;
}

std::string LabelText(Widget label) {
    XmString s = nullptr;
    XtVaGetValues(label, XmNlabelString, &s, NULL);
    // A label with no string reads as empty.
    if (!s) return "";
    char *text = nullptr;
    std::string out;
    // Converts with the default font-list tag. If the conversion fails, the result stays empty.
    if (XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) && text) {
        out = text;
        XtFree(text);
    }
    XmStringFree(s);
    return out;
}

std::string TextOf(Widget text) {
    char *s = XmTextGetString(text);
    // A null result from XmTextGetString is read as empty text.
    std::string out = s ? s : "";
    XtFree(s);
    return out;
}

namespace {

// The core font of a render table's default rendition (or of its first one,
// when it has no default): the font itself, the first font of a font set, or
// the font the rendition names, loaded here while it is not yet loaded.
class CoreFont {
public:
    explicit CoreFont(XmRenderTable fonts) {
        if (!fonts) return;
        XmRendition rendition = XmRenderTableGetRendition(fonts, const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
        if (!rendition) {
            XmStringTag *tags = nullptr;
            // Falls back to the first tag when the table has no default rendition. The tag strings
            // and their array are freed whatever the count.
            const int count = XmRenderTableGetTags(fonts, &tags);
            if (count > 0) rendition = XmRenderTableGetRendition(fonts, tags[0]);
            for (int i = 0; i < count; ++i) XtFree(tags[i]);
            XtFree(reinterpret_cast<char *>(tags));
        }
        if (!rendition) return;
        XmFontType type = XmFONT_IS_FONT;
        XtPointer font = nullptr;
        char *name = nullptr;
        Arg args[3];
        XtSetArg(args[0], XmNfontType, &type);
        XtSetArg(args[1], XmNfont, &font);
        XtSetArg(args[2], XmNfontName, &name);
        XmRenditionRetrieve(rendition, args, XtNumber(args));
        // XmAS_IS means no font was set, so it counts as having none.
        const bool have_font = font && font != reinterpret_cast<XtPointer>(XmAS_IS);
        if (type == XmFONT_IS_FONT && have_font) {
            font_ = static_cast<XFontStruct *>(font);
        } else if (type == XmFONT_IS_FONTSET && have_font) {
            XFontStruct **structs = nullptr;
            char **names = nullptr;
            // The structs belong to the font set and are not freed here.
            if (XFontsOfFontSet(static_cast<XFontSet>(font), &structs, &names) > 0) font_ = structs[0];
        } else if (type == XmFONT_IS_FONT && name && name != reinterpret_cast<char *>(XmAS_IS)) {
            // Only a font loaded here goes into loaded_, so the destructor frees just that one.
            font_ = loaded_ = XLoadQueryFont(dpy, name);
        }
        XmRenditionFree(rendition);
    }
    ~CoreFont() {
        if (loaded_) XFreeFont(dpy, loaded_);
    }
    // Copying is deleted so that loaded_ can never be freed twice.
    CoreFont(const CoreFont &) = delete;
    CoreFont &operator=(const CoreFont &) = delete;

    XFontStruct *get() const { return font_; }

    // The width of text, measured 100 bytes at a time: XTextWidth adds the
    // characters' 16-bit widths, which a long text would pass.
    long Width(const std::string &text) const {
        long sum = 0;
        // A 250-byte text is measured as chunks of 100, 100 and 50 bytes.
        for (size_t i = 0; i < text.size(); i += 100)
            sum += XTextWidth(font_, text.data() + i, static_cast<int>(std::min<size_t>(100, text.size() - i)));
        return sum;
    }

private:
    XFontStruct *font_ = nullptr;
    XFontStruct *loaded_ = nullptr;
};

}  // namespace

::testing::AssertionResult ShowsFitted(Widget label, const std::string &text, int max_pixels) {
    XmString string = nullptr;
    XmRenderTable fonts = nullptr;
    Position x = 0;
    Dimension width = 0;
    XtVaGetValues(label, XmNlabelString, &string, XmNrenderTable, &fonts, XmNx, &x, XmNwidth, &width, NULL);
    const std::string shown = CompoundText(string);
    XmStringFree(string);
    // A right edge past 32767 lies outside the 16-bit coordinates that the label is laid out in.
    if (x + width > 32767) return ::testing::AssertionFailure() << "the label ends at " << x + width;
    const CoreFont font(fonts);
    if (!font.get()) return ::testing::AssertionFailure() << "the label's render table has no core font";

    const long text_width = font.Width(text);
    // A text that fits must be shown whole.
    if (text_width <= max_pixels) {
        if (shown == text) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "a text of " << text_width << " pixels, at most " << max_pixels
                                             << ", is shown as \"" << shown.substr(0, 40) << "\" (" << shown.size()
                                             << " bytes)";
    }
    static const std::string kMark = "...";
    // start is where "..." should begin in shown. For text "abcdef" shown as "abc...", start is 3,
    // and "abc" must match the first 3 bytes of text. start must also be less than text.size(), so
    // there is a next character to test.
    const size_t start = shown.size() < kMark.size() ? 0 : shown.size() - kMark.size();
    if (shown.size() < kMark.size() || shown.compare(start, kMark.size(), kMark) != 0 || start >= text.size() ||
        text.compare(0, start, shown, 0, start) != 0)
        return ::testing::AssertionFailure() << "a text of " << text_width << " pixels is shown as \""
                                             << shown.substr(0, 40) << "\" (" << shown.size()
                                             << " bytes), not a start of it and \"...\"";
    // Requires the cut to be the longest one that fits. With a bound of 50 and shown at 48 pixels,
    // a next character 6 pixels wide gives 54 and passes, while one 2 pixels wide gives 50 and
    // fails. XTextWidth sums per-character widths, so it does not matter that the extra character
    // is added after the "...".
    const long shown_width = font.Width(shown), one_more = shown_width + font.Width(text.substr(start, 1));
    if (shown_width > max_pixels || one_more <= max_pixels)
        return ::testing::AssertionFailure() << "the cut text (" << start << " bytes and \"...\") is " << shown_width
                                             << " pixels wide, " << one_more
                                             << " with one more character, for a bound of " << max_pixels;
    return ::testing::AssertionSuccess();
}

std::string CutToBytes(const std::string &text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // Keeps three bytes free for the "...".
    const size_t room = max_bytes - 3;
    size_t end = 0;
    // Advances one locale character at a time and stops before the first one that would pass room.
    // The loop always stops, because text is longer than max_bytes. In a UTF-8 locale with
    // max_bytes 8, "abcdéfgh" (9 bytes) keeps "abcd", since é needs 2 bytes past room 5, and gives
    // "abcd...".
    for (;;) {
        size_t length = 1;
        if (MB_CUR_MAX > 1) {
            // A fresh state for each character means a bad byte does not affect how the next one
            // is read.
            std::mbstate_t state{};
            const size_t n = mbrlen(text.data() + end, text.size() - end, &state);
            // Invalid bytes, incomplete bytes and a null byte (n == 0) each count as one byte.
            if (n != static_cast<size_t>(-1) && n != static_cast<size_t>(-2) && n > 1) length = n;
        }
        if (end + length > room) break;
        end += length;
    }
    return text.substr(0, end) + "...";
}

long LabelTextWidth(Widget label, const std::string &text) {
    XmRenderTable fonts = nullptr;
    XtVaGetValues(label, XmNrenderTable, &fonts, NULL);
    const CoreFont font(fonts);
    return font.get() ? font.Width(text) : -1;
}

// On a screen 1024 pixels wide with padding 40, the bound is 984. kLabelPixels caps it on wider
// screens.
int OnScreenBound(Widget label, int padding) {
    return std::min(kLabelPixels, WidthOfScreen(XtScreenOfObject(label)) - padding);
}

int TitlePadding(Widget title) {
    Dimension pane_margin = 0, margin = 0, shadow = 0, highlight = 0, left = 0, right = 0;
    XtVaGetValues(XtParent(title), XmNmarginWidth, &pane_margin, NULL);
    XtVaGetValues(title, XmNmarginWidth, &margin, XmNshadowThickness, &shadow, XmNhighlightThickness, &highlight,
                  XmNmarginLeft, &left, XmNmarginRight, &right, NULL);
    // Margins, shadow and highlight stand on both sides of the text, so they are doubled.
    // marginLeft and marginRight each stand on one side only.
    return 2 * (pane_margin + margin + shadow + highlight) + left + right;
}

int MessagePadding() {
    // -1 marks the padding as not yet measured. Once measured, the value is kept for the rest of
    // the process.
    static int padding = -1;
    if (padding >= 0) return padding;
    const std::string text(100, 'm');
    Widget box = PostDialog(toplevel, XmDIALOG_ERROR, text.c_str());
    Pump();
    // The shell's width less the message's own width leaves what the dialog adds around the
    // message.
    padding = ShellGeometryOf(box).width - static_cast<int>(
                  LabelTextWidth(XmMessageBoxGetChild(box, XmDIALOG_MESSAGE_LABEL), text));
    // The dialog is destroyed through its shell. Pump then lets the destruction finish, so it does
    // not affect later tests.
    XtDestroyWidget(XtParent(box));
    Pump();
    return padding;
}

Widget Find(const char *path) {
    Widget w = XtNameToWidget(toplevel, path);
    // The check does not abort the test. A missing widget comes back as null, and the caller must
    // cope with it.
    EXPECT_NE(w, nullptr) << "no widget " << path;
    return w;
}

void SendPress(unsigned button, int x, int y) {
    // The event is addressed to the drawing area's own window and propagates if it is not selected
    // there. Pump then lets the handlers run.
    XEvent ev = DrawingAreaPress(button, x, y);
    XSendEvent(dpy, XtWindow(drawing_area), True, ButtonPressMask, &ev);
    Pump();
}

void ReloadGraph(const std::string &base) {
    // ReplaceGraph takes a mutable char pointer, so the name is copied into a null-terminated
    // buffer.
    std::vector<char> path(base.begin(), base.end());
    path.push_back('\0');
    ReplaceGraph(path.data());
    Pump();
}

std::string AcceptInFileDialog(const std::string &text) {
    // Client data 0 selects the "Open..." action.
    FileCB(nullptr, reinterpret_cast<XtPointer>(intptr_t{0}), nullptr);
    Pump();
    Widget box = Find("*file_sel");
    // Only reason and value are set. The other fields stay zero.
    XmFileSelectionBoxCallbackStruct cbs{};
    cbs.reason = XmCR_OK;
    cbs.value = XmStringCreateLocalized(const_cast<char *>(text.c_str()));
    // Stderr is captured during the OK callbacks and the Pump after them.
    StderrCapture err;
    XtCallCallbacks(box, XmNokCallback, &cbs);
    Pump();
    // The XmString is freed only after all the callbacks have run.
    XmStringFree(cbs.value);
    return err.Take();
}

void Click(Widget w) {
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, NULL);
    Position x = 0, y = 0;
    // The widget's centre is translated to root coordinates, because XTest moves the real pointer.
    // Whatever window is at that point receives the click.
    XtTranslateCoords(w, static_cast<Position>(width / 2), static_cast<Position>(height / 2), &x, &y);
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    Pump();
}

Widget OpenSearch(int index) {
    // Counting the shells beforehand lets the check below require exactly one new shell.
    const size_t before = PopupShells("selection_popup").size();
    // The menu item: its shell is the one the dialogs are made on.
    SearchCB(Find(index == 0 ? "*search_menu.button_0" : "*search_menu.button_1"),
             reinterpret_cast<XtPointer>(intptr_t{index}), nullptr);
    Pump();
    std::vector<Widget> shells = PopupShells("selection_popup");
    EXPECT_EQ(shells.size(), before + 1);
    // Returns the "selection" child of the last matching shell in popup order.
    return shells.empty() ? nullptr : XtNameToWidget(shells.back(), "selection");
}

void ChooseAndOk(Widget box, const std::string &text, int pick) {
    // List positions start at 1, so 0 can stand for typing text instead. True makes the selection
    // callbacks run as they would for a user's pick.
    if (pick)
        XmListSelectPos(XmSelectionBoxGetChild(box, XmDIALOG_LIST), pick, True);
    else
        XmTextSetString(XmSelectionBoxGetChild(box, XmDIALOG_TEXT), const_cast<char *>(text.c_str()));
    Pump();
    Click(XmSelectionBoxGetChild(box, XmDIALOG_OK_BUTTON));
}

std::vector<Widget> PopupShells(const char *name) {
    std::vector<Widget> out;
    WidgetList list = nullptr;
    Cardinal n = 0;
    // Popup children live in the core part's popup_list.
    n = toplevel->core.num_popups;
    list = toplevel->core.popup_list;
    for (Cardinal i = 0; i < n; ++i)
        if (!list[i]->core.being_destroyed && std::string(XtName(list[i])) == name) out.push_back(list[i]);
    return out;
}

ShellGeometry ShellGeometryOf(Widget box) {
    // The geometry comes from the server rather than the toolkit. XTranslateCoordinates gives the
    // shell's place on the root window even when a window manager reparents the shell.
    Window shell = XtWindow(XtParent(box)), child = 0;
    XWindowAttributes attributes{};
    XGetWindowAttributes(dpy, shell, &attributes);
    int x = 0, y = 0;
    XTranslateCoordinates(dpy, shell, RootWindowOfScreen(XtScreen(box)), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

std::ostream &operator<<(std::ostream &out, const ShellGeometry &g) {
    // Prints in X geometry form, for example 400x300+10+20. A negative x prints as "+-5".
    return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

// The horizontal extent of a widget or gadget in root coordinates, taking the
// box's place from the server and the widget's place within the box from the
// toolkit.
static std::pair<int, int> RootExtent(Widget w, Widget box, const ShellGeometry &shell) {
    Position wx = 0, wy = 0, bx = 0, by = 0;
    XtTranslateCoords(w, 0, 0, &wx, &wy);
    XtTranslateCoords(box, 0, 0, &bx, &by);
    Dimension width = 0;
    XtVaGetValues(w, XmNwidth, &width, NULL);
    // The widget's offset inside the box comes from the toolkit. The box's left edge is taken as
    // the shell's root x.
    const int left = shell.x + (wx - bx);
    return {left, left + width};
}

::testing::AssertionResult WithinScreen(Widget box) {
    const int screen = WidthOfScreen(XtScreen(box));
    const ShellGeometry shell = ShellGeometryOf(box);
    // The shell is checked first. Then the OK, Apply, Cancel and Help buttons are checked in that
    // order, and the first failure is the one reported.
    if (shell.width > screen || shell.x < 0 || shell.x + shell.width > screen)
        return ::testing::AssertionFailure() << "the dialog is " << shell << " on a screen " << screen << " wide";
    for (unsigned char which : {XmDIALOG_OK_BUTTON, XmDIALOG_APPLY_BUTTON, XmDIALOG_CANCEL_BUTTON, XmDIALOG_HELP_BUTTON}) {
        Widget button = XmSelectionBoxGetChild(box, which);
        // A button that is missing or not managed fails the check, because the user could not
        // reach it.
        if (!button || !XtIsManaged(button)) return ::testing::AssertionFailure() << "button " << int{which} << " is not shown";
        const auto [left, right] = RootExtent(button, box, shell);
        if (left < shell.x || right > shell.x + shell.width || left < 0 || right > screen)
            return ::testing::AssertionFailure() << XtName(button) << " spans " << left << ".." << right
                                                 << " in a dialog " << shell << " on a screen " << screen << " wide";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ScrollsSideways(Widget list) {
    Widget bar = nullptr;
    // The horizontal scroll bar belongs to the list's parent, the scrolled window.
    XtVaGetValues(XtParent(list), XmNhorizontalScrollBar, &bar, NULL);
    if (!bar || !XtIsManaged(bar) || !XtIsRealized(bar)) return ::testing::AssertionFailure() << "no horizontal scroll bar";
    int minimum = 0, maximum = 0, slider = 0, before = 0;
    XtVaGetValues(bar, XmNminimum, &minimum, XmNmaximum, &maximum, XmNsliderSize, &slider, XmNvalue, &before, NULL);
    // When the slider spans the whole range, there is nothing to scroll.
    if (maximum - minimum <= slider)
        return ::testing::AssertionFailure() << "the slider covers all of " << minimum << ".." << maximum;
    Dimension width = 0, height = 0;
    XtVaGetValues(bar, XmNwidth, &width, XmNheight, &height, NULL);
    Position left = 0, top = 0;
    XtTranslateCoords(bar, 0, 0, &left, &top);
    const int screen = WidthOfScreen(XtScreen(bar));
    if (left < 0 || left + width > screen)
        return ::testing::AssertionFailure() << "the scroll bar spans " << left << ".." << left + width;
    // Presses 4 pixels inside the bar's right end, at half its height, where the right arrow lies.
    // The value must then grow.
    XTestFakeMotionEvent(dpy, -1, left + width - 4, top + height / 2, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    Pump();
    int after = 0;
    XtVaGetValues(bar, XmNvalue, &after, NULL);
    if (after <= before) return ::testing::AssertionFailure() << "a click on the right arrow left the value at " << after;
    return ::testing::AssertionSuccess();
}
