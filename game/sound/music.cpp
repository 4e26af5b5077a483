// Background music: one tune at a time, looped by the music watch timer
// `midiw` or played once and closed at its end.
//
// The tune is read from its ".dsm" file and handed to the music device as
// bytes. There is no working copy "midi\temporal.mid" in this version: the
// old media interface picked its sequencer by the file's extension, so the
// game had to copy each tune under a ".mid" name first; our devices decode
// the Standard MIDI file from memory and never look at a name, so nothing
// is copied, hidden or deleted, and nothing can be left behind at shutdown.
#include <algorithm>

#include "formats/smf.h"
#include "shell/game.h"

namespace vm {

void Game::tellUnplayableOnce(const std::string& gamePath, const std::string& why) {
    if (std::find(toldUnplayable.begin(), toldUnplayable.end(), gamePath) != toldUnplayable.end()) return;
    toldUnplayable.push_back(gamePath);
    svc.host.warn("\"" + gamePath + "\" (" + svc.files.resolve(gamePath) + ") cannot be played: " + why +
                  "; the game goes on without it");
}

void Game::Midiplay(const std::string& path, int loop) {
    // A caller that wants another tune stops this one first.
    if (musicPlaying == -1) return;
    musicLoop = loop == 1 ? 1 : 0;

    // A missing tune is not trapped here: it ends the game like a missing picture.
    FileError err = FileError::None;
    auto bytes = svc.files.read(path, &err);
    if (!bytes)
        throw FatalError("Cannot read tune \"" + path + "\" (" + svc.files.resolve(path) + "): " + fileErrorText(err));

    musicPlaying = 0;
    // No device, or a tune it cannot play: silence, and the game goes on
    // (a scene waiting for the end of this tune goes on at once).
    if (!svc.music.open(*bytes)) {
        trace("tune open failed " + path);
        // A device without a soundfont said so itself at its start; a tune
        // that is no MIDI file is the file's fault, and the player hears of it.
        const auto smf = smfSummary(*bytes);
        if (!smf || smf->smpte)
            tellUnplayableOnce(path, smf ? "time-code timing, which the player cannot follow" : "not a Standard MIDI file");
        return;
    }
    svc.music.willLoop(musicLoop == 1);
    if (!svc.music.play()) {
        svc.music.close();
        trace("tune open failed " + path);
        return;
    }
    musicPlaying = -1;
    currentTune = path;
    trace("tune open " + path + " loop " + std::to_string(musicLoop));
}

void Game::midistop() {
    if (musicPlaying != -1) return;
    svc.music.stop();
    svc.music.close();
    musicPlaying = 0;
    trace("tune stop " + currentTune);
    currentTune.clear();
}

// Every millisecond as set (every 10 ms as delivered). With no tune this is
// one comparison; with one it is a single query of the device.
void Game::onMidiwTick() {
    if (musicPlaying != -1) return;
    if (!svc.music.stopped()) return;
    if (musicLoop == 1) {
        svc.music.seekToStart();
        svc.music.play();  // a failure here is ignored, as the tune stays ours
        trace("tune restart " + currentTune);
    } else {
        trace("tune end " + currentTune);
        midistop();
    }
}

}  // namespace vm
