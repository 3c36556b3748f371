#include "guiutil.h"
#include "inprocess.h"

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/Text.h>

#include <algorithm>
#include <chrono>
#include <thread>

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
    Pump(150);
}

void Pump(int quiet_ms, int max_ms) { PumpUntilQuiet(quiet_ms, max_ms); }

static unsigned long DrawablePixel(Drawable d, int x, int y) {
    XImage *img = XGetImage(dpy, d, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return ~0UL;
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return p;
}

unsigned long PicturePixel(int x, int y) {
    int tile = x / kTileWidth;
    return DrawablePixel(PicTile(tile), x - tile * kTileWidth, y);
}

unsigned long WindowPixel(Window w, int x, int y) { return DrawablePixel(w, x, y); }

int CountPixels(int x, int y, int width, int height, unsigned long pixel) {
    int count = 0;
    for (int px = x; px < x + width;) {
        int tile = px / kTileWidth;
        int tx = tile * kTileWidth;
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
    if (!XAllocNamedColor(dpy, cmap, name, &screen, &exact)) return ~0UL;
    return screen.pixel;
}

std::string LabelText(Widget label) {
    XmString s = nullptr;
    XtVaGetValues(label, XmNlabelString, &s, NULL);
    if (!s) return "";
    char *text = nullptr;
    std::string out;
    if (XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) && text) {
        out = text;
        XtFree(text);
    }
    XmStringFree(s);
    return out;
}

std::string TextOf(Widget text) {
    char *s = XmTextGetString(text);
    std::string out = s ? s : "";
    XtFree(s);
    return out;
}

Widget Find(const char *path) {
    Widget w = XtNameToWidget(toplevel, path);
    EXPECT_NE(w, nullptr) << "no widget " << path;
    return w;
}

void SendPress(unsigned button, int x, int y) {
    XEvent ev = DrawingAreaPress(button, x, y);
    XSendEvent(dpy, XtWindow(drawing_area), True, ButtonPressMask, &ev);
    Pump();
}

void ReloadGraph(const std::string &base) {
    std::vector<char> path(base.begin(), base.end());
    path.push_back('\0');
    ReplaceGraph(path.data());
    Pump();
}

void Click(Widget w) {
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, NULL);
    Position x = 0, y = 0;
    XtTranslateCoords(w, static_cast<Position>(width / 2), static_cast<Position>(height / 2), &x, &y);
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    Pump();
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
