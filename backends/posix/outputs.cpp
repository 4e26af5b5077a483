/*
 * Decides where a run may write, and does the writing. OutputCheck judges a path by name, by file
 * identity and by a trial open. OutputFolder first has place turn a script's file name into a path
 * inside its folder, then write walks that path from the held descriptor and replaces the file
 * whole. LineFile writes a growing file line by line and cuts off a line that broke. Checks and
 * whole-file writes return the reason for a failure as text, and an empty string means success.
 */
#include "backends/posix/outputs.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "backends/posix/posix_files.h"

namespace vm {

namespace {

// Compares device and inode, so hard links and other spellings of a path count as the same file.
// An empty or missing `other` matches nothing.
bool sameFile(const struct stat& a, const std::string& other) {
    struct stat b;
    return !other.empty() && ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Case and trailing dots are ignored on both sides: "Save.DAT." would match an entry "save.dat".
bool isPlayerFileName(std::string name) {
    while (!name.empty() && name.back() == '.') name.pop_back();
    for (const char* f : kPlayerFiles) {
        std::string n = f;
        while (!n.empty() && n.back() == '.') n.pop_back();
        if (::strcasecmp(n.c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

// Strictly inside: the folder itself does not count, and the slash in the comparison keeps
// /game2/x out of /game.
bool within(const std::string& inner, const std::string& outer) {
    return !outer.empty() && inner.size() > outer.size() + 1 && inner.compare(0, outer.size() + 1, outer + "/") == 0;
}

}  // namespace

OutputCheck::OutputCheck(const std::string& gameDir, const std::string& dataDir, const std::string& script)
    : gameDir_(realPath(gameDir)), dataDir_(realPath(dataDir)), script_(script) {}

// Returns why the path may not be written, or an empty string when it may. Tests of identity and
// place come before the trial open, so a refused name is not even created.
std::string OutputCheck::refusal(const std::string& path, bool mayBeStream) const {
    if (path.empty()) return "no file named";
    const std::string folder = realPath(folderOf(path));
    struct stat st;
    if (folder.empty() || ::stat(folderOf(path).c_str(), &st) != 0)
        return "its folder " + folderOf(path) + " does not exist";
    if (!S_ISDIR(st.st_mode)) return folderOf(path) + " is not a folder";
    const std::string name = baseName(path);
    const bool exists = ::stat(path.c_str(), &st) == 0;
    struct stat link;
    const bool named = ::lstat(path.c_str(), &link) == 0;  // a link to nothing is named too
    if (exists) {
        if (sameFile(st, script_)) return "it is the script";
        for (const std::string& t : taken_)
            if (sameFile(st, t)) return "another output of this run goes there";
        for (const std::string& dir : {gameDir_, dataDir_})
            for (const char* f : kPlayerFiles)
                if (sameFile(st, resolveGamePath(dir, f))) return "it is the player file " + resolveGamePath(dir, f);
        char exe[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0 && sameFile(st, std::string(exe, size_t(n)))) return "it is the game itself";
        // Judged by where links lead: a path elsewhere that ends at a file in a subfolder of the
        // game is refused too.
        const std::string real = realPath(path);
        if (within(folderOf(real), gameDir_)) return "it is a file of the game folder " + gameDir_;
    } else {
        // With no file there yet, there is no inode to compare, so the real folder and the name
        // stand in for it.
        for (const std::string& t : taken_)
            if (folder + "/" + name == realPath(folderOf(t)) + "/" + baseName(t)) return "another output of this run goes there";
    }
    // The program and the install's mark beside the game's folders, and
    // anything there that can be run.
    if (folder == gameDir_ && (::strcasecmp(name.c_str(), "valmerio") == 0 || name == kInstalledMark ||
                               (exists && S_ISREG(st.st_mode) && (st.st_mode & 0111))))
        return "it is a file of the game folder " + gameDir_;
    // A player file not made yet, or a new file among the game's own.
    if ((folder == gameDir_ || folder == dataDir_) && isPlayerFileName(name)) return "it is a player file of " + folder;
    // Subfolders of the game are closed to outputs, while the game folder itself takes a name that
    // passed the tests above.
    if (within(folder, gameDir_)) return "it is in the game folder's own " + folder;

    // Opened now, without emptying it, so that a folder we may not write
    // into, a read-only file or a device is told before anything runs.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int e = errno;
        // O_NONBLOCK makes the open of a pipe without a reader fail at once with ENXIO instead of
        // waiting for one.
        if (e == ENXIO) return "a pipe that nothing reads";
        return fileErrorText(fileErrorFromErrno(e));
    }
    struct stat opened;
    std::string why;
    if (::fstat(fd, &opened) != 0) {
        why = fileErrorText(fileErrorFromErrno(errno));
    } else if (!S_ISREG(opened.st_mode)) {
        // A pipe or terminal passes only if the caller allows streams; other things that are not
        // regular files are refused.
        const bool stream = S_ISFIFO(opened.st_mode) || ::isatty(fd);
        if (!(mayBeStream && stream)) why = fileErrorText(notAFileKind(opened.st_mode));
    }
    ::close(fd);
    if (!named) ::unlink(path.c_str());  // made only to try: the run makes it when it writes
    return why;
}

}  // namespace vm

namespace vm {

namespace {

// `inner` is `outer` or lies within it.
bool atOrWithin(const std::string& inner, const std::string& outer) {
    // The root needs its own case: within would look for a path that begins with "//".
    return inner == outer || outer == "/" || within(inner, outer);
}

// Drops empty parts and ".", so "a//./b" gives a and b; ".." is kept, for place to refuse.
std::vector<std::string> partsOf(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

std::string errnoText(int e) {
    // The folder walk in write opens with O_DIRECTORY and O_NOFOLLOW, so a link standing where a
    // folder should be ends in one of these codes.
    if (e == ELOOP || e == ENOTDIR) return "a link or a file took the place of a folder or of the file after the run began; nothing was written through it";
    if (e == EPIPE) return "the pipe it went to was closed";
    return fileErrorText(fileErrorFromErrno(e));
}

// Writes all of `bytes` to `fd`; errno of the failure, or 0.
int writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // One call may take only part of the bytes; the loop offers the rest again.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // No progress and no errno either: reported as an I/O error, since trying again could loop
        // for ever.
        if (n == 0) return EIO;
        data += n;
        size -= size_t(n);
    }
    return 0;
}

// The whole of `bytes` as `leaf` of the open folder `dir`: a temporary
// beside it, renamed over it; errno of the failure, or 0.
int writeWholeIn(int dir, const std::string& leaf, const std::string& bytes) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // ".NAME.tmpXXXXXX": hidden, and short enough beside a long name.
        tmp = "." + leaf.substr(0, 200) + ".tmp";
        // This only spreads the names. O_EXCL in the open below is what guarantees a new file, and
        // a name already taken leads to another attempt with a different number mixed in.
        uint64_t r = uint64_t(::getpid()) * 2654435761u ^ uint64_t(attempt) * 40503u ^ uint64_t(::time(nullptr)) ^
                     uint64_t(reinterpret_cast<uintptr_t>(&tmp));
        // Six base-62 digits, lowest first: r = 63 gives "bbaaaa".
        for (int i = 0; i < 6; ++i, r /= 62) tmp.push_back(kLetters[r % 62]);
        fd = ::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    int e = writeAll(fd, bytes.data(), bytes.size());
    // close can report a write error that came late, so it counts too, but an earlier error is
    // kept.
    if (::close(fd) != 0 && e == 0) e = errno;
    // Within one folder the rename swaps the file in a single step, so a reader finds the old
    // content or the whole new one. A link under that name is replaced, not followed.
    if (e == 0 && ::renameat(dir, tmp.c_str(), dir, leaf.c_str()) != 0) e = errno;
    if (e != 0) ::unlinkat(dir, tmp.c_str(), 0);
    return e;
}

}  // namespace

OutputFolder::~OutputFolder() {
    if (fd_ >= 0) ::close(fd_);
}

bool OutputFolder::open(const std::string& dir, std::string& why) {
    // O_PATH gives a handle that serves as a base for openat and does not need read permission on
    // the folder.
    const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        why = e == ENOENT ? "does not exist" : e == ENOTDIR ? "is not a folder" : fileErrorText(fileErrorFromErrno(e));
        return false;
    }
    // The former folder is let go only now, so a failed open leaves the object as it was.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    real_ = realPath(dir);
    return true;
}

// On success `within` is the place relative to real_ with links resolved: with real_ /out and a
// link /out/a to /out/c, "a/b.png" becomes "c/b.png".
std::string OutputFolder::place(const std::string& name, std::string& within) const {
    if (name.empty()) return "no file named";
    if (name[0] == '/')
        return "an absolute name; a script writes only in its own folder " + real_ +
               " (or the one --output-dir names): name the file relative to it";
    const std::vector<std::string> parts = partsOf(name);
    // Refused wherever it stands, even in "a/../b", which would stay inside.
    for (const std::string& p : parts)
        if (p == "..") return "'..' leads out of the folder " + real_ + ", and a script writes only within it";
    if (parts.empty() || name.back() == '/') return "names a folder, not a file";
    std::string folder = real_;
    for (size_t i = 0; i + 1 < parts.size(); ++i) folder += "/" + parts[i];
    std::string leaf = parts.back();
    // Set this early because a folder that does not exist returns just below without a refusal.
    within = name;
    const std::string realFolder = realPath(folder);
    if (realFolder.empty()) return {};  // the check of the path itself says that it does not exist
    if (!atOrWithin(realFolder, real_))
        return "a link on its way leads out of the folder " + real_ + " (to " + realFolder + ")";
    // The name itself may be a link (to a file not made yet, too): where it
    // leads must be inside as well.
    std::string at = realFolder;
    // Follows a chain of links one hop at a time, checking each target's folder; the limit of 40
    // ends a loop of links.
    for (int hops = 0;; ++hops) {
        struct stat st;
        const std::string full = at + "/" + leaf;
        if (::lstat(full.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(full.c_str(), buf, sizeof buf - 1);
        if (n <= 0 || hops >= 40) return "a link that cannot be followed";
        const std::string text(buf, size_t(n));
        // A relative link counts from the folder that holds it, not from the working folder.
        const std::string target = text[0] == '/' ? text : at + "/" + text;
        const std::string targetFolder = realPath(folderOf(target));
        if (targetFolder.empty()) return "a link to nothing (" + text + "); a script's output is not written through it";
        if (!atOrWithin(targetFolder, real_))
            return "a link that leads out of the folder " + real_ + " (to " + targetFolder + "/" + baseName(target) + ")";
        at = targetFolder;
        leaf = baseName(target);
        if (leaf.empty() || leaf == "." || leaf == "..") return "a link to a folder, not a file";
    }
    // Cuts off real_ and the slash after it; when real_ is "/", that one character is all there is
    // to cut.
    within = at == real_ ? leaf : at.substr(real_ == "/" ? 1 : real_.size() + 1) + "/" + leaf;
    return {};
}

std::string OutputFolder::write(const std::string& within, const std::string& bytes) const {
    if (fd_ < 0) return "no folder to write into";
    const std::vector<std::string> parts = partsOf(within);
    if (parts.empty()) return "no file named";
    // A duplicate, because the loop closes each folder as it steps down and fd_ must stay open for
    // the next write.
    int dir = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
        // O_NOFOLLOW guards only the last part of a path, so the folders are opened one by one; a
        // link at any step stops the walk.
        const int next = ::openat(dir, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Kept across the close, which could change errno before it is reported below.
        const int e = errno;
        ::close(dir);
        dir = next;
        errno = e;
    }
    if (dir < 0) return errnoText(errno);
    const int e = writeWholeIn(dir, parts.back(), bytes);
    ::close(dir);
    return e ? errnoText(e) : std::string();
}

// Links on the way to the folder are followed here, as it is opened by its path; only the name
// itself goes through write.
std::string writeWholeFile(const std::string& path, const std::string& bytes) {
    OutputFolder folder;
    std::string why;
    if (!folder.open(folderOf(path), why)) return "its folder " + folderOf(path) + " " + why;
    return folder.write(baseName(path), bytes);
}

// Empties an existing file at once, and clears a failure left from the file before.
bool LineFile::open(const std::string& path, FileError* err) {
    close();
    path_ = path;
    failed_ = false;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    errno_ = fd_ < 0 ? errno : 0;
    if (err) *err = fileErrorFromErrno(errno_);
    return fd_ >= 0;
}

std::string LineFile::why() const { return errnoText(errno_); }

bool LineFile::line(const std::string& text) {
    // After one failed line no other is taken, so the file has no gap in the middle.
    if (fd_ < 0 || failed_) return false;
    // Where the line begins: a file is cut back there if it cannot be
    // written whole (a pipe or a terminal has no place to go back to).
    const off_t start = ::lseek(fd_, 0, SEEK_CUR);
    const std::string whole = text + "\n";
    const int e = writeAll(fd_, whole.data(), whole.size());
    if (e == 0) return true;
    failed_ = true;
    errno_ = e;
    // If a line that starts at byte 120 breaks after 30 bytes, the file is cut back to 120. The
    // result is ignored, as the write error is the one to report.
    if (start >= 0) (void)!::ftruncate(fd_, start);
    return false;
}

void LineFile::close() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second close do nothing and line return false; failed_ and errno_ stay, so why still
    // answers.
    fd_ = -1;
}

}  // namespace vm
