#include "backends/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

namespace vm {

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string realPath(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) return {};
    std::string out(r);
    std::free(r);
    return out;
}

FileError fileErrorFromErrno(int e) {
    switch (e) {
    case 0: return FileError::None;
    case ENOENT: return FileError::NotFound;
    case ENOTDIR: return FileError::PathNotFound;
    case ENOMEDIUM: case ENXIO: case ENODEV: return FileError::NotReady;
    case EROFS: case EACCES: case EPERM: return FileError::AccessDenied;
    case ENOSPC: case EDQUOT: case EFBIG: return FileError::DiskFull;
    case ENAMETOOLONG: case EINVAL: case EILSEQ: return FileError::BadName;
    case EIO: return FileError::IoError;
    case EISDIR: return FileError::IsFolder;
    case ELOOP: return FileError::LinkLoop;
    default: return FileError::Other;
    }
}

namespace {
bool pathExists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// The name in `dir` that equals `name` ignoring ASCII case, or "" if none.
std::string caseInsensitiveMatch(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}
}  // namespace

std::string resolveGamePath(const std::string& root, const std::string& gamePath) {
    std::string out = root;
    std::string name;
    auto flush = [&] {
        while (!name.empty() && name.back() == '.' && name != "." && name != "..") name.pop_back();
        if (name.empty()) return;
        std::string candidate = out.empty() ? name : out + "/" + name;
        if (!pathExists(candidate)) {
            std::string m = caseInsensitiveMatch(out, name);
            if (!m.empty()) candidate = out.empty() ? m : out + "/" + m;
        }
        out = candidate;
        name.clear();
    };
    const bool absolute = !gamePath.empty() && gamePath[0] == '/';
    if (absolute) out.clear();
    for (size_t i = 0; i < gamePath.size(); ++i) {
        const char c = gamePath[i];
        if (c == '\\' || c == '/') {
            if (i == 0 && absolute) { out = ""; continue; }
            flush();
        } else {
            name += c;
        }
    }
    flush();
    if (absolute && (out.empty() || out[0] != '/')) out = "/" + out;
    return out;
}

FileError notAFileKind(mode_t mode) {
    if (S_ISREG(mode)) return FileError::None;
    if (S_ISDIR(mode)) return FileError::IsFolder;
    if (S_ISFIFO(mode) || S_ISSOCK(mode)) return FileError::IsPipe;
    return FileError::IsDevice;
}

std::optional<Bytes> readRealFile(const std::string& path, FileError* err, size_t limit) {
    auto fail = [&](FileError e) -> std::optional<Bytes> {
        if (err) *err = e;
        return std::nullopt;
    };
    // Never blocks on a pipe that has no writer: what is opened is looked at
    // before anything is read from it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(fileErrorFromErrno(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(fileErrorFromErrno(e));
    }
    if (FileError kind = notAFileKind(st.st_mode); kind != FileError::None) {
        ::close(fd);
        return fail(kind);
    }
    if (uint64_t(st.st_size) > limit) {
        ::close(fd);
        return fail(FileError::TooLarge);
    }
    Bytes data;
    data.reserve(size_t(st.st_size));
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            return fail(fileErrorFromErrno(e));
        }
        if (n == 0) break;
        // A file that grows while it is read is still held to its limit.
        if (data.size() + size_t(n) > limit) {
            ::close(fd);
            return fail(FileError::TooLarge);
        }
        data.insert(data.end(), buf, buf + n);
    }
    ::close(fd);
    if (err) *err = FileError::None;
    return data;
}

namespace {
FileError writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return fileErrorFromErrno(errno);
        }
        p += w;
        n -= size_t(w);
    }
    return FileError::None;
}


// The name of the temporary file a write of `name` goes through; the
// start-up sweep removes exactly these.
constexpr const char* kTempInfix = ".tmp";
constexpr size_t kTempRandom = 6;  // letters and digits
std::string tempName(const std::string& name) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kTempRandom];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
        // No entropy yet (early boot): the clock and a counter are unique enough here.
        static unsigned counter = 0;
        const uint64_t v = uint64_t(::time(nullptr)) * 2654435761u ^ uint64_t(::getpid()) << 20 ^ ++counter;
        for (size_t i = 0; i < kTempRandom; ++i) bytes[i] = (unsigned char)(v >> (i * 8));
    }
    std::string out = "." + name + kTempInfix;
    for (unsigned char b : bytes) out += kChars[b % (sizeof kChars - 1)];
    return out;
}

FileError syncFolderFd(int dirFd, bool canSync, const FolderSync& sync) {
    // A folder we may write into but not read is open only as a path: it
    // cannot be synced by us.
    if (!canSync) return FileError::None;
    const int r = sync ? sync(dirFd) : ::fsync(dirFd);
    const int e = errno;
    // Some file systems cannot sync a folder; there is nothing more to do on them.
    if (r != 0 && e != EINVAL && e != EROFS) return fileErrorFromErrno(e);
    return FileError::None;
}

// A file that replaces another keeps that one's owner, group and mode (the
// super-user writing a player's file gives it back to the player); a new
// one has the mode the umask leaves, and one the super-user makes in a
// folder of someone else's is given to that folder's owner, so that the
// player can still replace it.
FileError settleOwnerAndMode(int fd, int dirFd, const struct stat* replaces) {
    struct stat now;
    if (::fstat(fd, &now) != 0) return fileErrorFromErrno(errno);
    uid_t uid = now.st_uid;
    gid_t gid = now.st_gid;
    struct stat folder;
    if (replaces) {
        uid = replaces->st_uid;
        gid = replaces->st_gid;
    } else if (::geteuid() == 0 && ::fstat(dirFd, &folder) == 0 && folder.st_uid != 0) {
        uid = folder.st_uid;
        gid = folder.st_gid;
    }
    if ((uid != now.st_uid || gid != now.st_gid) && ::fchown(fd, uid, gid) != 0) {
        // Only the super-user gives a file away; a member keeps its group.
        if (errno != EPERM) return fileErrorFromErrno(errno);
        if (gid != now.st_gid) (void)!::fchown(fd, uid_t(-1), gid);
    }
    // After the owner: a change of owner drops the set-id bits.
    if (replaces && ::fchmod(fd, replaces->st_mode & 07777) != 0) return fileErrorFromErrno(errno);
    return FileError::None;
}

// Writes `data` to a temporary file in the open folder `dirFd`, renames it
// to `name` there, then syncs the folder: until the folder is on disk, a
// power cut can still lose the new name. Every step is relative to the
// folder's descriptor, never to its path. `replaces`: the file of that name
// now (its owner and mode are kept), or null for a new file.
FileError writeInFolder(int dirFd, bool canSync, const std::string& name, const uint8_t* data, size_t size,
                        const struct stat* replaces, const WriteSeams& seams) {
    std::string tmp;
    int fd = -1;
    for (int tries = 0; tries < 64; ++tries) {
        tmp = tempName(name);
        // A new file is made with the mode the umask leaves; a replacement
        // stays the writer's alone until it has the old one's.
        fd = ::openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, replaces ? 0600 : 0666);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) return errno == ENOENT ? FileError::PathNotFound : fileErrorFromErrno(errno);
    // Locked until the rename is done (a second descriptor keeps the lock
    // past the close): the start-up sweep passes over a write in progress.
    ::flock(fd, LOCK_EX);
    const int hold = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    FileError e = writeAll(fd, data, size);
    if (e == FileError::None && seams.fault) e = seams.fault(WriteStage::TempWritten);
    if (e == FileError::None && ::fsync(fd) != 0) e = fileErrorFromErrno(errno);
    if (e == FileError::None) e = settleOwnerAndMode(fd, dirFd, replaces);
    if (::close(fd) != 0 && e == FileError::None) e = fileErrorFromErrno(errno);
    if (e == FileError::None && seams.fault) e = seams.fault(WriteStage::Renaming);
    if (e == FileError::None && ::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) != 0) e = fileErrorFromErrno(errno);
    if (e != FileError::None) ::unlinkat(dirFd, tmp.c_str(), 0);
    if (hold >= 0) ::close(hold);
    // A name missing at this point can only be the folder written into.
    if (e == FileError::NotFound) e = FileError::PathNotFound;
    if (e != FileError::None) return e;
    return syncFolderFd(dirFd, canSync, seams.syncFolder);
}

// A folder opened to write into: for reading where we may (so that it can
// be synced), else as a path alone.
struct OpenFolder {
    int fd = -1;
    bool canSync = false;
    FileError error = FileError::None;
    explicit OpenFolder(const std::string& dir) {
        fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        canSync = fd >= 0;
        if (fd < 0 && errno == EACCES) fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) error = errno == ENOENT || errno == ENOTDIR ? FileError::PathNotFound : fileErrorFromErrno(errno);
    }
    ~OpenFolder() {
        if (fd >= 0) ::close(fd);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
};

FileError writeViaTemp(const std::string& path, const uint8_t* data, size_t size, const struct stat* replaces,
                       const WriteSeams& seams) {
    const OpenFolder dir(folderOf(path));
    if (dir.error != FileError::None) return dir.error;
    return writeInFolder(dir.fd, dir.canSync, baseName(path), data, size, replaces, seams);
}

// mkdir -p with the mode the XDG rules ask of a user's data folder. A
// folder the super-user makes in someone else's folder (sudo -E, the
// player's home) is given to that folder's owner, as a new file is.
FileError makeFolders(const std::string& path, mode_t mode) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), mode) != 0) {
            if (errno == EEXIST) continue;
            return fileErrorFromErrno(errno);
        }
        struct stat parent;
        if (::geteuid() != 0 || ::stat(folderOf(part).c_str(), &parent) != 0 || parent.st_uid == 0) continue;
        const int fd = ::open(part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        const int rc = ::fchown(fd, parent.st_uid, parent.st_gid);
        const int e = errno;
        ::close(fd);
        if (rc != 0) return fileErrorFromErrno(e);
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return fileErrorFromErrno(errno);
    return S_ISDIR(st.st_mode) ? FileError::None : FileError::PathNotFound;
}


}  // namespace

bool isMountPoint(const std::string& dir) {
    struct statx sx;
    if (::statx(AT_FDCWD, dir.c_str(), 0, STATX_BASIC_STATS, &sx) == 0 && (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // Kernels before 5.8: a mount point lies on another device than its parent.
    struct stat self, parent;
    if (::stat(dir.c_str(), &self) != 0 || ::stat((dir + "/..").c_str(), &parent) != 0) return false;
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

namespace {

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string withoutTrailingDots(std::string s) {
    while (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

FileError writeRealFileAtomic(const std::string& path, const Bytes& data, const WriteSeams& seams) {
    struct stat st;
    const bool replaces = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    return writeViaTemp(path, data.data(), data.size(), replaces ? &st : nullptr, seams);
}

std::string userDataFolder(std::string* why) {
    auto none = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return std::string();
    };
    if (why) why->clear();
    auto isFile = [](const std::string& p) {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    };
    std::string folder;
    // A relative XDG_DATA_HOME is to be ignored, as the XDG base directory rules say.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        if (isFile(xdg)) return none("XDG_DATA_HOME names a file, not a folder (" + std::string(xdg) + ")");
        folder = std::string(xdg) + "/valmerio";
    } else {
        const char* h = std::getenv("HOME");
        std::string home;
        if (h && h[0] == '/') {
            home = h;
        } else {
            std::vector<char> buf(16384);
            passwd pw, *found = nullptr;
            if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
                found->pw_dir[0] == '/')
                home = found->pw_dir;
        }
        if (home.empty())
            return none(h && *h ? "HOME is not a full path (" + std::string(h) + ")" : std::string("HOME is not set"));
        if (isFile(home)) return none("HOME names a file, not a folder (" + home + ")");
        folder = home + "/.local/share/valmerio";
    }
    if (isFile(folder)) return none(folder + " is a file, not a folder");
    return folder;
}

namespace {
std::pair<std::string, std::string> userDataFolderAndWhy() {
    std::string why;
    std::string folder = userDataFolder(&why);
    return {std::move(folder), std::move(why)};
}
}  // namespace

PosixFileSystem::PosixFileSystem(std::string root) : PosixFileSystem(std::move(root), userDataFolderAndWhy()) {}

PosixFileSystem::PosixFileSystem(std::string root, std::pair<std::string, std::string> userData)
    : PosixFileSystem(std::move(root), std::move(userData.first), std::move(userData.second)) {}

PosixFileSystem::PosixFileSystem(std::string root, std::string userData, std::string noUserData) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    while (userData.size() > 1 && userData.back() == '/') userData.pop_back();
    // An installed copy says so with a file of its own; anything else is a
    // portable copy when its folder is writable. (The super-user passes the
    // writable test everywhere but on a read-only mount, and would otherwise
    // leave the player files among the installed ones.)
    struct stat st;
    const bool installed = ::stat((root_ + "/" + kInstalledMark).c_str(), &st) == 0;
    const bool writable = !installed && ::access(root_.c_str(), W_OK) == 0;
    gameFolderReadOnly_ = !installed && !writable;
    data_ = writable || userData.empty() ? root_ : userData;
    if (!writable && userData.empty())
        noDataFolder_ = "the game folder " + root_ + (installed ? " is an installed copy" : " is read-only") + ", and " +
                        (noUserData.empty() ? std::string("there is no folder of the player's own") : noUserData);
}

DataFolderNotice PosixFileSystem::settleDataFolder() {
    DataFolderNotice n;
    if (!noDataFolder_.empty()) {
        n.fatal = "The settings and progress cannot be kept anywhere: " + noDataFolder_;
        return n;
    }
    if (!gameFolderReadOnly_ || data_ == root_) return n;
    // The player files a portable copy kept in its own folder before it
    // became read-only (a copy on a read-only medium, a folder locked up).
    struct Found {
        std::string to;
        std::optional<Bytes> bytes;
    };
    std::vector<Found> found;
    bool inData = false;
    for (const char* f : kPlayerFiles) {
        const std::string there = resolveGamePath(root_, f);
        if (!pathExists(there)) continue;
        inData = inData || pathExists(resolveGamePath(data_, f));
        found.push_back({resolveGamePath(data_, f), readRealFile(there, nullptr, kSettingsFileLimit)});
    }
    if (found.empty()) return n;
    // Copied once, into a data folder that holds none of them: from then on
    // they are found there. What cannot be read is left for the start-up
    // read to tell.
    if (!inData) {
        for (const Found& f : found) {
            if (!f.bytes) continue;
            FileError e = makeDataDir();
            if (e == FileError::None) e = writePlayerFile(f.to, *f.bytes);
            if (e != FileError::None) {
                n.fatal = "The game folder " + root_ + " is read-only, and its progress cannot be kept in " + data_ +
                          " (" + f.to + ": " + fileErrorText(e) + ")";
                return n;
            }
        }
    }
    n.notes.push_back("the game folder is read-only: progress is kept in " + data_);
    return n;
}

bool PosixFileSystem::isPlayerFile(const std::string& gamePath) const {
    const std::string name = withoutTrailingDots(gamePath);
    if (name.find_first_of("\\/") != std::string::npos) return false;
    for (const char* f : kPlayerFiles)
        if (sameNameIgnoringCase(name, withoutTrailingDots(f))) return true;
    return false;
}

FileError PosixFileSystem::makeDataDir() {
    if (data_ == root_) return FileError::None;
    if (FileError e = makeFolders(data_, 0700); e != FileError::None) return e;
    // A folder made just now is locked as it is made: a second game that
    // made it at the same moment writes nothing into it.
    if (lockWanted_ && lockFd_ < 0 && lockDataFolder() == FolderLock::HeldElsewhere) return FileError::InUse;
    return FileError::None;
}

PosixFileSystem::~PosixFileSystem() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

// The folder itself is what is locked (flock on its descriptor): nothing is
// added to it, and the kernel drops the lock when the game ends, however it
// ends.
PosixFileSystem::FolderLock PosixFileSystem::lockDataFolder() {
    lockWanted_ = true;
    if (lockFd_ >= 0) return FolderLock::Taken;
    const int fd = ::open(data_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? FolderLock::NotYet : FolderLock::Taken;  // cannot tell: let the player play
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? FolderLock::HeldElsewhere : FolderLock::Taken;
    }
    lockFd_ = fd;
    return FolderLock::Taken;
}

// A player file is written where it really is: through a symbolic link to
// its target (the link stays), with the owner and permissions it has; one
// its owner made read-only, or a folder or a device of that name, is not
// replaced. A link that leads back to itself names no file, as a missing
// file does not: the file takes the link's place.
FileError PosixFileSystem::writePlayerFile(const std::string& path, const Bytes& data) {
    std::string target = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (hops == 40) {  // a loop of links
            target = path;
            break;
        }
        std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : 4095) + 1);
        const ssize_t n = ::readlink(target.c_str(), buf.data(), buf.size());
        if (n <= 0 || size_t(n) >= buf.size()) return FileError::BadName;
        const std::string link(buf.data(), size_t(n));
        target = link[0] == '/' ? link : folderOf(target) + "/" + link;
    }
    struct stat st;
    const bool replaces = ::stat(target.c_str(), &st) == 0;
    if (replaces) {
        if (FileError kind = notAFileKind(st.st_mode); kind != FileError::None) return kind;
        if (isReadOnlyReal(target)) return FileError::ReadOnlyFile;
        // Writable by its owner, but that is someone else.
        if (::access(target.c_str(), W_OK) != 0)
            return errno == EACCES || errno == EPERM ? FileError::AccessDenied : fileErrorFromErrno(errno);
    }
    return writeViaTemp(target, data.data(), data.size(), replaces ? &st : nullptr, seams());
}

std::string PosixFileSystem::resolve(const std::string& gamePath) {
    return resolveGamePath(isPlayerFile(gamePath) ? data_ : root_, gamePath);
}

size_t PosixFileSystem::readLimit(const std::string& gamePath) const {
    if (isPlayerFile(gamePath)) return kSettingsFileLimit;
    const std::string name = withoutTrailingDots(gamePath);
    if (sameNameIgnoringCase(name, "font\\word_t") || sameNameIgnoringCase(name, "font/word_t")) return kGlyphTableLimit;
    return kAssetFileLimit;
}

std::optional<Bytes> PosixFileSystem::read(const std::string& gamePath, FileError* err) {
    return readRealFile(resolve(gamePath), err, readLimit(gamePath));
}

FileError PosixFileSystem::writeAtomic(const std::string& gamePath, const Bytes& data) {
    if (injectedFault != FileError::None) return injectedFault;
    if (!isPlayerFile(gamePath)) return writeRealFileAtomic(resolve(gamePath), data, seams());
    if (FileError e = makeDataDir(); e != FileError::None) return e;
    return writePlayerFile(resolve(gamePath), data);
}

FileError PosixFileSystem::remove(const std::string& gamePath) { return removeReal(resolve(gamePath)); }

bool PosixFileSystem::exists(const std::string& gamePath) { return pathExists(resolve(gamePath)); }

std::vector<std::string> PosixFileSystem::removeLeftoverTemporaries() {
    std::vector<std::string> names;
    for (const char* f : kPlayerFiles) names.push_back(withoutTrailingDots(f));
    // ".D_System.tmpAb3xYz": a dot, the name (in any case, as resolve() may
    // have matched it), ".tmp" and six random letters and digits.
    auto isLeftover = [&](const std::string& entry) {
        const size_t tail = std::strlen(kTempInfix) + kTempRandom;
        if (entry.size() < 1 + tail || entry[0] != '.') return false;
        const std::string middle = entry.substr(1, entry.size() - 1 - tail);
        if (entry.compare(entry.size() - tail, std::strlen(kTempInfix), kTempInfix) != 0) return false;
        for (size_t i = entry.size() - kTempRandom; i < entry.size(); ++i)
            if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
        for (const std::string& n : names)
            if (sameNameIgnoringCase(middle, n)) return true;
        return false;
    };
    std::vector<std::string> removed;
    DIR* d = ::opendir(data_.c_str());
    if (!d) return removed;
    while (dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (!isLeftover(entry)) continue;
        const std::string path = data_ + "/" + entry;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened, named;
        // Only a plain file that no live write holds, and still the one under that name.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev &&
            ::unlink(path.c_str()) == 0)
            removed.push_back(path);
        ::close(fd);
    }
    ::closedir(d);
    return removed;
}

bool PosixFileSystem::isOwnFolder(const std::string& folder) const {
    const std::string f = realPath(folder);
    return !f.empty() && (f == realPath(root_) || f == realPath(data_));
}

bool PosixFileSystem::noMediumIn(const std::string& folder) const {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || isOwnFolder(folder)) return false;
    const std::string real = realPath(folder);
    if (real.empty()) return false;
    for (const std::string& r : mediaRoots) {
        const std::string root = realPath(r);
        if (root.empty() || (real != root && real.compare(0, root.size() + 1, root + "/") != 0)) continue;
        for (std::string at = real;; at = folderOf(at)) {
            if (isMountPoint(at)) return false;
            if (at.size() <= root.size()) break;
        }
        return true;
    }
    return false;
}

FileError PosixFileSystem::removeReal(const std::string& real) {
    if (noMediumIn(folderOf(real))) return FileError::NotReady;
    if (::unlink(real.c_str()) != 0) return fileErrorFromErrno(errno);
    return FileError::None;
}

namespace {
// chattr +i or +a: no rename may replace it, not even root's.
bool fixedByFlags(int fd) {
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}
}  // namespace

bool PosixFileSystem::isReadOnlyReal(const std::string& real) {
    struct stat st;
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!(st.st_mode & S_IWUSR)) return true;
    const int fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool fixed = fixedByFlags(fd);
    ::close(fd);
    return fixed;
}

// One run of the bonus copy into the folder the player's setting names:
// opened once, and every picture written relative to that descriptor. The
// folder must still be the one its path names before and after each
// picture; a medium unmounted under the run leaves its path to the bare
// folder of the disk below, which this tells apart by its device.
class PosixBonusFolder : public BonusFolder {
public:
    PosixBonusFolder(PosixFileSystem& files, const BonusDestination& to) : files_(files), prefix_(to.prefix), error_(to.error) {
        if (error_ != FileError::None) return;
        folder_ = prefix_;
        while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
        if (folder_ == files_.data_) error_ = files_.makeDataDir();
        if (error_ != FileError::None) return;
        dir_ = std::make_unique<OpenFolder>(folder_);
        error_ = dir_->error;
        if (error_ != FileError::None) return;
        // A medium's folder with nothing mounted on it is a folder of the
        // local disk: nothing there is touched.
        if (files_.noMediumIn(folder_)) error_ = FileError::NotReady;
        else if (::fstat(dir_->fd, &opened_) != 0) error_ = fileErrorFromErrno(errno);
        else error_ = stillThere();
    }
    const std::string& prefix() const override { return prefix_; }
    FileError put(const std::string& srcReal, const std::string& name) override;

private:
    // The path the player named still leads to the folder opened.
    FileError stillThere() const {
        struct stat now;
        if (::stat(folder_.c_str(), &now) != 0 || now.st_dev != opened_.st_dev) return FileError::NotReady;
        return now.st_ino == opened_.st_ino ? FileError::None : FileError::PathNotFound;
    }
    // A file of the folder that may not be replaced by its own attributes,
    // never followed out of the folder through a link.
    bool readOnlyHere(const std::string& name) const {
        struct stat st;
        if (::fstatat(dir_->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
        if (!(st.st_mode & S_IWUSR)) return true;
        const int fd = ::openat(dir_->fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;
        const bool fixed = fixedByFlags(fd);
        ::close(fd);
        return fixed;
    }

    PosixFileSystem& files_;
    std::string prefix_, folder_;
    FileError error_;
    std::unique_ptr<OpenFolder> dir_;
    struct stat opened_ {};
};

FileError PosixBonusFolder::put(const std::string& srcReal, const std::string& name) {
    if (error_ != FileError::None) return error_;
    if (FileError e = stillThere(); e != FileError::None) return e;
    FileError err = FileError::None;
    auto data = readRealFile(srcReal, &err);
    if (!data)
        return err == FileError::PathNotFound || err == FileError::IsFolder || err == FileError::IsPipe ||
                       err == FileError::IsDevice || err == FileError::LinkLoop
                   ? FileError::NotFound
                   : err;
    if (files_.injectedFault != FileError::None) return files_.injectedFault;
    // A write-protected medium or folder is told as such, whatever files of
    // the same name it holds.
    if (::faccessat(dir_->fd, ".", W_OK, 0) != 0 && (errno == EROFS || errno == EACCES || errno == EPERM))
        return FileError::AccessDenied;
    if (readOnlyHere(name)) return FileError::ReadOnlyFile;
    // No name, or none that a path could reach: the folder is too deep for it.
    if (name.size() > 255 || folder_.size() + 2 + name.size() + std::strlen(kTempInfix) + kTempRandom > 4095)
        return FileError::BadName;
    // The copy replaces an older one; a failure of the delete is of no interest.
    ::unlinkat(dir_->fd, name.c_str(), 0);
    if (FileError e = writeInFolder(dir_->fd, dir_->canSync, name, data->data(), data->size(), nullptr, files_.seams());
        e != FileError::None)
        return e;
    // Written onto a medium that is no longer where the player looks: not copied.
    return stillThere();
}

std::unique_ptr<BonusFolder> PosixFileSystem::openBonusFolder(const std::string& drive) {
    return std::make_unique<PosixBonusFolder>(*this, bonusTarget(drive));
}

}  // namespace vm
