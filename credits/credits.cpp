// The staff roll: the rows of `creditLines` are written one by one at the
// bottom of the layer `efect`, which rises one pixel per tick and is laid
// over the still background with two raster operations: the mask in
// `sprite` (the layer inverted) blacks out the background where the text
// is, then the layer itself is XORed in. Per pixel the screen shows
// (background AND NOT layer) XOR layer.
#include "shell/game.h"

namespace vm {

namespace {
constexpr int kScreenW = 800, kScreenH = 576;
constexpr int kRowY = 544;  // the bottom 32 pixels of the screen
constexpr int kRowDue = 32;
constexpr Rgb kBlack{0, 0, 0};
}  // namespace

// Switch 1: into the credits.
void Game::スタッフ前切り替え() {
    switch (stepNo) {
    case 1:
        openBackground("midi\\staff.dsm", "graphic\\background\\Station.dsj", 2);
        break;
    case 2: 画面エフェクト処理(); break;
    case 3:
        総合(0);
        スタッフ表示初期();
        break;
    default: break;
    }
}

void Game::スタッフ表示初期() {
    msgbx.hide();
    Form1.persistent = false;
    for (Surface* s : {&Form1, &Buffer1}) {
        s->pen = kBlack;
        s->background = kBlack;
    }
    sprite.pen = kBlack;
    efect.pen = kBlack;
    for (Surface* s : {&sprite, &Form1, &Buffer1, &efect}) s->penMix = PenMix::CopyPen;
    sprite.penMix = PenMix::Not;
    blt(Form1, 0, 0, kScreenW, kScreenH, buffer2, 0, 0, Rop::SrcCopy);
    blt(Buffer1, 0, 0, kScreenW, kScreenH, buffer2, 0, 0, Rop::SrcCopy);
    efect.fillBox(0, 0, 896, 608, kBlack);
    creditRow = 0;
    scrollStep = kRowDue;
    totalInterval = creditsInterval[size_t(cpuClass)];
    総合(7);
}

void Game::スタッフ表示中() {
    if (scrollStep == kRowDue) {
        // The roll ends when its marker is due, 33 ticks after the row before
        // it; a table that lacks a marker ends after its last row.
        if (creditRow >= int(creditLines.size()) || creditLines[size_t(creditRow)] == U"*") {
            trace("credits end at row " + std::to_string(creditRow));
            midistop();
            総合(0);
            evttr2(4);
            return;
        }
        scrollStep = 0;
        const std::u32string& line = creditLines[size_t(creditRow)];
        if (!line.empty()) {
            const int x = 384 - 16 * int(line.size());
            trace("credits row " + std::to_string(creditRow) + " at " + std::to_string(x));
            Fprces(x, kRowY, line, 13);
        } else {
            efect.penMix = PenMix::CopyPen;
            efect.fillBox(0, kRowY, 640, kScreenH - 1, kBlack);
        }
        ++creditRow;
        return;
    }
    blt(sprite, 0, 0, kScreenW, kScreenH, efect, 0, 0, Rop::SrcCopy);
    blt(sprite, 0, 0, kScreenW, kScreenH, sprite, 0, 1, Rop::SrcCopy);
    sprite.penMix = PenMix::Not;
    sprite.fillBox(0, 0, kScreenW, kScreenH);
    sprite.penMix = PenMix::CopyPen;
    blt(efect, 0, 0, kScreenW, kScreenH, efect, 0, 1, Rop::SrcCopy);
    背景転送();
    blt(Buffer1, 0, 0, kScreenW, kScreenH, sprite, 0, 0, Rop::SrcAnd);
    blt(Buffer1, 0, 0, kScreenW, kScreenH, efect, 0, 0, Rop::SrcInvert);
    画面描き換え();
    ++scrollStep;
}

// Switch 4: out of the credits, back to the main menu.
void Game::スタッフ後切り替え() {
    closeThen([this] { evttr2(2); });
}

}  // namespace vm
