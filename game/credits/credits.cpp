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
        scrollBeforeRow();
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
    scrollRowsAboveOwed = false;  // after a tick all of them follow from the layer
    sprite.penMix = PenMix::CopyPen;  // as the tick's invert leaves it
    for (Surface* s : {&efect, &sprite, &Buffer1, &buffer2, &Form1}) s->owe(&rollWork_);
    Form1.changed();  // a new frame is due, when someone wants one
}

namespace {
bool rollFits(const Surface& efect, const Surface& sprite, const Surface& buffer1, const Surface& buffer2) {
    const int w = std::min({kScreenW, efect.width(), sprite.width(), buffer1.width(), buffer2.width()});
    return w > 0 && efect.height() > kScreenH && sprite.height() > kScreenH && buffer1.height() >= kScreenH &&
           buffer2.height() >= kScreenH;
}
}  // namespace

// The layer raised k pixels, and the mask's row below the block inverted k
// times. The pixels as they lie: the caller has settled the work or owes it.
void Game::scrollRaiseLayer(int k) {
    const int w = std::min({kScreenW, efect.width(), sprite.width(), Buffer1.width(), buffer2.width()});
    const int h = kScreenH;
    const size_t rowBytes = size_t(w) * 4;
    for (int y = 0; y < h; ++y) std::memmove(efect.rawRow(y), efect.rawRow(std::min(y + k, h)), rowBytes);
    if (k % 2) {
        uint32_t* m = sprite.rawRow(h);
        for (int x = 0; x < w; ++x) m[x] = ~m[x] & 0x00FFFFFFu;
    }
    efect.changed();
}

// The mask and Buffer1 rows [from, to) made from the layer as it lies.
void Game::scrollLayRows(int from, int to) {
    const int w = std::min({kScreenW, efect.width(), sprite.width(), Buffer1.width(), buffer2.width()});
    const int h = kScreenH;
    auto lay = [](uint32_t* m, uint32_t* b, const uint32_t* e, const uint32_t* bg, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const uint32_t mask = ~e[i] & 0x00FFFFFFu;
            m[i] = mask;
            b[i] = (bg[i] & mask) ^ e[i];
        }
    };
    const int last = std::min(to, h - 1);
    const bool whole = efect.width() == w && sprite.width() == w && Buffer1.width() == w && buffer2.width() == w;
    if (whole && from < last)
        lay(sprite.rawRow(from), Buffer1.rawRow(from), efect.rawRow(from), buffer2.rawRow(from),
            size_t(w) * size_t(last - from));
    else
        for (int y = from; y < last; ++y) lay(sprite.rawRow(y), Buffer1.rawRow(y), efect.rawRow(y), buffer2.rawRow(y), size_t(w));
    if (to >= h) {
        uint32_t* m = sprite.rawRow(h - 1);
        const uint32_t* below = sprite.rawRow(h);
        uint32_t* b = Buffer1.rawRow(h - 1);
        const uint32_t* e = efect.rawRow(h - 1);
        const uint32_t* bg = buffer2.rawRow(h - 1);
        for (int x = 0; x < w; ++x) {
            m[x] = below[x];
            b[x] = (bg[x] & below[x]) ^ e[x];
        }
    }
    sprite.changed();
    Buffer1.changed();
}

void Game::settleScroll() {
    const bool window = Form1.owes(&rollWork_);
    for (Surface* s : {&efect, &sprite, &Buffer1, &buffer2, &Form1})
        if (s->owes(&rollWork_)) s->settled();
    const int k = pendingScroll;
    const bool above = scrollRowsAboveOwed;
    pendingScroll = 0;
    scrollRowsAboveOwed = false;
    if (k == 0 && !above) return;
    if (!rollFits(efect, sprite, Buffer1, buffer2)) return;
    if (k > 0) {
        scrollRaiseLayer(k);
        scrollLayRows(0, kScreenH);
    } else {
        scrollLayRows(0, kRowY);
    }
    if (window) 画面描き換え();
}

// A row is about to be drawn into the layer's bottom 32 rows. Until the
// next tick the mask and Buffer1 show the layer as it was before, so their
// rows there are made now; their rows above, and the window (which shows
// none of the bottom rows), depend only on layer rows the row leaves alone,
// and stay owed. Only the layer itself must be up to date for the drawing.
void Game::scrollBeforeRow() {
    if (!efect.owes(&rollWork_)) return;
    if (!rollFits(efect, sprite, Buffer1, buffer2)) {
        settleScroll();
        return;
    }
    efect.settled();
    const int k = pendingScroll;
    pendingScroll = 0;
    if (k > 0) {
        scrollRaiseLayer(k);
        scrollLayRows(kRowY, kScreenH);
        scrollRowsAboveOwed = true;
    }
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
    if (w <= 0 || efect.height() <= kScreenH) {
        for (int y = 0; y < h; ++y) {
            const uint32_t* e = efect.rawRow(std::min(y + k, kScreenH));
            const uint32_t* bg = buffer2.rawRow(y);
            uint32_t* f = pixels + size_t(y) * pitch;
            for (int x = 0; x < w; ++x) f[x] = bg[x] | e[x];
        }
        return;
    }
    // Most of a frame is the background as it is: only where the layer's
    // row has ink is it laid over.
    findLayerInk(w);
    for (int y = 0; y < h; ++y) {
        const int from = std::min(y + k, kScreenH);
        const auto [x0, x1] = layerInk_.spans[size_t(from)];
        const uint32_t* e = efect.rawRow(from);
        const uint32_t* bg = buffer2.rawRow(y);
        uint32_t* f = pixels + size_t(y) * pitch;
        if (x0 >= x1) {
            std::memcpy(f, bg, size_t(w) * 4);
            continue;
        }
        std::memcpy(f, bg, size_t(x0) * 4);
        for (int x = x0; x < x1; ++x) f[x] = bg[x] | e[x];
        std::memcpy(f + x1, bg + x1, size_t(w - x1) * 4);
    }
}

// The layer's rows 0 to 576 (the one below the block included), each with
// the first and one past the last of its first `width` pixels that are not
// black; an empty span where there are none.
void Game::findLayerInk(int width) {
    if (layerInk_.version == efect.version() && layerInk_.width == width) return;
    layerInk_.version = efect.version();
    layerInk_.width = width;
    layerInk_.spans.assign(size_t(kScreenH) + 1, {0, 0});
    for (int y = 0; y <= kScreenH; ++y) {
        const uint32_t* e = efect.rawRow(y);
        int x0 = 0;
        while (x0 < width && e[x0] == 0) ++x0;
        if (x0 == width) continue;
        int x1 = width;
        while (x1 > x0 && e[x1 - 1] == 0) --x1;
        layerInk_.spans[size_t(y)] = {x0, x1};
    }
}

// Switch 4: out of the credits, back to the main menu.
void Game::スタッフ後切り替え() {
    closeThen([this] { evttr2(sw::IntoMenu); });
}

}  // namespace vm
