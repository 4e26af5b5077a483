#include "graphics/surface.h"

#include <algorithm>
#include <cstring>

namespace vm {

Surface::Surface(std::string n, SurfaceKind k, int width, int height) : name(std::move(n)), kind(k) {
    resizeDrawingArea(width, height);
}

Surface::Surface(const Surface& o) { *this = o; }

Surface& Surface::operator=(const Surface& o) {
    if (this == &o) return *this;
    o.settle();
    name = o.name;
    kind = o.kind;
    left = o.left;
    top = o.top;
    visible = o.visible;
    persistent = o.persistent;
    autoSize = o.autoSize;
    background = o.background;
    pen = o.pen;
    penMix = o.penMix;
    font = o.font;
    words = o.words;
    w_ = o.w_;
    h_ = o.h_;
    px_ = o.px_;
    changes_ = o.changes_;
    owed_ = nullptr;
    ++version_;
    return *this;
}

void Surface::setOuterSize(int outerW, int outerH) {
    if (kind == SurfaceKind::Panel)
        resizeDrawingArea(std::max(0, outerW - 4), std::max(0, outerH - 4));
    else
        resizeDrawingArea(outerW, outerH);
}

void Surface::resizeDrawingArea(int w, int h) {
    settle();
    w_ = std::max(0, w);
    h_ = std::max(0, h);
    px_.assign(size_t(w_) * size_t(h_), background.packed());
    words.clear();
    changed();
}

void Surface::clear() {
    settle();
    std::fill(px_.begin(), px_.end(), background.packed());
    words.clear();
    changed();
}

void Surface::setPicture(const Image* img) {
    settle();
    if (!img) {
        clear();
        return;
    }
    if (autoSize)
        resizeDrawingArea(img->width, img->height);
    else
        std::fill(px_.begin(), px_.end(), background.packed());
    words.clear();
    const int cw = std::min(w_, img->width), ch = std::min(h_, img->height);
    for (int y = 0; y < ch; ++y)
        std::memcpy(row(y), img->pixels.data() + size_t(y) * size_t(img->width), size_t(cw) * 4);
    changed();
}

namespace {

// The pen mixes over one run of pixels.
// A run of one colour: the string store the C library's memset uses for
// large blocks, with a 32-bit pattern.
void fillColour(uint32_t* p, size_t n, uint32_t c) {
#if defined(__x86_64__)
    if (n >= 1024) {
        asm volatile("rep stosl" : "+D"(p), "+c"(n) : "a"(c) : "memory");
        return;
    }
#endif
    std::fill_n(p, n, c);
}

void fillRun(uint32_t* p, size_t n, PenMix mix, uint32_t c) {
    switch (mix) {
    case PenMix::CopyPen: fillColour(p, n, c); break;
    case PenMix::MaskPen: for (size_t i = 0; i < n; ++i) p[i] &= c; break;
    case PenMix::Not: for (size_t i = 0; i < n; ++i) p[i] = ~p[i] & 0x00FFFFFFu; break;
    }
}

// One run of a raster operation. `d` and `s` may overlap (a copy within one
// surface): the source is read as it was before the copy.
void bltRun(uint32_t* d, const uint32_t* s, size_t n, Rop rop) {
    if (rop == Rop::SrcCopy) {
        std::memmove(d, s, n * 4);
        return;
    }
    // Overlapping with the source ahead of the target: forwards reads every
    // source pixel before it is written; behind it: backwards.
    const bool backwards = s < d && d < s + n;
    if (rop == Rop::SrcAnd) {
        if (backwards) for (size_t k = n; k-- > 0;) d[k] &= s[k];
        else for (size_t k = 0; k < n; ++k) d[k] &= s[k];
    } else {
        if (backwards) for (size_t k = n; k-- > 0;) d[k] ^= s[k];
        else for (size_t k = 0; k < n; ++k) d[k] ^= s[k];
    }
}

}  // namespace

void Surface::setPicture(Image&& img) {
    settle();
    if ((autoSize || (img.width == w_ && img.height == h_)) && img.pixels.size() == size_t(img.width) * size_t(img.height)) {
        w_ = img.width;
        h_ = img.height;
        px_ = std::move(img.pixels);
        words.clear();
        changed();
        return;
    }
    setPicture(&img);
}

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
    if (x1 == 0 && int(n) == w_) {
        fillRun(row(y1), n * size_t(y2 - y1 + 1), penMix, c);  // whole rows lie end to end
    } else {
        for (int y = y1; y <= y2; ++y) fillRun(row(y) + x1, n, penMix, c);
    }
    changed();
}

void blt(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy, Rop rop) {
    // Clip against the source, then the destination, moving both origins together.
    if (sx < 0) { x -= sx; w += sx; sx = 0; }
    if (sy < 0) { y -= sy; h += sy; sy = 0; }
    if (x < 0) { sx -= x; w += x; x = 0; }
    if (y < 0) { sy -= y; h += y; y = 0; }
    w = std::min({w, src.width() - sx, dst.width() - x});
    h = std::min({h, src.height() - sy, dst.height() - y});
    if (w <= 0 || h <= 0) return;
    const size_t n = size_t(w);
    if (x == 0 && sx == 0 && w == dst.width() && w == src.width()) {
        // Whole rows of both lie end to end: one run.
        bltRun(dst.row(y), src.row(sy), n * size_t(h), rop);
    } else {
        // Within one surface, walk rows so that a row is read before it is overwritten.
        const bool bottomUp = &dst == &src && y > sy;
        for (int i = 0; i < h; ++i) {
            const int r = bottomUp ? h - 1 - i : i;
            bltRun(dst.row(y + r) + x, src.row(sy + r) + sx, n, rop);
        }
    }
    dst.changed();
}

}  // namespace vm
