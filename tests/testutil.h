// Helpers shared by the tests: temporary directories, fixture files, captured stderr.
#ifndef TAMREL_TESTUTIL_H
#define TAMREL_TESTUTIL_H

#include <string>
#include <vector>

// A fresh temporary directory, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // Writes content to path()/name (creating subdirectories) and returns the full path.
    std::string Write(const std::string &name, const std::string &content) const;
    // Writes the pair name.opers and name.facts (one line each item) and returns its base name.
    std::string WritePair(const std::string &name, const std::vector<std::string> &opers,
                          const std::vector<std::string> &facts) const;
private:
    std::string path_;
};

// The lines of a graph whose fact levels 0 to last and operator levels 0 to
// last - 1 are all width nodes wide (facts f<level>-<column>, operators
// o<level>-<column>), nothing used.
void FullGrid(int width, int last, std::vector<std::string> &opers, std::vector<std::string> &facts);

// Joins lines with '\n' after each (the graph files' own line ends).
std::string Lines(const std::vector<std::string> &lines);

// Captures everything written to file descriptor 2 while alive.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    // Stops capturing (if not yet stopped) and returns what was written.
    std::string Take();
private:
    int saved_fd_ = -1;
    std::string file_;
    bool done_ = false;
    std::string text_;
};

// Dumps a level table as text: one line per row that has nodes,
// "row N: name(used) name(used) ..." and per node its lists, so that a
// whole load can be compared with expected text.
std::string DumpTable(struct Node **table);

// Checks every row: a well-formed doubly linked list (prev/next agree, the
// first node's prev is null). Returns an empty string when all is well, else
// a description of the first fault.
std::string CheckRows(struct Node **table);

#endif
