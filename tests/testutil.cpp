/*
 * Supports the graph tests with a self-deleting temporary directory for fixture files, builders
 * for graph-file lines, a redirect of descriptor 2 into a temporary file, and text renderings of
 * level tables. TempDir creates its directory when constructed, and Write and WritePair place
 * files under it. StderrCapture swaps descriptor 2 when constructed and restores it once, in Take
 * or in the destructor. DumpTable and CheckRows walk each of the kTableRows rows by next links.
 * The token and edge lists are read from the item after their head, and the head itself is never
 * printed.
 */
#include "testutil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "graph.h"

namespace fs = std::filesystem;

TempDir::TempDir() {
    char templ[] = "/tmp/tamrel-test-XXXXXX";
    char *p = mkdtemp(templ);
    // mkdtemp rewrites the X's in place, so templ must be a writable array. No test can run
    // without the directory, so a failure aborts.
    if (!p) { perror("mkdtemp"); std::abort(); }
    path_ = p;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make everything readable again so that removal cannot fail on a test's chmod.
    for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // The error_code overloads keep the destructor from throwing; a removal that fails is silently
    // left behind.
    fs::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string &name, const std::string &content) const {
    fs::path full = fs::path(path_) / name;
    // Creating the parent directories lets name contain slashes, as in "sub.facts/x".
    fs::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return full.string();
}

std::string TempDir::WritePair(const std::string &name, const std::vector<std::string> &opers,
                              const std::vector<std::string> &facts) const {
    Write(name + ".opers", Lines(opers));
    Write(name + ".facts", Lines(facts));
    // The returned base has no extension: for name "g" it is path_/g, while the files are g.opers
    // and g.facts.
    return path_ + "/" + name;
}

void FullGrid(int width, int last, std::vector<std::string> &opers, std::vector<std::string> &facts) {
    for (int level = 0; level <= last; ++level)
        for (int c = 0; c < width; ++c) {
            // Columns below 10 get one leading zero, so width 12 gives f0-00 … f0-09, f0-10,
            // f0-11, which sort bytewise in column order. The level is not padded, and every line
            // ends in "^0".
            facts.push_back(std::to_string(level) + "^f" + std::to_string(level) + "-" + (c < 10 ? "0" : "") +
                            std::to_string(c) + "^0");
            // Operators stop one level short: last 2 gives fact levels 0, 1 and 2 but operator
            // levels 0 and 1.
            if (level < last)
                opers.push_back(std::to_string(level) + "^o" + std::to_string(level) + "-" + (c < 10 ? "0" : "") +
                                std::to_string(c) + "^0");
        }
}

std::string Lines(const std::vector<std::string> &lines) {
    std::string s;
    for (const auto &l : lines) { s += l; s += '\n'; }
    return s;
}

StderrCapture::StderrCapture() {
    char templ[] = "/tmp/tamrel-stderr-XXXXXX";
    int fd = mkstemp(templ);
    if (fd < 0) { perror("mkstemp"); std::abort(); }
    file_ = templ;
    // Flushing first keeps text that was buffered before the capture from landing in the capture
    // file.
    fflush(stderr);
    // saved_fd_ keeps the original stderr open so that Take can put it back on descriptor 2.
    saved_fd_ = dup(2);
    dup2(fd, 2);
    // After dup2, descriptor 2 holds the file open, so the mkstemp descriptor is no longer needed.
    close(fd);
}

std::string StderrCapture::Take() {
    // done_ makes Take run once: later calls, and the destructor, return the cached text without
    // touching descriptors again.
    if (!done_) {
        // Flushing pushes any stdio-buffered stderr output into the file before the descriptor is
        // switched back.
        fflush(stderr);
        dup2(saved_fd_, 2);
        close(saved_fd_);
        std::ifstream in(file_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        text_ = ss.str();
        unlink(file_.c_str());
        done_ = true;
    }
    return text_;
}

StderrCapture::~StderrCapture() { Take(); }

static void DumpTokens(std::ostringstream &out, const char *label, const Token *head) {
    if (!head) return;
    out << "  " << label << ":";
    // The loop starts at head->next, so the head item's name is never printed.
    for (const Token *t = head->next; t; t = t->next) out << " [" << t->name << "]";
    out << "\n";
}

static void DumpEdges(std::ostringstream &out, const char *label, const CondEdge *head) {
    if (!head) return;
    out << "  " << label << ":";
    for (const CondEdge *e = head->next; e; e = e->next) {
        out << " [" << e->name;
        if (e->cond)
            for (const Token *t = e->cond->next; t; t = t->next) out << " if " << t->name;
        out << "]";
    }
    out << "\n";
}

std::string DumpTable(Node **table) {
    std::ostringstream out;
    for (int r = 0; r < kTableRows; ++r) {
        if (!table[r]) continue;
        out << "row " << r << ":";
        // Each row is written in two passes: first every name with its used value, then a detail
        // block per node.
        for (const Node *n = table[r]; n; n = n->next) out << " " << n->name << "(" << n->used << ")";
        out << "\n";
        for (const Node *n = table[r]; n; n = n->next) {
            // Nodes without any list get no detail block, which keeps expected dumps short.
            if (!n->pre && !n->exc && !n->add && !n->del) continue;
            out << " " << n->name << "\n";
            DumpTokens(out, "pre", n->pre);
            DumpTokens(out, "exc", n->exc);
            DumpEdges(out, "add", n->add);
            DumpEdges(out, "del", n->del);
        }
    }
    return out.str();
}

std::string CheckRows(Node **table) {
    for (int r = 0; r < kTableRows; ++r) {
        const Node *prev = nullptr;
        for (const Node *n = table[r]; n; n = n->next) {
            // Only prev is checked against the forward walk. Since prev starts null, the first
            // node must also have a null prev.
            if (n->prev != prev) return "row " + std::to_string(r) + ": broken prev link at " + n->name;
            prev = n;
        }
    }
    // An empty string means that every row passed.
    return "";
}
