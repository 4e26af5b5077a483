/*
 * Holds a picture as one row-major array of 32-bit pixels and changes it by resizing, clearing,
 * loading an image, filling boxes and copying between surfaces. Coordinates may lie outside a
 * surface: fills and copies are clipped first, and the row loops then run without further checks.
 * An operation that has written pixels ends with changed(), while one clipped away to nothing
 * returns before it.
 */
#include "platform/surface.h"

#include <algorithm>
#include <cstring>

namespace vm {

Surface::Surface(std::string n, SurfaceKind k, int width, int height) : name(std::move(n)), kind(k) {
    resizeDrawingArea(width, height);
}

void Surface::setOuterSize(int outerW, int outerH) {
    // A panel's outer size includes a border of 2 pixels on each side, so 100 x 50 outside leaves
    // 96 x 46 to draw on.
    if (kind == SurfaceKind::Panel)
        resizeDrawingArea(std::max(0, outerW - 4), std::max(0, outerH - 4));
    else
        resizeDrawingArea(outerW, outerH);
}

void Surface::resizeDrawingArea(int w, int h) {
    w_ = std::max(0, w);
    h_ = std::max(0, h);
    // The old pixels are not kept, even when the size stays the same.
    px_.assign(size_t(w_) * size_t(h_), background.packed());
    changed();
}

void Surface::clear() {
    std::fill(px_.begin(), px_.end(), background.packed());
    changed();
}

void Surface::setPicture(const Image* img) {
    if (!img) {
        clear();
        return;
    }
    if (autoSize)
        resizeDrawingArea(img->width, img->height);
    else
        std::fill(px_.begin(), px_.end(), background.packed());
    // Copies only the part both have in common: a larger picture is cut at the right and bottom, a
    // smaller one leaves background there.
    const int cw = std::min(w_, img->width), ch = std::min(h_, img->height);
    for (int y = 0; y < ch; ++y)
        std::memcpy(row(y), img->pixels.data() + size_t(y) * size_t(img->width), size_t(cw) * 4);
    changed();
}

// Both corners belong to the box and may come in either order: 0 to 9 fills 10 pixels.
void Surface::fillBox(int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, w_ - 1);
    y2 = std::min(y2, h_ - 1);
    if (x1 > x2 || y1 > y2) return;
    const uint32_t c = pen.packed();
    const size_t n = size_t(x2 - x1 + 1);
    for (int y = y1; y <= y2; ++y) {
        uint32_t* p = row(y) + x1;
        switch (penMix) {
        case PenMix::CopyPen: std::fill_n(p, n, c); break;
        case PenMix::MaskPen: for (size_t i = 0; i < n; ++i) p[i] &= c; break;
        // The mask keeps the top byte 0, as 0x00RRGGBB demands.
        case PenMix::Not: for (size_t i = 0; i < n; ++i) p[i] = ~p[i] & 0x00FFFFFFu; break;
        }
    }
    changed();
}

void blt(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy, Rop rop) {
    // Clip against the source, then the destination, moving both origins together.
    if (sx < 0) { x -= sx; w += sx; sx = 0; }
    if (sy < 0) { y -= sy; h += sy; sy = 0; }
    // Cutting the left edge moves the source by the same amount: x = -3, sx = 0, w = 10 become x =
    // 0, sx = 3, w = 7.
    if (x < 0) { sx -= x; w += x; x = 0; }
    if (y < 0) { sy -= y; h += y; y = 0; }
    w = std::min({w, src.width() - sx, dst.width() - x});
    h = std::min({h, src.height() - sy, dst.height() - y});
    if (w <= 0 || h <= 0) return;
    const size_t n = size_t(w);
    // Within one surface, walk rows so that a row is read before it is overwritten.
    const bool same = &dst == &src;
    const bool bottomUp = same && y > sy;
    for (int i = 0; i < h; ++i) {
        const int r = bottomUp ? h - 1 - i : i;
        uint32_t* d = dst.row(y + r) + x;
        const uint32_t* s = src.row(sy + r) + sx;
        switch (rop) {
        case Rop::SrcCopy: std::memmove(d, s, n * 4); break;
        case Rop::SrcAnd:
            // When the row is shifted right onto itself, going forward would change pixels that
            // are still to be read as source, so it goes from the end. The memmove above handles
            // such overlap itself.
            if (same && y == sy && x > sx) for (size_t k = n; k-- > 0;) d[k] &= s[k];
            else for (size_t k = 0; k < n; ++k) d[k] &= s[k];
            break;
        case Rop::SrcInvert:
            if (same && y == sy && x > sx) for (size_t k = n; k-- > 0;) d[k] ^= s[k];
            else for (size_t k = 0; k < n; ++k) d[k] ^= s[k];
            break;
        }
    }
    dst.changed();
}

}  // namespace vm
