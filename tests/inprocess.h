// Helpers for the programs that run the viewer in-process (the GUI tests and
// the benchmarks): handling events until the display is idle, and a button
// press on the drawing area.
#ifndef TAMREL_INPROCESS_H
#define TAMREL_INPROCESS_H

#include <chrono>
#include <thread>

#include "viewer.h"

// Handles events until nothing has arrived for quiet_ms (or max_ms have passed).
inline void PumpUntilQuiet(int quiet_ms, int max_ms) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto last = start;
    for (;;) {
        XSync(dpy, False);
        while (XtAppPending(app_context)) {
            XtAppProcessEvent(app_context, XtIMAll);
            last = clock::now();
        }
        const auto now = clock::now();
        if (now - last > std::chrono::milliseconds(quiet_ms) || now - start > std::chrono::milliseconds(max_ms))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A press of button at (x, y) of the drawing area's window, as the server
// would report it.
inline XEvent DrawingAreaPress(unsigned button, int x, int y) {
    XEvent ev{};
    ev.xbutton.type = ButtonPress;
    ev.xbutton.display = dpy;
    ev.xbutton.window = XtWindow(drawing_area);
    ev.xbutton.root = DefaultRootWindow(dpy);
    ev.xbutton.subwindow = None;
    ev.xbutton.time = CurrentTime;
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    ev.xbutton.same_screen = True;
    ev.xbutton.button = button;
    ev.xbutton.state = 0;
    return ev;
}

#endif
