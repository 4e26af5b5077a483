// The open and close transitions: one frame per tick of the main timer.
#include <cmath>

#include "shell/game.h"

namespace vm {

void Game::画面エフェクト初期(int kind) {
    effectKind = kind;
    totalInterval = effectInterval[size_t(cpuClass)];
    effectSize = kind == 1 ? 0.0f : 271.5f;
    trace("effect " + std::string(kind == 1 ? "open" : "close") + " interval " + std::to_string(totalInterval));
}

void Game::画面エフェクト処理() {
    if (effectKind != 0) {
        画面エフェクト処理2();
        return;
    }
    totalInterval = 50;
    ++stepNo;
}

void Game::画面エフェクト処理2() {
    if (effectKind == 0) return;
    const float step = 5.0f * float(effectSpeed[size_t(cpuClass)]);
    if (effectKind == 1) {
        if (effectSize < 271.5f) effectSize += step;
    } else if (effectSize > 0.0f) {
        effectSize -= step;
    }
    const float s = effectSize;
    const bool rectangle = effectKind == 1 || s > 0.0f;
    if (!rectangle) effectKind = 0;
    if (effectKind == 1 && s > 271.5f) effectKind = 0;
    // A frame draws everything afresh from the size alone, so only the last
    // one before someone looks needs its pixels made.
    effectFrame_ = {true, s, rectangle};
    // The layer's pen as the frame's boxes leave it.
    efect.penMix = PenMix::CopyPen;
    efect.pen = rectangle ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    for (Surface* sf : {&efect, &Buffer1, &buffer2, &Form1}) sf->owe(&effectWork_);
    Form1.changed();  // a new frame is due, when someone wants one
}

void Game::settleEffect() {
    for (Surface* sf : {&efect, &Buffer1, &buffer2, &Form1}) sf->settled();
    if (!effectFrame_.due) return;
    effectFrame_.due = false;
    const float s = effectFrame_.size;
    // Made later than the frame, so the layer's pen is kept as whoever set
    // it since left it.
    const Rgb pen = efect.pen;
    const PenMix mix = efect.penMix;
    efect.penMix = PenMix::CopyPen;
    efect.fillBox(0, 0, 735, 543, Rgb{0, 0, 0});
    if (effectFrame_.rectangle) {
        // Close sizes end in .5: the rectangle is rounded outwards to whole
        // pixels (floor on the top-left corner, ceil on the bottom-right), so
        // the picture never shows less than the exact rectangle would.
        efect.fillBox(int(std::floor(272.0f - s)), int(std::floor(272.0f - s)), int(std::ceil(463.0f + s)),
                      int(std::ceil(272.0f + s)), Rgb{255, 255, 255});
    }
    efect.pen = pen;
    efect.penMix = mix;
    背景転送();
    blt(Buffer1, 0, 0, 800, 576, efect, 0, 0, Rop::SrcAnd);
    画面描き換え();
}

}  // namespace vm
