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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testutil.h"
#include "xclient.h"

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

// ---- the manual page's DIAGNOSTICS against the program's own output --------

namespace {

// Plain text of one line of the page's roff source: the escapes that the page
// uses for literal text turned into their characters, font changes dropped,
// and a macro line turned into its words (joined with blanks for .B and .I,
// run together for the alternating-font macros) or into the bare request.
std::string PlainRoff(const std::string &line) {
    std::string text = line;
    if (!line.empty() && line[0] == '.') {
        const size_t end = line.find(' ');
        const std::string macro = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        std::vector<std::string> words;
        for (size_t i = end; i != std::string::npos && i < line.size();) {
            if (line[i] == ' ') { ++i; continue; }
            size_t stop;
            if (line[i] == '"') {
                stop = line.find('"', i + 1);
                words.push_back(line.substr(i + 1, stop == std::string::npos ? std::string::npos : stop - i - 1));
                i = stop == std::string::npos ? stop : stop + 1;
            } else {
                stop = line.find(' ', i);
                words.push_back(line.substr(i, stop == std::string::npos ? std::string::npos : stop - i));
                i = stop;
            }
        }
        static const std::set<std::string> kText = {"B", "I", "BI", "IB", "BR", "RB", "IR", "RI"};
        if (!kText.count(macro)) return "." + macro;
        text.clear();
        for (size_t i = 0; i < words.size(); ++i) text += (i && macro.size() == 1 ? " " : "") + words[i];
    }
    static const std::pair<const char *, const char *> kEscapes[] = {
        {"\\-", "-"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\(ha", "^"}, {"\\(ti", "~"}, {"\\ ", " "},
        {"\\fI", ""}, {"\\fB", ""}, {"\\fR", ""}, {"\\fP", ""},   {"\\&", ""},   {"\\e", "\\"},
    };
    for (const auto &[from, to] : kEscapes)
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + strlen(to)))
            text.replace(at, strlen(from), to);
    return text;
}

// The plain lines of doc/tamrel.1: of one section, or of the whole page.
std::vector<std::string> ManualLines(const char *section = nullptr) {
    const std::string source = std::string(__FILE__);
    std::ifstream in(source.substr(0, source.rfind("/tests/")) + "/doc/tamrel.1");
    EXPECT_TRUE(in.good()) << "doc/tamrel.1 not found";
    std::vector<std::string> lines;
    bool inside = !section;
    for (std::string line; std::getline(in, line);) {
        if (section && line.rfind(".SH", 0) == 0) inside = line == std::string(".SH ") + section;
        else if (inside && line.rfind(".\\\"", 0) != 0) lines.push_back(PlainRoff(line));
    }
    return lines;
}

// One message entry of the section: its heading (the line after .TP or .TQ)
// and the lines of its description.
struct ManualEntry {
    std::string heading;
    std::vector<std::string> body;
};
std::vector<ManualEntry> ManualEntries(const std::vector<std::string> &lines) {
    std::vector<ManualEntry> entries;
    for (size_t i = 0; i < lines.size(); ++i) {
        if ((lines[i] != ".TP" && lines[i] != ".TQ") || i + 1 >= lines.size()) continue;
        ManualEntry e{lines[++i], {}};
        for (size_t j = i + 1; j < lines.size() && lines[j] != ".TP" && lines[j] != ".TQ"; ++j)
            e.body.push_back(lines[j]);
        entries.push_back(e);
    }
    return entries;
}

// The lines of the first no-fill block (.nf to .fi) in lines.
std::vector<std::string> LiteralBlock(const std::vector<std::string> &lines) {
    std::vector<std::string> block;
    auto at = std::find(lines.begin(), lines.end(), ".nf");
    for (++at; at < lines.end() && *at != ".fi"; ++at) block.push_back(*at);
    return block;
}

// An Xvfb of the test's own, started with extra arguments (a font path with
// no fonts of the graph's, say) and, when address_space_kb is given, with its
// address space limited to that many KiB, so that it runs out of memory for
// a large pixmap; stopped on destruction.
class PrivateXvfb {
public:
    explicit PrivateXvfb(const std::vector<std::string> &extra, long address_space_kb = 0) {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24"};
        args.insert(args.end(), extra.begin(), extra.end());
        if (address_space_kb > 0)
            args.insert(args.begin(), {"sh", "-c", "ulimit -v " + std::to_string(address_space_kb) + "; exec \"$@\"",
                                       "sh"});
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        char number[32] = {};
        ssize_t got = 0, n;
        while (got < 31 && (n = read(fds[0], number + got, 31 - got)) > 0 && !strchr(number, '\n')) got += n;
        close(fds[0]);
        if (pid_ > 0 && number[0]) display_ = ":" + std::string(number, strcspn(number, "\n"));
    }
    ~PrivateXvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    PrivateXvfb(const PrivateXvfb &) = delete;
    PrivateXvfb &operator=(const PrivateXvfb &) = delete;
    const std::string &display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Replaces each blank-separated word of text found in words by its value.
std::string Substitute(const std::string &text, const std::vector<std::pair<std::string, std::string>> &words) {
    std::string out;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        for (const auto &[name, value] : words)
            if (word == name) word = value;
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

}  // namespace

// Every message that the page quotes and a run of the program can bring
// about is what the program writes, byte for byte: the four diagnostic lines,
// the whole usage text, and each message line with its variable part in the
// page's placeholder.
TEST(Manual, DiagnosticsQuoteTheProgramsOwnOutput) {
    const std::vector<std::string> section = ManualLines("DIAGNOSTICS");
    const std::vector<ManualEntry> entries = ManualEntries(section);
    ASSERT_FALSE(entries.empty());
    auto entry = [&](const std::string &heading) -> const ManualEntry * {
        for (const ManualEntry &e : entries)
            if (e.heading == heading) return &e;
        ADD_FAILURE() << "the page has no entry \"" << heading << "\"";
        return nullptr;
    };
    auto d = OpenDisplay();
    ASSERT_TRUE(d);

    // The four lines, with the values the page gives for no graph.
    {
        std::string joined;
        for (const std::string &line : section) joined += line + " ";
        const std::string lead = "Without a graph they read ";
        const size_t at = joined.find(lead);
        ASSERT_NE(at, std::string::npos);
        std::istringstream values(joined.substr(at + lead.size()));
        std::string c, r, w, x, h, a, s;
        values >> c >> r >> w >> x >> h >> a >> s;
        for (std::string *v : {&c, &r}) v->pop_back();   // the commas
        s.pop_back();                                          // the full stop
        std::string page = "\n";
        for (const std::string &line : LiteralBlock(section))
            page += Substitute(line, {{"c", c}, {"r", r}, {"w", w}, {"h", h}, {"s", s}}) + "\n";

        Tamrel run({});
        Window shell = WaitForShell(d.get(), run);
        ASSERT_NE(shell, None) << run.Err();
        SendDeleteWindow(d.get(), shell);
        EXPECT_EQ(run.Wait(), 0);
        EXPECT_EQ(run.Err(), page);
    }

    // The usage text: "The whole text is <part>, <part>, ... and" then the block.
    if (const ManualEntry *e = entry("tamrel: Too many command-line arguments.")) {
        std::string joined;
        for (const std::string &line : e->body) joined += line + " ";
        const std::string lead = "The whole text is ";
        const size_t from = joined.find(lead), to = joined.find(" and ", from);
        ASSERT_NE(from, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        const std::map<std::string, std::string> parts = {
            {"an empty line", "\n"}, {"this line", e->heading + "\n"}, {"a line holding a bell", "\a\n"}};
        std::string page;
        std::istringstream list(joined.substr(from + lead.size(), to - from - lead.size()));
        for (std::string part; std::getline(list, part, ',');) {
            part.erase(0, part.find_first_not_of(' '));
            ASSERT_EQ(parts.count(part), 1u) << "unknown part \"" << part << "\"";
            page += parts.at(part);
        }
        for (const std::string &line : LiteralBlock(e->body)) page += line + "\n";
        Tamrel run({"a", "b"});
        EXPECT_EQ(run.Wait(), 0);
        EXPECT_EQ(run.Err(), page);
    }

    // Message lines: the variable part of each becomes the page's placeholder.
    TempDir dir;
    dir.Write("e.opers", "");
    std::string deep;
    for (int level = 0; level <= 200; ++level) deep += std::to_string(level) + "^f^0\n";
    dir.Write("deep.opers", "0^o^0\n");
    dir.Write("deep.facts", deep);
    struct Case {
        std::vector<std::string> args;
        const char *display;
        std::vector<std::string> values;   // each written where the page has its placeholder
        std::string placeholder;
        std::string heading;   // the first message of the run
    };
    const std::string p = dir.path();
    const Case cases[] = {
        {{p + "/none"}, nullptr, {p + "/none.opers", p + "/none.facts"}, "path", "Cannot open file \"path\"."},
        {{p + "/e"}, nullptr, {p + "/e.opers"}, "path", "tamrel: File path is empty!"},
        {{p + "/deep"}, nullptr, {p + "/deep.facts"}, "path",
         "tamrel: File path has more than 200 levels; levels after the 200th are not shown."},
        {{}, ":31999", {":31999"}, "display", "Error: Can't open display: display"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.heading);
        Tamrel run(c.args, c.display);
        if (c.display || c.args[0] == p + "/e") {
            run.Wait();
        } else {
            Window shell = WaitForShell(d.get(), run);
            ASSERT_NE(shell, None) << run.Err();
        }
        std::string err = run.Err();
        const size_t four = err.find("\ncols:");
        err = err.substr(0, four);
        std::vector<std::string> messages;
        std::istringstream lines(err);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty()) continue;
            for (const std::string &value : c.values)
                for (size_t at = line.find(value); at != std::string::npos; at = line.find(value))
                    line.replace(at, value.size(), c.placeholder);
            if (!line.empty() && line.back() == '\a') {   // the bell that ends the empty-file message
                line.pop_back();
                if (const ManualEntry *e = entry(line)) {
                    std::string body;
                    for (const std::string &b : e->body) body += b + " ";
                    EXPECT_NE(body.find("followed by a bell"), std::string::npos) << body;
                }
            }
            messages.push_back(line);
        }
        ASSERT_FALSE(messages.empty()) << run.Err();
        for (const std::string &m : messages) EXPECT_NE(entry(m), nullptr) << m;
        EXPECT_EQ(messages.front(), c.heading);
    }

    // A server with only its built-in fonts has neither font of the picture.
    PrivateXvfb bare({"-fp", "built-ins"});
    ASSERT_FALSE(bare.display().empty()) << "no Xvfb";
    {
        Tamrel run({"-display", bare.display(), "a", "b"});   // warns, then stops at the usage
        EXPECT_EQ(run.Wait(), 0);
        std::istringstream lines(run.Err());
        int fonts = 0;
        for (std::string line; std::getline(lines, line) && line.rfind("Warning: ", 0) == 0; ++fonts) {
            const std::string lead = "Warning: Can't load font ";
            EXPECT_EQ(line.substr(0, lead.size()), lead);
            EXPECT_NE(entry(lead + "pattern"), nullptr);
            // The pattern is one the page names for the picture.
            std::string page;
            for (const std::string &l : ManualLines()) page += l + "\n";
            EXPECT_NE(page.find(line.substr(lead.size())), std::string::npos) << line;
        }
        EXPECT_EQ(fonts, 2) << run.Err();
    }
}

// A picture that the server cannot hold: the server's refusal of the first
// tile ends the program with the toolkit error, after the diagnostic lines.
TEST(Binary, PictureTheServerCannotHoldEndsWithTheToolkitError) {
    // Xvfb itself takes about 230 MB of address space; each tile of this
    // picture (1000 columns, 10 levels: 100000 x 1470 pixels) about 190 MB.
    PrivateXvfb small({}, 300 * 1024);
    ASSERT_FALSE(small.display().empty()) << "no Xvfb";
    TempDir dir;
    WriteGraph(dir, "wide", 1000, 10);
    Tamrel run({"-display", small.display(), dir.path() + "/wide"});
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_EQ(run.Err(), Diagnostics(1000, 10) + "Error: Can't create pixmap.\n");
}
