// Where the bonus pictures go on this system. Linux has no drive letters:
// a letter names the player's mounted removable medium of that rank, the
// first in name order for A, and so on, so that the game's own setting
// ("A") finds the stick a desktop has just mounted.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "backends/posix/posix_files.h"
#include "formats/utf8.h"

namespace vm {

namespace {

bool isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> entriesOf(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    ::closedir(d);
    return names;
}

// 'A'..'Z' for a drive letter as a player may type it: a Latin letter,
// half or full width, in either case, then a colon and a backslash (or the
// yen sign Japanese keyboards show for it), each optional. 0 otherwise.
char driveLetter(const std::string& drive) {
    const std::u32string t = utf32(drive);
    if (t.empty()) return 0;
    char32_t c = t[0];
    if (c >= U'Ａ' && c <= U'Ｚ') c = c - U'Ａ' + U'A';
    if (c >= U'ａ' && c <= U'ｚ') c = c - U'ａ' + U'a';
    if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    if (c < U'A' || c > U'Z') return 0;
    size_t at = 1;
    if (at < t.size() && (t[at] == U':' || t[at] == U'：')) ++at;
    if (at < t.size() && (t[at] == U'\\' || t[at] == U'＼' || t[at] == U'¥' || t[at] == U'￥')) ++at;
    return at == t.size() ? char(c) : 0;
}

}  // namespace

std::string currentUserName() {
    std::vector<char> buf(16384);
    passwd pw, *found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

std::vector<std::string> mountedMedia(const std::vector<std::string>& roots, const std::string& user) {
    struct Medium {
        std::string name;
        size_t root;
        std::string path;
    };
    std::vector<Medium> found;
    for (size_t r = 0; r < roots.size(); ++r) {
        // /media/usb0 (mounted straight into the root) and /media/USER/LABEL.
        std::vector<std::string> folders{roots[r]};
        if (!user.empty() && user.find('/') == std::string::npos) folders.push_back(roots[r] + "/" + user);
        for (const std::string& folder : folders)
            for (const std::string& name : entriesOf(folder)) {
                const std::string path = folder + "/" + name;
                if (isFolder(path) && isMountPoint(path)) found.push_back({name, r, path});
            }
    }
    std::sort(found.begin(), found.end(), [](const Medium& a, const Medium& b) {
        return std::tie(a.name, a.root, a.path) < std::tie(b.name, b.root, b.path);
    });
    std::vector<std::string> paths;
    for (const Medium& m : found) paths.push_back(m.path);
    return paths;
}

BonusDestination PosixFileSystem::bonusTarget(const std::string& drive) {
    if (drive.empty()) return {data_ + "/", FileError::None};
    if (drive.find('/') != std::string::npos) {
        std::string folder = drive[0] == '/' ? drive : data_ + "/" + drive;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return {folder == "/" ? folder : folder + "/", FileError::None};
    }
    const char letter = driveLetter(drive);
    if (!letter) return {drive + ":\\", FileError::PathNotFound};
    const std::vector<std::string> media = mountedMedia(removableRoots, mediaUser);
    const size_t rank = size_t(letter - 'A');
    if (rank >= media.size()) return {std::string(1, letter) + ":\\", FileError::NotReady};
    return {media[rank] + "/", FileError::None};
}

}  // namespace vm
