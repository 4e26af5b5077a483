/*
 * Builds a finished frame in two layers: the window's picture, then the panels in the order
 * panelsInZOrder gives them, so a later panel covers an earlier one. Both composeFrame overloads
 * wrap their destination in a Target and pass it to composeInto. That either lets the window's
 * owed work paint the frame directly or copies the window row by row, and draws the panels last on
 * both paths.
 */
#include "graphics/compose.h"

#include <algorithm>
#include <cstring>

#include "shell/game.h"

namespace vm {

namespace {
constexpr uint32_t kShadow = 0x808080, kDark = 0x404040, kWhite = 0xFFFFFF, kLight = 0xC0C0C0;

// Where a frame is made: its pixels and how far apart its rows lie.
struct Target {
    uint32_t* pixels;
    // Counted in pixels, not bytes.
    size_t pitch;
    int width, height;
    uint32_t* row(int y) const { return pixels + size_t(y) * pitch; }
};

// The bounds test on each pixel lets a panel's border hang over the edge of the frame.
void put(const Target& f, int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < f.width && y < f.height) f.row(y)[x] = c;
}

void drawPanel(const Target& f, const Surface& s) {
    const int ow = s.outerWidth(), oh = s.outerHeight();
    const int L = s.left, T = s.top;
    // Sunken 3-D border, outer ring then inner ring.
    for (int x = 0; x < ow; ++x) {
        // The dark edge stops one pixel short, leaving the corner white: with ow = 10, x 0 to 8
        // are shadow and x 9 is white.
        put(f, L + x, T, x < ow - 1 ? kShadow : kWhite);
        put(f, L + x, T + oh - 1, kWhite);
    }
    for (int y = 0; y < oh; ++y) {
        put(f, L, T + y, y < oh - 1 ? kShadow : kWhite);
        put(f, L + ow - 1, T + y, kWhite);
    }
    for (int x = 1; x < ow - 1; ++x) {
        put(f, L + x, T + 1, x < ow - 2 ? kDark : kLight);
        put(f, L + x, T + oh - 2, kLight);
    }
    for (int y = 1; y < oh - 1; ++y) {
        put(f, L + 1, T + y, y < oh - 2 ? kDark : kLight);
        put(f, L + ow - 2, T + y, kLight);
    }
    // Drawing area, clipped to the frame.
    const int dx = L + 2, dy = T + 2;
    // With dx = -3 and a panel 10 wide, x0 is 0 and x1 is 7, so seven pixels are copied from
    // source column 3.
    const int x0 = std::max(0, dx), x1 = std::min(f.width, dx + s.width());
    // Without this return a panel wholly off one side would give a negative width, which turns
    // into a huge size_t in memcpy.
    if (x0 >= x1) return;
    for (int y = 0; y < s.height(); ++y) {
        const int fy = dy + y;
        if (fy < 0 || fy >= f.height) continue;
        std::memcpy(f.row(fy) + x0, s.row(y) + (x0 - dx), size_t(x1 - x0) * 4);
    }
}

void composeInto(Game& game, const Target& t) {
    const Surface& win = game.Form1;
    const int w = std::min(win.width(), t.width), h = std::min(win.height(), t.height);
    // A window that owes drawing may paint it straight into the frame.
    DeferredWork* owed = win.owedWork();
    // Only tried when the window covers the whole frame, because this path skips the black fill
    // below.
    if (w == t.width && h == t.height && owed && owed->paint(win, t.pixels, t.pitch, w, h)) {
        for (Surface* p : game.panelsInZOrder()) drawPanel(t, *p);
        return;
    }
    for (int y = 0; y < t.height; ++y) {
        uint32_t* out = t.row(y);
        if (y < h) std::memcpy(out, win.row(y), size_t(w) * 4);
        std::fill(out + (y < h ? w : 0), out + t.width, 0u);  // black where the window has no picture
    }
    for (Surface* p : game.panelsInZOrder()) drawPanel(t, *p);
}
}  // namespace

void composeFrame(Game& game, Frame& out) {
    out.width = kClientWidth;
    out.height = kClientHeight;
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    composeInto(game, {out.pixels.data(), size_t(out.width), out.width, out.height});
}

void composeFrame(Game& game, uint32_t* pixels, size_t pitchPixels) {
    composeInto(game, {pixels, pitchPixels, kClientWidth, kClientHeight});
}

}  // namespace vm
