// Start-up of the real tamrel binary, from the fork until the picture's first
// copy reaches the window, with no graph and with the largest graph (the real
// one, or one of its shape: see LargestGraph).
//
// How the first copy is detected: a second connection of this process
// watches the root window for MapNotify. When the new top-level window is
// mapped, its drawing area is found as the largest leaf window below it, and
// one pixel near its corner is read back with XGetImage until it turns white.
// The drawing area's background is the toolkit's grey, and the picture's top
// left corner is white both for the welcome text and for a graph (the first
// cell's blank margin), so the first white pixel there is the first copy of
// the picture, made by the program's first exposure. The reading round trips
// go to the same server as the program's requests, so the figure includes the
// server's share of the work (creating and filling the picture, the layout's
// drawing, the copy). Each start is a fresh process; its window is gone (the
// server has freed everything of it) before the next one starts.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench.h"

#ifndef TAMREL_BIN
#define TAMREL_BIN ""
#endif

namespace {

using Clock = std::chrono::steady_clock;

Display *watch;          // this process's watching connection
bool watch_error;        // an X error came back on it (a window that went away)
int (*previous_handler)(Display *, XErrorEvent *);

int WatchErrors(Display *d, XErrorEvent *e) {
    if (d == watch) {
        watch_error = true;
        return 0;
    }
    return previous_handler ? previous_handler(d, e) : 0;
}

bool OpenWatch() {
    if (watch) return true;
    watch = XOpenDisplay(nullptr);
    if (!watch) return false;
    previous_handler = XSetErrorHandler(WatchErrors);
    XSelectInput(watch, DefaultRootWindow(watch), SubstructureNotifyMask);
    XSync(watch, False);
    return true;
}

std::string Binary() {
    const char *env = getenv("TAMREL_BIN");
    return env && *env ? env : TAMREL_BIN;
}

// The leaf window of largest area below w (the drawing area in tamrel's window).
void LargestLeaf(Window w, Window *best, long *best_area) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(watch, w, &root, &parent, &children, &n)) return;
    if (n == 0) {
        XWindowAttributes a;
        if (XGetWindowAttributes(watch, w, &a) && a.map_state == IsViewable) {
            const long area = static_cast<long>(a.width) * a.height;
            if (area > *best_area) {
                *best_area = area;
                *best = w;
            }
        }
    }
    for (unsigned i = 0; i < n; ++i) LargestLeaf(children[i], best, best_area);
    if (children) XFree(children);
}

bool WindowExists(Window w) {
    XWindowAttributes a;
    watch_error = false;
    const Status ok = XGetWindowAttributes(watch, w, &a);
    XSync(watch, False);
    return ok && !watch_error;
}

// One start; returns seconds, or a negative value with *error set.
double TimeOneStart(const std::vector<std::string> &args, std::string *error) {
    const std::string bin = Binary();
    XSync(watch, False);
    while (XPending(watch)) {
        XEvent e;
        XNextEvent(watch, &e);
    }
    std::vector<std::string> store{bin};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    const unsigned long white = WhitePixel(watch, DefaultScreen(watch));

    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0) {
        *error = "fork failed";
        return -1;
    }
    Window shell = 0, area = 0;
    double seconds = -1;
    const auto deadline = t0 + std::chrono::seconds(60);
    while (seconds < 0) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            *error = "tamrel ended before its window showed the picture";
            return -1;
        }
        if (Clock::now() > deadline) {
            *error = "no picture in the window after 60 s";
            break;
        }
        if (!area) {
            while (XPending(watch)) {
                XEvent e;
                XNextEvent(watch, &e);
                if (e.type != MapNotify || e.xmap.override_redirect || area) continue;
                Window leaf = 0;
                long leaf_area = 0;
                LargestLeaf(e.xmap.window, &leaf, &leaf_area);
                if (leaf && leaf_area >= 100 * 100) {
                    shell = e.xmap.window;
                    area = leaf;
                }
            }
            if (!area) {
                pollfd p{ConnectionNumber(watch), POLLIN, 0};
                poll(&p, 1, 1);
            }
            continue;
        }
        watch_error = false;
        XImage *img = XGetImage(watch, area, 2, 2, 1, 1, AllPlanes, ZPixmap);
        if (img) {
            const unsigned long pixel = XGetPixel(img, 0, 0);
            XDestroyImage(img);
            if (pixel == white) seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        }
        if (seconds < 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, SIGTERM);
    int status;
    waitpid(pid, &status, 0);
    // Wait until the server has let go of everything the program had.
    const auto gone_by = Clock::now() + std::chrono::seconds(10);
    while (shell && WindowExists(shell) && Clock::now() < gone_by)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return seconds;
}

void BM_Startup(benchmark::State &state, bool with_graph) {
    if (Binary().empty() || access(Binary().c_str(), X_OK) != 0) {
        state.SkipWithError("the tamrel binary is not there (set TAMREL_BIN)");
        return;
    }
    if (!OpenWatch()) {
        state.SkipWithError("cannot open the display");
        return;
    }
    std::vector<std::string> args;
    if (with_graph) args.push_back(LargestGraph());
    static bool warmed[2];
    std::string error;
    if (!warmed[with_graph]) {   // the first start also pages the binary and libraries in
        warmed[with_graph] = true;
        if (TimeOneStart(args, &error) < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    for (auto _ : state) {
        const double s = TimeOneStart(args, &error);
        if (s < 0) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(s);
    }
}

}  // namespace

void RegisterStartupBenchmarks() {
    for (bool graph : {false, true})
        benchmark::RegisterBenchmark(graph ? "Startup/largest-graph" : "Startup/no-graph", BM_Startup, graph)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(9)
            ->ComputeStatistics("min", Fastest)
            ->ReportAggregatesOnly(true);
    AddComparison("Startup/largest-graph", "Startup/no-graph", 1.5);
}
