/*
 * Checks drawing on a Surface pixel by pixel: boxes filled under a pen mix, blt between surfaces
 * and within one, panel sizes, and pictures. Copy tests start from a patterned surface, and where
 * source and destination are the same one they compare with a copy taken beforehand. Colours read
 * back as 0xRRGGBB, and an offscreen surface not yet drawn on reads 0.
 */
#include <gtest/gtest.h>

#include "graphics/surface.h"

using namespace vm;

namespace {
Surface filled(int w, int h, uint32_t seed) {
    Surface s("t", SurfaceKind::Offscreen, w, h);
    // The multiplier 40503 is odd, so modulo 2^24 no two pixels of a surface this small get the
    // same colour, and a copy shifted by even one pixel shows.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s.setPixel(x, y, (seed * 2654435761u + uint32_t(y * w + x) * 40503u) & 0xFFFFFF);
    return s;
}
}  // namespace

TEST(Surface, FillBoxIncludesBothCornersAndEachPenMix) {
    Surface s("t", SurfaceKind::Offscreen, 800, 600);
    s.penMix = PenMix::CopyPen;
    s.fillBox(0, 0, 735, 543, Rgb{10, 20, 30});
    EXPECT_EQ(s.pixel(735, 543), 0x0A141Eu);
    EXPECT_EQ(s.pixel(736, 543), 0u);
    EXPECT_EQ(s.pixel(735, 544), 0u);
    // The box with equal corners is a single pixel: 0A & FF, 14 & 0F and 1E & F0 give 0A, 04, 10.
    // Pixel (1, 1) keeps the first fill for the inversion below.
    s.penMix = PenMix::MaskPen;
    s.fillBox(0, 0, 0, 0, Rgb{0xFF, 0x0F, 0xF0});
    EXPECT_EQ(s.pixel(0, 0), 0x0A0410u);  // AND, channel by channel
    s.penMix = PenMix::Not;
    s.fillBox(1, 1, 1, 1, Rgb{1, 2, 3});     // colour ignored
    EXPECT_EQ(s.pixel(1, 1), 0xF5EBE1u);
}

TEST(Surface, TwoNotBoxesRestoreThePixels) {
    Surface s = filled(160, 120, 7);
    const auto before = s.pixels();
    s.penMix = PenMix::Not;
    s.fillBox(0, 0, 159, 119);
    EXPECT_NE(s.pixels(), before);
    // The corners come in reverse order and must cover the same box, both edges included, or some
    // pixels would stay inverted.
    s.fillBox(159, 119, 0, 0);
    EXPECT_EQ(s.pixels(), before);
}

TEST(Surface, RasterOperationsChannelByChannel) {
    struct Case { Rop rop; uint32_t dst, src, want; };
    const Case cases[] = {
        {Rop::SrcCopy, 0x123456, 0xABCDEF, 0xABCDEF},
        {Rop::SrcAnd, 0xF0F0F0, 0x3C3C3C, 0x303030},
        {Rop::SrcInvert, 0xFF00FF, 0x0F0F0F, 0xF00FF0},
    };
    for (const Case& c : cases) {
        Surface d("d", SurfaceKind::Offscreen, 4, 4), s("s", SurfaceKind::Offscreen, 4, 4);
        d.setPixel(1, 1, c.dst);
        s.setPixel(0, 0, c.src);
        blt(d, 1, 1, 1, 1, s, 0, 0, c.rop);
        EXPECT_EQ(d.pixel(1, 1), c.want);
    }
}

TEST(Surface, CopyOntoItselfOnePixelHigher) {
    Surface s = filled(20, 10, 3);
    const Surface before = s;
    // The size is far larger than the surface. Starting at source row 1 leaves nine rows to copy,
    // so row 9 is never written.
    blt(s, 0, 0, 800, 576, s, 0, 1, Rop::SrcCopy);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(s.pixel(x, y), before.pixel(x, y + 1));
    for (int x = 0; x < 20; ++x) EXPECT_EQ(s.pixel(x, 9), before.pixel(x, 9));  // last row keeps its content
    // And downwards: the source is read as it was before the copy.
    Surface t = before;
    // Copying row by row from the top without a buffer would spread row 0 over all the rows.
    blt(t, 0, 1, 20, 9, t, 0, 0, Rop::SrcCopy);
    for (int y = 1; y < 10; ++y) ASSERT_EQ(t.pixel(5, y), before.pixel(5, y - 1));
    // Sideways within one row, XOR reads the old pixels too.
    Surface u = before;
    blt(u, 1, 0, 19, 10, u, 0, 0, Rop::SrcInvert);
    for (int x = 1; x < 20; ++x) ASSERT_EQ(u.pixel(x, 3), before.pixel(x, 3) ^ before.pixel(x - 1, 3));
}

TEST(Surface, CopyLargerThanBothSurfacesIsClipped) {
    Surface d("d", SurfaceKind::Offscreen, 30, 20), s = filled(10, 40, 5);
    // Five columns fall off the left edge, so column 0 shows source column 5, and only five of the
    // source's ten columns remain.
    blt(d, -5, 2, 800, 576, s, 0, 0, Rop::SrcCopy);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool inside = x < 5 && y >= 2;
            ASSERT_EQ(d.pixel(x, y), inside ? s.pixel(x + 5, y - 2) : 0u) << x << "," << y;
        }
    // Negative source origins move the destination with them.
    Surface e("e", SurfaceKind::Offscreen, 8, 8);
    blt(e, 0, 0, 8, 8, s, -3, -2, Rop::SrcCopy);
    EXPECT_EQ(e.pixel(3, 2), s.pixel(0, 0));
    EXPECT_EQ(e.pixel(2, 2), 0u);
}

TEST(Surface, PanelDrawingAreaIsFourPixelsSmaller) {
    Surface p("p", SurfaceKind::Panel, 0, 0);
    // The size given is the outer one; the drawing area is 4 less each way, 708 by 134.
    p.setOuterSize(712, 138);
    EXPECT_EQ(p.width(), 708);
    EXPECT_EQ(p.height(), 134);
    EXPECT_EQ(p.outerWidth(), 712);
}

TEST(Surface, PicturesAutoSizeOrKeepTheSurface) {
    // Pixels are stored row by row: (2, 1) is index 1 * 3 + 2 = 5, the value 6.
    Image img{3, 2, {1, 2, 3, 4, 5, 6}};
    Surface a("a", SurfaceKind::Offscreen, 10, 10);
    a.autoSize = true;
    a.setPicture(&img);
    EXPECT_EQ(a.width(), 3);
    EXPECT_EQ(a.pixel(2, 1), 6u);
    Surface b("b", SurfaceKind::Offscreen, 4, 4);
    // The 3 by 2 picture leaves (3, 3) uncovered, where the background has to show.
    b.background = Rgb{0, 0, 9};
    b.setPicture(&img);
    EXPECT_EQ(b.width(), 4);
    EXPECT_EQ(b.pixel(0, 0), 1u);
    EXPECT_EQ(b.pixel(3, 3), 9u);
    b.setPicture(nullptr);  // empty path: the background shows
    EXPECT_EQ(b.pixel(0, 0), 9u);
}
