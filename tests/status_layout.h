// Checks of the status area's layout shared by the tests that start with a
// short and with a long base name.
#ifndef TAMREL_STATUS_LAYOUT_H
#define TAMREL_STATUS_LAYOUT_H

#include "guiutil.h"

#include <string>
#include <vector>

inline int WidgetWidth(Widget w) {
    Dimension width = 0;
    XtVaGetValues(w, XmNwidth, &width, NULL);
    return width;
}

inline int WidgetX(Widget w) {
    Position x = 0;
    XtVaGetValues(w, XmNx, &x, NULL);
    return x;
}

// The left column's width when file_l, showing text, is its widest label:
// the text, the label's margins, shadow and highlight, the paned window's
// margins, and the frame's shadow and margins.
inline int StatusColumnWidthFor(const std::string &text) {
    Dimension margin = 0, left = 0, right = 0, shadow = 0, highlight = 0;
    XtVaGetValues(file_l, XmNmarginWidth, &margin, XmNmarginLeft, &left, XmNmarginRight, &right,
                  XmNshadowThickness, &shadow, XmNhighlightThickness, &highlight, NULL);
    Dimension paned_margin = 0, frame_shadow = 0, frame_margin = 0;
    XtVaGetValues(XtParent(file_l), XmNmarginWidth, &paned_margin, NULL);
    XtVaGetValues(XtParent(XtParent(file_l)), XmNshadowThickness, &frame_shadow, XmNmarginWidth, &frame_margin,
                  NULL);
    return static_cast<int>(LabelTextWidth(file_l, text)) + 2 * (margin + shadow + highlight) + left + right +
           2 * paned_margin + 2 * (frame_shadow + frame_margin);
}

// file_l shows "File: ", the start of name and "...", as much of the name as
// the file label's 300 pixels hold.
inline void ExpectFileLabelCut(const std::string &name) {
    EXPECT_TRUE(ShowsFitted(file_l, "File: " + name, kFileLabelPixels));
    EXPECT_NE(LabelText(file_l), "File: " + name) << "the name fits: it is no test of the cut";
}

// node_l, "Used:" and the panes keep their room: the column stays near the
// label's bound, node_l ends where "Used:" begins, and the panes are at least
// 300 pixels wide and end at the window's right edge.
inline void ExpectPanesHaveRoom() {
    Widget column = Find("*sub_form.level_f"), text_f = Find("*text_f"), sub_form = Find("*sub_form");
    EXPECT_LE(WidgetWidth(column), 330);
    EXPECT_EQ(WidgetX(node_l), WidgetWidth(column));
    EXPECT_EQ(WidgetX(node_l) + WidgetWidth(node_l), WidgetX(Find("*used_l")));
    EXPECT_EQ(WidgetX(text_f), WidgetWidth(column));
    EXPECT_GE(WidgetWidth(text_f), 300);
    EXPECT_EQ(WidgetX(text_f) + WidgetWidth(text_f), WidgetWidth(sub_form));
    EXPECT_EQ(WidgetWidth(sub_form), WidgetWidth(toplevel));
}

// How many pixels of node_l's text colour stand in the last 8 pixels of the
// room the label draws its text in, just left of its margins on the right.
inline int InkAtNodeLabelsRightEdge() {
    Pump();
    Dimension width = 0, height = 0, margin = 0, right = 0, shadow = 0, highlight = 0;
    Pixel ink = 0;
    XtVaGetValues(node_l, XmNwidth, &width, XmNheight, &height, XmNmarginWidth, &margin, XmNmarginRight, &right,
                  XmNshadowThickness, &shadow, XmNhighlightThickness, &highlight, XmNforeground, &ink, NULL);
    const int end = WidgetX(node_l) + width - margin - right - shadow - highlight;
    int count = 0;
    for (unsigned long pixel : WindowPixels(XtWindow(Find("*sub_form")), end - 8, 0, 8, height))
        count += pixel == ink;
    return count;
}

// The pixels of the status area's top right corner, where "Used:" and its
// value stand.
inline std::vector<unsigned long> UsedCorner() {
    Pump();
    Widget sub_form = Find("*sub_form"), used_l = Find("*used_l");
    Dimension height = 0;
    XtVaGetValues(used_l, XmNheight, &height, NULL);
    const int x = WidgetX(used_l);
    return WindowPixels(XtWindow(sub_form), x, 0, static_cast<unsigned>(WidgetWidth(sub_form) - x), height);
}

#endif
