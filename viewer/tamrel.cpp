// Start-up and command line, the main window, the picture with its drawing
// contexts, and the exposure and scrolling callbacks.

#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/LabelG.h>
#include <Xm/PanedW.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "viewer.h"

// ======================================================================
// Globals
// ======================================================================

Display *dpy;
Widget toplevel;
char file_name[256];
XtAppContext app_context;
XFontStruct *welcome_font;
XFontStruct *name_font;

Widget scrolled_window, drawing_area, vsb, hsb;
Widget file_l, max_level_l, width_l, level_l, node_l, used_display_l;
Widget ex_t, non_ex_t;

Pixmap pixmap;
int pix_width, pix_height;
GC gc_b, gc_w, gc_g;

Dimension view_width = 900, view_height = 600;
int pix_hoffset, pix_voffset, sw_hoffset, sw_voffset;

static const char kWelcomeFontPattern[] = "-*-courier-*-r-normal-*-16-*-*-*-*-*-*-*";
static const char kNameFontPattern[] = "-*-helvetica-medium-r-normal-*-10-*-*-*-*-*-*-*";

static XtActionsRec actions[] = {
    {const_cast<String>("ShowInfo"), ShowInfo},
    {const_cast<String>("EffectInfo"), EffectInfo},
    {const_cast<String>("ClearNode"), ClearNode},
};

static const char kTranslations[] =
    "<Btn1Down>:   ShowInfo() \n     <Btn3Down>:   EffectInfo() \n     <Btn2Down>:   ClearNode()";

// ======================================================================
// Small helpers
// ======================================================================

void SetLabel(Widget label, const std::string &text, int max_pixels) {
    OwnedXmString s = Localized(FitLabelText(label, text, max_pixels));
    XtVaSetValues(label, XmNlabelString, static_cast<XmString>(s), NULL);
}

static const char kEllipsis[] = "...";

size_t CharLength(const char *s, size_t n) {
    // An ASCII byte is a character in every locale the toolkit runs in.
    if (n == 0) return 0;
    if (static_cast<unsigned char>(*s) < 0x80) return 1;
    std::mbstate_t state{};
    const size_t length = mbrlen(s, n, &state);
    return length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) ? 0 : length;
}

// The end of the character of text that starts at pos. Texts are cut at
// character boundaries only: in a multibyte locale the toolkit drops all that
// follows a cut character, the ellipsis too. A byte that starts no character
// of the locale counts as one.
static size_t CharEnd(std::string_view text, size_t pos) {
    return pos + std::max<size_t>(1, CharLength(text.data() + pos, text.size() - pos));
}

std::string ShownText(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    const size_t room = max_bytes - std::min(max_bytes, sizeof kEllipsis - 1);
    size_t end = 0;
    for (size_t next; (next = CharEnd(text, end)) <= room;) end = next;
    return std::string(text.substr(0, end)) + kEllipsis;
}

std::string_view TextStart(const char *text, size_t max_bytes) {
    return std::string_view(text, strnlen(text, max_bytes + MB_LEN_MAX));
}

static int TextWidth(XmRenderTable fonts, const std::string &text) {
    OwnedXmString s(XmStringCreateLocalized(const_cast<char *>(text.c_str())));
    return XmStringWidth(fonts, s);
}

// The length of the longest start of text, in whole characters, that is at
// most room pixels wide; *width (when given) becomes its width. The toolkit
// measures in 16 bits, so the text is measured in pieces of a few characters,
// none of them wide enough to wrap, and the widths are added up.
static size_t FittingStart(XmRenderTable fonts, const std::string &text, int room, int *width = nullptr) {
    constexpr size_t kPieceBytes = 64;
    size_t end = 0;
    int sum = 0;
    while (end < text.size()) {
        // The piece's character boundaries, from bounds[0] = end to bounds[last] = next.
        size_t bounds[kPieceBytes + 1] = {end}, last = 0;
        while (bounds[last] < text.size() && bounds[last] - end < kPieceBytes) {
            bounds[last + 1] = CharEnd(text, bounds[last]);
            ++last;
        }
        const size_t next = bounds[last];
        const int piece = TextWidth(fonts, text.substr(end, next - end));
        if (sum + piece <= room) {
            sum += piece;
            end = next;
            continue;
        }
        // The piece does not fit whole: the longest start of it that does,
        // found by halving. The start up to bounds[lo] fits, up to bounds[hi] not.
        size_t lo = 0, hi = last;
        while (hi - lo > 1) {
            const size_t mid = (lo + hi) / 2;
            const int part = TextWidth(fonts, text.substr(bounds[lo], bounds[mid] - bounds[lo]));
            if (sum + part <= room) {
                sum += part;
                lo = mid;
            } else {
                hi = mid;
            }
        }
        end = bounds[lo];
        break;
    }
    if (width) *width = sum;
    return end;
}

std::string FitLabelText(Widget label, const std::string &text, int max_pixels) {
    std::string shown = ShownText(text);
    XmRenderTable fonts = nullptr;
    XtVaGetValues(label, XmNrenderTable, &fonts, NULL);
    if (!fonts) return shown;
    // The start that leaves room for the mark; the text is shown whole when
    // the rest of it fits the mark's room too. One pass over the text's start
    // for both, which a press on a huge name pays for.
    int width = 0;
    const size_t cut = FittingStart(fonts, shown, max_pixels - TextWidth(fonts, kEllipsis), &width);
    if (cut == shown.size() || FittingStart(fonts, shown.substr(cut), max_pixels - width) == shown.size() - cut)
        return shown;
    // Here the start of shown up to cut is a start of text too: were all that
    // ShownText kept of text within the mark's room, shown would fit whole.
    return text.substr(0, cut) + kEllipsis;
}

std::string CompoundText(XmString string) {
    if (!string) return {};
    // XmStringUnparse copies segments of any length (XmStringGetLtoR fails
    // on one of 32,768 bytes or more).
    char *raw = static_cast<char *>(
        XmStringUnparse(string, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    OwnedXtText text(raw);
    return text.p ? std::string(text.p) : std::string();
}

static XFontStruct *LoadFont(const char *pattern) {
    XFontStruct *font = XLoadQueryFont(dpy, pattern);
    if (!font) {
        std::string msg = std::string("Can't load font ") + pattern;
        XtWarning(msg.c_str());
    }
    return font;
}

// ======================================================================
// Start-up and command line
// ======================================================================

void Usage() {
    fprintf(stderr, "\ntamrel: Too many command-line arguments.\n\a\n");
    fprintf(stderr, "tamrel:     Usage: \n");
    fprintf(stderr, "tamrel:     tamrel [standard X-options ][filename]\n");
    fprintf(stderr, "tamrel:     filename is the name of the two\n");
    fprintf(stderr, "tamrel:     input-files without the postfixes.\n");
    exit(0);
}

// Copies text into file_name, cut to what the buffer holds. file_name only
// ever feeds the status label; files are opened from full-length paths.
static void KeepFileName(const std::string &text) {
    snprintf(file_name, sizeof file_name, "%s", text.c_str());
}

void StartUp(int *argc, char **argv) {
    // 1-2: toolkit, application class "Tamrel"; it takes the standard X options out of argv.
    XtSetLanguageProc(nullptr, nullptr, nullptr);
    toplevel = XtVaAppInitialize(&app_context, "Tamrel", nullptr, 0, argc, argv, nullptr, NULL);
    dpy = XtDisplay(toplevel);

    // 3: fonts. A pattern that matches nothing leaves the contexts with the server's default font.
    welcome_font = LoadFont(kWelcomeFontPattern);
    name_font = LoadFont(kNameFontPattern);

    // 4: the command line. The base name is used unchanged, at its full length.
    bool have_graph = false;
    std::string base;
    if (*argc > 2) Usage();
    if (*argc == 2) {
        have_graph = true;
        base = argv[1];
        std::string path = base + ".opers";
        int a = LoadTable(path.c_str(), op_table);
        path = base + ".facts";
        int b = LoadTable(path.c_str(), fact_table);
        KeepFileName(base);
        cols = std::max(a, b) + 1;
    }

    // 5-6: picture size and the diagnostic lines.
    SizePicture();
    WriteDiagnostics();

    // 7-8: widgets, then the actions their translations name.
    CreateMainWindow();
    XtAppAddActions(app_context, actions, XtNumber(actions));

    // 9: the picture and its three drawing contexts.
    CreatePixmap();
    Screen *scr = XtScreen(drawing_area);
    const unsigned long black = BlackPixelOfScreen(scr), white = WhitePixelOfScreen(scr);
    struct { GC *gc; unsigned long fg; const char *failure; } contexts[] = {
        {&gc_b, black, "Can't create gc_b."},
        {&gc_w, white, "Can't create gc_w."},
        {&gc_g, black, "Can't create gc_g."},
    };
    for (auto &c : contexts) {
        *c.gc = XCreateGC(dpy, pixmap, 0, nullptr);
        if (!*c.gc) XtError(c.failure);
        if (name_font) XSetFont(dpy, *c.gc, name_font->fid);
        XSetForeground(dpy, *c.gc, c.fg);
        XSetBackground(dpy, *c.gc, white);
    }

    // 10: all white.
    PicFillRectangle(gc_w, 0, 0, pix_width, pix_height);

    // 11: the welcome text, or the graph.
    if (!have_graph) {
        static const char *const welcome[] = {
            "Welcome to tamrel.",
            "To open a graph select a *.facts or *.opers file in the file-menu.",
            "The according files will be loaded and the graph shown.",
            "For more information see",
            "https://tamrel.example.org/",
        };
        if (welcome_font) XSetFont(dpy, gc_g, welcome_font->fid);
        int y = 40;
        for (const char *line : welcome) {
            PicDrawString(gc_g, 20, y, line, static_cast<int>(strlen(line)));
            y += 30;
        }
    } else {
        InitialGraph();
        std::vector<char> path(base.begin(), base.end());
        path.push_back('\0');
        GraphInfo(path.data());
    }

    // 12: realise.
    XtRealizeWidget(toplevel);
}

// The picture's size and the count are those of cols and rows, also for a
// picture too large to be made.
void WriteDiagnostics() {
    const PictureSize size = PictureSizeOf(cols, rows);
    fprintf(stderr, "\ncols: %d\n", cols);
    fprintf(stderr, "rows: %d\n", rows);
    fprintf(stderr, "pixwidth x pixheight: %" PRId64 " x %" PRId64 "\n", size.width, size.height);
    fprintf(stderr, "size: %" PRId64 " nodes\n", size.nodes);
}

#ifndef TAMREL_NO_MAIN
int main(int argc, char **argv) {
    StartUp(&argc, argv);
    XtAppMainLoop(app_context);
    return 0;
}
#endif

// ======================================================================
// Main window
// ======================================================================

static int AtLeastOne(int v) { return v < 1 ? 1 : v; }

// The status area's height and the widths of "Used:" and of its value that
// the default fonts fit. Larger fonts get what their labels need; no size
// goes below these.
constexpr int kStatusHeight = 140, kUsedWidth = 49, kUsedValueWidth = 30;
// The gap between the view's scrolled window and the status area, and the
// one between "Used:" and its value.
constexpr int kStatusGap = 3, kUsedGap = 1;

// The height a widget asks for, its border included. Before the tree is
// realised this is right for labels, texts and scrolled windows only: the
// paned windows, frames and forms lay out their children at realisation.
static int PreferredHeight(Widget w) {
    XtWidgetGeometry preferred{};
    XtQueryGeometry(w, nullptr, &preferred);
    return preferred.height + 2 * preferred.border_width;
}

// A frame's height around a child of the given height: its shadow and margins.
static int FrameHeight(Widget frame, int child) {
    Dimension shadow = 0, margin = 0;
    XtVaGetValues(frame, XmNshadowThickness, &shadow, XmNmarginHeight, &margin, NULL);
    return child + 2 * (shadow + margin);
}

// A paned window's height for panes of the given heights, stacked from the
// top: its margins above and below and its spacing between the panes.
static int PanedHeight(Widget paned, std::initializer_list<int> panes) {
    Dimension margin = 0, spacing = 0;
    XtVaGetValues(paned, XmNmarginHeight, &margin, XmNspacing, &spacing, NULL);
    int height = 2 * margin + spacing * (static_cast<int>(panes.size()) - 1);
    for (int pane : panes) height += pane;
    return height;
}

// The width a label needs to show each of texts whole in its fonts: its
// preferred width for the text it shows now, with that text's width
// exchanged for the widest of texts.
static int LabelWidthFor(Widget label, std::initializer_list<const char *> texts) {
    XtWidgetGeometry preferred{};
    XtQueryGeometry(label, nullptr, &preferred);
    XmString shown = nullptr;
    XmRenderTable fonts = nullptr;
    XtVaGetValues(label, XmNlabelString, &shown, XmNrenderTable, &fonts, NULL);
    OwnedXmString owned(shown);
    int widest = 0;
    for (const char *text : texts) widest = std::max(widest, TextWidth(fonts, text));
    return preferred.width - XmStringWidth(fonts, owned) + widest + 2 * preferred.border_width;
}

void CreateMainWindow() {
    Widget main_form = XtVaCreateManagedWidget("main_form", xmFormWidgetClass, toplevel, NULL);

    // Menu bar with its four cascades; the Help cascade goes to the right end.
    OwnedXmString file_s = Localized("File  "),
                  options_s = Localized("Options  "),
                  search_s = Localized("Search  "),
                  help_s = Localized("Help");
    Widget menu_bar = XmVaCreateSimpleMenuBar(
        main_form, const_cast<String>("menu_bar"),
        XmVaCASCADEBUTTON, static_cast<XmString>(file_s), static_cast<KeySym>('F'),
        XmVaCASCADEBUTTON, static_cast<XmString>(options_s), static_cast<KeySym>('O'),
        XmVaCASCADEBUTTON, static_cast<XmString>(search_s), static_cast<KeySym>('S'),
        XmVaCASCADEBUTTON, static_cast<XmString>(help_s), static_cast<KeySym>('H'),
        XmNleftAttachment, XmATTACH_FORM,
        XmNrightAttachment, XmATTACH_FORM,
        NULL);
    if (Widget help_cascade = XtNameToWidget(menu_bar, "button_3"))
        XtVaSetValues(menu_bar, XmNmenuHelpWidget, help_cascade, NULL);

    {
        OwnedXmString open_s = Localized("Open..."),
                      quit_s = Localized("Quit"),
                      quit_acc = Localized("Ctrl+Q");
        XmVaCreateSimplePulldownMenu(
            menu_bar, const_cast<String>("file_menu"), 0, FileCB,
            XmVaPUSHBUTTON, static_cast<XmString>(open_s), static_cast<KeySym>('N'), NULL, NULL,
            XmVaSEPARATOR,
            XmVaPUSHBUTTON, static_cast<XmString>(quit_s), static_cast<KeySym>('Q'), "Ctrl<Key>q",
            static_cast<XmString>(quit_acc),
            NULL);
    }
    {
        OwnedXmString clear_s = Localized("Clear Graph"),
                      clear_acc = Localized("Ctrl+C"),
                      plan_s = Localized("Show Plan");
        XmVaCreateSimplePulldownMenu(
            menu_bar, const_cast<String>("option_menu"), 1, OptionCB,
            XmVaPUSHBUTTON, static_cast<XmString>(clear_s), static_cast<KeySym>('C'), "Ctrl<Key>c",
            static_cast<XmString>(clear_acc),
            XmVaSEPARATOR,
            XmVaPUSHBUTTON, static_cast<XmString>(plan_s), static_cast<KeySym>('P'), NULL, NULL,
            NULL);
    }
    {
        OwnedXmString action_s = Localized("Search Action..."), fact_s = Localized("Search Fact...");
        XmVaCreateSimplePulldownMenu(
            menu_bar, const_cast<String>("search_menu"), 2, SearchCB,
            XmVaPUSHBUTTON, static_cast<XmString>(action_s), static_cast<KeySym>('o'), NULL, NULL,
            XmVaSEPARATOR,
            XmVaPUSHBUTTON, static_cast<XmString>(fact_s), static_cast<KeySym>('f'), NULL, NULL,
            NULL);
    }
    {
        OwnedXmString help_item = Localized("Help");
        XmVaCreateSimplePulldownMenu(
            menu_bar, const_cast<String>("help-menu"), 3, HelpCB,
            XmVaPUSHBUTTON, static_cast<XmString>(help_item), static_cast<KeySym>('H'), NULL, NULL,
            NULL);
    }
    XtManageChild(menu_bar);

    // The status area: full width, its top at least 140 pixels above the
    // bottom (the offset is set at the end, once its labels can be measured).
    Widget sub_form = XtVaCreateManagedWidget(
        "sub_form", xmFormWidgetClass, main_form,
        XmNtopAttachment, XmATTACH_OPPOSITE_FORM,
        XmNleftAttachment, XmATTACH_FORM,
        XmNbottomAttachment, XmATTACH_FORM,
        XmNrightAttachment, XmATTACH_FORM,
        NULL);

    // The scrolled drawing area, with scrolling done by the program.
    scrolled_window = XtVaCreateManagedWidget(
        "scrolled_window", xmScrolledWindowWidgetClass, main_form,
        XmNvisualPolicy, XmVARIABLE,
        XmNscrollingPolicy, XmAPPLICATION_DEFINED,
        XmNscrollBarDisplayPolicy, XmSTATIC,
        XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, menu_bar,
        XmNleftAttachment, XmATTACH_FORM,
        XmNrightAttachment, XmATTACH_FORM,
        XmNbottomAttachment, XmATTACH_FORM,
        NULL);

    drawing_area = XtVaCreateManagedWidget(
        "drawing_area", xmDrawingAreaWidgetClass, scrolled_window,
        XmNtranslations, XtParseTranslationTable(kTranslations),
        XmNunitType, XmPIXELS,
        XmNwidth, view_width,
        XmNheight, view_height,
        NULL);
    XtAddCallback(drawing_area, XmNexposeCallback, expose_resize, nullptr);
    XtAddCallback(drawing_area, XmNresizeCallback, expose_resize, nullptr);

    const int bands = 2 * rows + 1;
    const int vunits = view_height / kBandHeight, hunits = view_width / kColWidth;
    vsb = XtVaCreateManagedWidget(
        "vsb", xmScrollBarWidgetClass, scrolled_window,
        XmNorientation, XmVERTICAL,
        XmNmaximum, bands,
        XmNsliderSize, AtLeastOne(std::min(bands, vunits)),
        XmNpageIncrement, AtLeastOne(vunits - 1),
        NULL);
    hsb = XtVaCreateManagedWidget(
        "hsb", xmScrollBarWidgetClass, scrolled_window,
        XmNorientation, XmHORIZONTAL,
        XmNmaximum, cols,
        XmNsliderSize, AtLeastOne(std::min(cols, hunits)),
        XmNpageIncrement, AtLeastOne(hunits - 1),
        NULL);
    XmScrolledWindowSetAreas(scrolled_window, hsb, vsb, drawing_area);
    XtAddCallback(vsb, XmNvalueChangedCallback, scrolled, reinterpret_cast<XtPointer>(intptr_t{1}));
    XtAddCallback(hsb, XmNvalueChangedCallback, scrolled, reinterpret_cast<XtPointer>(intptr_t{2}));
    XtAddCallback(vsb, XmNdragCallback, scrolled, reinterpret_cast<XtPointer>(intptr_t{1}));
    XtAddCallback(hsb, XmNdragCallback, scrolled, reinterpret_cast<XtPointer>(intptr_t{2}));

    // Left of the status area: file, extent and position labels stacked in a frame.
    Widget level_frame = XtVaCreateManagedWidget(
        "level_f", xmFrameWidgetClass, sub_form,
        XmNleftAttachment, XmATTACH_FORM,
        XmNtopAttachment, XmATTACH_FORM,
        XmNbottomAttachment, XmATTACH_FORM,
        NULL);
    Widget file_p = XtVaCreateWidget("file_p", xmPanedWindowWidgetClass, level_frame,
                                     XmNsashHeight, 1, XmNsashWidth, 1, NULL);
    auto label = [](const char *name, Widget parent, const char *text) {
        OwnedXmString s = Localized(text);
        return XtVaCreateManagedWidget(name, xmLabelGadgetClass, parent,
                                       XmNlabelString, static_cast<XmString>(s), NULL);
    };
    file_l = label("file_l", file_p, "No graph loaded");
    max_level_l = label("max_level_l", file_p, "S-Max");
    width_l = label("width_l", file_p, "Max-Width");
    Widget inner_frame = XtVaCreateManagedWidget("level_f", xmFrameWidgetClass, file_p, NULL);
    level_l = label("level_l", inner_frame, "0-0");
    XtManageChild(file_p);

    {
        // The node label's text starts at its left edge, and its width is the
        // form's to set (see below), not the text's: a long name is clipped
        // there instead of widening the window or covering "Used:".
        OwnedXmString s = Localized("No node chosen");
        node_l = XtVaCreateManagedWidget(
            "node_l", xmLabelGadgetClass, sub_form,
            XmNlabelString, static_cast<XmString>(s),
            XmNalignment, XmALIGNMENT_BEGINNING,
            XmNrecomputeSize, False,
            XmNtopAttachment, XmATTACH_FORM,
            XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, level_frame,
            NULL);
    }
    // "Used:" and its value at the top right corner, each attached to both
    // sides of the status area: their offsets are set at the end.
    Widget used_l;
    {
        OwnedXmString s = Localized("Used:");
        used_l = XtVaCreateManagedWidget(
            "used_l", xmLabelGadgetClass, sub_form,
            XmNlabelString, static_cast<XmString>(s),
            XmNtopAttachment, XmATTACH_FORM,
            XmNrightAttachment, XmATTACH_FORM,
            XmNleftAttachment, XmATTACH_OPPOSITE_FORM,
            NULL);
        // node_l ends where "Used:" begins, so that "Used:" and its value stay
        // readable whatever the chosen node's name.
        XtVaSetValues(node_l, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, used_l, NULL);
    }
    {
        OwnedXmString s = Localized(kUsedNone);
        used_display_l = XtVaCreateManagedWidget(
            "used_display_l", xmLabelGadgetClass, sub_form,
            XmNlabelString, static_cast<XmString>(s),
            XmNtopAttachment, XmATTACH_FORM,
            XmNrightAttachment, XmATTACH_FORM,
            XmNleftAttachment, XmATTACH_OPPOSITE_FORM,
            NULL);
    }

    // The two exclusives panes, side by side below the node label.
    Widget text_f = XtVaCreateManagedWidget(
        "text_f", xmFrameWidgetClass, sub_form,
        XmNbottomAttachment, XmATTACH_FORM,
        XmNrightAttachment, XmATTACH_FORM,
        XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, node_l,
        XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, level_frame,
        NULL);
    Widget text_frame_f = XtVaCreateManagedWidget("text_frame_f", xmFormWidgetClass, text_f,
                                                  XmNfractionBase, 2, NULL);
    int panes = 0;   // the height of the taller of the two panes
    auto pane = [&](const char *paned_name, const char *label_name, const char *label_text,
                    const char *text_name, int left, int right) {
        Widget paned = XtVaCreateWidget(
            paned_name, xmPanedWindowWidgetClass, text_frame_f,
            XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, left,
            XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, right,
            XmNtopAttachment, XmATTACH_POSITION, XmNtopPosition, 0,
            XmNbottomAttachment, XmATTACH_POSITION, XmNbottomPosition, 2,
            XmNsashHeight, 1, XmNsashWidth, 1,
            NULL);
        Widget title = label(label_name, paned, label_text);
        Arg args[5];
        Cardinal n = 0;
        XtSetArg(args[n], XmNeditable, False); n++;
        XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); n++;
        XtSetArg(args[n], XmNwordWrap, True); n++;
        XtSetArg(args[n], XmNscrollHorizontal, False); n++;
        XtSetArg(args[n], XmNcursorPositionVisible, False); n++;
        Widget text = XmCreateScrolledText(paned, const_cast<String>(text_name), args, n);
        XtManageChild(text);
        XtManageChild(paned);
        panes = std::max(panes, PanedHeight(paned, {PreferredHeight(title), PreferredHeight(XtParent(text))}));
        return text;
    };
    ex_t = pane("ex_p", "ex_l", "Exclusives", "ex_t", 0, 1);
    non_ex_t = pane("non_ex_p", "non_ex_l", "Non-Exclusives", "non_ex_t", 1, 2);

    // The sizes of "Used:", of its value and of the status area. Each is
    // attached to both of its sides, so it gets exactly the size its offsets
    // give: a label that needs more would make the forms grow without end.
    // Each gets what its labels need in their fonts, and at least the room
    // the default fonts fit.
    const int value_width = std::max(kUsedValueWidth, LabelWidthFor(used_display_l, {kUsedNone, kUsedYes, kUsedNo}));
    const int used_width = std::max(kUsedWidth, LabelWidthFor(used_l, {"Used:"}));
    XtVaSetValues(used_display_l, XmNleftOffset, -value_width, NULL);
    XtVaSetValues(used_l,
                  XmNrightOffset, value_width + kUsedGap,
                  XmNleftOffset, -(value_width + kUsedGap + used_width),
                  NULL);
    // The panes start below node_l: it is made as high as the tallest of the
    // three labels of the top row, so that none of them is covered.
    const int top_row = std::max({PreferredHeight(node_l), PreferredHeight(used_l), PreferredHeight(used_display_l)});
    XtVaSetValues(node_l, XmNheight, static_cast<Dimension>(top_row), NULL);
    // The height: the stacked labels of the left column, and the top row
    // over the taller of the two panes, each a label over a scrolled text.
    const int column = FrameHeight(
        level_frame, PanedHeight(file_p, {PreferredHeight(file_l), PreferredHeight(max_level_l),
                                          PreferredHeight(width_l), FrameHeight(inner_frame, PreferredHeight(level_l))}));
    Dimension form_margin = 0;
    XtVaGetValues(text_frame_f, XmNmarginHeight, &form_margin, NULL);
    const int status_height =
        std::max({kStatusHeight, column, top_row + FrameHeight(text_f, panes + 2 * form_margin)});
    XtVaSetValues(sub_form, XmNtopOffset, -status_height, NULL);
    XtVaSetValues(scrolled_window, XmNbottomOffset, status_height + kStatusGap, NULL);
}

// ======================================================================
// The picture
// ======================================================================
//
// The X protocol carries coordinates and sizes in 16 bits, so a picture wider
// than kTileWidth is held as several pixmaps side by side. Tile i covers
// picture x from i * kTileWidth; `pixmap` is tile 0. Every drawing call goes
// through the Pic* functions, which hand each tile the part that falls on it in
// that tile's coordinates, so no wrapped coordinate ever reaches the server.

static std::vector<Pixmap> tiles;

bool PictureFits(int64_t width, int64_t height, int64_t bytes_per_pixel, uint64_t max_bytes) {
    if (width < 1 || width > kMaxPictureWidth || height < 1 || height > kMaxPictureHeight) return false;
    if (bytes_per_pixel < 1) return false;
    // width x height x bytes_per_pixel <= max_bytes, without overflowing.
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    return pixels <= max_bytes / static_cast<uint64_t>(bytes_per_pixel);
}

PictureSize PictureSizeOf(int cols, int rows) {
    PictureSize size;
    size.width = int64_t{cols} * kColWidth;
    size.height = int64_t{rows} * 2 * kBandHeight + kBandHeight;
    size.nodes = 2 * int64_t{cols} * rows;
    return size;
}

// Bytes the server keeps per pixel of a pixmap of the screen's depth (4 at depth 24).
static int PixelBytes() {
    const int depth = DefaultDepthOfScreen(XtScreen(toplevel));
    int bits = 32, count = 0;
    if (XPixmapFormatValues *formats = XListPixmapFormats(dpy, &count)) {
        for (int i = 0; i < count; ++i)
            if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
        XFree(formats);
    }
    return std::max(1, (bits + 7) / 8);
}

void SizePicture() {
    const PictureSize size = PictureSizeOf(cols, rows);
    const bool fits = PictureFits(size.width, size.height, PixelBytes());
    pix_width = fits ? static_cast<int>(size.width) : 0;
    pix_height = fits ? static_cast<int>(size.height) : 0;
}

static int TileX(size_t i) { return static_cast<int>(i) * kTileWidth; }
static int TileW(size_t i) { return std::min(kTileWidth, pix_width - TileX(i)); }

static bool pixmap_refused;
static int (*previous_handler)(Display *, XErrorEvent *);

static int CatchPixmapRefusal(Display *d, XErrorEvent *e) {
    if (e->error_code == BadAlloc || e->request_code == 53 /* X_CreatePixmap */) {
        pixmap_refused = true;
        return 0;
    }
    return previous_handler(d, e);
}

void CreatePixmap() {
    // A picture that cannot be made is refused before the server is asked.
    if (!PictureFits(pix_width, pix_height, PixelBytes())) XtError("Can't create pixmap.");
    const int64_t count = (int64_t{pix_width} + kTileWidth - 1) / kTileWidth;
    const unsigned depth = static_cast<unsigned>(DefaultDepthOfScreen(XtScreen(toplevel)));
    const Window root = DefaultRootWindow(dpy);

    // A server that cannot make the picture answers asynchronously; wait for
    // the answer here so that the refusal gets the same report as a null result.
    XSync(dpy, False);
    pixmap_refused = false;
    previous_handler = XSetErrorHandler(CatchPixmapRefusal);
    tiles.assign(static_cast<size_t>(count), 0);
    bool failed = false;
    for (size_t i = 0; i < tiles.size(); ++i) {
        tiles[i] = XCreatePixmap(dpy, root, static_cast<unsigned>(TileW(i)), static_cast<unsigned>(pix_height),
                                 depth);
        if (!tiles[i]) failed = true;
    }
    XSync(dpy, False);
    XSetErrorHandler(previous_handler);
    pixmap = tiles.empty() ? 0 : tiles[0];
    if (failed || pixmap_refused) XtError("Can't create pixmap.");
}

void FreePicture() {
    for (Pixmap p : tiles)
        if (p) XFreePixmap(dpy, p);
    tiles.clear();
    pixmap = 0;
}

int PicTileCount() { return static_cast<int>(tiles.size()); }

Pixmap PicTile(int index) {
    return index >= 0 && index < PicTileCount() ? tiles[static_cast<size_t>(index)] : 0;
}

// Calls draw(tile, tile_x) for every tile whose x-range meets [x0, x1].
template <typename F>
static void ForTiles(int x0, int x1, F draw) {
    for (size_t i = 0; i < tiles.size(); ++i) {
        const int tx = TileX(i), tw = TileW(i);
        if (x1 < tx || x0 >= tx + tw) continue;
        draw(tiles[i], tx, tw);
    }
}

// Margin around a shape for the bold line width and rounding.
constexpr int kStrokeMargin = 4;
// What a coordinate or size sent to the server must fit.
constexpr int kCoordMin = -32768, kCoordMax = 32767;

static bool Fits(long v) { return v >= kCoordMin && v <= kCoordMax; }

void PicFillRectangle(GC gc, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return;
    // Only the part on the picture is filled, so that every size fits.
    const long top = std::max(0L, static_cast<long>(y));
    const long bottom = std::min(static_cast<long>(pix_height), static_cast<long>(y) + height);
    if (bottom <= top) return;
    ForTiles(x, x + width - 1, [&](Pixmap p, int tx, int tw) {
        const int left = std::max(x, tx), right = std::min(x + width, tx + tw);
        XFillRectangle(dpy, p, gc, left - tx, static_cast<int>(top), static_cast<unsigned>(right - left),
                       static_cast<unsigned>(bottom - top));
    });
}

void PicDrawArc(GC gc, int x, int y, int width, int height, int angle1, int angle2) {
    if (width < 0 || height < 0) return;
    ForTiles(x - kStrokeMargin, x + width + kStrokeMargin, [&](Pixmap p, int tx, int) {
        // An arc whose box cannot be expressed in a tile's coordinates is not drawn there.
        const long left = static_cast<long>(x) - tx;
        if (!Fits(left) || !Fits(left + width) || !Fits(y) || !Fits(static_cast<long>(y) + height)) return;
        XDrawArc(dpy, p, gc, static_cast<int>(left), y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                 angle1, angle2);
    });
}

void PicDrawString(GC gc, int x, int y, const char *text, int length) {
    if (length <= 0 || !Fits(y)) return;
    // A generous bound on the text's extent: no glyph of these fonts is 64 pixels wide.
    const long extent = 64L * length;
    const int right = static_cast<int>(std::min<long>(x + extent, INT_MAX));
    ForTiles(x - 64, right, [&](Pixmap p, int tx, int) {
        const long left = static_cast<long>(x) - tx;
        if (!Fits(left)) return;   // starts too far left of this tile to be placed in it
        XDrawString(dpy, p, gc, static_cast<int>(left), y, text, length);
    });
}

// Draws the line into one tile (at tx, tw wide), from picture coordinates.
static void TileLine(Pixmap p, int tx, int tw, GC gc, int x1, int y1, int x2, int y2) {
    double ax = static_cast<double>(x1) - tx, ay = y1, bx = static_cast<double>(x2) - tx, by = y2;
    // Cut the segment to a band a little wider than the tile, so that both end
    // points fit the protocol's 16 bits (a tile is at most 32700 wide). The
    // cut points lie outside the tile, so its pixels are those of the whole line.
    const double lo = -64.0, hi = tw + 64.0;
    if (ax > bx) { std::swap(ax, bx); std::swap(ay, by); }
    if (bx < lo - kStrokeMargin || ax > hi + kStrokeMargin) return;
    if (ax < lo && bx != ax) { ay += (by - ay) * (lo - ax) / (bx - ax); ax = lo; }
    if (bx > hi && bx != ax) { by = ay + (by - ay) * (hi - ax) / (bx - ax); bx = hi; }
    auto round = [](double v) { return static_cast<long>(v < 0 ? v - 0.5 : v + 0.5); };
    const long px1 = round(ax), py1 = round(ay), px2 = round(bx), py2 = round(by);
    if (!Fits(px1) || !Fits(py1) || !Fits(px2) || !Fits(py2)) return;
    XDrawLine(dpy, p, gc, static_cast<int>(px1), static_cast<int>(py1), static_cast<int>(px2), static_cast<int>(py2));
}

void PicDrawLine(GC gc, int x1, int y1, int x2, int y2) {
    ForTiles(std::min(x1, x2) - kStrokeMargin, std::max(x1, x2) + kStrokeMargin, [&](Pixmap p, int tx, int tw) {
        TileLine(p, tx, tw, gc, x1, y1, x2, y2);
    });
}

void PicDrawRectangle(GC gc, int x, int y, int width, int height) {
    if (width < 0 || height < 0) return;
    ForTiles(x - kStrokeMargin, x + width + kStrokeMargin, [&](Pixmap p, int tx, int tw) {
        const long left = static_cast<long>(x) - tx;
        if (Fits(left) && Fits(left + width) && Fits(y) && Fits(static_cast<long>(y) + height)) {
            XDrawRectangle(dpy, p, gc, static_cast<int>(left), y, static_cast<unsigned>(width),
                           static_cast<unsigned>(height));
            return;
        }
        // Too large for one request in this tile's coordinates: its four sides, each cut to the tile.
        TileLine(p, tx, tw, gc, x, y, x + width, y);
        TileLine(p, tx, tw, gc, x + width, y, x + width, y + height);
        TileLine(p, tx, tw, gc, x + width, y + height, x, y + height);
        TileLine(p, tx, tw, gc, x, y + height, x, y);
    });
}

void SetColor(Widget widget, const char *name) {
    Colormap cmap = DefaultColormapOfScreen(XtScreen(widget));
    XColor screen_colour, exact_colour;
    if (XAllocNamedColor(dpy, cmap, name, &screen_colour, &exact_colour)) {
        XSetForeground(dpy, gc_g, screen_colour.pixel);
        return;
    }
    char message[32];
    snprintf(message, sizeof message, "Can't alloc %s", name);
    XtWarning(message);
}

void SetLineWidth(unsigned width) { XSetLineAttributes(dpy, gc_g, width, LineSolid, CapRound, JoinRound); }

void redraw(Window window) {
    if (tiles.empty() || !window) return;
    if (tiles.size() == 1) {
        XCopyArea(dpy, pixmap, window, gc_g, pix_hoffset, pix_voffset, view_width, view_height,
                  sw_hoffset, sw_voffset);
        return;
    }
    // Several tiles: each gives the part of the view that lies on it; the last
    // one the view reaches also gives whatever lies past the picture's right
    // edge, which the server fills with the window's background.
    const int view_left = pix_hoffset, view_right = pix_hoffset + view_width;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const int tx = TileX(i), tw = TileW(i);
        const bool last = i + 1 == tiles.size() || view_right <= tx + tw;
        if (view_left >= tx + tw && !(i + 1 == tiles.size())) continue;
        const int left = std::max(view_left, tx);
        const int right = last ? view_right : std::min(view_right, tx + tw);
        if (right > left)
            XCopyArea(dpy, tiles[i], window, gc_g, left - tx, pix_voffset, static_cast<unsigned>(right - left),
                      view_height, sw_hoffset + (left - view_left), sw_voffset);
        if (last) break;
    }
}

// ======================================================================
// Exposure and scrolling
// ======================================================================

void scrolled(Widget, XtPointer client_data, XtPointer call_data) {
    auto *cbs = static_cast<XmScrollBarCallbackStruct *>(call_data);
    const bool vertical = reinterpret_cast<intptr_t>(client_data) == 1;
    int rest;
    bool past_end;
    if (vertical) {
        pix_voffset = kBandHeight * cbs->value;
        rest = kBandHeight * (2 * rows + 1) - pix_voffset;
        past_end = rest < view_height;
    } else {
        pix_hoffset = kColWidth * cbs->value;
        rest = kColWidth * cols - pix_hoffset;
        past_end = rest < view_width;
    }
    if (past_end) XClearWindow(dpy, XtWindow(drawing_area));
    redraw(XtWindow(drawing_area));
}

// Fits one direction of the scroll state to a new view size; returns whether
// the window must be cleared. units is the view's length in cells.
static bool FitDirection(Widget bar, int units, int extent, int cell, int old_length, int &pix_offset,
                         int &sw_offset) {
    bool mark = false;
    if (units >= extent) {
        pix_offset = 0;
        units = extent;
        mark = true;
    } else {
        pix_offset = std::min(pix_offset, cell * (extent - units));
        sw_offset = 0;
        if (old_length > cell * extent) mark = true;
    }
    XtVaSetValues(bar,
                  XmNsliderSize, units == 0 ? 1 : units,
                  XmNvalue, pix_offset / cell,
                  XmNpageIncrement, AtLeastOne(units - 1),
                  NULL);
    return mark;
}

void expose_resize(Widget w, XtPointer, XtPointer call_data) {
    auto *cbs = static_cast<XmDrawingAreaCallbackStruct *>(call_data);
    if (cbs->reason == XmCR_EXPOSE) {
        redraw(cbs->window);
        return;
    }
    const Dimension old_width = view_width, old_height = view_height;
    XtVaGetValues(w, XmNwidth, &view_width, XmNheight, &view_height, NULL);
    bool mark = FitDirection(vsb, view_height / kBandHeight, 2 * rows + 1, kBandHeight, old_height,
                             pix_voffset, sw_voffset);
    mark = FitDirection(hsb, view_width / kColWidth, cols, kColWidth, old_width, pix_hoffset, sw_hoffset) ||
           mark;
    // While the shell is being realised the drawing area has no window yet;
    // its first exposure will copy the view.
    if (mark && cbs->window) XClearArea(dpy, cbs->window, 0, 0, 0, 0, True);
}
