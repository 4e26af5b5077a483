#include "backends/posix/outputs.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "backends/posix/posix_files.h"

namespace vm {

namespace {

bool sameFile(const struct stat& a, const std::string& other) {
    struct stat b;
    return !other.empty() && ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isPlayerFileName(std::string name) {
    while (!name.empty() && name.back() == '.') name.pop_back();
    for (const char* f : kPlayerFiles) {
        std::string n = f;
        while (!n.empty() && n.back() == '.') n.pop_back();
        if (::strcasecmp(n.c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

bool within(const std::string& inner, const std::string& outer) {
    return !outer.empty() && inner.size() > outer.size() + 1 && inner.compare(0, outer.size() + 1, outer + "/") == 0;
}

}  // namespace

OutputCheck::OutputCheck(const std::string& gameDir, const std::string& dataDir, const std::string& script)
    : gameDir_(realPath(gameDir)), dataDir_(realPath(dataDir)), script_(script) {}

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
        const std::string real = realPath(path);
        if (within(folderOf(real), gameDir_)) return "it is a file of the game folder " + gameDir_;
    } else {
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
    if (within(folder, gameDir_)) return "it is in the game folder's own " + folder;

    // Opened now, without emptying it, so that a folder we may not write
    // into, a read-only file or a device is told before anything runs.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int e = errno;
        if (e == ENXIO) return "a pipe that nothing reads";
        return fileErrorText(fileErrorFromErrno(e));
    }
    struct stat opened;
    std::string why;
    if (::fstat(fd, &opened) != 0) {
        why = fileErrorText(fileErrorFromErrno(errno));
    } else if (!S_ISREG(opened.st_mode)) {
        const bool stream = S_ISFIFO(opened.st_mode) || ::isatty(fd);
        if (!(mayBeStream && stream)) why = fileErrorText(notAFileKind(opened.st_mode));
    }
    ::close(fd);
    if (!named) ::unlink(path.c_str());  // made only to try: the run makes it when it writes
    return why;
}

}  // namespace vm
