// File and Help menus, loading a chosen pair, the status labels, and the
// scroll state of a new picture.

#include <Xm/FileSB.h>
#include <Xm/MessageB.h>
#include <Xm/ScrollBar.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "viewer.h"

namespace {

char *DefaultTag() { return const_cast<char *>(XmFONTLIST_DEFAULT_TAG); }

// Cancel of the file selection box: the box does not take itself down.
void UnmanageCaller(Widget w, XtPointer, XtPointer) { XtUnmanageChild(w); }

// The longest suffix a base name gets (".opers" and ".facts" are equally long).
constexpr size_t kSuffixLength = sizeof ".opers" - 1;

// Tells the user that a chosen path cannot be loaded: a new modeless error
// dialog each time, destroyed by its OK.
void RefusePath(const std::string &text) {
    PostNamedDialog(toplevel, "error_dialog", XmDIALOG_ERROR, text.c_str());
}

const char kHelpText[] =
    "To get general information on a node, point\n"
    "with the mouse on it and press the left mouse button.\n"
    "To get information on conditional ADD or DEL edges\n"
    "press the right mouse button on the node.\n"
    "You can clean one node with the middle mouse button.\n"
    "For more help have a look at the Orskal homepage:\n"
    "https://tamrel.example.org/help";

}  // namespace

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

// ======================================================================
// Menus
// ======================================================================

// File menu: 1 is "Quit" (also Ctrl+Q); anything else is "Open...", which
// shows the one file selection dialog of the run, created on first use and
// kept, so the directory and filter left in it are there next time. Should
// something else destroy it, the next "Open..." makes it anew.
void FileCB(Widget, XtPointer client_data, XtPointer) {
    static Widget dialog = nullptr;
    if (reinterpret_cast<intptr_t>(client_data) == 1) Quit();
    if (!dialog) {
        dialog = XmCreateFileSelectionDialog(toplevel, const_cast<char *>("file_sel"), nullptr, 0);
        ForgetOnDestroy(dialog, &dialog);
        XtAddCallback(dialog, XmNokCallback, LoadGraph, nullptr);
        XtAddCallback(dialog, XmNcancelCallback, UnmanageCaller, nullptr);
    }
    XtSetSensitive(XmFileSelectionBoxGetChild(dialog, XmDIALOG_HELP_BUTTON), False);
    XtManageChild(dialog);
    KeepOnScreen(dialog);
    XtPopup(XtParent(dialog), XtGrabNone);
}

// Help menu: the one help dialog of the run, created on first use (and anew
// after something else destroyed it). Its buttons take it down by the
// toolkit's automatic unmanaging. It is kept within the screen's width, as
// every dialog is.
void HelpCB(Widget, XtPointer, XtPointer) {
    static Widget help_dialog = nullptr;
    if (!help_dialog) {
        OwnedXmString text(XmStringCreateLtoR(const_cast<char *>(kHelpText), DefaultTag()));
        Arg args[1];
        XtSetArg(args[0], XmNmessageString, text.s);
        help_dialog = XmCreateInformationDialog(toplevel, const_cast<char *>("help_dialog"), args, 1);
        ForgetOnDestroy(help_dialog, &help_dialog);
    }
    XtManageChild(help_dialog);
    KeepOnScreen(help_dialog);
    XtPopup(XtParent(help_dialog), XtGrabNone);
}

void Quit() {
    FreePicture();
    exit(0);
}

// ======================================================================
// Loading
// ======================================================================

// OK of the file selection box: replaces the graph by the pair whose base name
// is the selected path up to its first "." (leading dots skipped), and rebuilds
// the picture, the scroll state, the panes and the labels. A selection that
// gives no base name, or one whose file names would not fit file_name, changes
// nothing and leaves the dialog up (the latter with an error dialog): the
// graph on show is only given up when there is a pair to try instead. So does
// a selection longer than kMaxCompoundBytes, whatever its base name.
void LoadGraph(Widget w, XtPointer, XtPointer call_data) {
    auto *cbs = static_cast<XmFileSelectionBoxCallbackStruct *>(call_data);
    if (!cbs || !cbs->value) return;
    std::string text = CompoundText(cbs->value);
    if (text.size() > kMaxCompoundBytes) {
        RefusePath("Path too long: " + text);
        return;
    }

    char *base = &text[0] + strspn(text.c_str(), ".");
    char *dot = strchr(base, '.');
    const size_t base_length = dot ? static_cast<size_t>(dot - base) : strlen(base);
    if (base_length == 0) return;
    if (base_length + kSuffixLength + 1 > sizeof file_name) {
        RefusePath("Path too long: " + text);
        return;
    }

    if (dot) *dot = '\0';
    ReplaceGraph(base);
    XtPopdown(XtParent(w));
    WriteDiagnostics();
}

void ReplaceGraph(char *base) {
    FreeGraph(op_table);
    FreeGraph(fact_table);
    FreePicture();
    XClearWindow(dpy, XtWindow(drawing_area));

    snprintf(file_name, sizeof file_name, "%s.%s", base, "opers");
    const int op_widest = LoadTable(file_name, op_table);
    snprintf(file_name, sizeof file_name, "%s.%s", base, "facts");
    const int fact_widest = LoadTable(file_name, fact_table);
    cols = std::max(1, std::max(op_widest, fact_widest) + 1);

    SizePicture();
    CreatePixmap();
    PicFillRectangle(gc_w, 0, 0, pix_width, pix_height);
    ResetScrollBars();
    InitialGraph();
    redraw(XtWindow(drawing_area));
    ResetTextWidgets();
    GraphInfo(base);
}

// Shows the last "/"-piece of path (empty when it has none), the graph's
// extent, and no chosen node. The path is cut in place: a zero byte goes over
// the "/" that ends each piece.
void GraphInfo(char *path) {
    std::string piece;
    char *save = nullptr;
    for (char *p = strtok_r(path, "/", &save); p; p = strtok_r(nullptr, "/", &save)) piece = p;

    // A long name is cut to kMaxFileLabelPixels so that the column it sizes
    // leaves the rest of the status area its room.
    SetLabel(file_l, "File: " + piece, kMaxFileLabelPixels);
    SetLabel(max_level_l, "S-Max: " + std::to_string(rows));
    SetLabel(width_l, "Max-Width: " + std::to_string(cols));
    SetLabel(node_l, "No node chosen");
    SetLabel(level_l, "0-0");
    SetLabel(used_display_l, kUsedNone);

    // The paned window holding the file and extent labels keeps the width it
    // was given when a label changes, so a longer file name would be cut and a
    // shorter one would leave the column wide. Giving it the preferred width
    // of its widest pane, plus its margins, sizes the left column of the status
    // area to its labels after every load, as at start-up; node_l and the
    // panes move along with it. Only the four panes are asked: the paned
    // window's sashes and separators have no width of their own to offer.
    // XtQueryGeometry fills in the current width where a pane states none.
    Widget file_p = XtParent(file_l);
    Dimension margin = 0, width = 0;
    XtVaGetValues(file_p, XmNmarginWidth, &margin, XmNwidth, &width, NULL);
    Dimension widest = 0;
    for (Widget pane : {file_l, max_level_l, width_l, XtParent(level_l)}) {
        XtWidgetGeometry preferred{};
        XtQueryGeometry(pane, nullptr, &preferred);
        widest = std::max(widest, preferred.width);
    }
    const auto wanted = static_cast<Dimension>(std::min(INT16_MAX, widest + 2 * margin));
    if (widest > 0 && wanted != width) XtVaSetValues(file_p, XmNwidth, wanted, NULL);
}
