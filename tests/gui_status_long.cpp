// The status area's layout with the real widgets, started with a base name of
// 200 bytes on the command line: the file label is cut so that the main
// window keeps the width the view gives it and the panes keep their room.
#include "status_layout.h"

#include <string>

namespace {

const TempDir &Dir() {
    static TempDir dir;
    return dir;
}

// The last piece of a base name of 200 bytes under Dir().
const std::string &LongName() {
    static const std::string name(200 - Dir().path().size() - 1, 'n');
    return name;
}

}  // namespace

TEST(LongStart, FileLabelIsCutAndTheWindowKeepsItsWidth) {
    const std::string base =
        Dir().WritePair(LongName(), {"0^drive^1", "PRE^at-home"}, {"0^at-home^1", "1^at-work^1"});
    ASSERT_EQ(base.size(), 200u);
    {
        StderrCapture quiet;
        StartApp({base});
    }
    ExpectFileLabelCut(LongName());
    // The window is as wide as the 900-pixel view and its scroll bar make it,
    // not widened for the name.
    EXPECT_EQ(WidgetWidth(drawing_area), 900);
    EXPECT_LE(WidgetWidth(toplevel), WidthOfScreen(XtScreen(toplevel)));
    ExpectPanesHaveRoom();
    // The panes take the rest of the window.
    EXPECT_GE(WidgetWidth(Find("*text_f")), WidgetWidth(toplevel) - 330);
}
