// The small interfaces through which the game reaches the outside world.
// The game never includes a backend header; a backend hands it one
// Services bundle at start-up.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture.h"

namespace vm {

using Bytes = std::vector<uint8_t>;

// Kinds of file failure the game tells apart (the bonus copy reports each).
enum class FileError {
    None,
    NotFound,      // the file itself is missing
    PathNotFound,  // a folder on the way is missing, or not a folder
    NotReady,      // no medium / device not ready
    AccessDenied,  // write-protected or permission denied
    ReadOnlyFile,  // a read-only file of the same name is in the way
    DiskFull,
    BadName,
    IoError,
    IsFolder,      // a folder where a file should be
    IsPipe,        // a named pipe or a socket where a file should be
    IsDevice,      // a device (/dev/zero) where a file should be
    TooLarge,      // larger than any file of its kind can be
    InUse,         // another game runs on the folder that holds it
    LinkLoop,      // a symbolic link that leads back to itself: no file there
    Other,
};
const char* fileErrorText(FileError e);  // "disk full", for messages
const char* fileErrorName(FileError e);  // "DiskFull", for the trace

// A path as a trace line holds it: unchanged unless it holds a control
// character (a newline) or begins with a double quotation mark; such a path
// is written in double quotation marks with C escapes (\n, \t, \", \\,
// \xNN), so that no path can split a trace line.
std::string tracedPath(const std::string& path);

// Where the bonus pictures go, as the platform reads the player's setting.
// `prefix` followed by a picture's name is the path its copy is written to
// (a folder with its separator at the end). When the setting names no place
// the copies can go, `error` says why, and `prefix` is the place as the
// player named it (`A:\`), for the trace.
struct BonusDestination {
    std::string prefix;
    FileError error = FileError::None;
};

// The place one run of the bonus copy writes into, opened once at the start
// of the run: every picture goes into that very folder or fails, so a
// medium pulled out during the run cannot send a picture anywhere else.
class BonusFolder {
public:
    virtual ~BonusFolder() = default;
    // The place as the trace shows it: a picture's name after it is its path.
    virtual const std::string& prefix() const = 0;
    // Copies a picture of the game (its real path) into the folder as
    // `name`, replacing a file of that name unless that one is read-only.
    // None only when the picture is in the folder and the folder is still
    // the place the player named (the medium still in).
    virtual FileError put(const std::string& srcReal, const std::string& name) = 0;
};

// What the player is told about the folder of the player files before
// anything is read from it: `fatal` when they can be kept nowhere (the game
// then ends at once, before any question); `notes`, lines to tell.
struct DataFolderNotice {
    std::string fatal;
    std::vector<std::string> notes;
};

// The files the game writes itself: the player's settings and progress.
inline constexpr const char* kPlayerFiles[] = {"D_System.", "fontcfg.txt"};

// Files addressed by game paths ("graphic\event\title.dsj", "D_System."):
// relative to the game folder, '\' as separator, a trailing dot dropped as
// Windows drops it, case-insensitive fallback when the exact name is missing.
// The player files live in the data folder instead: the game folder itself
// when the game may write there, else a folder of the player's own.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Real path a game path stands for (the existing file if one matches).
    virtual std::string resolve(const std::string& gamePath) = 0;
    virtual std::optional<Bytes> read(const std::string& gamePath, FileError* err = nullptr) = 0;
    // Writes to a temporary file in the same folder, flushes it and renames
    // it over the old one: on any failure the old file stays whole.
    virtual FileError writeAtomic(const std::string& gamePath, const Bytes& data) = 0;
    virtual FileError remove(const std::string& gamePath) = 0;
    virtual bool exists(const std::string& gamePath) = 0;
    // Opens the place the player's setting for the bonus pictures names
    // (line 9 of "fontcfg.txt": a drive, a folder or nothing) for one run of
    // the copy. Asked again at each run: a medium may have come or gone.
    // When there is no such place, every put() gives the reason.
    virtual std::unique_ptr<BonusFolder> openBonusFolder(const std::string& drive) = 0;
    virtual std::string gameDir() const = 0;
    // The folder of the player files.
    virtual std::string dataDir() const { return gameDir(); }
    // Settles that folder at start-up, before the settings are read.
    virtual DataFolderNotice settleDataFolder() { return {}; }
    // Removes the temporary files that writes of the player files cut short
    // (the game killed, the power gone) left in the data folder, and only
    // those; gives their names.
    virtual std::vector<std::string> removeLeftoverTemporaries() { return {}; }
};

// Pictures recognised by their content, never by their name.
class PictureDecoder {
public:
    virtual ~PictureDecoder() = default;
    virtual std::optional<Image> decode(const Bytes& data, std::string* why) = 0;
};

// One character of a system face into a 32 x 32 cell, white on black.
class FontRasterizer {
public:
    virtual ~FontRasterizer() = default;
    // cell: 32 * 32 pixels, 0x00RRGGBB, already black; only glyph pixels change.
    virtual void render(char32_t ch, FontFace face, uint32_t* cell) = 0;
};

// A MIDI player with the meanings the music routines rely on.
class MusicDevice {
public:
    virtual ~MusicDevice() = default;
    virtual bool open(const Bytes& smf) = 0;   // false: cannot play this tune
    virtual bool play() = 0;                   // from the current position
    // Told before play(): whether the game will restart the tune at its end.
    // A device that schedules ahead (a browser's audio graph) can then loop
    // it without a gap; the others need not care.
    virtual void willLoop(bool) {}
    virtual bool stopped() = 0;                // reached its end (or never started)
    virtual void seekToStart() = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
};

// One wave sound at a time; a new one cuts off the one playing.
class WavePlayer {
public:
    virtual ~WavePlayer() = default;
    // data is null when the file is missing: nothing is played.
    virtual void play(const std::string& gamePath, const Bytes* data) = 0;
    virtual void stop() = 0;
};

// The backend's side: the trace of observable actions, and the few lines
// the player is told on the terminal (never part of the trace).
class Host {
public:
    virtual ~Host() = default;
    virtual void trace(const std::string& line) = 0;
    virtual void warn(const std::string& line) = 0;
};

struct Services {
    FileSystem& files;
    PictureDecoder& pictures;
    FontRasterizer& fonts;
    MusicDevice& music;
    WavePlayer& waves;
    Host& host;
};

}  // namespace vm
