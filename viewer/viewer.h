// Graph viewer: start-up, main window, picture, scrolling, layout and drawing,
// the mouse actions, and the File, Options, Search and Help menus.
#ifndef TAMREL_VIEWER_H
#define TAMREL_VIEWER_H

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <Xm/Xm.h>

#include <cstdint>
#include <string>
#include <string_view>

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

// The largest picture that can be made. Its x coordinates are ints, and the
// drawing and the copy compute coordinates up to a whole view (at most 65,535
// pixels) and a tile past its right edge, which must fit an int too. Its
// height is one pixmap's, and y coordinates sent to the server are 16-bit.
constexpr int64_t kMaxColumns = (INT32_MAX - 65535 - kTileWidth) / kColWidth;
constexpr int64_t kMaxPictureWidth = kMaxColumns * kColWidth;
constexpr int64_t kMaxPictureHeight = INT16_MAX;

// What used_display_l shows: no node chosen, a node used in the plan, one not used.
inline constexpr char kUsedNone[] = "-", kUsedYes[] = "Yes", kUsedNo[] = "No";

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

// The size of the picture of a grid of cols columns and fact levels 0 to rows,
// computed in 64 bits, so that it is exact for any counts.
struct PictureSize {
    int64_t width;    // cols x 100 pixels
    int64_t height;   // rows x 140 + 70 pixels
    int64_t nodes;    // 2 x cols x rows, the count of the diagnostics' size line
};
PictureSize PictureSizeOf(int cols, int rows);
// Whether a picture of width x height pixels can be made: each dimension from
// 1 to kMaxPictureWidth / kMaxPictureHeight, and all of it, at bytes_per_pixel,
// within max_bytes (the address space by default). Only the width and, on a
// 32-bit machine, the address space can refuse a graph's picture: the 200
// levels of the tables make it at most 27,930 pixels high, and on a 64-bit
// machine the widest allowed picture is far below the address space. The
// height check states the protocol's 16-bit limit that the drawing relies on.
bool PictureFits(int64_t width, int64_t height, int64_t bytes_per_pixel, uint64_t max_bytes = SIZE_MAX);
// Sets pix_width and pix_height from cols and rows for this display. A picture
// that cannot be made leaves both 0, and CreatePixmap then refuses it.
void SizePicture();

// Creates the picture (all its tiles) at pix_width x pix_height; contents
// undefined. A size that PictureFits refuses, or a server that refuses the
// picture, ends the program with the toolkit error "Can't create pixmap."; the
// former before any request is sent.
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
// text as the text widgets and lists show it: in a multibyte locale each byte
// that starts no character of the locale becomes "?"; otherwise text itself.
std::string InLocale(const std::string &text);

// ---- search: Search menu ----------------------------------------------------

void SearchCB(Widget w, XtPointer client_data, XtPointer call_data);
void dialog_callback(Widget w, XtPointer client_data, XtPointer call_data);
// A new modeless message dialog of the given type named "dialog", showing text
// (copied; as FitLabelText shows it), with only an OK button that destroys it
// and a greyed-out Help button; closed by the window manager it is destroyed too.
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

// The longest text one compound string of this Motif shows whole: labels and
// lists draw a longer one blank or as a wrapped piece of it. Texts read back
// from a dialog longer than this are refused.
constexpr size_t kMaxCompoundBytes = 32767;

// The length in bytes of the character of the locale that starts at s (of
// the n bytes there), or 0 when s starts no whole character: a stray byte, or
// a sequence cut short.
size_t CharLength(const char *s, size_t n);

// text itself when it fits max_bytes; otherwise as much of its start as fits
// with "..." after it (the "..." counted in max_bytes), cut at a character
// boundary of the locale.
std::string ShownText(std::string_view text, size_t max_bytes = kMaxCompoundBytes);

// The start of a zero-terminated text that ShownText(..., max_bytes) and the
// cuts after it look at: the whole text when it is at most max_bytes plus
// MB_LEN_MAX bytes long, else that many bytes of it (more than max_bytes, and
// every character that starts within max_bytes whole). So ShownText of it is
// ShownText of the whole text, and a text of any length is read only so far.
std::string_view TextStart(const char *text, size_t max_bytes = kMaxCompoundBytes);

// The compound string of a text of any length, made with XmStringCreateLocalized
// from ShownText(text).
inline OwnedXmString Localized(const std::string &text) {
    return OwnedXmString(XmStringCreateLocalized(const_cast<char *>(ShownText(text).c_str())));
}

// All the text of a compound string, at any length (empty for none).
std::string CompoundText(XmString string);

// The widest text a label or message is given, in pixels. The toolkit sizes
// and places a label in 16-bit coordinates: one whose right edge passes
// 32,767 pixels is drawn blank or as a piece from elsewhere. Half of that
// range leaves room for where the label stands; no screen shows more.
constexpr int kMaxLabelPixels = 16384;

// The longest name a line of the exclusives panes (ex_t, non_ex_t) shows, in
// bytes: a longer one is cut as ShownText cuts it, "..." included. The panes
// wrap words, and the text widget's search for the ends of the wrapped lines
// takes time that grows with the square of a line's length: 8.5 s for a name
// of 280,000 bytes, and a 1,000,000-byte name was not done after 8 minutes.
// With 250 bytes a press that writes a name of 1,000,000 bytes into each pane
// takes about twice a press on short names (up to three times in a UTF-8
// locale, where the widget converts every character); with 500 bytes it took
// up to three times (four). The benchmark case is Press/left/huge-name/on,
// bench/README.md has the figures. Only the text shown is cut: the
// exclusives are matched by their whole names.
// The effect dialog scrolls its lines sideways instead of wrapping them, and
// is not cut.
constexpr size_t kMaxPaneNameBytes = 250;

// The widest file label, in pixels. The left column of the status area takes
// the file label's width; bounded, it leaves node_l, "Used:" and the two
// panes most of a 919-pixel main window, and never makes the window wider.
constexpr int kMaxFileLabelPixels = 300;

// ShownText(text) when it is at most max_pixels wide in label's fonts;
// otherwise as much of its start as fits with "..." after it.
std::string FitLabelText(Widget label, const std::string &text, int max_pixels = kMaxLabelPixels);

// A text the toolkit allocated (XmStringUnparse), given back with XtFree.
struct OwnedXtText {
    explicit OwnedXtText(char *text) : p(text) {}
    ~OwnedXtText() { XtFree(p); }
    OwnedXtText(const OwnedXtText &) = delete;
    OwnedXtText &operator=(const OwnedXtText &) = delete;
    char *p;
};

// Keeps the dialog shell of a managed dialog box within its screen's width:
// narrowed until its right edge is on the screen, now and whenever the box
// grows later (a list refilled with longer names), so that every button can
// be reached; the lists scroll sideways instead. The shell is not moved, and a
// dialog that fits keeps its size. Call it after managing the box.
void KeepOnScreen(Widget box);

// The widest text, in pixels, that label may show for box to lay itself out
// no wider than its screen, when the box's preferred width (its width, for a
// box that states no preference) is wider now; kMaxLabelPixels when it fits.
// A dialog whose one wide child is a label cuts the label to this before
// KeepOnScreen, so that the toolkit does not narrow the box by squeezing every
// child, nor shows the middle of a centred label.
int LabelRoomOnScreen(Widget box, Widget label);

// A callback that destroys the widget that calls it (the OK of a one-use message box).
void DestroyCaller(Widget w, XtPointer client_data, XtPointer call_data);

// Sets *slot to null when w is destroyed, so that a dialog kept in a static
// for reuse is made anew after anything else (a window manager's close under
// a deleteResponse resource, say) has destroyed it.
void ForgetOnDestroy(Widget w, Widget *slot);

// The hit test for the pointer position of the event that ran a mouse action;
// a miss for an event without a pointer position (or none).
Hit PressedNode(const XEvent *event);

// Writes the four diagnostic lines (cols, rows, picture size, size) to stderr.
void WriteDiagnostics();

// Sets a label gadget's text: a text of any length, as FitLabelText shows it.
void SetLabel(Widget label, const std::string &text, int max_pixels = kMaxLabelPixels);
// Whether a row of the given kind was laid out by the last InitialGraph.
bool RowLaidOut(bool is_op, int level);

#endif
