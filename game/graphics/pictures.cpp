// Backgrounds, the composed screen and the masked portrait.
#include "shell/game.h"

namespace vm {

// Loads pictures and carries them through three layers: surfaces[12] holds the background,
// surfaces[8] the composed picture and surfaces[7] receives the result. Portraits are masked into
// surfaces[8]. The openers and closeThen move stepNo on, which the screen switches read to pick
// their next step. An empty path leaves the plain background colour.
void Game::loadPicture(Surface& s, const std::string& gamePath) {
    if (gamePath.empty()) {
        s.setPicture(nullptr);
        return;
    }
    FileError err = FileError::None;
    auto bytes = svc.files.read(gamePath, &err);
    if (!bytes)
        throw FatalError("Cannot read picture \"" + gamePath + "\" (" + svc.files.resolve(gamePath) +
                         "): " + fileErrorText(err));
    std::string why;
    auto img = svc.pictures.decode(*bytes, &why);
    if (!img)
        throw FatalError("Cannot decode picture \"" + gamePath + "\" (" + svc.files.resolve(gamePath) +
                         "): " + why);
    s.setPicture(std::move(*img));
    trace("picture " + gamePath + " -> " + s.name);
}

void Game::grpl(const std::string& path) {
    loadPicture(*surfaces[12], path);
    ++stepNo;
}

void Game::grpl2(const std::string& path) {
    loadPicture(*surfaces[12], path);
    blt(*surfaces[7], 0, 0, 800, 544, *surfaces[12], 0, 0, Rop::SrcCopy);
    背景転送();
    ++stepNo;
}

void Game::openBackground(const char* tune, const std::string& picture, int next) {
    if (tune) {
        midistop();
        Midiplay(tune, 1);
    }
    grpl(picture);
    画面エフェクト初期(1);
    // Replaces the increment grpl has just made.
    stepNo = next;
}

// Only the first step advances stepNo here; the effect has to bring it to first + 2 before next
// can run.
void Game::closeThen(const std::function<void()>& next, int first) {
    if (stepNo == first) {
        画面エフェクト初期(2);
        stepNo = first + 1;
    } else if (stepNo == first + 1) {
        画面エフェクト処理();
    } else if (stepNo == first + 2) {
        総合(tick::Nothing);
        next();
    }
}

void Game::背景転送() { blt(*surfaces[8], 0, 0, 800, 576, *surfaces[12], 0, 0, Rop::SrcCopy); }

void Game::画面描き換え() { blt(*surfaces[7], 0, 0, 800, 576, *surfaces[8], 0, 0, Rop::SrcCopy); }

// With xArg -1, a portrait 3 pixels wider than the view gets x = -2, where plain division would
// give -1.
void Game::キャラクター立ち絵出現(const std::string& portrait, const std::string& mask, int16_t xArg, int keep) {
    loadPicture(Chr_synth, mask);
    const int w = Chr_synth.width(), h = Chr_synth.height();
    const int y = viewHeight - h;
    // floor, also for a picture wider than the view
    const int x = xArg == -1 ? (viewWidth - w >= 0 ? (viewWidth - w) / 2 : -((w - viewWidth + 1) / 2)) : xArg;
    if (keep == 0) 背景転送();
    // White mask pixels keep the background; black ones become 0, so the XOR below yields the
    // portrait's own colour. The portrait must be black where the mask is white.
    blt(*surfaces[8], x, y, w, h, Chr_synth, 0, 0, Rop::SrcAnd);
    loadPicture(Chr_synth, portrait);
    blt(*surfaces[8], x, y, Chr_synth.width(), Chr_synth.height(), Chr_synth, 0, 0, Rop::SrcInvert);
    画面描き換え();
}

}  // namespace vm
