// The real tamrel binary under Xvfb: command line, diagnostic lines, usage,
// graph files that are empty or missing, the first window, and how the
// program ends (Ctrl+Q, the window manager's close). TAMREL_BIN names it.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testutil.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);   // a safety net against hangs, not a speed limit

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string Diagnostics(int cols, int rows) {
    return "\ncols: " + std::to_string(cols) + "\nrows: " + std::to_string(rows) + "\npixwidth x pixheight: " +
           std::to_string(cols * 100) + " x " + std::to_string(rows * 140 + 70) + "\nsize: " +
           std::to_string(2 * cols * rows) + " nodes\n";
}

const char kUsage[] =
    "\ntamrel: Too many command-line arguments.\n\a\n"
    "tamrel:     Usage: \n"
    "tamrel:     tamrel [standard X-options ][filename]\n"
    "tamrel:     filename is the name of the two\n"
    "tamrel:     input-files without the postfixes.\n";

// One run of the binary, with its standard output and error in files of the run's own.
class Tamrel {
public:
    explicit Tamrel(const std::vector<std::string> &args, const char *display = nullptr) : dir_() {
        const char *bin = getenv("TAMREL_BIN");
        if (!bin) {
            ADD_FAILURE() << "TAMREL_BIN is not set";
            return;
        }
        out_ = dir_.path() + "/stdout";
        err_ = dir_.path() + "/stderr";
        std::vector<std::string> argv_s{bin};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &a : argv_s) argv.push_back(a.data());
        argv.push_back(nullptr);

        std::vector<std::string> env_s;
        for (char **e = environ; *e; ++e)
            if (!display || strncmp(*e, "DISPLAY=", 8) != 0) env_s.push_back(*e);
        if (display) env_s.push_back(std::string("DISPLAY=") + display);
        std::vector<char *> envp;
        for (auto &e : env_s) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int rc = posix_spawn(&pid_, bin, &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << bin << ": " << strerror(rc);
            pid_ = -1;
        }
    }
    ~Tamrel() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Tamrel(const Tamrel &) = delete;
    Tamrel &operator=(const Tamrel &) = delete;

    bool Running() {
        if (pid_ <= 0 || exited_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = status;
            return false;
        }
        return true;
    }
    // The exit status, or -1 when the process did not end in time (it is then killed)
    // or ended by a signal.
    int Wait() {
        const auto end = Clock::now() + kPatience;
        while (Running() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (Running()) {
            ADD_FAILURE() << "tamrel did not end";
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            exited_ = true;
            return -1;
        }
        if (pid_ <= 0) return -1;
        if (WIFSIGNALED(status_)) {
            ADD_FAILURE() << "tamrel died of signal " << WTERMSIG(status_);
            return -1;
        }
        return WEXITSTATUS(status_);
    }
    std::string Err() const { return ReadAll(err_); }
    std::string Out() const { return ReadAll(out_); }

private:
    TempDir dir_;
    std::string out_, err_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

struct DisplayCloser {
    void operator()(Display *d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr OpenDisplay() {
    Display *d = XOpenDisplay(nullptr);
    EXPECT_NE(d, nullptr) << "no display";
    return DisplayPtr(d);
}

// The viewable top-level window of the class "Tamrel", or None.
Window FindShell(Display *d) {
    Window root_ret, parent, *children = nullptr;
    unsigned n = 0;
    Window found = None;
    if (!XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &children, &n)) return None;
    for (unsigned i = 0; i < n && !found; ++i) {
        XClassHint hint{};
        if (!XGetClassHint(d, children[i], &hint)) continue;
        const bool ours = hint.res_class && strcmp(hint.res_class, "Tamrel") == 0;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        XWindowAttributes attr{};
        if (ours && XGetWindowAttributes(d, children[i], &attr) && attr.map_state == IsViewable) found = children[i];
    }
    if (children) XFree(children);
    return found;
}

// Waits for the program's window to be mapped; None when the program ended first.
Window WaitForShell(Display *d, Tamrel &run) {
    const auto end = Clock::now() + kPatience;
    while (Clock::now() < end) {
        Window w = FindShell(d);
        if (w) return w;
        if (!run.Running()) return None;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return None;
}

// The first window of the given size below w (the drawing area is the only one of its size).
Window FindBySize(Display *d, Window w, int width, int height) {
    Window root_ret, parent, *children = nullptr;
    unsigned n = 0;
    Window found = None;
    if (!XQueryTree(d, w, &root_ret, &parent, &children, &n)) return None;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes attr{};
        if (XGetWindowAttributes(d, children[i], &attr) && attr.width == width && attr.height == height)
            found = children[i];
        else
            found = FindBySize(d, children[i], width, height);
    }
    if (children) XFree(children);
    return found;
}

void SendDeleteWindow(Display *d, Window shell) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = shell;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, shell, False, NoEventMask, &ev);
    XSync(d, False);
}

// Errors of the test's own requests to a window that the program has just
// destroyed (a race that the test cannot avoid) are not the program's.
int IgnoreXError(Display *, XErrorEvent *) { return 0; }

// Ctrl+Q typed with the pointer over the window and the focus on it.
void TypeCtrlQ(Display *d, Window shell) {
    XWindowAttributes attr{};
    if (!XGetWindowAttributes(d, shell, &attr)) return;
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(d, shell, DefaultRootWindow(d), attr.width / 2, attr.height / 2, &rx, &ry, &child);
    XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
    XSetInputFocus(d, shell, RevertToPointerRoot, CurrentTime);
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), q = XKeysymToKeycode(d, XK_q);
    XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(d, q, True, CurrentTime);
    XTestFakeKeyEvent(d, q, False, CurrentTime);
    XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
    XSync(d, False);
}

// Ends the program with Ctrl+Q and returns its exit status. The menu's
// accelerator takes effect only once the program has handled the mapping of
// its window, which may come a little after the window is seen mapped, so the
// keys are typed again while the program is still running.
int QuitWithCtrlQ(Display *d, Window shell, Tamrel &run) {
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    for (int attempt = 0; attempt < 20 && run.Running(); ++attempt) {
        TypeCtrlQ(d, shell);
        const auto end = Clock::now() + std::chrono::milliseconds(500);
        while (run.Running() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XSync(d, False);
    XSetErrorHandler(previous);
    return run.Wait();
}

struct Image {
    XImage *img = nullptr;
    ~Image() { if (img) XDestroyImage(img); }
    unsigned long at(int x, int y) const { return XGetPixel(img, x, y); }
};

// Waits until the window shows pixel `want` at (x, y), i.e. until it has been exposed and copied.
bool WaitForPixel(Display *d, Window w, int x, int y, unsigned long want) {
    const auto end = Clock::now() + kPatience;
    while (Clock::now() < end) {
        Image im;
        im.img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (im.img && im.at(0, 0) == want) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A graph whose widest level has `wide` nodes and whose last fact level is `last`.
void WriteGraph(const TempDir &dir, const std::string &base, int wide, int last) {
    std::string ops, facts;
    for (int level = 0; level <= last; ++level) {
        const int n = level == 0 ? wide : 1;
        for (int i = 0; i < n; ++i) facts += std::to_string(level) + "^f" + std::to_string(level) + "_" +
                                             std::to_string(i) + "^0\n";
        if (level < last) ops += std::to_string(level) + "^o" + std::to_string(level) + "^1\n";
    }
    dir.Write(base + ".opers", ops);
    dir.Write(base + ".facts", facts);
}

}  // namespace

// ---- runs that end before any window exists -----------------------------

TEST(Binary, SurplusArgumentsPrintTheUsageAndExitZero) {
    const std::vector<std::vector<std::string>> cases = {
        {"a", "b"},
        {"-xrm", "*background: red", "a", "b"},
        {"a", "b", "c"},
    };
    auto d = OpenDisplay();
    for (const auto &args : cases) {
        SCOPED_TRACE(args[0] + " ... (" + std::to_string(args.size()) + " arguments)");
        Tamrel run(args);
        EXPECT_EQ(run.Wait(), 0);
        EXPECT_EQ(run.Err(), kUsage) << "no diagnostic line, nothing else";
        EXPECT_EQ(run.Out(), "");
        EXPECT_EQ(FindShell(d.get()), None);
    }
}

TEST(Binary, EmptyGraphFileEndsWithItsMessageAndStatusZero) {
    TempDir dir;
    dir.Write("e.opers", "");
    dir.Write("e.facts", "0^a^0\n");
    dir.Write("f.opers", "0^o^0\n");
    dir.Write("f.facts", "");
    struct Case { std::string base, message; };
    const Case cases[] = {
        {dir.path() + "/e", "\ntamrel: File " + dir.path() + "/e.opers is empty!\a\n"},
        {dir.path() + "/f", "\ntamrel: File " + dir.path() + "/f.facts is empty!\a\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base);
        Tamrel run({c.base});
        EXPECT_EQ(run.Wait(), 0);
        EXPECT_EQ(run.Err(), c.message);
    }
}

TEST(Binary, NoDisplayEndsWithTheToolkitError) {
    Tamrel run({}, ":31999");
    EXPECT_EQ(run.Wait(), 1);
    const std::string err = run.Err();
    EXPECT_NE(err.find("Error: Can't open display"), std::string::npos) << err;
    EXPECT_EQ(err.find("cols:"), std::string::npos) << err;
}

// ---- runs that open the window ---------------------------------------------

TEST(Binary, WithoutGraphShowsTheWelcomePictureAndEndsOnWindowManagerClose) {
    auto d = OpenDisplay();
    ASSERT_TRUE(d);
    Tamrel run({});
    Window shell = WaitForShell(d.get(), run);
    ASSERT_NE(shell, None) << run.Err();

    // The drawing area shows the white picture (900 x 490) with the welcome text,
    // and its background below it.
    Window area = FindBySize(d.get(), shell, 900, 600);
    ASSERT_NE(area, None);
    const unsigned long white = WhitePixel(d.get(), DefaultScreen(d.get()));
    const unsigned long black = BlackPixel(d.get(), DefaultScreen(d.get()));
    ASSERT_TRUE(WaitForPixel(d.get(), area, 5, 5, white));
    Image im;
    im.img = XGetImage(d.get(), area, 0, 0, 900, 600, AllPlanes, ZPixmap);
    ASSERT_NE(im.img, nullptr);
    int text = 0, stray = 0, background = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 900; ++x) {
            const unsigned long p = im.at(x, y);
            if (y >= 490) { background += p != white; continue; }
            if (p == black) (y >= 24 && y < 166 ? text : stray)++;
            else if (p != white) ++stray;
        }
    EXPECT_GT(text, 200) << "no welcome text";
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(background, 900 * 110) << "the part below the picture is white";

    SendDeleteWindow(d.get(), shell);
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_EQ(run.Err(), Diagnostics(9, 3));
    EXPECT_EQ(run.Out(), "");
}

TEST(Binary, GraphInADottedDirectoryIsReadWholeAndCtrlQEnds) {
    TempDir dir;
    WriteGraph(dir, "dir.old/g", 4, 2);
    WriteGraph(dir, "dir", 7, 5);   // what cutting the name at its first dot would read
    auto d = OpenDisplay();
    ASSERT_TRUE(d);
    Tamrel run({dir.path() + "/dir.old/g"});
    Window shell = WaitForShell(d.get(), run);
    ASSERT_NE(shell, None) << run.Err();
    EXPECT_EQ(QuitWithCtrlQ(d.get(), shell, run), 0);
    EXPECT_EQ(run.Err(), Diagnostics(4, 2));   // 400 x 350, 16 nodes
}

TEST(Binary, GeometryOptionIsTakenByTheToolkitAndSizesTheWindow) {
    TempDir dir;
    WriteGraph(dir, "g", 4, 2);
    struct Case { std::vector<std::string> args; int width, height; std::string err; };
    const Case cases[] = {
        {{"-geometry", "1000x800", dir.path() + "/g"}, 1000, 800, Diagnostics(4, 2)},
        {{"-geometry", "1000x800"}, 1000, 800, Diagnostics(9, 3)},
        {{"-geometry", "1200x900"}, 1200, 900, Diagnostics(9, 3)},
        {{"-geometry", "600x500", dir.path() + "/g"}, 600, 500, Diagnostics(4, 2)},
    };
    auto d = OpenDisplay();
    ASSERT_TRUE(d);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " with a graph" : " without a graph"));
        Tamrel run(c.args);
        Window shell = WaitForShell(d.get(), run);
        ASSERT_NE(shell, None) << run.Err();
        XWindowAttributes attr{};
        XGetWindowAttributes(d.get(), shell, &attr);
        EXPECT_EQ(attr.width, c.width);
        EXPECT_EQ(attr.height, c.height);
        XSync(d.get(), False);
        EXPECT_TRUE(run.Running()) << run.Err();
        EXPECT_EQ(QuitWithCtrlQ(d.get(), shell, run), 0);
        EXPECT_EQ(run.Err(), c.err) << "no X error";
    }
}

TEST(Binary, MissingGraphFilesAreReportedAndTheWindowOpensOnWhatWasRead) {
    TempDir dir;
    WriteGraph(dir, "g", 3, 2);
    dir.Write("half.opers", "0^a^0\n0^b^0\n0^c^0\n1^d^0\n");   // operator levels 0 and 1, no facts file
    const std::string p = dir.path();
    struct Case { std::string base, err; };
    const Case cases[] = {
        // A suffix given with the name stays part of it: neither file opens.
        {p + "/g.facts", "Cannot open file \"" + p + "/g.facts.opers\".\n" + "Cannot open file \"" + p +
                             "/g.facts.facts\".\n" + Diagnostics(1, 3)},
        {p + "/nothing", "Cannot open file \"" + p + "/nothing.opers\".\n" + "Cannot open file \"" + p +
                             "/nothing.facts\".\n" + Diagnostics(1, 3)},
        // rows is the last operator level that the operators file left.
        {p + "/half", "Cannot open file \"" + p + "/half.facts\".\n" + Diagnostics(3, 1)},
    };
    auto d = OpenDisplay();
    ASSERT_TRUE(d);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base);
        Tamrel run({c.base});
        Window shell = WaitForShell(d.get(), run);
        ASSERT_NE(shell, None) << run.Err();
        if (c.base == p + "/g.facts") {
            // The empty 100 x 490 picture stands white in the top-left corner, the background around it.
            Window area = FindBySize(d.get(), shell, 900, 600);
            ASSERT_NE(area, None);
            const unsigned long white = WhitePixel(d.get(), DefaultScreen(d.get()));
            ASSERT_TRUE(WaitForPixel(d.get(), area, 50, 50, white));
            Image im;
            im.img = XGetImage(d.get(), area, 0, 0, 900, 600, AllPlanes, ZPixmap);
            ASSERT_NE(im.img, nullptr);
            int white_in = 0, white_out = 0;
            for (int y = 0; y < 600; ++y)
                for (int x = 0; x < 900; ++x) (x < 100 && y < 490 ? white_in : white_out) += im.at(x, y) == white;
            EXPECT_EQ(white_in, 100 * 490);
            EXPECT_EQ(white_out, 0);
        }
        SendDeleteWindow(d.get(), shell);
        EXPECT_EQ(run.Wait(), 0);
        EXPECT_EQ(run.Err(), c.err);
    }
}

TEST(Binary, LongBaseNameOpensTheFilesAtFullLength) {
    TempDir dir;
    // A base name of over 300 bytes: four directories of 60 bytes and a long file name.
    std::string rel;
    for (int i = 0; i < 4; ++i) rel += std::string(59, static_cast<char>('a' + i)) + std::to_string(i) + "/";
    rel += std::string(70, 'g');
    WriteGraph(dir, rel, 4, 2);
    const std::string base = dir.path() + "/" + rel;
    ASSERT_GT(base.size(), 300u);
    // The same name with one more byte does not exist; cut short, it would name the graph above.
    const std::string missing = base + "x";

    auto d = OpenDisplay();
    ASSERT_TRUE(d);
    struct Case { std::string base, err; };
    const Case cases[] = {
        {base, Diagnostics(4, 2)},
        {missing, "Cannot open file \"" + missing + ".opers\".\n" + "Cannot open file \"" + missing + ".facts\".\n" +
                      Diagnostics(1, 3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base.size());
        Tamrel run({c.base});
        Window shell = WaitForShell(d.get(), run);
        ASSERT_NE(shell, None) << run.Err();
        SendDeleteWindow(d.get(), shell);
        EXPECT_EQ(run.Wait(), 0);
        EXPECT_EQ(run.Err(), c.err);
    }
}
