// The real binary and its File menu: Quit (by its accelerator and from the
// menu) ends with status 0 and writes nothing more, and an empty graph file
// chosen in the file selection dialog ends the program with its message. The
// dialogs kept for reuse come back after the window manager destroyed them.
// Input goes through the server (XTest), as a user's would.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testutil.h"
#include "xclient.h"

namespace {

const char kStartupLines[] = "\ncols: 9\nrows: 3\npixwidth x pixheight: 900 x 490\nsize: 54 nodes\n";

// Limit for waiting on the program; only there to end a broken run.
constexpr auto kPatience = std::chrono::seconds(30);

struct Program {
    pid_t pid = -1;
    std::string err_file;
};

// Starts tamrel in dir with args, its standard error going to a file.
Program Start(const std::string &dir, const std::vector<std::string> &args) {
    const char *bin = getenv("TAMREL_BIN");
    EXPECT_NE(bin, nullptr) << "TAMREL_BIN not set";
    Program p;
    p.err_file = dir + "/stderr.txt";
    p.pid = fork();
    if (p.pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        int fd = open(p.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) _exit(127);
        dup2(fd, 2);
        close(fd);
        std::vector<char *> argv{const_cast<char *>(bin)};
        for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(bin, argv.data());
        _exit(127);
    }
    return p;
}

// Waits for the program to end; returns its wait status, or -1 (after
// killing it) when it is still running at the limit.
int WaitForExit(Program &p) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(p.pid, &status, WNOHANG) == p.pid) {
            p.pid = -1;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(p.pid, SIGKILL);
    waitpid(p.pid, &status, 0);
    p.pid = -1;
    return -1;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct TopWindow {
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// Polls the root's children for a viewable window that pred accepts.
TopWindow WaitForWindow(Display *d, const std::function<bool(Window, const XWindowAttributes &)> &pred) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
        TopWindow found;
        for (unsigned i = 0; i < count && !found.id; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && pred(children[i], a))
                found = {children[i], a.x, a.y, a.width, a.height};
        }
        if (children) XFree(children);
        if (found.id) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "window did not appear";
    return {};
}

std::string WindowName(Display *d, Window w) {
    char *name = nullptr;
    std::string out;
    if (XFetchName(d, w, &name) && name) out = name;
    if (name) XFree(name);
    return out;
}

TopWindow MainWindow(Display *d) {
    return WaitForWindow(d, [d](Window w, const XWindowAttributes &) {
        XClassHint hint{};
        bool ok = false;
        if (XGetClassHint(d, w, &hint)) {
            ok = std::string(hint.res_class) == "Tamrel" && WindowName(d, w) == "tamrel";
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        return ok;
    });
}

TopWindow NamedWindow(Display *d, const std::string &name) {
    return WaitForWindow(d, [d, name](Window w, const XWindowAttributes &) { return WindowName(d, w) == name; });
}

// A pulldown menu: an override-redirect window below the menu bar.
TopWindow PostedMenu(Display *d) {
    return WaitForWindow(d, [](Window, const XWindowAttributes &a) { return a.override_redirect && a.y > 0; });
}

void Click(Display *d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

void Key(Display *d, KeySym sym, KeySym modifier = NoSymbol) {
    const KeyCode mod = modifier == NoSymbol ? 0 : XKeysymToKeycode(d, modifier);
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (mod) XTestFakeKeyEvent(d, mod, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (mod) XTestFakeKeyEvent(d, mod, False, CurrentTime);
    XSync(d, False);
}

// Types lower-case letters, digits and ".", which need no shift.
void Type(Display *d, const std::string &text) {
    for (char c : text) Key(d, c == '.' ? XK_period : XStringToKeysym(std::string(1, c).c_str()));
}

// Opens the File menu by clicking its cascade at the left of the menu bar.
TopWindow OpenFileMenu(Display *d, const TopWindow &main) {
    Click(d, main.x + 20, main.y + 15);
    return PostedMenu(d);
}

class Binary : public ::testing::Test {
protected:
    void SetUp() override {
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr) << "no display";
    }
    void TearDown() override {
        if (p.pid > 0) {
            kill(p.pid, SIGKILL);
            waitpid(p.pid, nullptr, 0);
        }
        if (d) XCloseDisplay(d);
    }
    Display *d = nullptr;
    Program p;
    TempDir dir;
};

}  // namespace

TEST_F(Binary, QuitByAcceleratorOrMenuEndsWithStatusZero) {
    dir.Write("g.opers", Lines({"0^op^1"}));
    dir.Write("g.facts", Lines({"0^a^0", "1^b^0"}));
    for (const bool by_menu : {false, true}) {
        SCOPED_TRACE(by_menu ? "File/Quit" : "Ctrl+Q");
        p = Start(dir.path(), {"g"});
        const TopWindow main = MainWindow(d);
        ASSERT_NE(main.id, 0u);
        if (by_menu) {
            const TopWindow menu = OpenFileMenu(d, main);
            ASSERT_NE(menu.id, 0u);
            Click(d, menu.x + 20, menu.y + menu.height - 12);   // the last item, "Quit"
        } else {
            XSetInputFocus(d, main.id, RevertToPointerRoot, CurrentTime);
            Key(d, XK_q, XK_Control_L);
        }
        const int status = WaitForExit(p);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(ReadFile(dir.path() + "/stderr.txt"),
                  "\ncols: 1\nrows: 1\npixwidth x pixheight: 100 x 210\nsize: 2 nodes\n");
    }
}

// The user opens File/Open..., types the name of an empty file after the
// directory that the dialog's selection field holds, and presses Return.
TEST_F(Binary, EmptyGraphFileChosenInDialogEndsProgram) {
    dir.Write("empty.opers", "");
    dir.Write("empty.facts", "");
    p = Start(dir.path(), {});
    const TopWindow main = MainWindow(d);
    ASSERT_NE(main.id, 0u);
    const TopWindow menu = OpenFileMenu(d, main);
    ASSERT_NE(menu.id, 0u);
    Click(d, menu.x + 20, menu.y + 12);   // the first item, "Open..."
    const TopWindow dialog = NamedWindow(d, "file_sel_popup");
    ASSERT_NE(dialog.id, 0u);
    XSetInputFocus(d, dialog.id, RevertToPointerRoot, CurrentTime);
    Type(d, "empty.facts");
    Key(d, XK_Return);
    const int status = WaitForExit(p);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(dir.path() + "/stderr.txt"),
              std::string(kStartupLines) + "\ntamrel: File " + dir.path() + "/empty.opers is empty!\a\n");
}

namespace {

// Polls until w is no viewable child of the root any more.
bool WaitGone(Display *d, Window w) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
        bool shown = false;
        for (unsigned i = 0; i < count && !shown; ++i) {
            XWindowAttributes a;
            shown = children[i] == w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
        }
        if (children) XFree(children);
        if (!shown) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Polls the program's standard error until it reads text.
bool WaitForStderr(const Program &p, const std::string &text) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
        if (ReadFile(p.err_file) == text) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int IgnoreXError(Display *, XErrorEvent *) { return 0; }  // a window may go while it is looked at

// "running", or how the program ended.
std::string State(Program &p) {
    int status = 0;
    if (p.pid <= 0 || waitpid(p.pid, &status, WNOHANG) != p.pid) return p.pid > 0 ? "running" : "not started";
    p.pid = -1;
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "ended with status " + std::to_string(WEXITSTATUS(status));
}

// Posts the Options menu: the button goes down on File and drags right along
// the menu bar until the next cascade's pulldown is posted, and is let go there.
TopWindow OptionsMenu(Display *d, const TopWindow &main) {
    const int y = main.y + 15;
    XTestFakeMotionEvent(d, -1, main.x + 20, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    const TopWindow file_menu = PostedMenu(d);
    TopWindow menu;
    for (int x = main.x + 20; x < main.x + main.width / 2 && !menu.id; x += 10) {   // a cascade is wider
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XSync(d, False);
        for (int wait = 0; wait < 25 && !menu.id; ++wait) {
            const TopWindow posted = PostedMenu(d);
            if (posted.id && posted.x != file_menu.x) menu = posted;
            else std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    if (!menu.id) {
        ADD_FAILURE() << "no Options menu";
        return {};
    }
    // Until the pulldown stands still.
    for (TopWindow last{}; menu.x != last.x || menu.y != last.y || menu.height != last.height;) {
        last = menu;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        menu = PostedMenu(d);
    }
    return menu;
}

}  // namespace

// Under the resource "*deleteResponse: destroy" the window manager's close
// destroys a dialog instead of hiding it. The file selection, help and
// no-plan dialogs, each made once and kept, are made anew by their next use,
// twice in a row, and work: the file dialog loads a pair, the other two go
// down by their OK. The program lives on and Quit ends it with status 0.
TEST_F(Binary, DialogsDestroyedByTheWindowManagerAreMadeAnew) {
    XSetErrorHandler(IgnoreXError);
    dir.Write("g.opers", Lines({"0^op^0"}));   // no operator in the plan
    dir.Write("g.facts", Lines({"0^a^0", "1^b^0"}));
    const std::string load_lines = "\ncols: 1\nrows: 1\npixwidth x pixheight: 100 x 210\nsize: 2 nodes\n";

    struct Case {
        const char *window;
        std::function<void(const TopWindow &main)> open;
        bool loads;   // the dialog's OK loads the pair again
    } cases[] = {
        {"file_sel_popup", [&](const TopWindow &main) {
             Click(d, main.x + 20, main.y + 15);   // File
             const TopWindow menu = PostedMenu(d);
             Click(d, menu.x + 20, menu.y + 12);   // "Open...", its first item
         }, true},
        {"help_dialog_popup", [&](const TopWindow &main) {
             Click(d, main.x + main.width - 20, main.y + 15);   // Help, at the right end of the bar
             const TopWindow menu = PostedMenu(d);
             Click(d, menu.x + 20, menu.y + 12);   // "Help", its only item
         }, false},
        {"warning_popup", [&](const TopWindow &main) {
             const TopWindow menu = OptionsMenu(d, main);
             Click(d, menu.x + 20, menu.y + menu.height - 12);   // "Show Plan", its last item
         }, false},
    };
    // One program for each dialog: a fault with one leaves the others to be tried.
    auto run = [&](const Case &c) {
        p = Start(dir.path(), {"-xrm", "*deleteResponse: destroy", "g"});
        const TopWindow main = MainWindow(d);
        ASSERT_NE(main.id, 0u);
        TopWindow first;
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            c.open(main);
            const TopWindow shown = NamedWindow(d, c.window);
            ASSERT_NE(shown.id, 0u) << State(p);
            if (round == 0) first = shown;
            // Made as the first one was: the same size.
            EXPECT_EQ(shown.width, first.width);
            EXPECT_EQ(shown.height, first.height);
            if (round < 2) {
                SendDeleteWindow(d, shown.id);
                ASSERT_TRUE(WaitGone(d, shown.id));
                continue;
            }
            // The dialog works: the file dialog loads what is typed after
            // the directory in its field; Return is OK in the other two.
            XSetInputFocus(d, shown.id, RevertToPointerRoot, CurrentTime);
            if (c.loads) Type(d, "g.facts");
            Key(d, XK_Return);
            EXPECT_TRUE(WaitGone(d, shown.id));
        }
        const std::string expected = c.loads ? load_lines + load_lines : load_lines;
        EXPECT_TRUE(WaitForStderr(p, expected)) << ReadFile(p.err_file);
        ASSERT_EQ(State(p), "running");

        XSetInputFocus(d, main.id, RevertToPointerRoot, CurrentTime);
        Key(d, XK_q, XK_Control_L);
        const int status = WaitForExit(p);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(ReadFile(p.err_file), expected);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        run(c);
        if (p.pid > 0) {
            kill(p.pid, SIGKILL);
            waitpid(p.pid, nullptr, 0);
            p.pid = -1;
        }
    }
}
