// Helpers for the in-process tests with the real widgets under Xvfb.
#ifndef TAMREL_GUIUTIL_H
#define TAMREL_GUIUTIL_H

// GoogleTest must come before the X headers, whose None macro would clash with it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testutil.h"
#include "viewer.h"

// Runs start-up (once per process) with these arguments after the program
// name, then handles events until the display is idle.
void StartApp(const std::vector<std::string> &args = {});

// Handles events until nothing has arrived for quiet_ms (or max_ms have passed).
void Pump(int quiet_ms = 60, int max_ms = 3000);

// Reads one pixel of the picture (any tile), or of a window.
unsigned long PicturePixel(int x, int y);
unsigned long WindowPixel(Window w, int x, int y);
// Counts the picture's pixels of the given value in a rectangle.
int CountPixels(int x, int y, int width, int height, unsigned long pixel);
// The pixel value of a named colour on the default screen.
unsigned long NamedPixel(const char *name);

// Text of a label (gadget or widget) and of a text widget.
std::string LabelText(Widget label);
std::string TextOf(Widget text);
// The pixels of a rectangle of a window, row by row (none when it cannot be read).
std::vector<unsigned long> WindowPixels(Window w, int x, int y, unsigned width, unsigned height);

// The widest texts the viewer shows, in pixels: labels and messages, and the
// file label. The tests state them themselves, so that a wrong bound in the
// viewer (kMaxLabelPixels, kMaxFileLabelPixels) fails them.
constexpr int kLabelPixels = 16384;
constexpr int kFileLabelPixels = 300;
// The longest name a line of the exclusives panes shows, in bytes, stated
// here for the same reason (the viewer's kMaxPaneNameBytes).
constexpr size_t kPaneNameBytes = 250;

// A text cut to at most max_bytes as the viewer must cut it: whole when it is
// at most max_bytes long; otherwise its longest start of whole characters of
// the current locale that leaves room for "...", and "...". A byte that
// starts no character counts as one. Bytes outside the locale are kept as
// they are (the panes and lists show them as "?").
std::string CutToBytes(const std::string &text, size_t max_bytes);

// A name as a line of the exclusives panes must show it (without its "\n").
inline std::string PaneName(const std::string &name) { return CutToBytes(name, kPaneNameBytes); }

// Whether label shows text as a label must with at most max_pixels of text:
// the text itself when it is at most that wide, else a start of it followed
// by "..." that is at most max_pixels wide and that one more character of the
// text would make wider; in either case with its right edge inside the 16-bit
// coordinates it is laid out in. Widths are measured with XTextWidth in the
// core font of the label's render table, so the texts are single-byte.
::testing::AssertionResult ShowsFitted(Widget label, const std::string &text, int max_pixels);
// The width of a single-byte text in the core font of label's render table,
// measured as ShowsFitted measures it (-1 when the label has no core font).
long LabelTextWidth(Widget label, const std::string &text);

// The widest text a dialog's label may show for the dialog to stay within its
// screen: the screen's width less padding, what the dialog adds around the
// label's text in width; at most kLabelPixels.
int OnScreenBound(Widget label, int padding);
// What an effect dialog adds around its title's text: the margins of its
// paned window and of the label.
int TitlePadding(Widget title);
// What a message dialog adds around its message, measured once on an error
// dialog whose message of 100 "m"s sets its width.
int MessagePadding();

// XtNameToWidget from toplevel; fails the test when the name is not found.
Widget Find(const char *path);

// A button press at (x, y) of the drawing area's window, sent as an event so
// that it goes through the translation table and the toolkit's dispatch.
void SendPress(unsigned button, int x, int y);

// Loads a pair into the viewer the way a load from the File menu does, without
// the dialog (and without the diagnostic lines): frees the tables and picture,
// reads base.opers and base.facts, draws and shows the new picture, resets the
// panes and labels.
void ReloadGraph(const std::string &base);

// "Open..." from the File menu, then the file selection dialog's OK with text
// as its selection, as the box hands it to its OK callbacks. Returns what the
// load wrote to stderr.
std::string AcceptInFileDialog(const std::string &text);

// A real click (through the server) in the middle of a button or gadget.
void Click(Widget w);

// Chooses a Search item (0 "Search Action...", 1 "Search Fact...") and
// returns the new selection box, or null.
Widget OpenSearch(int index);
// In a selection box: picks the list item at position pick, or (pick 0)
// puts text into the field as a user who types it, then clicks OK.
void ChooseAndOk(Widget box, const std::string &text, int pick = 0);

// The dialog shells that are popup children of toplevel and have the given name.
std::vector<Widget> PopupShells(const char *name);

// Where the server shows a dialog box's shell, in root coordinates.
struct ShellGeometry {
    int x, y, width, height;
    bool operator==(const ShellGeometry &o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};
ShellGeometry ShellGeometryOf(Widget box);
std::ostream &operator<<(std::ostream &out, const ShellGeometry &g);

// Whether a selection or file selection box is on its screen as the user sees
// it: its shell no wider than the screen, and each of its four buttons inside
// the box and, in root coordinates, within the screen's 0..width.
::testing::AssertionResult WithinScreen(Widget box);

// Whether a scrolled list can be scrolled sideways by the user: its horizontal
// scroll bar is shown, lies within the screen, has more to show than its
// slider covers, and a real click on its right arrow moves the list.
::testing::AssertionResult ScrollsSideways(Widget list);

#endif
