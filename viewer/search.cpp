// Search menu: choose an action or fact of the last level by name and outline
// it on every level of its kind.

#include <Xm/MessageB.h>
#include <Xm/SelectioB.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer.h"

namespace {

// Client data of the selection dialog's callbacks: what kind of name was chosen.
constexpr intptr_t kNoMatch = 0, kAction = 1, kFact = 2;

// A hidden selection dialog is never shown again, so it is destroyed once the
// server reports its shell's window unmapped. Waiting for that event, rather
// than destroying from the box's own callbacks, means nothing of the dialog is
// still running when it goes, however the box was made to hide. A window
// unmapped while its box is still managed (by a window manager, say) is kept.
void DestroyHiddenSelection(Widget shell, XtPointer box, XEvent *event, Boolean *) {
    if (event->type == UnmapNotify && !XtIsManaged(static_cast<Widget>(box))) XtDestroyWidget(shell);
}

}  // namespace

// "Search Action..." (0) or "Search Fact..." (1): a new modeless selection
// dialog listing at most cols names of the last operator level or the last
// fact level, in row order. It must match: a text that is not listed reaches
// dialog_callback as a no-match.
void SearchCB(Widget w, XtPointer client_data, XtPointer) {
    const intptr_t kind = reinterpret_cast<intptr_t>(client_data) == 0 ? kAction : kFact;
    const int row = kind == kAction ? rows - 1 : rows;
    Node *const *table = kind == kAction ? op_table : fact_table;

    std::vector<XmString> items;
    if (row >= 0 && row < kTableRows)
        for (Node *n = table[row]; n && static_cast<int>(items.size()) < cols; n = n->next)
            items.push_back(XmStringCreateLocalized(n->name));
    XmString label = XmStringCreateLocalized(const_cast<char *>(kind == kAction ? "Actions" : "Facts"));

    Widget dialog = XmCreateSelectionDialog(GetTopShell(w), const_cast<char *>("selection"), nullptr, 0);
    XtVaSetValues(dialog,
                  XmNlistLabelString, label,
                  XmNlistItems, items.empty() ? nullptr : items.data(),
                  XmNlistItemCount, static_cast<int>(items.size()),
                  XmNmustMatch, True,
                  NULL);
    XtSetSensitive(XmSelectionBoxGetChild(dialog, XmDIALOG_HELP_BUTTON), False);
    XtSetSensitive(XmSelectionBoxGetChild(dialog, XmDIALOG_APPLY_BUTTON), False);
    XtAddCallback(dialog, XmNokCallback, dialog_callback, reinterpret_cast<XtPointer>(kind));
    XtAddCallback(dialog, XmNnoMatchCallback, dialog_callback, reinterpret_cast<XtPointer>(kNoMatch));
    XtAddEventHandler(XtParent(dialog), StructureNotifyMask, False, DestroyHiddenSelection, dialog);

    XmStringFree(label);
    for (auto it = items.rbegin(); it != items.rend(); ++it) XmStringFree(*it);

    XtManageChild(dialog);
    XtPopup(XtParent(dialog), XtGrabNone);
}

// OK of a selection dialog: outlines in bold blue, on every level of the
// chosen kind, the first node of that name. A text that matches no listed
// name gets an error dialog instead. Either way the view is copied again.
void dialog_callback(Widget w, XtPointer client_data, XtPointer call_data) {
    auto *cbs = static_cast<XmSelectionBoxCallbackStruct *>(call_data);
    std::string text;
    char *raw = nullptr;
    if (cbs->value && XmStringGetLtoR(cbs->value, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &raw) && raw)
        text = raw;
    XtFree(raw);

    const intptr_t kind = reinterpret_cast<intptr_t>(client_data);
    if (cbs->reason == XmCR_OK) {
        SetColor(drawing_area, "Blue");
        SetLineWidth(2);
        if (kind == kAction) {
            for (int level = 0; level < std::min(rows, kTableRows); ++level)
                if (Node *n = FindOper(text.c_str(), level)) DrawOpEllipse(gc_g, n);
        } else if (kind == kFact) {
            for (int level = 0; level <= std::min(rows, kTableRows - 1); ++level)
                if (Node *n = FindFact(text.c_str(), level)) DrawFactBox(gc_g, n);
        }
    } else if (cbs->reason == XmCR_NO_MATCH) {
        PostDialog(XtParent(XtParent(w)), XmDIALOG_ERROR, ("Not a valid selection: " + text).c_str());
    }
    redraw(XtWindow(drawing_area));
}

Widget PostDialog(Widget parent, int dialog_type, const char *text) {
    return PostNamedDialog(parent, "dialog", dialog_type, text);
}

Widget PostNamedDialog(Widget parent, const char *name, int dialog_type, const char *text) {
    Widget dialog = XmCreateMessageDialog(parent, const_cast<char *>(name), nullptr, 0);
    // Closed by the window manager it goes for good too, as with its OK: it is never shown again.
    XtVaSetValues(XtParent(dialog), XmNdeleteResponse, XmDESTROY, NULL);
    XmString message = XmStringCreateLocalized(const_cast<char *>(text));
    XtVaSetValues(dialog, XmNdialogType, dialog_type, XmNmessageString, message, NULL);
    XmStringFree(message);
    XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON));
    XtSetSensitive(XmMessageBoxGetChild(dialog, XmDIALOG_HELP_BUTTON), False);
    XtAddCallback(dialog, XmNokCallback, DestroyCaller, nullptr);
    XtManageChild(dialog);
    return dialog;
}
