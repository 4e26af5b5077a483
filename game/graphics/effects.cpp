// The open and close transitions: one frame per tick of the main timer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "shell/game.h"

namespace vm {

Game::EffectRect Game::effectRect(float s) {
    return {int(std::floor(272.0f - s)), int(std::floor(272.0f - s)), int(std::ceil(463.0f + s)), int(std::ceil(272.0f + s))};
}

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
    const bool window = Form1.owes(&effectWork_);
    const bool layer = efect.owes(&effectWork_);
    for (Surface* sf : {&efect, &Buffer1, &buffer2, &Form1})
        if (sf->owes(&effectWork_)) sf->settled();
    if (!layer) {
        if (window) 画面描き換え();
        return;
    }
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
        const EffectRect r = effectRect(s);
        efect.fillBox(r.x1, r.y1, r.x2, r.y2, Rgb{255, 255, 255});
    }
    efect.pen = pen;
    efect.penMix = mix;
    背景転送();
    blt(Buffer1, 0, 0, 800, 576, efect, 0, 0, Rop::SrcAnd);
    if (window) 画面描き換え();
}

// The window alone, for a frame to show: the background inside the
// rectangle, black outside it; the layer and Buffer1 wait.
void Game::settleEffectWindow() {
    Form1.settled();
    paintEffectWindow(Form1.rawRow(0), size_t(Form1.width()), Form1.width(), Form1.height());
    Form1.changed();
}

void Game::paintEffectWindow(uint32_t* pixels, size_t pitch, int width, int height) {
    const EffectRect r = effectFrame_.rectangle ? effectRect(effectFrame_.size) : EffectRect{0, 0, -1, -1};
    const int w = std::min(width, buffer2.width()), h = std::min(height, buffer2.height());
    const int x1 = std::max(r.x1, 0), x2 = std::min(r.x2, w - 1);
    for (int y = 0; y < h; ++y) {
        uint32_t* f = pixels + size_t(y) * pitch;
        if (y < r.y1 || y > r.y2 || x1 > x2) {
            std::fill_n(f, w, 0u);
            continue;
        }
        std::fill_n(f, x1, 0u);
        std::memcpy(f + x1, buffer2.rawRow(y) + x1, size_t(x2 - x1 + 1) * 4);
        std::fill_n(f + x2 + 1, w - x2 - 1, 0u);
    }
}

}  // namespace vm
