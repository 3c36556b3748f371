// Graph viewer: start-up, main window, picture, scrolling, layout and drawing,
// the mouse actions, and the File, Options, Search and Help menus.
#ifndef TAMREL_VIEWER_H
#define TAMREL_VIEWER_H

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <Xm/Xm.h>

#include <string>

#include "graph.h"

// ---- Grid and shape geometry (pixels) -------------------------------------

constexpr int kColWidth = 100;    // one column of the grid
constexpr int kBandHeight = 70;   // one band: a fact level or an operator level
constexpr int kLabelBytes = 12;   // bytes of a name shown in the picture

// Fact box, relative to the node's (x, y).
constexpr int kBoxX = 10, kBoxY = 25, kBoxW = 80, kBoxH = 20;
// Operator ellipse (bounding box), relative to (x, y); a full turn in 64ths of a degree.
constexpr int kArcX = 7, kArcY = 22, kArcW = 86, kArcH = 26, kFullCircle = 360 * 64;
// Node label start and baseline.
constexpr int kLabelX = 18, kLabelY = 38;
// Edge anchors: x + 50, y + one of these.
constexpr int kAnchorX = 50;
constexpr int kFactTop = 24, kFactBottom = 46, kOpTop = 21, kOpBottom = 49;

// The picture is split into tiles of at most this width, so that every
// coordinate sent to the server fits the protocol's 16 bits. 327 columns fit
// in one tile.
constexpr int kTileWidth = 327 * kColWidth;

// ---- tamrel: start-up, main window, picture, scrolling ------------------

extern Display *dpy;
extern Widget toplevel;
extern char file_name[256];   // command-line base name, or the last graph file a load opened
extern XtAppContext app_context;
extern XFontStruct *welcome_font;   // may be null when the server has no match
extern XFontStruct *name_font;      // likewise

extern Widget scrolled_window, drawing_area, vsb, hsb;
extern Widget file_l, max_level_l, width_l, level_l, node_l, used_display_l;
extern Widget ex_t, non_ex_t;

extern Pixmap pixmap;            // the first tile of the picture; 0 before start-up
extern int pix_width, pix_height;
extern GC gc_b, gc_w, gc_g;

extern Dimension view_width, view_height;   // drawing area size (900 x 600 at start)
extern int pix_hoffset, pix_voffset;        // picture corner shown at the window's corner
extern int sw_hoffset, sw_voffset;          // always 0

// Start-up steps 1 to 12: toolkit, fonts, command line, graph, widget tree,
// actions, picture, first drawing, realisation. main() adds the event loop.
void StartUp(int *argc, char **argv);
[[noreturn]] void Usage();

// Builds the main window's widget tree under toplevel.
void CreateMainWindow();

// Creates the picture (all its tiles) at pix_width x pix_height; contents undefined.
void CreatePixmap();
// Frees every tile of the picture.
void FreePicture();
// Makes the named colour the foreground of gc_g, or warns and keeps the old one.
void SetColor(Widget widget, const char *name);
// Sets the line width of gc_g (2 bold, 0 thin), always solid with round caps and joins.
void SetLineWidth(unsigned width);
// Copies the view of the picture into window.
void redraw(Window window);

// Drawing into the picture. Every fill, shape, label and line goes through
// these, which send each tile the part that falls on it in its own coordinates.
void PicFillRectangle(GC gc, int x, int y, int width, int height);
void PicDrawRectangle(GC gc, int x, int y, int width, int height);
void PicDrawArc(GC gc, int x, int y, int width, int height, int angle1, int angle2);
void PicDrawLine(GC gc, int x1, int y1, int x2, int y2);
void PicDrawString(GC gc, int x, int y, const char *text, int length);
int PicTileCount();
Pixmap PicTile(int index);      // tile index covers x from index * kTileWidth

// Scroll-bar and drawing-area callbacks.
void scrolled(Widget w, XtPointer client_data, XtPointer call_data);
void expose_resize(Widget w, XtPointer client_data, XtPointer call_data);

// ---- file: File and Help menus, loading, status labels --------------------

void FileCB(Widget w, XtPointer client_data, XtPointer call_data);
void HelpCB(Widget w, XtPointer client_data, XtPointer call_data);
[[noreturn]] void Quit();
void LoadGraph(Widget w, XtPointer client_data, XtPointer call_data);
// The part of a load after the checks: frees both tables and the picture,
// reads base.opers and base.facts, makes, draws and shows the new picture,
// empties the panes and fills the status labels. base must fit file_name with
// its suffix; it is left cut by GraphInfo.
void ReplaceGraph(char *base);
void GraphInfo(char *path);
void ResetScrollBars();

// ---- options: Options menu, effect dialog, pane writing -------------------

void OptionCB(Widget w, XtPointer client_data, XtPointer call_data);
void NoPlanMsg();
void EffectInfo(Widget w, XEvent *event, String *params, Cardinal *num_params);
Widget GetTopShell(Widget w);
void DestroyShell(Widget w, XtPointer client_data, XtPointer call_data);
void WriteText(Widget text, const char *s);

// ---- search: Search menu ----------------------------------------------------

void SearchCB(Widget w, XtPointer client_data, XtPointer call_data);
void dialog_callback(Widget w, XtPointer client_data, XtPointer call_data);
// A new modeless message dialog of the given type named "dialog", showing text
// (copied), with only an OK button that destroys it and a greyed-out Help
// button; closed by the window manager it is destroyed too.
Widget PostDialog(Widget parent, int dialog_type, const char *text);
// The same under another widget name.
Widget PostNamedDialog(Widget parent, const char *name, int dialog_type, const char *text);

// ---- draw: layout, edges, left and middle buttons ---------------------------

void InitialGraph();
void DrawFactBox(GC gc, const Node *n);
void DrawOpEllipse(GC gc, const Node *n);
void DrawOpAddEdges(GC gc, Node *n, int level);
void DrawOpDelEdges(GC gc, Node *n, int level);
void DrawOpPreCond(GC gc, Node *n, int level);
void DrawFactPreCond(GC gc, Node *n, int level);
void DrawFactAddEdges(GC gc, Node *n, int level);
void DrawFactDelEdges(GC gc, Node *n, int level);

// Result of the hit test shared by the three mouse actions.
struct Hit {
    bool is_op;       // operator (odd band) or fact (even band)
    int level;        // row index in op_table or fact_table
    int column;       // 0-based position along the row
    Node *node;       // null on a miss
};
// Turns a press at window position (x, y) into a node. Rows that were not
// laid out (fact rows after rows, operator rows from rows on), levels outside
// the tables and negative positions are misses.
Hit HitTest(int x, int y);

void ShowInfo(Widget w, XEvent *event, String *params, Cardinal *num_params);
void ClearNode(Widget w, XEvent *event, String *params, Cardinal *num_params);
void DrawOpNonExclusives(GC gc, Node *n, int level);
void DrawFactNonExclusives(GC gc, Node *n, int level);
void ResetTextWidgets();

// ---- small helpers shared by the viewer ------------------------------------

// A compound string owned for one scope: freed when it goes out of scope.
struct OwnedXmString {
    explicit OwnedXmString(XmString string) : s(string) {}
    ~OwnedXmString() { XmStringFree(s); }
    OwnedXmString(const OwnedXmString &) = delete;
    OwnedXmString &operator=(const OwnedXmString &) = delete;
    operator XmString() const { return s; }
    XmString s;
};

// The compound string of a text of any length, made with XmStringCreateLocalized.
inline OwnedXmString Localized(const std::string &text) {
    return OwnedXmString(XmStringCreateLocalized(const_cast<char *>(text.c_str())));
}

// A text the toolkit allocated (XmStringGetLtoR, XmTextGetString), given back with XtFree.
struct OwnedXtText {
    explicit OwnedXtText(char *text) : p(text) {}
    ~OwnedXtText() { XtFree(p); }
    OwnedXtText(const OwnedXtText &) = delete;
    OwnedXtText &operator=(const OwnedXtText &) = delete;
    char *p;
};

// A callback that destroys the widget that calls it (the OK of a one-use message box).
void DestroyCaller(Widget w, XtPointer client_data, XtPointer call_data);

// The hit test for the pointer position of the event that ran a mouse action;
// a miss for an event without a pointer position (or none).
Hit PressedNode(const XEvent *event);

// Writes the four diagnostic lines (cols, rows, picture size, size) to stderr.
void WriteDiagnostics();

// Sets a label gadget's text (a name of any length, shown whole).
void SetLabel(Widget label, const std::string &text);
// Whether a row of the given kind was laid out by the last InitialGraph.
bool RowLaidOut(bool is_op, int level);

#endif
