// File and Help menus, loading a chosen pair, the status labels, and the
// scroll state of a new picture.

#include <Xm/ScrollBar.h>

#include <algorithm>

#include "viewer.h"

void ResetScrollBars() {
    pix_hoffset = pix_voffset = sw_hoffset = sw_voffset = 0;
    const int bands = 2 * rows + 1;
    XtVaSetValues(vsb,
                  XmNmaximum, bands,
                  XmNsliderSize, std::max(1, std::min(bands, view_height / kBandHeight)),
                  XmNvalue, 0,
                  NULL);
    XtVaSetValues(hsb,
                  XmNmaximum, cols,
                  XmNsliderSize, std::max(1, std::min(cols, view_width / kColWidth)),
                  XmNvalue, 0,
                  NULL);
}

// ---- to be written: FileCB, HelpCB, Quit, LoadGraph, GraphInfo ----
void FileCB(Widget, XtPointer client_data, XtPointer) {
    if (reinterpret_cast<intptr_t>(client_data) == 1) Quit();
}
void HelpCB(Widget, XtPointer, XtPointer) {}
void Quit() {
    FreePicture();
    exit(0);
}
void LoadGraph(Widget, XtPointer, XtPointer) {}
void GraphInfo(char *) {}
