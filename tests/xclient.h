// X helpers for the tests that drive the real binary from a display
// connection of their own.
#ifndef TAMREL_XCLIENT_H
#define TAMREL_XCLIENT_H

#include <X11/Xlib.h>

// The window manager's close: a WM_DELETE_WINDOW message to a top-level window.
inline void SendDeleteWindow(Display *d, Window shell) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = shell;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, shell, False, NoEventMask, &ev);
    XSync(d, False);
}

#endif
