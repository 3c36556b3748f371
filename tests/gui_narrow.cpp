// Dialogs on a screen narrower than they are (this program runs on a screen
// 320 pixels wide): the help dialog is narrowed to the screen, so that each of
// its buttons can be reached, every time it is shown.
#include "guiutil.h"

#include <Xm/MessageB.h>

namespace {

// Whether each button of a message box lies within the screen, as the user sees it.
::testing::AssertionResult ButtonsOnScreen(Widget box) {
    const int screen = WidthOfScreen(XtScreen(box));
    for (unsigned char which : {XmDIALOG_OK_BUTTON, XmDIALOG_CANCEL_BUTTON, XmDIALOG_HELP_BUTTON}) {
        Widget button = XmMessageBoxGetChild(box, which);
        Dimension width = 0;
        XtVaGetValues(button, XmNwidth, &width, NULL);
        Position left = 0, top = 0;
        XtTranslateCoords(button, 0, 0, &left, &top);
        if (left < 0 || left + width > screen)
            return ::testing::AssertionFailure() << XtName(button) << " spans " << left << ".." << left + width
                                                 << " on a screen " << screen << " wide";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(NarrowScreen, HelpDialogIsKeptOnTheScreen) {
    StartApp({"-geometry", "320x240"});
    const int screen = WidthOfScreen(XtScreen(toplevel));
    ASSERT_LT(screen, 369) << "the screen is as wide as the help dialog: no test of the narrowing";
    for (int shown = 0; shown < 3; ++shown) {
        SCOPED_TRACE(shown);
        HelpCB(nullptr, nullptr, nullptr);
        Pump();
        Widget help = Find("*help_dialog");
        const ShellGeometry shell = ShellGeometryOf(help);
        EXPECT_GE(shell.x, 0);
        EXPECT_LE(shell.x + shell.width, screen) << shell;
        EXPECT_TRUE(ButtonsOnScreen(help));
        // Its OK takes it down, and the next Help shows it again.
        Click(XmMessageBoxGetChild(help, XmDIALOG_OK_BUTTON));
        EXPECT_FALSE(XtIsManaged(help));
    }
}
