// Search menu: choose an action or fact of the last level by name and outline
// it on every level of its kind.

#include <Xm/List.h>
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

// The row whose names the dialog of a kind lists: the last operator level or
// the last fact level; null when that row lies outside the tables.
Node *ListedRow(intptr_t kind) {
    const int row = kind == kAction ? rows - 1 : rows;
    if (row < 0 || row >= kTableRows) return nullptr;
    return (kind == kAction ? op_table : fact_table)[row];
}

// How the list shows a name: cut to what a compound string shows whole, each
// byte outside the locale and each tab as "?". A byte the list could not show
// would be dropped from the text the box reads back, and a tab would become a
// tab component, which the list does not draw and the field does not get
// back; either way that text would then match no item.
std::string ListedText(const std::string &name) {
    std::string shown = InLocale(ShownText(name));
    std::replace(shown.begin(), shown.end(), '\t', '?');
    return shown;
}

// One item of a selection dialog's list: a name as the row held it when the
// dialog was made, and its text in the list. A dialog keeps its items in list
// order with the box (its XmNuserData) and frees them with it.
struct ListedItem {
    std::string name, shown;
};
using ListedItems = std::vector<ListedItem>;

void FreeListedItems(Widget, XtPointer items, XtPointer) { delete static_cast<ListedItems *>(items); }

// The name the box's text stands for: the picked item's name while the field
// still shows that item; else a listed name that is the text itself; else
// the first listed name that the list shows as the text; else the text.
std::string ListedName(Widget box, const std::string &text) {
    XtPointer data = nullptr;
    XtVaGetValues(box, XmNuserData, &data, NULL);
    const auto *items = static_cast<const ListedItems *>(data);
    if (!items) return text;
    int *positions = nullptr, count = 0;
    if (XmListGetSelectedPos(XmSelectionBoxGetChild(box, XmDIALOG_LIST), &positions, &count)) {
        const int picked = positions[0] - 1;
        XtFree(reinterpret_cast<char *>(positions));
        if (picked >= 0 && picked < static_cast<int>(items->size()) && (*items)[picked].shown == text)
            return (*items)[picked].name;
    }
    for (const ListedItem &item : *items)
        if (item.name == text) return text;
    for (const ListedItem &item : *items)
        if (item.shown == text) return item.name;
    return text;
}

// A name longer than the toolkit can show whole cannot be searched for.
void RefuseLongName(Widget box, const std::string &text) {
    PostDialog(XtParent(XtParent(box)), XmDIALOG_ERROR, ("Name too long: " + text).c_str());
}

}  // namespace

// "Search Action..." (0) or "Search Fact..." (1): a new modeless selection
// dialog listing at most cols names of the last operator level or the last
// fact level, in row order, each as ListedText shows it. It must match: a text
// that is not listed reaches dialog_callback as a no-match.
void SearchCB(Widget w, XtPointer client_data, XtPointer) {
    const intptr_t kind = reinterpret_cast<intptr_t>(client_data) == 0 ? kAction : kFact;

    auto *listed = new ListedItems;
    std::vector<XmString> items;
    for (Node *n = ListedRow(kind); n && static_cast<int>(items.size()) < cols; n = n->next) {
        listed->push_back({n->name, ListedText(n->name)});
        items.push_back(XmStringCreateLocalized(const_cast<char *>(listed->back().shown.c_str())));
    }
    XmString label = XmStringCreateLocalized(const_cast<char *>(kind == kAction ? "Actions" : "Facts"));

    Widget dialog = XmCreateSelectionDialog(GetTopShell(w), const_cast<char *>("selection"), nullptr, 0);
    XtVaSetValues(dialog,
                  XmNlistLabelString, label,
                  XmNlistItems, items.empty() ? nullptr : items.data(),
                  XmNlistItemCount, static_cast<int>(items.size()),
                  XmNmustMatch, True,
                  XmNuserData, static_cast<XtPointer>(listed),
                  NULL);
    XtAddCallback(dialog, XmNdestroyCallback, FreeListedItems, listed);
    XtSetSensitive(XmSelectionBoxGetChild(dialog, XmDIALOG_HELP_BUTTON), False);
    XtSetSensitive(XmSelectionBoxGetChild(dialog, XmDIALOG_APPLY_BUTTON), False);
    XtAddCallback(dialog, XmNokCallback, dialog_callback, reinterpret_cast<XtPointer>(kind));
    XtAddCallback(dialog, XmNnoMatchCallback, dialog_callback, reinterpret_cast<XtPointer>(kNoMatch));
    XtAddEventHandler(XtParent(dialog), StructureNotifyMask, False, DestroyHiddenSelection, dialog);

    XmStringFree(label);
    for (auto it = items.rbegin(); it != items.rend(); ++it) XmStringFree(*it);

    XtManageChild(dialog);
    KeepOnScreen(dialog);
    XtPopup(XtParent(dialog), XtGrabNone);
}

// OK of a selection dialog: outlines in bold blue, on every level of the
// chosen kind, the first node of the listed name the text stands for (see
// ListedName). A text that matches no listed name gets an error dialog
// instead, and so does a text longer than kMaxCompoundBytes or a listed name
// the list shows cut. Either way the view is copied again.
void dialog_callback(Widget w, XtPointer client_data, XtPointer call_data) {
    auto *cbs = static_cast<XmSelectionBoxCallbackStruct *>(call_data);
    const std::string text = CompoundText(cbs->value);

    const intptr_t kind = reinterpret_cast<intptr_t>(client_data);
    if (text.size() > kMaxCompoundBytes) {
        RefuseLongName(w, text);
    } else if (cbs->reason == XmCR_OK) {
        const std::string name = ListedName(w, text);
        if (name.size() > kMaxCompoundBytes) {
            RefuseLongName(w, text);
        } else {
            SetColor(drawing_area, "Blue");
            SetLineWidth(2);
            if (kind == kAction) {
                for (int level = 0; level < std::min(rows, kTableRows); ++level)
                    if (Node *n = FindOper(name.c_str(), level)) DrawOpEllipse(gc_g, n);
            } else if (kind == kFact) {
                for (int level = 0; level <= std::min(rows, kTableRows - 1); ++level)
                    if (Node *n = FindFact(name.c_str(), level)) DrawFactBox(gc_g, n);
            }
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
    Widget label = XmMessageBoxGetChild(dialog, XmDIALOG_MESSAGE_LABEL);
    OwnedXmString message = Localized(FitLabelText(label, text));
    XtVaSetValues(dialog, XmNdialogType, dialog_type, XmNmessageString, static_cast<XmString>(message), NULL);
    // A message wider than the screen is cut to what leaves the dialog on it:
    // in a narrower box the toolkit would squeeze the symbol with the message.
    if (const int room = LabelRoomOnScreen(dialog, label); room < kMaxLabelPixels) {
        OwnedXmString cut = Localized(FitLabelText(label, text, room));
        XtVaSetValues(dialog, XmNmessageString, static_cast<XmString>(cut), NULL);
    }
    XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON));
    XtSetSensitive(XmMessageBoxGetChild(dialog, XmDIALOG_HELP_BUTTON), False);
    XtAddCallback(dialog, XmNokCallback, DestroyCaller, nullptr);
    XtManageChild(dialog);
    KeepOnScreen(dialog);
    return dialog;
}
