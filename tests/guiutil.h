// Helpers for the in-process tests with the real widgets under Xvfb.
#ifndef TAMREL_GUIUTIL_H
#define TAMREL_GUIUTIL_H

// GoogleTest must come before the X headers, whose None macro would clash with it.
#include <gtest/gtest.h>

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

// A real click (through the server) in the middle of a button or gadget.
void Click(Widget w);

// The dialog shells that are popup children of toplevel and have the given name.
std::vector<Widget> PopupShells(const char *name);

#endif
