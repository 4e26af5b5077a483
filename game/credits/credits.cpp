// The staff roll: the rows of `creditLines` are written one by one at the
// bottom of the layer `efect`, which rises one pixel per tick and is laid
// over the still background with two raster operations: the mask in
// `sprite` (the layer inverted) blacks out the background where the text
// is, then the layer itself is XORed in. Per pixel the screen shows
// (background AND NOT layer) XOR layer.
#include <algorithm>
#include <cstring>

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
        総合(tick::Nothing);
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
    総合(tick::Credits);
}

void Game::スタッフ表示中() {
    if (scrollStep == kRowDue) {
        // The roll ends when its marker is due, 33 ticks after the row before
        // it; a table that lacks a marker ends after its last row.
        if (creditRow >= int(creditLines.size()) || creditLines[size_t(creditRow)] == U"*") {
            trace("credits end at row " + std::to_string(creditRow));
            midistop();
            総合(tick::Nothing);
            evttr2(sw::OutOfCredits);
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
    scrollTick();
    ++scrollStep;
}

// A scroll tick raises the layer one pixel and lays it over the background
// with the roll's raster operations:
//   copy the layer to the mask; raise the mask one pixel; invert the mask
//   (its row 576, below the block, as well); raise the layer one pixel; the
//   background into Buffer1; AND the mask into it; XOR the layer into it;
//   Buffer1 onto the window.
// What that leaves depends only on how many ticks have passed, so the ticks
// are counted and the pixels made when someone looks at any of the surfaces
// (a frame, the next row drawn into the layer, the roll's end): all the
// ticks since in one pass. After k ticks, with the four surfaces of the set
// 785 x 587 and the block 576 rows:
//   layer row y  = the old layer's row min(y + k, 576)
//   mask row y   = the layer's row y inverted, for y < 575; mask rows 575
//                  and 576 = the old row 576 inverted k times
//   Buffer1      = (background AND mask) XOR layer, the window = Buffer1.
void Game::scrollTick() {
    ++pendingScroll;
    sprite.penMix = PenMix::CopyPen;  // as the tick's invert leaves it
    for (Surface* s : {&efect, &sprite, &Buffer1, &buffer2, &Form1}) s->owe(&rollWork_);
    Form1.changed();  // a new frame is due, when someone wants one
}

void Game::settleScroll() {
    const bool window = Form1.owes(&rollWork_);
    for (Surface* s : {&efect, &sprite, &Buffer1, &buffer2, &Form1})
        if (s->owes(&rollWork_)) s->settled();
    const int k = pendingScroll;
    pendingScroll = 0;
    if (k == 0) return;
    const int w = std::min({kScreenW, efect.width(), sprite.width(), Buffer1.width(), buffer2.width()});
    const int h = kScreenH;
    if (w <= 0 || efect.height() <= h || sprite.height() <= h || Buffer1.height() < h || buffer2.height() < h) return;
    const size_t rowBytes = size_t(w) * 4;
    for (int y = 0; y < h; ++y) std::memmove(efect.row(y), efect.row(std::min(y + k, h)), rowBytes);
    if (k % 2) {
        uint32_t* m = sprite.row(h);
        for (int x = 0; x < w; ++x) m[x] = ~m[x] & 0x00FFFFFFu;
    }
    auto lay = [](uint32_t* m, uint32_t* b, const uint32_t* e, const uint32_t* bg, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const uint32_t mask = ~e[i] & 0x00FFFFFFu;
            m[i] = mask;
            b[i] = (bg[i] & mask) ^ e[i];
        }
    };
    const bool whole = efect.width() == w && sprite.width() == w && Buffer1.width() == w && buffer2.width() == w;
    if (whole) lay(sprite.row(0), Buffer1.row(0), efect.row(0), buffer2.row(0), size_t(w) * size_t(h - 1));
    else
        for (int y = 0; y < h - 1; ++y) lay(sprite.row(y), Buffer1.row(y), efect.row(y), buffer2.row(y), size_t(w));
    {
        uint32_t* m = sprite.row(h - 1);
        const uint32_t* below = sprite.row(h);
        uint32_t* b = Buffer1.row(h - 1);
        const uint32_t* e = efect.row(h - 1);
        const uint32_t* bg = buffer2.row(h - 1);
        for (int x = 0; x < w; ++x) {
            m[x] = below[x];
            b[x] = (bg[x] & below[x]) ^ e[x];
        }
    }
    if (window) 画面描き換え();
}

// The window alone, for a frame to show: Buffer1's rows there are
// (background AND NOT layer) XOR layer, which is background OR layer, with
// the layer raised by the ticks still owed; the rest waits.
void Game::settleScrollWindow() {
    Form1.settled();
    paintScrollWindow(Form1.rawRow(0), size_t(Form1.width()), Form1.width(), Form1.height());
    Form1.changed();
}

void Game::paintScrollWindow(uint32_t* pixels, size_t pitch, int width, int height) {
    const int k = pendingScroll;
    const int w = std::min({width, efect.width(), buffer2.width()});
    const int h = std::min({height, kScreenH, buffer2.height()});
    for (int y = 0; y < h; ++y) {
        const uint32_t* e = efect.rawRow(std::min(y + k, kScreenH));
        const uint32_t* bg = buffer2.rawRow(y);
        uint32_t* f = pixels + size_t(y) * pitch;
        for (int x = 0; x < w; ++x) f[x] = bg[x] | e[x];
    }
}

// Switch 4: out of the credits, back to the main menu.
void Game::スタッフ後切り替え() {
    closeThen([this] { evttr2(sw::IntoMenu); });
}

}  // namespace vm
