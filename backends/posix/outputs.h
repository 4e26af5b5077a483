// The files a run writes besides the player files (a trace, shots, state
// dumps, a recording) never take the place of what the game reads: each is
// checked, and opened once, before anything runs.
#pragma once
#include <string>
#include <vector>

#include "platform/services.h"

namespace vm {

class OutputCheck {
public:
    // `dataDir` is the folder of the player files, `script` the script a
    // run reads (empty for none).
    OutputCheck(const std::string& gameDir, const std::string& dataDir, const std::string& script = "");
    // Outputs already taken: a later one may not write over them either.
    void taken(const std::string& path) { taken_.push_back(path); }
    // Empty when `path` may be written; else why not, in words. A trace may
    // also go to a terminal or to a pipe that is open already.
    std::string refusal(const std::string& path, bool mayBeStream = false) const;

private:
    std::string gameDir_, dataDir_, script_;
    std::vector<std::string> taken_;
};

// The folder a script's outputs go into (the script's own, or the one the
// command line names), held open for the whole run: every name is within
// it, and a write goes through no link, so that a link put in the way after
// the check cannot lead it elsewhere.
class OutputFolder {
public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // false, with why in words, when `dir` is no folder that can be opened.
    bool open(const std::string& dir, std::string& why);
    // Its real path.
    const std::string& path() const { return real_; }
    // Where a script's name leads: `within` is the name inside the folder
    // with every link on its way resolved. Empty when it stays inside; else
    // why not, in words: an absolute name, a "..", or a link that leads out.
    std::string place(const std::string& name, std::string& within) const;
    // The whole of `bytes` as the file `within` (as place() gave it), or
    // nothing: written beside it under a temporary name, then renamed over
    // it, so that a write that fails leaves what was there before. No link
    // on the way is followed. Empty when written; else why not, in words.
    std::string write(const std::string& within, const std::string& bytes) const;

private:
    int fd_ = -1;
    std::string real_;
};

// A whole file written by its path, as OutputFolder::write does it (the
// window's last state and picture, the shots of tests and tools): empty
// when written, else why not.
std::string writeWholeFile(const std::string& path, const std::string& bytes);

// A file written one line at a time (a trace, a recording): each line and
// its end go out in one piece. When one cannot be written whole (the disk
// full, an I/O error, a pipe that nobody reads any more) the file is cut
// back to its last whole line and takes nothing more.
class LineFile {
public:
    LineFile() = default;
    ~LineFile() { close(); }
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    // Emptied or made; false, with the kind of failure, when it cannot be.
    bool open(const std::string& path, FileError* err = nullptr);
    bool isOpen() const { return fd_ >= 0; }
    // false once a line could not be written.
    bool line(const std::string& text);
    bool failed() const { return failed_; }
    // What went wrong, in words ("disk full").
    std::string why() const;
    const std::string& path() const { return path_; }
    void close();

private:
    int fd_ = -1;
    bool failed_ = false;
    int errno_ = 0;
    std::string path_;
};

}  // namespace vm
