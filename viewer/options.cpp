// Options menu (Clear Graph, Show Plan), the right button's effect dialog,
// and writing into the read-only text panes.

#include <Xm/DialogS.h>
#include <Xm/LabelG.h>
#include <Xm/MessageB.h>
#include <Xm/PanedW.h>
#include <Xm/PushBG.h>
#include <Xm/Text.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "viewer.h"


// ======================================================================
// Writing into text widgets
// ======================================================================

// In a multibyte locale the text widgets and lists keep a text only up to its
// first byte that is no character of the locale's encoding, and drop the rest,
// so one such name would hide every line written with it. Each such byte (a
// stray or incomplete sequence) is shown as a "?" instead, and the text is
// written whole. In a single-byte locale every byte is a character and the
// text goes in as it is. Returns s itself, or the mended copy in fixed.
static const char *InLocale(const char *s, std::string &fixed) {
    if (MB_CUR_MAX == 1) return s;
    const size_t length = strlen(s);
    bool mended = false;
    for (size_t i = 0; i < length;) {
        const size_t n = CharLength(s + i, length - i);
        if (n == 0 && !mended) {
            fixed.assign(s, i);
            mended = true;
        }
        if (n == 0)
            fixed += '?';
        else if (mended)
            fixed.append(s + i, n);
        i += n == 0 ? 1 : n;
    }
    return mended ? fixed.c_str() : s;
}

std::string InLocale(const std::string &text) {
    std::string fixed;
    return InLocale(text.c_str(), fixed);
}

void WriteText(Widget text, const char *s) {
    std::string fixed;
    XmTextPosition pos = 0;
    XtVaGetValues(text, XmNcursorPosition, &pos, NULL);
    XmTextInsert(text, pos, const_cast<char *>(InLocale(s, fixed)));
    XtVaSetValues(text, XmNcursorPosition, XmTextGetLastPosition(text), NULL);
}

// ======================================================================
// The effect dialog (right button)
// ======================================================================

Widget GetTopShell(Widget w) {
    while (w && !XtIsWMShell(w)) w = XtParent(w);
    return w;
}

// Narrows the shell until its right edge is on its screen; a shell that fits
// is left as it is. The box in it lays itself out in the narrower width, and
// its lists scroll sideways. The shell is never moved: a dialog moved while up
// counts for the toolkit as placed by the user, and would no longer be
// centred over the main window when shown again. The toolkit's own placement,
// when the box is managed, already keeps a dialog that fits on the screen.
static void FitShellToScreen(Widget shell) {
    Position x = 0;
    Dimension width = 0, border = 0;
    XtVaGetValues(shell, XmNx, &x, XmNwidth, &width, XmNborderWidth, &border, NULL);
    const int room = WidthOfScreen(XtScreen(shell)) - std::max<int>(x, 0) - 2 * border;
    if (width > room) XtVaSetValues(shell, XmNwidth, static_cast<Dimension>(std::max(1, room)), NULL);
}

// A box's window is configured only when the box changes size (moving its
// shell does not configure it), so this runs after every growth, before the
// user can reach for a button.
static void FitGrownBox(Widget box, XtPointer, XEvent *event, Boolean *) {
    if (event->type == ConfigureNotify) FitShellToScreen(XtParent(box));
}

void KeepOnScreen(Widget box) {
    FitShellToScreen(XtParent(box));
    // Registering the same handler again only merges its mask: one per box.
    XtAddEventHandler(box, StructureNotifyMask, False, FitGrownBox, nullptr);
}

int LabelRoomOnScreen(Widget box, Widget label) {
    // The toolkit fills in what the box does not prefer with its geometry now.
    XtWidgetGeometry preferred{};
    XtQueryGeometry(box, nullptr, &preferred);
    Dimension border = 0;
    XtVaGetValues(XtParent(box), XmNborderWidth, &border, NULL);
    const int room = WidthOfScreen(XtScreen(box)) - 2 * border;
    if (preferred.width <= room) return kMaxLabelPixels;
    XmString shown = nullptr;
    XmRenderTable fonts = nullptr;
    XtVaGetValues(label, XmNlabelString, &shown, XmNrenderTable, &fonts, NULL);
    // The label's text is at most kMaxLabelPixels wide, so its width fits the toolkit's 16 bits.
    const int text_width = shown && fonts ? XmStringWidth(fonts, shown) : 0;
    if (shown) XmStringFree(shown);
    return std::max(0, text_width - (preferred.width - room));
}

void DestroyCaller(Widget w, XtPointer, XtPointer) { XtDestroyWidget(w); }

void DestroyShell(Widget, XtPointer client_data, XtPointer) {
    XtDestroyWidget(static_cast<Widget>(client_data));
}

static void ForgetWidget(Widget, XtPointer slot, XtPointer) { *static_cast<Widget *>(slot) = nullptr; }

void ForgetOnDestroy(Widget w, Widget *slot) { XtAddCallback(w, XmNdestroyCallback, ForgetWidget, slot); }

// The fixed texts of the dialog for one kind of node.
namespace {
struct DialogTexts {
    const char *title;      // put in front of the node's name
    const char *pre_label;
    const char *add_label;
    const char *del_label;
    const char *after_effect;   // follows the name of each effect line
};
const DialogTexts kOperatorTexts{"Action: ", "Preconditions:", "ADD effects:", "DEL effects:", " <= "};
const DialogTexts kFactTexts{"Fact: ", "Is precondition for:", "Is ADD effect of:", "Is DEL effect of:", "  "};
}  // namespace

// One line per item: "\n", its name, the kind's separator, then every
// condition name followed by ", ".
static std::string EffectLines(const CondEdge *head, const char *after_effect) {
    std::string text;
    if (!head) return text;
    for (const CondEdge *e = head->next; e; e = e->next) {
        text += '\n';
        text += e->name;
        text += after_effect;
        if (e->cond)
            for (const Token *c = e->cond->next; c; c = c->next) {
                text += c->name;
                text += ", ";
            }
    }
    return text;
}

static std::string PreLines(const Token *head) {
    std::string text;
    if (!head) return text;
    for (const Token *t = head->next; t; t = t->next) {
        text += t->name;
        text += '\n';
    }
    return text;
}

static Widget DialogLabel(const char *name, Widget pane, XmString text) {
    return XtVaCreateManagedWidget(name, xmLabelGadgetClass, pane, XmNlabelString, text, NULL);
}

// A read-only scrolled text of five rows, managed and filled with text; wide
// texts are 50 columns wide, the others take the default width.
static Widget DialogText(const char *name, Widget pane, bool wide, const std::string &text) {
    Arg args[8];
    Cardinal n = 0;
    XtSetArg(args[n], XmNscrollVertical, True); n++;
    XtSetArg(args[n], XmNscrollHorizontal, True); n++;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); n++;
    XtSetArg(args[n], XmNeditable, False); n++;
    XtSetArg(args[n], XmNcursorPositionVisible, False); n++;
    XtSetArg(args[n], XmNwordWrap, True); n++;
    XtSetArg(args[n], XmNrows, 5); n++;
    if (wide) { XtSetArg(args[n], XmNcolumns, 50); n++; }
    Widget w = XmCreateScrolledText(pane, const_cast<char *>(name), args, n);
    XtManageChild(w);
    // The whole text at once: the same text and insertion point as piece by piece.
    if (!text.empty()) WriteText(w, text.c_str());
    return w;
}

// Opens a new dialog with the lists of the node under the pointer. The dialog
// copies every text, so it outlives the graph it shows; nothing keeps a
// reference to it. A press that hits no node does nothing at all.
void EffectInfo(Widget w, XEvent *event, String *, Cardinal *) {
    const Hit hit = PressedNode(event);
    const Node *n = hit.node;
    if (!n) return;
    const DialogTexts &texts = hit.is_op ? kOperatorTexts : kFactTexts;

    OwnedXmString pre_label = Localized(texts.pre_label);
    OwnedXmString add_label = Localized(texts.add_label);
    OwnedXmString del_label = Localized(texts.del_label);

    Widget parent = GetTopShell(w);
    Widget shell = XtVaCreatePopupShell("info_dialog", xmDialogShellWidgetClass, parent,
                                        XmNdeleteResponse, XmDESTROY, NULL);
    Widget pane = XtVaCreateWidget("pane", xmPanedWindowWidgetClass, shell,
                                   XmNsashWidth, 1, XmNsashHeight, 1, NULL);

    // The title is set once the label has its fonts, so that a name too wide
    // for a label is cut to what it can show.
    // The label shows at most kMaxCompoundBytes of the title: the name is
    // read only that far (TextStart), which leaves the label the same.
    const std::string title_text = texts.title + std::string(TextStart(n->name));
    Widget title = XtVaCreateManagedWidget("node_name", xmLabelGadgetClass, pane, NULL);
    SetLabel(title, title_text);
    DialogLabel("precond_l", pane, pre_label);
    DialogText("precond_w", pane, false, PreLines(n->pre));
    DialogLabel("add_eff_l", pane, add_label);
    DialogText("add_text_w", pane, true, EffectLines(n->add, texts.after_effect));
    DialogLabel("del_eff_l", pane, del_label);
    DialogText("del_text_w", pane, true, EffectLines(n->del, texts.after_effect));
    Widget close = XtVaCreateManagedWidget("Close", xmPushButtonGadgetClass, pane,
                                           XmNshowAsDefault, 1,
                                           XmNdefaultButtonShadowThickness, 1,
                                           NULL);

    XtAddCallback(close, XmNactivateCallback, DestroyShell, shell);
    // A title wider than the screen is cut to what leaves the dialog on it:
    // centred in a narrower dialog, it would show the middle of the name.
    XtManageChild(pane);
    if (const int room = LabelRoomOnScreen(pane, title); room < kMaxLabelPixels)
        SetLabel(title, title_text, room);
    KeepOnScreen(pane);
    XtPopup(shell, XtGrabNone);
}

// ======================================================================
// Options menu
// ======================================================================

// The marks of one used operator: its ellipse bold in red, its ADD and
// precondition lines thin in black, its DEL lines thin in red.
static void DrawPlanMarks(Node *n, int level) {
    SetLineWidth(2);
    SetColor(drawing_area, "Red");
    DrawOpEllipse(gc_g, n);
    DrawOpAddEdges(gc_b, n, level);
    SetLineWidth(0);
    DrawOpDelEdges(gc_g, n, level);
    DrawOpPreCond(gc_b, n, level);
}

void OptionCB(Widget, XtPointer client_data, XtPointer) {
    const intptr_t item = reinterpret_cast<intptr_t>(client_data);
    if (item != 0 && item != 1) return;
    PicFillRectangle(gc_w, 0, 0, pix_width, pix_height);
    if (item == 1) {  // "Show Plan"
        ResetScrollBars();
        if (SortPlan() == 0) NoPlanMsg();
        InitialGraph();
        for (int level = 0; level < rows && level < kTableRows; ++level)
            for (Node *n = op_table[level]; n; n = n->next)
                if (n->used) DrawPlanMarks(n, level);
    } else {  // "Clear Graph"
        InitialGraph();
    }
    redraw(XtWindow(drawing_area));
}

// Shows the warning that the graph has no plan. The dialog is made once (and
// anew after something else destroyed it) and shown again on every call;
// while it is up a call only raises it.
void NoPlanMsg() {
    static Widget warning;
    if (!warning) {
        warning = XmCreateWarningDialog(toplevel, const_cast<char *>("warning"), nullptr, 0);
        ForgetOnDestroy(warning, &warning);
    }
    OwnedXmString message(XmStringCreateLtoR(const_cast<char *>(" This graph contains no Plan "),
                                           const_cast<char *>(XmFONTLIST_DEFAULT_TAG)));
    OwnedXmString ok = Localized("Ok");
    XtVaSetValues(warning,
                  XmNmessageString, static_cast<XmString>(message),
                  XmNokLabelString, static_cast<XmString>(ok),
                  XmNdefaultButtonType, XmDIALOG_OK_BUTTON,
                  NULL);
    XtManageChild(warning);
    XtPopup(XtParent(warning), XtGrabNone);
}
