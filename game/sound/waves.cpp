// Wave sounds: short effects by number from "se\", voices from "voice\".
// One at a time: a new one cuts off the one sounding. Background music goes
// on underneath.
#include "formats/wav.h"
#include "shell/game.h"

namespace vm {

namespace {
// An empty entry names the folder alone; a missing file plays nothing.
// Either way the game goes on.
void playWave(Game& g, const char* kind, int n, const std::string& path, bool emptyEntry) {
    std::optional<Bytes> data;
    FileError err = FileError::None;
    if (!emptyEntry) data = g.svc.files.read(path, &err);
    g.trace(std::string(kind) + " " + std::to_string(n) + " " + path);
    // Silence either way, as a missing file is; but a file that is there and
    // cannot sound is told once.
    if (!emptyEntry && !data && err != FileError::NotFound && err != FileError::PathNotFound)
        g.tellUnplayableOnce(path, fileErrorText(err));
    else if (data && !wavIsWhole(*data))
        g.tellUnplayableOnce(path, "not a whole wave file");
    g.svc.waves.play(path, data ? &*data : nullptr);
}
}  // namespace

// The callers keep n inside the tables; one that does not is ignored
// rather than read past the table.
void Game::Soundpl(int n) {
    if (n < 0 || size_t(n) >= soundFiles.size()) {
        trace("sound " + std::to_string(n) + " ignored: no such entry");
        return;
    }
    playWave(*this, "sound", n, "se\\" + soundFiles[size_t(n)], soundFiles[size_t(n)].empty());
}

void Game::voicepl(int n) {
    if (n < 0 || size_t(n) >= voiceFiles.size()) {
        trace("voice " + std::to_string(n) + " ignored: no such entry");
        return;
    }
    playWave(*this, "voice", n, "voice\\" + voiceFiles[size_t(n)], voiceFiles[size_t(n)].empty());
}

void Game::Soundst() {
    trace("sound stop");
    svc.waves.stop();
}

}  // namespace vm
