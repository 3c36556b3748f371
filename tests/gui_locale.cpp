// The exclusives panes and the effect dialog in a UTF-8 locale, where the
// text widgets take multibyte characters: names with bytes that are no
// character of the encoding (a Latin-1 "caf\xe9", a cut-off sequence) beside
// valid ASCII and multibyte names. Start-up takes the locale from the
// environment, which this program sets to C.UTF-8 before it starts the viewer.
#include "guiutil.h"

#include <Xm/Text.h>

#include <clocale>
#include <cstdlib>

namespace {

TempDir fixtures;

// Fact row 0: caf\xe9, plain (exclusive with caf\xe9), tail\xe2\x82 (a
// sequence cut short), zeta, \xc3\xa9t\xc3\xa9 (valid two-byte characters).
// Operator row 0: op\xff (exclusive with x\xe9 and zed-op), plain-op, zed-op.
std::string Mixed() {
    return fixtures.WritePair(
        "mixed",
        {"0^op\xff^0", "PRE^caf\xe9^plain", "EXC^x\xe9^zed-op", "ADD^zeta^c\xe9nd^ok", "ADD^plain", "DEL^caf\xe9",
         "0^plain-op^0", "0^zed-op^0"},
        {"0^caf\xe9^0", "PRE^op\xff^plain-op", "0^plain^0", "EXC^caf\xe9", "0^tail\xe2\x82^0", "0^zeta^0",
         "0^\xc3\xa9t\xc3\xa9^0", "1^end^0"});
}

void Start() {
    static bool started = false;
    if (started) return;
    started = true;
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    StartApp({Mixed()});
}

// Each byte that is no character of UTF-8 shows as "?", every other byte as it is.
const char kEte[] = "\xc3\xa9t\xc3\xa9";

TEST(Utf8Locale, StartUpTakesTheMultibyteLocale) {
    Start();
    EXPECT_GT(MB_CUR_MAX, 1u) << setlocale(LC_CTYPE, nullptr);
    ASSERT_EQ(rows, 1);
    ASSERT_EQ(cols, 5);
}

TEST(Utf8Locale, EveryNameOfTheRowHasItsOwnLineInThePanes) {
    Start();
    struct Case {
        bool op;
        int column;
        std::string node, ex, non_ex;
    } cases[] = {
        // No exclusives: the whole row, the names after caf\xe9 included.
        {false, 0, "caf\xe9", "", std::string("\ncaf?\nplain\ntail??\nzeta\n") + kEte + "\n"},
        {false, 1, "plain", "\ncaf?\n", std::string("\nplain\ntail??\nzeta\n") + kEte + "\n"},
        {false, 4, kEte, "", std::string("\ncaf?\nplain\ntail??\nzeta\n") + kEte + "\n"},
        {true, 0, "op\xff", "x?\nzed-op\n", "op?\nplain-op\n"},
    };
    for (const Case &c : cases) {
        SendPress(1, c.column * 100 + 50, c.op ? 105 : 35);
        EXPECT_EQ(LabelText(node_l), "Node: " + c.node) << c.column;
        EXPECT_EQ(TextOf(ex_t), c.ex) << c.node;
        EXPECT_EQ(TextOf(non_ex_t), c.non_ex) << c.node;
        // The insertion points stand at the end, counted in characters.
        EXPECT_EQ(XmTextGetInsertionPosition(ex_t), XmTextGetLastPosition(ex_t)) << c.node;
        EXPECT_EQ(XmTextGetInsertionPosition(non_ex_t), XmTextGetLastPosition(non_ex_t)) << c.node;
    }
}

TEST(Utf8Locale, EffectDialogTextsKeepEveryItem) {
    Start();
    struct Case {
        int x, y;
        std::string title, pre, add, del;
    } cases[] = {
        {50, 105, "Action: op\xff", "caf?\nplain\n", "\nzeta <= c?nd, ok, \nplain <= ", "\ncaf? <= "},
        {50, 35, "Fact: caf\xe9", "op?\nplain-op\n", "", ""},
    };
    for (const Case &c : cases) {
        SendPress(3, c.x, c.y);
        const auto shells = PopupShells("info_dialog");
        ASSERT_EQ(shells.size(), 1u) << c.title;
        Widget shell = shells[0];
        EXPECT_EQ(LabelText(XtNameToWidget(shell, "pane.node_name")), c.title);
        EXPECT_EQ(TextOf(XtNameToWidget(shell, "*precond_w")), c.pre) << c.title;
        EXPECT_EQ(TextOf(XtNameToWidget(shell, "*add_text_w")), c.add) << c.title;
        EXPECT_EQ(TextOf(XtNameToWidget(shell, "*del_text_w")), c.del) << c.title;
        XtDestroyWidget(shell);
        Pump();
    }
}

}  // namespace
