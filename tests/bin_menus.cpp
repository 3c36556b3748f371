// The real binary and its File menu: Quit (by its accelerator and from the
// menu) ends with status 0 and writes nothing more, and an empty graph file
// chosen in the file selection dialog ends the program with its message.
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
