/*
 * Turns the game's own file names into real paths and reads, writes, copies and deletes files
 * there, reporting failures as FileError. Methods that take a game path resolve it against the
 * root first; copyFile, removeReal and isReadOnlyReal take real paths as they come. Writes and
 * copies end in one routine that fills a temporary file and renames it over the target, so a
 * failed write leaves the old contents in place. The root is fixed at construction, while the
 * fault members are read afresh at each write.
 */
#include "backends/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vm {

// ENOENT becomes NotFound here even when it is a folder that is missing; writeViaTemp, where that
// difference matters, turns it into PathNotFound itself.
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
    default: return FileError::Other;
    }
}

namespace {
// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool pathExists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// The name in `dir` that equals `name` ignoring ASCII case, or "" if none.
std::string caseInsensitiveMatch(const std::string& dir, const std::string& name) {
    // An empty `dir` stands for the working directory, as it does in the paths resolveGamePath
    // builds.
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
    // Ends one path component and appends it to `out`. Empty names, as from a doubled separator,
    // add nothing. A name with no match keeps its given spelling, so a file still to be created
    // gets a usable path.
    auto flush = [&] {
        while (!name.empty() && name.back() == '.' && name != "." && name != "..") name.pop_back();
        if (name.empty()) return;
        std::string candidate = out.empty() ? name : out + "/" + name;
        // The exact spelling wins; the folder is scanned only when that fails, and if several
        // names differ only in case, the first one readdir returns is taken.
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

std::optional<Bytes> readRealFile(const std::string& path, FileError* err) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (err) *err = fileErrorFromErrno(errno);
        return std::nullopt;
    }
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    // Opening a folder read-only succeeds and only the read would fail, so it is caught here and
    // reported as NotFound.
    if (known && S_ISDIR(st.st_mode)) {
        ::close(fd);
        if (err) *err = FileError::NotFound;
        return std::nullopt;
    }
    Bytes data;
    // The size is only a hint for the allocation; the loop reads until end of file, so a file that
    // changes length meanwhile is still read to its end.
    if (known && S_ISREG(st.st_mode)) data.reserve(size_t(st.st_size));
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Taken before the close, which may overwrite errno.
            if (err) *err = fileErrorFromErrno(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        data.insert(data.end(), buf, buf + n);
    }
    ::close(fd);
    if (err) *err = FileError::None;
    return data;
}

namespace {
// write may accept fewer bytes than asked: if it takes 60 of 100, the next round starts at p + 60
// with 40 left.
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

// "a/b.txt" gives "a", "/b.txt" gives "/", and "b.txt" gives ".".
std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes `data` to a temporary file beside `path`, then renames it into place.
FileError writeViaTemp(const std::string& path, const uint8_t* data, size_t size, mode_t mode, const WriteFault& fault) {
    const std::string dir = folderOf(path);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return errno == ENOENT ? FileError::PathNotFound : fileErrorFromErrno(errno);
    if (!S_ISDIR(st.st_mode)) return FileError::PathNotFound;
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    std::string tmp = dir + "/." + baseName(path) + ".tmpXXXXXX";
    if (tmp.size() > 4095) return FileError::BadName;
    // mkostemp writes the chosen name over the X's, so it needs a writable, null-terminated
    // buffer.
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return fileErrorFromErrno(errno);
    // From here each step runs only while `e` is None, so the first error is the one returned; the
    // close happens regardless.
    FileError e = writeAll(fd, data, size);
    if (e == FileError::None && fault) e = fault(WriteStage::TempWritten);
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (e == FileError::None && ::fsync(fd) != 0) e = fileErrorFromErrno(errno);
    // mkostemp creates the file readable by its owner alone; fchmod sets the wanted mode,
    // unaffected by the umask.
    if (e == FileError::None && ::fchmod(fd, mode) != 0) e = fileErrorFromErrno(errno);
    if (::close(fd) != 0 && e == FileError::None) e = fileErrorFromErrno(errno);
    if (e == FileError::None && fault) e = fault(WriteStage::Renaming);
    if (e == FileError::None && ::rename(name.data(), path.c_str()) != 0) e = fileErrorFromErrno(errno);
    if (e != FileError::None) ::unlink(name.data());
    // A name missing at this point can only be the folder written into.
    if (e == FileError::NotFound) e = FileError::PathNotFound;
    return e;
}
}  // namespace

FileError writeRealFileAtomic(const std::string& path, const Bytes& data, const WriteFault& fault) {
    return writeViaTemp(path, data.data(), data.size(), 0644, fault);
}

// Trailing slashes are cut so that joining adds exactly one; a root of "/" keeps its own.
PosixFileSystem::PosixFileSystem(std::string root) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string PosixFileSystem::resolve(const std::string& gamePath) { return resolveGamePath(root_, gamePath); }

std::optional<Bytes> PosixFileSystem::read(const std::string& gamePath, FileError* err) {
    return readRealFile(resolve(gamePath), err);
}

FileError PosixFileSystem::writeAtomic(const std::string& gamePath, const Bytes& data) {
    if (injectedFault != FileError::None) return injectedFault;
    return writeRealFileAtomic(resolve(gamePath), data, faultAt);
}

FileError PosixFileSystem::remove(const std::string& gamePath) { return removeReal(resolve(gamePath)); }

bool PosixFileSystem::exists(const std::string& gamePath) { return pathExists(resolve(gamePath)); }

// unlink removes a symbolic link itself, not the file it points to.
FileError PosixFileSystem::removeReal(const std::string& real) {
    if (::unlink(real.c_str()) != 0) return fileErrorFromErrno(errno);
    return FileError::None;
}

// False for a missing file or a folder. Only the owner's write bit counts, not whether this
// process could write.
bool PosixFileSystem::isReadOnlyReal(const std::string& real) {
    struct stat st;
    return ::stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
}

FileError PosixFileSystem::copyFile(const std::string& srcReal, const std::string& dstReal) {
    FileError err = FileError::None;
    auto data = readRealFile(srcReal, &err);
    // A missing source is NotFound whichever part of its path is absent, which leaves PathNotFound
    // to mean the destination's folder.
    if (!data) return err == FileError::PathNotFound ? FileError::NotFound : err;
    if (injectedFault != FileError::None) return injectedFault;
    // Needs its own check because rename asks for write permission on the folder, not on the file
    // it replaces.
    if (isReadOnlyReal(dstReal)) return FileError::ReadOnlyFile;
    if (baseName(dstReal).size() > 255) return FileError::BadName;
    return writeViaTemp(dstReal, data->data(), data->size(), 0644, faultAt);
}

}  // namespace vm
