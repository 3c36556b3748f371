// Search menu: choose an action or fact of the last level by name and outline
// it on every level of its kind.

#include "viewer.h"

// ---- to be written ----
void SearchCB(Widget, XtPointer, XtPointer) {}
void dialog_callback(Widget, XtPointer, XtPointer) {}
Widget PostDialog(Widget, int, const char *) { return nullptr; }
