#include "backends/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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
constexpr size_t kTempRandom = 6;  // mkostemp's XXXXXX
std::string tempPattern(const std::string& dir, const std::string& name) {
    return dir + "/." + name + kTempInfix + std::string(kTempRandom, 'X');
}

FileError syncFolderOf(const std::string& dir, const FolderSync& sync) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder we may write into but not read cannot be synced by us.
    if (fd < 0) return errno == EACCES ? FileError::None : fileErrorFromErrno(errno);
    const int r = sync ? sync(fd) : ::fsync(fd);
    const int e = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; there is nothing more to do on them.
    if (r != 0 && e != EINVAL && e != EROFS) return fileErrorFromErrno(e);
    return FileError::None;
}

// Writes `data` to a temporary file beside `path`, renames it into place,
// then syncs the folder: until the folder is on disk, a power cut can still
// lose the new name.
FileError writeViaTemp(const std::string& path, const uint8_t* data, size_t size, mode_t mode, const WriteSeams& seams) {
    const std::string dir = folderOf(path);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return errno == ENOENT ? FileError::PathNotFound : fileErrorFromErrno(errno);
    if (!S_ISDIR(st.st_mode)) return FileError::PathNotFound;
    std::string tmp = tempPattern(dir, baseName(path));
    if (tmp.size() > 4095) return FileError::BadName;
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return fileErrorFromErrno(errno);
    // Locked until the rename is done (a second descriptor keeps the lock
    // past the close): the start-up sweep passes over a write in progress.
    ::flock(fd, LOCK_EX);
    const int hold = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    FileError e = writeAll(fd, data, size);
    if (e == FileError::None && seams.fault) e = seams.fault(WriteStage::TempWritten);
    if (e == FileError::None && ::fsync(fd) != 0) e = fileErrorFromErrno(errno);
    if (e == FileError::None && ::fchmod(fd, mode) != 0) e = fileErrorFromErrno(errno);
    if (::close(fd) != 0 && e == FileError::None) e = fileErrorFromErrno(errno);
    if (e == FileError::None && seams.fault) e = seams.fault(WriteStage::Renaming);
    if (e == FileError::None && ::rename(name.data(), path.c_str()) != 0) e = fileErrorFromErrno(errno);
    if (e != FileError::None) ::unlink(name.data());
    if (hold >= 0) ::close(hold);
    // A name missing at this point can only be the folder written into.
    if (e == FileError::NotFound) e = FileError::PathNotFound;
    if (e != FileError::None) return e;
    return syncFolderOf(dir, seams.syncFolder);
}

// mkdir -p with the mode the XDG rules ask of a user's data folder.
FileError makeFolders(const std::string& path, mode_t mode) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return fileErrorFromErrno(errno);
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
    return writeViaTemp(path, data.data(), data.size(), 0644, seams);
}

std::string userDataFolder() {
    // A relative XDG_DATA_HOME is to be ignored, as the XDG base directory rules say.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/valmerio";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
        home = h;
    } else {
        std::vector<char> buf(16384);
        passwd pw, *found = nullptr;
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
            found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    return home.empty() ? std::string() : home + "/.local/share/valmerio";
}

PosixFileSystem::PosixFileSystem(std::string root, std::string userData) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    while (userData.size() > 1 && userData.back() == '/') userData.pop_back();
    // An installed copy says so with a file of its own; anything else is a
    // portable copy when its folder is writable. (The super-user passes the
    // writable test everywhere but on a read-only mount, and would otherwise
    // leave the player files among the installed ones.)
    struct stat st;
    const bool installed = ::stat((root_ + "/" + kInstalledMark).c_str(), &st) == 0;
    const bool writable = !installed && ::access(root_.c_str(), W_OK) == 0;
    data_ = writable || userData.empty() ? root_ : userData;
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
// its target (the link stays), with the permissions it has; one its owner
// made read-only, or a folder or a device of that name, is not replaced.
FileError PosixFileSystem::writePlayerFile(const std::string& path, const Bytes& data) {
    std::string target = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (hops == 40) return FileError::BadName;  // a loop of links
        std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : 4095) + 1);
        const ssize_t n = ::readlink(target.c_str(), buf.data(), buf.size());
        if (n <= 0 || size_t(n) >= buf.size()) return FileError::BadName;
        const std::string link(buf.data(), size_t(n));
        target = link[0] == '/' ? link : folderOf(target) + "/" + link;
    }
    mode_t mode = 0644;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        if (FileError kind = notAFileKind(st.st_mode); kind != FileError::None) return kind;
        mode = st.st_mode & 07777;
        if (isReadOnlyReal(target)) return FileError::ReadOnlyFile;
        if (::access(target.c_str(), W_OK) != 0)
            return errno == EACCES || errno == EPERM ? FileError::ReadOnlyFile : fileErrorFromErrno(errno);
    }
    return writeViaTemp(target, data.data(), data.size(), mode, seams());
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
    // have matched it), ".tmp" and mkostemp's six letters and digits.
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

bool PosixFileSystem::isReadOnlyReal(const std::string& real) {
    struct stat st;
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!(st.st_mode & S_IWUSR)) return true;
    // chattr +i or +a: no rename may replace it, not even root's.
    const int fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    const bool fixed = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
    ::close(fd);
    return fixed;
}

FileError PosixFileSystem::copyFile(const std::string& srcReal, const std::string& dstReal) {
    FileError err = FileError::None;
    auto data = readRealFile(srcReal, &err);
    if (!data)
        return err == FileError::PathNotFound || err == FileError::IsFolder || err == FileError::IsPipe ||
                       err == FileError::IsDevice
                   ? FileError::NotFound
                   : err;
    if (injectedFault != FileError::None) return injectedFault;
    const std::string folder = folderOf(dstReal);
    if (noMediumIn(folder)) return FileError::NotReady;
    if (folder == data_)
        if (FileError e = makeDataDir(); e != FileError::None) return e;
    // A write-protected medium or folder is told as such, whatever files of
    // the same name it holds.
    if (::access(folder.c_str(), W_OK) != 0 && (errno == EROFS || errno == EACCES || errno == EPERM))
        return FileError::AccessDenied;
    if (isReadOnlyReal(dstReal)) return FileError::ReadOnlyFile;
    if (baseName(dstReal).size() > 255) return FileError::BadName;
    return writeViaTemp(dstReal, data->data(), data->size(), 0644, seams());
}

}  // namespace vm
