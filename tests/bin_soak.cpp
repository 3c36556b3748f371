// Soak test of the real binary: a seeded random sequence of user input sent
// through the XTest extension on a display connection of the test's own, the
// way a user with a window manager would work it: presses of all three
// buttons in the drawing area, scroll-bar clicks and drags, resizes of the
// main window, every menu item but Quit, searches, loads of graphs and of
// missing pairs, and closing every kind of dialog by its buttons, its keys or
// the window manager's close. At the end the process must be alive, standard
// error must hold nothing but the diagnostic lines and the messages for the
// missing files, its resident memory must be within 20% of what it was after
// the first 500 inputs, and File > Quit must end it with status 0 (under
// the sanitizers that also means no leak).
//
// An input is one gesture: a click, a key, a drag, a resize or a window
// manager's close. TAMREL_SOAK_SEED replays a sequence (the seed is printed;
// "random" draws a new one),
// TAMREL_SOAK_STEPS sets the number of inputs (default 5000), and
// TAMREL_SOAK_SHOT names a PNG file for a screenshot taken at a failure.
// Under AddressSanitizer tamrel runs with a quarantine of 1 MB, so that freed
// memory held for checking does not read as growth.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testutil.h"
#include "xclient.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMREL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TAMREL_ASAN 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

// ---- The fixture graphs ----------------------------------------------------------

// A graph whose names are typable on any keyboard: tag, "f" or "o", the level,
// "x", the position. Every node has precondition, exclusive, ADD (some with a
// condition) and DEL lists; every third operator is used when `plan` is set.
struct Graph {
    std::vector<std::vector<std::string>> ops, facts;  // names by level
};

Graph WriteGraph(const TempDir &dir, const std::string &base, const std::string &tag, int levels, int width,
                 bool plan, bool write_facts = true) {
    Graph g;
    auto name = [&](const char *kind, int l, int i) {
        return tag + kind + std::to_string(l) + "x" + std::to_string(i);
    };
    std::string opers, facts;
    for (int l = 0; l < levels; ++l) {
        g.ops.emplace_back();
        for (int i = 0; i < width; ++i) {
            g.ops.back().push_back(name("o", l, i));
            opers += std::to_string(l) + "^" + name("o", l, i) + "^" + (plan && i % 3 == 0 ? "1" : "0") + "\n";
            opers += "PRE^" + name("f", l, i) + "^" + name("f", l, (i + 1) % width) + "\n";
            opers += "EXC^" + name("o", l, (i + 1) % width) + "^" + name("o", l, (i + 2) % width) + "\n";
            opers += "ADD^" + name("f", l + 1, i) + "\n";
            opers += "ADD^" + name("f", l + 1, (i + 1) % width) + "^" + name("f", l, i) + "\n";
            opers += "DEL^" + name("f", l + 1, (i + 3) % width) + "\n";
        }
    }
    for (int l = 0; l <= levels; ++l) {
        g.facts.emplace_back();
        for (int i = 0; i < width; ++i) {
            g.facts.back().push_back(name("f", l, i));
            facts += std::to_string(l) + "^" + name("f", l, i) + "^0\n";
            if (l < levels) facts += "PRE^" + name("o", l, i) + "^" + name("o", l, (i + width - 1) % width) + "\n";
            facts += "EXC^" + name("f", l, (i + 1) % width) + "\n";
            if (l > 0) facts += "ADD^" + name("o", l - 1, i) + "^" + name("f", l - 1, i) + "\n";
            if (l > 0) facts += "DEL^" + name("o", l - 1, (i + width - 3) % width) + "\n";
        }
    }
    dir.Write(base + ".opers", opers);
    if (write_facts)
        dir.Write(base + ".facts", facts);
    else
        g.facts.clear();
    return g;
}

// ---- The process under test -------------------------------------------------------

pid_t Spawn(const std::string &bin, const std::vector<std::string> &args, const std::string &cwd,
            const std::string &err_path) {
    std::vector<std::string> argv_s{bin};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
#ifdef TAMREL_ASAN
        // Freed memory waits in AddressSanitizer's quarantine (256 MB by
        // default) before it is used again, which would read as growth of the
        // resident memory; a quarantine of 1 MB still catches use soon after free.
        std::string options = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        options += (options.empty() ? "" : ":") + std::string("quarantine_size_mb=1");
        setenv("ASAN_OPTIONS", options.c_str(), 1);
#endif
        std::vector<char *> argv;
        for (auto &s : argv_s) argv.push_back(s.data());
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// Resident memory of a process in kB, or -1.
long ResidentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Scheduling state and CPU time used (ns) of a process; false when it is gone.
bool ProcState(pid_t pid, char *state, unsigned long long *runtime) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t paren = s.rfind(')');
    if (paren == std::string::npos || paren + 2 >= s.size()) return false;
    *state = s[paren + 2];
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    if (!(sched >> *runtime)) return false;
    return true;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ---- Windows of the display -----------------------------------------------------

int IgnoreXError(Display *, XErrorEvent *) { return 0; }  // windows come and go under us

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
    int Cx() const { return x + w / 2; }
    int Cy() const { return y + h / 2; }
};

struct Win {
    Window id = 0;
    Rect r;
    std::string name;
};

// ---- The soak ------------------------------------------------------------------------

class Soak {
public:
    Soak(Display *d, pid_t pid, unsigned seed) : d_(d), pid_(pid), rng_(seed) {
        // The X server at the other end of our connection: tamrel is only
        // idle when the server has nothing left to do for it either.
        struct ucred cred {};
        socklen_t len = sizeof cred;
        if (getsockopt(ConnectionNumber(d), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.pid > 0)
            server_pid_ = cred.pid;
    }

    std::map<std::string, int> counts;  // inputs by kind
    int inputs = 0;
    int calibrations = 0;               // passes along the menu bar it took
    std::map<std::string, int> hidden;  // one-use dialogs left behind hidden, by name
    long rss_after_500 = -1, rss_end = -1;
    std::string failure;                // empty while all is well
    std::map<std::string, Graph> graphs;  // by base name
    std::string shown;                    // which entry of graphs is loaded
    std::string dir;                      // tamrel's working directory, where the graphs are
    int status = -1;                      // tamrel's wait status once it has ended
    bool ended = false;

    bool Run(int target);
    bool Quit();
    void Loaded(const std::string &selection);

private:
    Display *d_;
    pid_t pid_;
    pid_t server_pid_ = 0;
    std::mt19937 rng_;
    std::deque<std::string> recent_;

    // Layout, found from the window tree.
    Win main_;
    Rect menu_bar_, area_, vsb_, hsb_;
    std::vector<int> cascade_x_;    // File, Options, Search: offset from the menu bar's left
    int help_from_right_ = 0;       // Help: offset from the menu bar's right end
    std::vector<Window> pulldowns_; // the pulldown of each cascade
    Window menu_shell_ = 0;
    std::map<Window, std::pair<std::string, std::string>> names_;  // WM_NAME and class, cached
    int rows_ = 3;                  // the viewer's rows, as the loads leave it
    std::string selection_;         // what the file dialog's selection holds; empty: its directory

    int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(int percent) { return Rand(0, 99) < percent; }

    bool Fail(const std::string &why) {
        if (failure.empty()) {
            std::string log;
            for (const auto &s : recent_) log += "    " + s + "\n";
            log += "  dialogs up:";
            for (const Win &w : Dialogs())
                log += " " + w.name + "#" + std::to_string(w.id) + "@" + std::to_string(w.r.x) + "," + std::to_string(w.r.y) + "+" +
                       std::to_string(w.r.w) + "x" + std::to_string(w.r.h);
            log += "\n";
            if (const char *shot = getenv("TAMREL_SOAK_SHOT")) {
                if (system(("xwd -root -silent | convert xwd:- " + std::string(shot)).c_str()) != 0) {
                }
            }
            failure = "after " + std::to_string(inputs) + " inputs: " + why + "\n  last inputs:\n" + log;
        }
        return false;
    }
    void Note(const std::string &kind, const std::string &what) {
        ++inputs;
        ++counts[kind];
        recent_.push_back(std::to_string(inputs) + " " + what);
        if (recent_.size() > 25) recent_.pop_front();
    }
    bool Alive() {
        if (!ended && waitpid(pid_, &status, WNOHANG) == pid_) ended = true;
        if (ended)
            return Fail(WIFEXITED(status) ? "tamrel exited with status " + std::to_string(WEXITSTATUS(status))
                                          : "tamrel died of signal " + std::to_string(WTERMSIG(status)));
        return true;
    }

    // Waits until tamrel has handled everything sent so far: the server has
    // processed our requests (XSync), and then tamrel and the server both
    // sleep without using CPU time for a few milliseconds.
    bool Idle(int timeout_ms = 30000) {
        XSync(d_, False);
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        unsigned long long last = ~0ULL, server_last = ~0ULL;
        int quiet = 0;
        while (Clock::now() < deadline) {
            char state, server_state = 'S';
            unsigned long long runtime, server_runtime = 0;
            if (!ProcState(pid_, &state, &runtime)) return Alive() && Fail("tamrel vanished");
            if (server_pid_ && !ProcState(server_pid_, &server_state, &server_runtime)) server_pid_ = 0;
            if (state == 'S' && runtime == last && server_state == 'S' && server_runtime == server_last) {
                if (++quiet >= 3) return true;
            } else {
                quiet = 0;
            }
            last = runtime;
            server_last = server_runtime;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Alive() && Fail("tamrel busy for " + std::to_string(timeout_ms) + " ms");
    }

    template <typename F> bool WaitFor(F cond, const std::string &what, int timeout_ms = 10000) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (!Idle()) return false;
            if (cond()) return true;
            if (Clock::now() > deadline) return Alive() && Fail("timed out waiting for " + what);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // -- window tree --
    std::pair<std::string, std::string> Names(Window w) {
        auto it = names_.find(w);
        if (it != names_.end()) return it->second;
        std::pair<std::string, std::string> n;
        char *name = nullptr;
        if (XFetchName(d_, w, &name) && name) n.first = name;
        XFree(name);
        XClassHint hint{};
        if (XGetClassHint(d_, w, &hint)) {
            n.second = hint.res_class ? hint.res_class : "";
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        if (!n.second.empty()) names_[w] = n;  // windows without a class may get one later
        return n;
    }
    std::vector<Window> Children(Window w) {
        Window root, parent, *list = nullptr;
        unsigned n = 0;
        std::vector<Window> out;
        if (XQueryTree(d_, w, &root, &parent, &list, &n))
            out.assign(list, list + n);
        if (list) XFree(list);
        return out;
    }
    bool Geometry(Window w, Rect *r, bool *viewable = nullptr, bool *override_redirect = nullptr) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d_, w, &a)) return false;
        Window child;
        XTranslateCoordinates(d_, w, DefaultRootWindow(d_), 0, 0, &r->x, &r->y, &child);
        r->w = a.width;
        r->h = a.height;
        if (viewable) *viewable = a.map_state == IsViewable;
        if (override_redirect) *override_redirect = a.override_redirect;
        return true;
    }

    // The mapped top-level windows of tamrel other than the main window, in
    // stacking order (the last is on top).
    std::vector<Win> Dialogs() {
        std::vector<Win> out;
        for (Window w : Children(DefaultRootWindow(d_))) {
            if (w == main_.id) continue;
            Rect r;
            bool viewable, over;
            if (!Geometry(w, &r, &viewable, &over) || !viewable || over) continue;
            auto n = Names(w);
            if (n.second != "Tamrel") continue;
            out.push_back({w, r, n.first});
        }
        return out;
    }
    int CountDialogs(const std::string &name) {
        int n = 0;
        for (const Win &w : Dialogs()) n += w.name == name;
        return n;
    }
    bool Shown(Window w) {
        Rect r;
        bool viewable = false;
        return Geometry(w, &r, &viewable) && viewable;
    }
    // The posted pulldown, if any. Pulldowns are children of an
    // override-redirect menu shell, found the first time one is posted.
    Window PostedPulldown(Rect *r = nullptr) {
        if (!menu_shell_) {
            for (Window w : Children(DefaultRootWindow(d_))) {
                Rect g;
                bool viewable, over;
                if (Geometry(w, &g, &viewable, &over) && viewable && over && !Children(w).empty()) menu_shell_ = w;
            }
        }
        if (!menu_shell_ || !Shown(menu_shell_)) return 0;
        for (Window w : Children(menu_shell_)) {
            Rect g;
            bool viewable;
            if (Geometry(w, &g, &viewable) && viewable) {
                if (r) *r = g;
                return w;
            }
        }
        return 0;
    }

    bool FindMain() {
        for (Window w : Children(DefaultRootWindow(d_))) {
            Rect r;
            bool viewable, over;
            if (!Geometry(w, &r, &viewable, &over) || !viewable || over || r.w < 50) continue;
            auto n = Names(w);
            if (n.first == "tamrel" && n.second == "Tamrel") {
                main_ = {w, r, n.first};
                return true;
            }
        }
        return false;
    }

    // Menu bar, drawing area and scroll bars from the widget windows: the main
    // form holds the menu bar (top), the scrolled window and the status area
    // (140 pixels high at the bottom); the scrolled window holds the drawing
    // area at its corner and the two scroll bars.
    bool Layout() {
        if (!Geometry(main_.id, &main_.r)) return Fail("main window gone");
        std::vector<Window> top = Children(main_.id);
        if (top.size() != 1) return Fail("main window has " + std::to_string(top.size()) + " children");
        std::vector<std::pair<Rect, Window>> parts;
        for (Window w : Children(top[0])) {
            Rect r;
            if (Geometry(w, &r)) parts.push_back({r, w});
        }
        if (parts.size() != 3) return Fail("main form has " + std::to_string(parts.size()) + " children");
        std::sort(parts.begin(), parts.end(), [](auto &a, auto &b) { return a.first.y < b.first.y; });
        menu_bar_ = parts[0].first;
        Window scrolled = parts[1].first.h == 140 && parts[2].first.h != 140 ? parts[2].second : parts[1].second;
        int found = 0;
        Rect sw;
        Geometry(scrolled, &sw);
        for (Window w : Children(scrolled)) {
            Rect r;
            if (!Geometry(w, &r)) continue;
            if (r.x == sw.x && r.y == sw.y) {
                area_ = r;
                found |= 1;
            } else if (r.x > sw.x && r.w < 40) {
                vsb_ = r;
                found |= 2;
            } else if (r.y > sw.y && r.h < 40) {
                hsb_ = r;
                found |= 4;
            }
        }
        if (found != 7) return Fail("scrolled window parts not found");
        return true;
    }

    // -- input --
    void Move(int x, int y) { XTestFakeMotionEvent(d_, -1, x, y, CurrentTime); }
    void Click(unsigned button, int x, int y) {
        Move(x, y);
        XTestFakeButtonEvent(d_, button, True, CurrentTime);
        XTestFakeButtonEvent(d_, button, False, CurrentTime);
        XSync(d_, False);
    }
    void Key(KeySym sym, bool control = false) {
        KeyCode code = XKeysymToKeycode(d_, sym);
        if (!code) return;
        const bool shift = XkbKeycodeToKeysym(d_, code, 0, 0) != sym && XkbKeycodeToKeysym(d_, code, 0, 1) == sym;
        KeyCode ctrl = XKeysymToKeycode(d_, XK_Control_L), sh = XKeysymToKeycode(d_, XK_Shift_L);
        if (control) XTestFakeKeyEvent(d_, ctrl, True, CurrentTime);
        if (shift) XTestFakeKeyEvent(d_, sh, True, CurrentTime);
        XTestFakeKeyEvent(d_, code, True, CurrentTime);
        XTestFakeKeyEvent(d_, code, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(d_, sh, False, CurrentTime);
        if (control) XTestFakeKeyEvent(d_, ctrl, False, CurrentTime);
        XSync(d_, False);
    }
    // What a window manager does to give a dialog the keyboard: raise it and
    // let the focus follow the pointer into it.
    void FocusOn(const Win &w) {
        XSetInputFocus(d_, PointerRoot, RevertToPointerRoot, CurrentTime);
        XRaiseWindow(d_, w.id);
        Move(w.r.Cx(), w.r.y + std::min(20, w.r.h / 2));
        XSync(d_, False);
    }
    void WmClose(Window w) { SendDeleteWindow(d_, w); }
    // Types text into the focused text field in place of what it holds.
    void Type(const std::string &text) {
        Key(XK_slash, true);  // select all: typing replaces the selection
        Note("key", "select all");
        for (char c : text) {
            KeySym sym = c == '.' ? XK_period : c == '/' ? XK_slash : c == '-' ? XK_minus : static_cast<KeySym>(c);
            Key(sym);
            Note("key", std::string("key ") + c);
        }
    }

    // -- steps --
    bool Calibrate();
    bool CloseCovering(int x, int y);
    bool Menu(size_t cascade, bool last_item, const std::string &what, bool quitting = false);
    bool PressArea();
    bool Scroll();
    bool Resize();
    bool ClearByAccelerator();
    bool Open();
    bool Search(bool facts);
    bool CloseDialog(const Win &w);
    bool CloseSome();
    bool Step();

    std::vector<std::string> Listed(bool facts) const {
        auto it = graphs.find(shown);
        if (it == graphs.end()) return {};
        const auto &levels = facts ? it->second.facts : it->second.ops;
        const int row = facts ? rows_ : rows_ - 1;
        if (row < 0 || row >= static_cast<int>(levels.size())) return {};
        return levels[static_cast<size_t>(row)];
    }
};

// Learns where the cascades are: a click on the first one posts its
// pulldown, and moving along the bar then posts each other one in turn;
// each pulldown opens at its cascade's left edge. A busy machine can make
// tamrel miss the moves right after start-up, so a pass that does not see
// all four cascades is repeated.
bool Soak::Calibrate() {
    if (!Layout()) return false;
    std::vector<std::pair<Window, int>> seen;
    for (calibrations = 0; calibrations < 5 && seen.size() != 4; ++calibrations) {
        const int attempt = calibrations;
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        seen.clear();
        Click(1, menu_bar_.x + 12, menu_bar_.Cy());
        Rect r;
        if (!WaitFor([&] { return PostedPulldown(&r) != 0; }, "the File menu")) return false;
        for (int x = menu_bar_.x + 12; x < menu_bar_.x + menu_bar_.w - 4; x += 5) {
            Move(x, menu_bar_.Cy());
            if (!Idle()) return false;
            Window p = PostedPulldown(&r);
            if (p && (seen.empty() || seen.back().first != p)) seen.push_back({p, r.x - menu_bar_.x});
        }
        Key(XK_Escape);
        if (!WaitFor([&] { return !Shown(menu_shell_); }, "the menu to go down")) return false;
    }
    if (seen.size() != 4) return Fail("found " + std::to_string(seen.size()) + " cascades in the menu bar");
    for (size_t i = 0; i < 3; ++i) {
        cascade_x_.push_back(seen[i].second + 8);
        pulldowns_.push_back(seen[i].first);
    }
    pulldowns_.push_back(seen[3].first);
    help_from_right_ = menu_bar_.w - (seen[3].second + 8);
    return true;
}

// Closes, top first, the dialogs that cover a point of the main window.
bool Soak::CloseCovering(int x, int y) {
    for (int guard = 0; guard < 20; ++guard) {
        std::vector<Win> ds = Dialogs();
        auto it = std::find_if(ds.rbegin(), ds.rend(), [&](const Win &w) { return w.r.Contains(x, y); });
        if (it == ds.rend()) return true;
        if (!CloseDialog(*it)) return false;
    }
    return Fail("dialogs keep covering the main window");
}

// Picks an item of a pulldown: a click on its cascade posts it, a click on
// its first or last item activates that item.
bool Soak::Menu(size_t cascade, bool last_item, const std::string &what, bool quitting) {
    if (menu_bar_.w < 400) {  // a narrow bar puts the cascades on several rows
        if (!Resize()) return false;
    }
    const int x = cascade < 3 ? menu_bar_.x + cascade_x_[cascade] : menu_bar_.x + menu_bar_.w - help_from_right_;
    const int y = menu_bar_.Cy();
    if (!CloseCovering(x, y)) return false;
    Click(1, x, y);
    Note("menu", "click cascade " + std::to_string(cascade));
    Rect r;
    if (!WaitFor([&] { return PostedPulldown(&r) != 0; }, "pulldown " + std::to_string(cascade))) return false;
    if (PostedPulldown() != pulldowns_[cascade]) return Fail("cascade " + std::to_string(cascade) + " posted another pulldown");
    Click(1, r.x + 15, last_item ? r.y + r.h - 10 : r.y + 10);
    Note("menu", what);
    if (quitting) return true;
    return WaitFor([&] { return !Shown(menu_shell_); }, "the menu to go down after " + what);
}

bool Soak::PressArea() {
    if (area_.w < 1 || area_.h < 1) return Resize();
    int x = 0, y = 0;
    bool free = false;
    std::vector<Win> ds = Dialogs();
    for (int tries = 0; tries < 6 && !free; ++tries) {
        x = area_.x + Rand(0, area_.w - 1);
        y = area_.y + Rand(0, area_.h - 1);
        free = std::none_of(ds.begin(), ds.end(), [&](const Win &w) { return w.r.Contains(x, y); });
    }
    if (!free && !CloseCovering(x, y)) return false;
    const int b = Rand(0, 99);
    const unsigned button = b < 50 ? 1 : b < 75 ? 2 : 3;
    Click(button, x, y);
    Note("press " + std::to_string(button), "button " + std::to_string(button) + " at " +
                                                  std::to_string(x - area_.x) + "," + std::to_string(y - area_.y));
    return Idle();
}

bool Soak::Scroll() {
    const bool vertical = Chance(50);
    const Rect &bar = vertical ? vsb_ : hsb_;
    if (bar.w < 2 || bar.h < 2) return Resize();
    const int x = bar.x + Rand(0, bar.w - 1), y = bar.y + Rand(0, bar.h - 1);
    if (!CloseCovering(x, y)) return false;
    if (Chance(60)) {
        Click(1, x, y);
        Note("scroll", std::string("click ") + (vertical ? "vsb" : "hsb"));
    } else {
        // Button 2 takes the slider to the pointer and drags it along.
        Move(x, y);
        XTestFakeButtonEvent(d_, 2, True, CurrentTime);
        for (int i = 0; i < 3; ++i)
            Move(vertical ? x : bar.x + Rand(0, bar.w - 1), vertical ? bar.y + Rand(0, bar.h - 1) : y);
        XTestFakeButtonEvent(d_, 2, False, CurrentTime);
        Note("scroll", std::string("drag ") + (vertical ? "vsb" : "hsb"));
    }
    return Idle();
}

// Resizes the main window as a window manager would; now and then to a size
// that leaves the drawing area only a few pixels.
bool Soak::Resize() {
    int w = Rand(420, 1270), h = Rand(330, 1010);
    if (Chance(10)) h = Rand(190, 330);
    XResizeWindow(d_, main_.id, static_cast<unsigned>(w), static_cast<unsigned>(h));
    Note("resize", "resize to " + std::to_string(w) + "x" + std::to_string(h));
    if (!WaitFor([&] { return Geometry(main_.id, &main_.r) && main_.r.w == w && main_.r.h == h; }, "the resize"))
        return false;
    return Layout();
}

bool Soak::ClearByAccelerator() {
    if (area_.w < 1 || area_.h < 1) return Resize();
    const int x = area_.x + std::min(5, area_.w - 1), y = area_.y + std::min(5, area_.h - 1);
    if (!CloseCovering(x, y)) return false;
    XSetInputFocus(d_, PointerRoot, RevertToPointerRoot, CurrentTime);
    Move(x, y);
    Key(XK_c, true);
    Note("accelerator", "Ctrl+C");
    return Idle();
}

// File > Open..., then a name typed in place of the selection and Return, or
// Escape, or the dialog left up for a later close.
bool Soak::Open() {
    if (!Menu(0, false, "Open...")) return false;
    Win box;
    if (!WaitFor([&] {
            for (const Win &w : Dialogs())
                if (w.name == "file_sel_popup") return box = w, true;
            return false;
        }, "the file selection dialog"))
        return false;
    const int what = Rand(0, 99);
    if (what < 15) return true;  // left open
    FocusOn(box);
    if (what < 35) {
        Key(XK_Escape);
        Note("dialog", "Escape in file_sel");
    } else {
        static const char *const names[] = {"road.facts", "wide.opers", "road.opers", "half.facts", "gone.facts", "wide.facts"};
        const std::string name = names[Rand(0, 5)];
        Type(name);
        Key(XK_Return);
        Note("dialog", "load " + name);
        Loaded(name);
    }
    return WaitFor([&] { return !Shown(box.id); }, "the file selection dialog to go down");
}

// What a load of the selection does to the lists the search dialogs offer.
// The directory alone has no "." and names a missing pair.
void Soak::Loaded(const std::string &selection) {
    selection_ = selection;
    const std::string base = selection.empty() ? "" : selection.substr(0, selection.find('.'));
    auto it = graphs.find(base);
    shown = it == graphs.end() ? "gone" : base;
    if (it == graphs.end()) return;  // neither file opens: rows stays
    const Graph &g = it->second;
    if (!g.facts.empty())
        rows_ = static_cast<int>(g.facts.size()) - 1;
    else if (!g.ops.empty())
        rows_ = static_cast<int>(g.ops.size()) - 1;
}

// Search > Search Action... or Search Fact..., then a listed name, an unlisted
// one or an empty text, or Escape, or the dialog left up.
bool Soak::Search(bool facts) {
    std::vector<Window> old;  // dialogs that were up before (covering ones may close on the way)
    for (const Win &w : Dialogs()) old.push_back(w.id);
    if (!Menu(2, facts, facts ? "Search Fact..." : "Search Action...")) return false;
    Win box;
    if (!WaitFor([&] {
            for (const Win &w : Dialogs())
                if (w.name == "selection_popup" && std::find(old.begin(), old.end(), w.id) == old.end())
                    return box = w, true;
            return false;
        }, "a new selection dialog"))
        return false;
    const int what = Rand(0, 99);
    if (what < 15) return true;
    FocusOn(box);
    if (what < 30) {
        Key(XK_Escape);
        Note("dialog", "Escape in selection");
        return WaitFor([&] { return !Shown(box.id); }, "the selection dialog to go down");
    }
    const std::vector<std::string> listed = Listed(facts);
    std::string name;
    if (what < 75 && !listed.empty())
        name = listed[static_cast<size_t>(Rand(0, static_cast<int>(listed.size()) - 1))];
    else if (what < 90)
        name = Chance(50) ? "nosuch" : (facts ? "roadf0x1" : "roado0x1");  // level 0 is never the last one
    const bool match = std::find(listed.begin(), listed.end(), name) != listed.end();
    const int errors = CountDialogs("dialog_popup");
    Type(name);
    Key(XK_Return);
    Note("dialog", "search '" + name + "'" + (match ? "" : " (not listed)"));
    if (!WaitFor([&] { return !Shown(box.id); }, "the selection dialog to go down")) return false;
    if (match) {
        if (CountDialogs("dialog_popup") != errors) return Fail("error dialog for the listed name " + name);
        return true;
    }
    return WaitFor([&] { return CountDialogs("dialog_popup") == errors + 1; }, "the error dialog for " + name);
}

// Closes one dialog in one of the ways its kind offers.
bool Soak::CloseDialog(const Win &w) {
    const int way = Rand(0, 99);
    if (way < 20) {
        WmClose(w.id);
        Note("close", "window manager closes " + w.name + " #" + std::to_string(w.id));
    } else if (w.name == "info_dialog") {
        XRaiseWindow(d_, w.id);
        Click(1, w.r.Cx(), w.r.y + w.r.h - 20);  // the Close button along the bottom
        Note("close", "Close in info_dialog");
    } else {
        FocusOn(w);
        // Return takes the default button (OK); Escape cancels where there is a
        // Cancel button (the error dialog has none).
        const bool escape = w.name != "dialog_popup" && Chance(40);
        const int errors = CountDialogs("dialog_popup");
        Key(escape ? XK_Escape : XK_Return);
        Note("close", std::string(escape ? "Escape" : "Return") + " in " + w.name);
        if (w.name == "selection_popup" && !escape) {
            // A dialog left up holds an empty text, which matches nothing:
            // the error dialog follows.
            if (!WaitFor([&] { return !Shown(w.id); }, "the selection dialog to go down")) return false;
            return WaitFor([&] { return CountDialogs("dialog_popup") == errors + 1; },
                           "the error dialog after an empty search");
        }
        if (w.name == "file_sel_popup" && !escape) Loaded(selection_);  // what the dialog still holds
    }
    return WaitFor([&] { return !Shown(w.id); }, w.name + " to close");
}

bool Soak::CloseSome() {
    std::vector<Win> ds = Dialogs();
    if (ds.empty()) return PressArea();
    return CloseDialog(ds[static_cast<size_t>(Rand(0, static_cast<int>(ds.size()) - 1))]);
}

bool Soak::Step() {
    if (Dialogs().size() > 5) return CloseSome();
    const int pick = Rand(0, 99);
    if (pick < 40) return PressArea();
    if (pick < 52) return Scroll();
    if (pick < 55) return Resize();
    if (pick < 59) return Menu(1, false, "Clear Graph");
    if (pick < 61) return ClearByAccelerator();
    if (pick < 65) return Menu(1, true, "Show Plan");
    if (pick < 72) return Search(Chance(50));
    if (pick < 77) return Open();
    if (pick < 79) return Menu(3, false, "Help");
    return CloseSome();
}

bool Soak::Run(int target) {
    if (!WaitFor([&] { return FindMain(); }, "the main window", 30000)) return false;
    if (!Calibrate()) return false;
    printf("soak: cascades at %d, %d, %d and %d from the right end (%d passes)\n", cascade_x_[0], cascade_x_[1],
           cascade_x_[2], help_from_right_, calibrations);
    fflush(stdout);
    while (inputs < target) {
        if (!Step() || !Alive()) return false;
        if (rss_after_500 < 0 && inputs >= 500) {
            if (!Idle()) return false;
            rss_after_500 = ResidentKb(pid_);
        }
    }
    if (!Idle()) return false;
    rss_end = ResidentKb(pid_);
    // Dialogs made anew for each use are never shown again once hidden; every
    // way of closing one must destroy it, or they pile up for the whole run.
    for (Window w : Children(DefaultRootWindow(d_))) {
        const std::string name = Names(w).first;
        if ((name == "info_dialog" || name == "selection_popup" || name == "dialog_popup" ||
             name == "error_dialog_popup") &&
            !Shown(w))
            ++hidden[name];
    }
    return Alive();
}

bool Soak::Quit() { return Layout() && Menu(0, true, "Quit", true); }

// Lines tamrel may write in a healthy run: the diagnostic lines of each load
// and the reader's message for each file of a missing pair.
std::vector<std::string> UnexpectedLines(const std::string &err, const std::string &dir) {
    std::vector<std::string> bad;
    std::istringstream in(err);
    std::string line;
    const std::string allowed_files[] = {"\"half.facts\"", "\"gone.opers\"", "\"gone.facts\"",
                                         "\"" + dir + "/.opers\"", "\"" + dir + "/.facts\""};
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        int a, b;
        char tail[8];
        if (sscanf(line.c_str(), "cols: %d%1s", &a, tail) == 1 || sscanf(line.c_str(), "rows: %d%1s", &a, tail) == 1 ||
            sscanf(line.c_str(), "pixwidth x pixheight: %d x %d%1s", &a, &b, tail) == 2 ||
            (sscanf(line.c_str(), "size: %d nodes%1s", &a, tail) == 1 && line.size() > 12 &&
             line.compare(line.size() - 6, 6, " nodes") == 0))
            continue;
        bool ok = false;
        for (const std::string &f : allowed_files)
            if (line == "Cannot open file " + f + ".") ok = true;
        if (!ok) bad.push_back(line);
    }
    return bad;
}

}  // namespace

TEST(Soak, FiveThousandRandomInputsLeaveTamrelHealthy) {
    const char *bin = getenv("TAMREL_BIN");
    ASSERT_NE(bin, nullptr) << "TAMREL_BIN names the binary";
    // A fixed sequence by default, so that every run of the suite tries the same
    // inputs; TAMREL_SOAK_SEED=random draws a new one, any number replays that one.
    unsigned seed = 20261216u;
    if (const char *s = getenv("TAMREL_SOAK_SEED"))
        seed = std::string(s) == "random" ? static_cast<unsigned>(std::random_device{}())
                                          : static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    int steps = 5000;
    if (const char *s = getenv("TAMREL_SOAK_STEPS")) steps = std::max(500, std::atoi(s));
    printf("soak: seed %u, %d inputs (replay with TAMREL_SOAK_SEED=%u TAMREL_SOAK_STEPS=%d)\n", seed, steps, seed,
           steps);
    fflush(stdout);

    TempDir dir;
    std::map<std::string, Graph> graphs;
    graphs["road"] = WriteGraph(dir, "road", "road", 3, 5, true);
    graphs["wide"] = WriteGraph(dir, "wide", "wide", 6, 12, false);  // no plan; larger than the view
    graphs["half"] = WriteGraph(dir, "half", "half", 2, 3, true, false);
    graphs["gone"] = Graph{};
    const std::string err_path = dir.path() + "/stderr";

    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr) << "no display";
    XSetErrorHandler(IgnoreXError);
    int ev, er, maj, min;
    ASSERT_TRUE(XTestQueryExtension(d, &ev, &er, &maj, &min)) << "no XTEST on the display";

    const auto started = Clock::now();
    const pid_t pid = Spawn(bin, {"road"}, dir.path(), err_path);
    ASSERT_GT(pid, 0);
    Soak soak(d, pid, seed);
    soak.graphs = graphs;
    soak.dir = dir.path();
    soak.Loaded("road");

    const bool ran = soak.Run(steps);
    const double run_s = std::chrono::duration<double>(Clock::now() - started).count();
    int status = soak.status;
    bool exited = false;
    if (ran && soak.Quit()) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (!exited && !soak.ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    XCloseDisplay(d);
    const std::string err = ReadFile(err_path);

    std::string summary;
    for (const auto &kv : soak.counts) summary += " " + kv.first + ":" + std::to_string(kv.second);
    printf("soak: %d inputs in %.1f s;%s\nsoak: VmRSS %ld kB after 500 inputs, %ld kB at the end\n", soak.inputs,
           run_s, summary.c_str(), soak.rss_after_500, soak.rss_end);
    fflush(stdout);

    EXPECT_TRUE(ran) << "seed " << seed << ": " << soak.failure << "\nstderr:\n" << err.substr(0, 4000);
    if (ran) {
        EXPECT_GE(soak.inputs, steps);
        EXPECT_GT(soak.rss_after_500, 0);
        EXPECT_LE(soak.rss_end, soak.rss_after_500 + soak.rss_after_500 / 5)
            << "seed " << seed << ": resident memory grew by more than 20%";
        std::string piled;
        for (const auto &kv : soak.hidden) piled += " " + std::to_string(kv.second) + " " + kv.first;
        EXPECT_TRUE(soak.hidden.empty()) << "seed " << seed << ": closed dialogs left hidden, not destroyed:" << piled;
        EXPECT_TRUE(exited) << "seed " << seed << ": File > Quit did not end tamrel; " << soak.failure;
        if (exited) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "seed " << seed << ": status " << status << "\n" << err.substr(err.size() > 6000 ? err.size() - 6000 : 0);
        }
    }
    const std::vector<std::string> bad = UnexpectedLines(err, dir.path());
    std::string shown;
    for (size_t i = 0; i < bad.size() && i < 20; ++i) shown += "  " + bad[i] + "\n";
    EXPECT_TRUE(bad.empty()) << "seed " << seed << ": unexpected lines on standard error:\n" << shown;
}
