// Software bitmaps with the raster operations the game draws with.
// Pixels are 0x00RRGGBB, so the channel-wise AND / XOR / NOT of the
// raster operations are plain 32-bit bitwise operations.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture.h"

namespace vm {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    constexpr uint32_t packed() const { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b; }
    static constexpr Rgb fromPacked(uint32_t p) { return {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)}; }
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class Rop { SrcCopy, SrcAnd, SrcInvert };
enum class PenMix { CopyPen, MaskPen, Not };
enum class SurfaceKind { Offscreen, Panel, Window };

// Work owed to some surfaces, done when any of them is looked at or
// written (the credits roll raises its layer this way: a frame nobody asks
// for is never made). `which` is the surface being accessed: the work may
// make just that one now and the others later, as long as each ends up as
// the work would have left it.
class Surface;
class DeferredWork {
public:
    virtual void settle(const Surface& which) = 0;
    // Paints what `which` will hold straight into someone's pixels (a frame
    // being composed), leaving the work owed; false when it cannot.
    virtual bool paint(const Surface& which, uint32_t* pixels, size_t pitch, int width, int height) {
        (void)which, (void)pixels, (void)pitch, (void)width, (void)height;
        return false;
    }

protected:
    ~DeferredWork() = default;
};

class Surface {
public:
    Surface() = default;
    Surface(std::string name, SurfaceKind kind, int width, int height);
    // A copy is of the pixels as they are once owed work is done, and owes none.
    Surface(const Surface& o);
    Surface& operator=(const Surface& o);
    Surface(Surface&&) = default;
    Surface& operator=(Surface&&) = default;

    std::string name;
    SurfaceKind kind = SurfaceKind::Offscreen;
    int left = 0, top = 0;      // panels: outer top-left inside the window
    bool visible = false;       // panels only
    bool persistent = true;     // keeps its image while hidden or covered
    bool autoSize = false;      // a loaded picture sets the size
    Rgb background{};
    Rgb pen{};
    PenMix penMix = PenMix::CopyPen;
    FontFace font = FontFace::Gothic;
    // The words drawn on a panel since it was last cleared, as plain text
    // (what a reader beside the picture, a screen reader, is told).
    std::u32string words;

    int width() const { return w_; }
    int height() const { return h_; }
    // Panels are 4 pixels larger than their drawing area (2-pixel border).
    int outerWidth() const { return kind == SurfaceKind::Panel ? w_ + 4 : w_; }
    int outerHeight() const { return kind == SurfaceKind::Panel ? h_ + 4 : h_; }

    // Sets the outer size; the drawing area follows from the border rule.
    void setOuterSize(int outerW, int outerH);
    void resizeDrawingArea(int w, int h);

    // The change counter of the surface set this surface belongs to: every
    // write path bumps it, so a presenter can tell cheaply whether a new
    // frame is worth composing.
    void countChangesIn(uint64_t* counter) { changes_ = counter; }
    void changed() {
        ++version_;
        if (changes_) ++*changes_;
    }
    // Counts this surface's own changes: what was worked out from its pixels
    // holds while the count stays the same.
    uint64_t version() const { return version_; }
    // Until `work` is settled, every access to the pixels settles it first.
    // Work owed before, of another kind, is settled now.
    void owe(DeferredWork* work) {
        if (owed_ && owed_ != work) settle();
        owed_ = work;
    }
    void settled() { owed_ = nullptr; }
    bool owes(const DeferredWork* work) const { return owed_ == work; }
    DeferredWork* owedWork() const { return owed_; }
    // The pixels as they lie, for the owed work itself (no settling).
    uint32_t* rawRow(int y) { return px_.data() + size_t(y) * size_t(w_); }
    const uint32_t* rawRow(int y) const { return px_.data() + size_t(y) * size_t(w_); }

    // Writable pixels count as a change: whoever asks for them writes.
    uint32_t* row(int y) { settle(); changed(); return px_.data() + size_t(y) * size_t(w_); }
    const uint32_t* row(int y) const { settle(); return px_.data() + size_t(y) * size_t(w_); }
    uint32_t pixel(int x, int y) const { settle(); return px_[size_t(y) * size_t(w_) + size_t(x)]; }
    void setPixel(int x, int y, uint32_t v) { settle(); px_[size_t(y) * size_t(w_) + size_t(x)] = v; changed(); }
    const std::vector<uint32_t>& pixels() const { settle(); return px_; }

    void clear();                       // background colour over the drawing area
    void show() { visible = true; changed(); }
    void hide() { visible = false; changed(); }
    // Puts a picture on the surface (auto-sizing surfaces take its size);
    // nullptr stands for an empty path: no picture, the background shows.
    void setPicture(const Image* img);
    // The same, taking the picture's pixels instead of copying them when the
    // surface takes the picture's size.
    void setPicture(Image&& img);
    // Filled box with both corners included, through the current pen mix.
    void fillBox(int x1, int y1, int x2, int y2);
    void fillBox(int x1, int y1, int x2, int y2, Rgb colour) { pen = colour; fillBox(x1, y1, x2, y2); }

private:
    void settle() const { if (owed_) owed_->settle(*this); }

    int w_ = 0, h_ = 0;
    std::vector<uint32_t> px_;
    uint64_t* changes_ = nullptr;
    uint64_t version_ = 0;
    DeferredWork* owed_ = nullptr;
};

// BitBlt: both rectangles are clipped to their surfaces; a copy within one
// surface reads the source as it was before the copy.
void blt(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy, Rop rop);

}  // namespace vm
