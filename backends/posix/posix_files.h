// The game's files on a POSIX file system.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/services.h"

namespace vm {

// "graphic\event\title.dsj" -> "<root>/graphic/event/title.dsj": '\' becomes
// '/', a trailing dot of each name is dropped as Windows drops it, and a
// name that does not exist exactly is matched case-insensitively.
std::string resolveGamePath(const std::string& root, const std::string& gamePath);

// The stages of a write through a temporary file at which a test may make it fail.
enum class WriteStage { TempWritten, Renaming };
using WriteFault = std::function<FileError(WriteStage)>;
// Stands in for fsync(2) of the folder's descriptor after a rename.
using FolderSync = std::function<int(int folderFd)>;
struct WriteSeams {
    WriteFault fault;
    FolderSync syncFolder;
};

// The folder a real path names a file in ("." for a bare name), and the name.
std::string folderOf(const std::string& path);
std::string baseName(const std::string& path);
// The path with every link and dot resolved; empty when it does not exist.
std::string realPath(const std::string& path);

// Maps an errno value from a failed file operation onto the game's kinds.
FileError fileErrorFromErrno(int e);

// Whether `dir` is the root of a mounted file system.
bool isMountPoint(const std::string& dir);

// The user name a desktop mounts the player's media under
// (/media/NAME/LABEL). Empty when it cannot be told.
std::string currentUserName();

// The player's mounted removable media, in the order the drive letters
// count them (A the first): the file systems mounted on a folder right in
// one of `roots`, or in its folder `user`, sorted by their names byte by
// byte (ties in the order of the roots).
std::vector<std::string> mountedMedia(const std::vector<std::string>& roots, const std::string& user);

// Where the player files go when the game folder is not writable or is an
// installed copy: $XDG_DATA_HOME/valmerio, by default
// ~/.local/share/valmerio. Empty when there is no such folder, and `why`
// then says why ("HOME is not set", "XDG_DATA_HOME names a file, not a
// folder (...)").
std::string userDataFolder(std::string* why = nullptr);
// The file an install puts into the game folder.
inline constexpr const char* kInstalledMark = "installed";

class PosixFileSystem : public FileSystem {
public:
    // The data folder is settled here, once per start: the game folder when
    // it is writable and not an installed copy, else `userData` (made on the
    // first write). Without `userData`, the player's own (userDataFolder()).
    // `noUserData`: why there is none, when `userData` is empty.
    explicit PosixFileSystem(std::string root);
    PosixFileSystem(std::string root, std::string userData, std::string noUserData = {});
    ~PosixFileSystem() override;
    PosixFileSystem(const PosixFileSystem&) = delete;
    PosixFileSystem& operator=(const PosixFileSystem&) = delete;

    // One game per settings folder: the data folder is locked for as long
    // as this object lives (a game killed leaves nothing locked). A folder
    // not made yet is locked when the first write makes it; a write into a
    // folder another game has locked by then fails with InUse.
    enum class FolderLock { Taken, HeldElsewhere, NotYet };
    FolderLock lockDataFolder();
    std::string resolve(const std::string& gamePath) override;
    std::optional<Bytes> read(const std::string& gamePath, FileError* err) override;
    FileError writeAtomic(const std::string& gamePath, const Bytes& data) override;
    FileError remove(const std::string& gamePath) override;
    bool exists(const std::string& gamePath) override;
    FileError removeReal(const std::string& real);
    // A file that exists and may not be replaced by its own attributes: no
    // write permission for its owner (read-only on Windows), or a flag that
    // makes it immutable or append-only.
    bool isReadOnlyReal(const std::string& real);
    // Line 9 of "fontcfg.txt": empty, the data folder; with a '/', a folder
    // (relative to the data folder); a drive letter ("A", "b:", "Ｃ：￥"),
    // the player's mounted removable medium of that rank; anything else
    // names no place.
    BonusDestination bonusTarget(const std::string& drive);
    std::unique_ptr<BonusFolder> openBonusFolder(const std::string& drive) override;
    std::string gameDir() const override { return root_; }
    std::string dataDir() const override { return data_; }
    // No folder for the player files: the game ends at once, saying why. A
    // read-only game folder that holds them: their copies in the data folder
    // are read and written from then on (made now, if it has none), and the
    // player is told where they are kept.
    DataFolderNotice settleDataFolder() override;
    std::vector<std::string> removeLeftoverTemporaries() override;

    // Folders under which removable media are mounted. A folder there holds
    // a medium only if a file system is mounted on it or on a folder between
    // it and the root; otherwise it is a folder of the local disk, and a
    // copy into it finds no medium.
    std::vector<std::string> mediaRoots{"/media", "/run/media", "/mnt"};
    // Where a desktop mounts the player's removable media, which the drive
    // letters count, and the user folder it mounts them in.
    std::vector<std::string> removableRoots{"/media", "/run/media"};
    std::string mediaUser = currentUserName();

    // Test seams: every write or copy fails with this kind (hardware faults
    // such as a missing medium or an I/O error cannot be made on demand);
    // or a write fails at a later stage, its temporary file already written;
    // or the sync of the folder after a rename is watched or made to fail.
    FileError injectedFault = FileError::None;
    WriteFault faultAt;
    FolderSync syncFolder;

private:
    friend class PosixBonusFolder;
    PosixFileSystem(std::string root, std::pair<std::string, std::string> userData);
    bool isPlayerFile(const std::string& gamePath) const;
    size_t readLimit(const std::string& gamePath) const;
    bool isOwnFolder(const std::string& folder) const;
    bool noMediumIn(const std::string& folder) const;
    FileError makeDataDir();
    FileError writePlayerFile(const std::string& path, const Bytes& data);
    WriteSeams seams() const { return {faultAt, syncFolder}; }

    std::string root_, data_;
    // Why no folder can hold the player files (the game folder cannot, and
    // there is no data folder); empty when one can.
    std::string noDataFolder_;
    bool gameFolderReadOnly_ = false;  // not writable, and no installed copy
    int lockFd_ = -1;
    bool lockWanted_ = false;
};

// What each kind of file may weigh at most: a settings file is a few
// hundred bytes, the glyph table some tens of kilobytes, a script a few
// megabytes (a long recorded session); anything larger is not one.
inline constexpr size_t kSettingsFileLimit = 64 * 1024;
inline constexpr size_t kGlyphTableLimit = 1024 * 1024;
inline constexpr size_t kScriptFileLimit = 32 * 1024 * 1024;
inline constexpr size_t kAssetFileLimit = 256 * 1024 * 1024;

// None for a regular file; else the kind that says what it is instead.
FileError notAFileKind(mode_t mode);

// Reads a whole regular file by its real path, without ever blocking on a
// pipe or a device (they are refused, as is a folder), up to `limit` bytes
// (more is TooLarge).
std::optional<Bytes> readRealFile(const std::string& path, FileError* err = nullptr, size_t limit = kAssetFileLimit);
// Writes a whole file by its real path through a temporary file and a
// rename, then syncs the folder so that the new name survives a power cut.
FileError writeRealFileAtomic(const std::string& path, const Bytes& data, const WriteSeams& seams = {});

}  // namespace vm
