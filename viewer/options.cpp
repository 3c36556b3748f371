// Options menu (Clear Graph, Show Plan), the right button's effect dialog,
// and writing into the read-only text panes.

#include <Xm/Text.h>

#include <cstring>

#include "viewer.h"

void WriteText(Widget text, const char *s) {
    XmTextPosition pos = 0;
    XtVaGetValues(text, XmNcursorPosition, &pos, NULL);
    XmTextInsert(text, pos, const_cast<char *>(s));
    XtVaSetValues(text, XmNcursorPosition, XmTextGetLastPosition(text), NULL);
}

// ---- to be written ----
void OptionCB(Widget, XtPointer, XtPointer) {}
void NoPlanMsg() {}
void EffectInfo(Widget, XEvent *, String *, Cardinal *) {}
Widget GetTopShell(Widget w) {
    while (w && !XtIsWMShell(w)) w = XtParent(w);
    return w;
}
void DestroyShell(Widget, XtPointer client_data, XtPointer) {
    XtDestroyWidget(static_cast<Widget>(client_data));
}
