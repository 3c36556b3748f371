// The status area's layout with the real widgets, started with a short pair
// on the command line: the left column sized to its labels after every load
// from the file dialog, a long file name cut so that node_l, "Used:" and the
// panes keep their room, and a long node name clipped where "Used:" begins.
#include "status_layout.h"

#include <string>
#include <vector>

namespace {

const TempDir &Dir() {
    static TempDir dir;
    return dir;
}

// A small pair under Dir(); returns its base name.
std::string Pair(const std::string &name) {
    return Dir().WritePair(name, {"0^drive^1", "PRE^at-home"}, {"0^at-home^1", "1^at-work^1"});
}

const std::string kStartName = "commute";

void Start() { StartApp({Pair(kStartName)}); }

}  // namespace

// The column is the file label's natural width (its text in its own font,
// plus its margins), plus the paned window's margins and the frame's shadow,
// as long as the file label is the widest of the column's labels. Loading the
// same pair again leaves it so; a longer name widens it, a shorter one makes
// it narrow again; and a load gives the width that start-up gave.
TEST(LeftColumn, IsAsWideAsItsLabelsAfterEveryLoad) {
    Start();
    const int started = WidgetWidth(Find("*sub_form.level_f"));
    const std::string wide_name = "gripper-prob03-noplan";
    const std::string wide = Pair(wide_name);

    AcceptInFileDialog(wide + ".facts");
    ASSERT_EQ(LabelText(file_l), "File: " + wide_name);
    const int expected = StatusColumnWidthFor("File: " + wide_name);
    for (int load = 0; load < 5; ++load) {
        SCOPED_TRACE(load);
        EXPECT_EQ(WidgetWidth(Find("*sub_form.level_f")), expected);
        AcceptInFileDialog(wide + ".facts");
    }

    // The start-up pair again: the width start-up gave it, however often.
    for (int load = 0; load < 3; ++load) {
        AcceptInFileDialog(Dir().path() + "/" + kStartName + ".opers");
        EXPECT_EQ(WidgetWidth(Find("*sub_form.level_f")), started);
    }
    EXPECT_LT(started, expected);

    // The label lies inside the column; node_l and the panes stand right of it.
    EXPECT_LE(WidgetX(file_l) + WidgetWidth(file_l), started);
    EXPECT_EQ(WidgetX(node_l), started);
    EXPECT_EQ(WidgetX(Find("*text_f")), started);
}

// A 200-byte base name: the label shows "File: " and the start of the name,
// cut with "..." at 300 pixels, and the panes keep most of the window.
TEST(LeftColumn, LongFileNameIsCutAndLeavesThePanesTheirRoom) {
    Start();
    const std::string short_pair = Dir().path() + "/" + kStartName + ".facts";
    AcceptInFileDialog(short_pair);
    const int short_column = WidgetWidth(Find("*sub_form.level_f"));
    const int window = WidgetWidth(toplevel);
    const std::string name(200 - Dir().path().size() - 1, 'n');
    const std::string base = Pair(name);
    ASSERT_EQ(base.size(), 200u);
    AcceptInFileDialog(base + ".facts");
    ExpectFileLabelCut(name);
    EXPECT_EQ(WidgetWidth(toplevel), window);
    ExpectPanesHaveRoom();

    // A short name after it: the column is exactly as narrow as before.
    AcceptInFileDialog(short_pair);
    EXPECT_EQ(WidgetWidth(Find("*sub_form.level_f")), short_column);
}

// A node name far wider than node_l's room leaves the "Used:" corner exactly
// as a short name with the same Used value does; the label keeps the whole name.
TEST(NodeLabel, LongNameLeavesUsedReadable) {
    Start();
    const std::string long_name(300, 'z');
    for (const char *used : {"1", "0"}) {
        SCOPED_TRACE(used);
        const std::string base = Dir().WritePair(
            std::string("names") + used, {"0^op^0"},
            {std::string("0^a^") + used, "0^" + long_name + "^" + used});
        AcceptInFileDialog(base + ".facts");
        SendPress(1, 50, 35);
        ASSERT_EQ(LabelText(node_l), "Node: a");
        EXPECT_EQ(InkAtNodeLabelsRightEdge(), 0);
        const std::vector<unsigned long> short_corner = UsedCorner();
        SendPress(1, 150, 35);
        ASSERT_EQ(LabelText(node_l), "Node: " + long_name);
        EXPECT_EQ(LabelText(used_display_l), used[0] == '1' ? "Yes" : "No");
        EXPECT_TRUE(UsedCorner() == short_corner) << "the name is drawn over \"Used:\"";
        // node_l reaches "Used:", and the long name is drawn up to that edge.
        EXPECT_EQ(WidgetX(node_l) + WidgetWidth(node_l), WidgetX(Find("*used_l")));
        EXPECT_GT(InkAtNodeLabelsRightEdge(), 0) << "the name is clipped short of \"Used:\"";
    }
}
