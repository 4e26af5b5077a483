// The rights screen and the title, the interface pictures of "charact/",
// the director's portrait with its mask, and the eighteen bonus portraits.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "game/menus/tile_words.h"
#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/bonus_layout.h"
#include "tools/assetgen/cast.h"
#include "tools/assetgen/figures.h"

namespace ag {

namespace {

void save(const Canvas& c, const std::string& path, bool jpeg = false) {
    bool ok = jpeg ? saveJpg(c, path, 90) : savePng(c, path);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

// The position is clamped, so rows above y0 get the plain top colour and rows below y1 the plain
// bottom colour. y0 and y1 must differ, since their difference is the divisor. Everything is
// captured by value, so the shader may outlive the arguments it was built from.
Shader vgrad(const Col& top, const Col& bottom, float y0, float y1) {
    return [=](float, float y) { return mix(top, bottom, clamp01((y - y0) / (y1 - y0))); };
}

// Three colours over two ramps that both give the middle colour at the halfway row, so there is no
// seam. With gold(60, 100), row 70 has t = 0.25 and is an even mix of the light and middle tones,
// while row 80 is exactly the middle one. The range has to be set to the rows the shape covers, or
// only part of the sheen shows.
Shader gold(float y0, float y1) {
    return [=](float, float y) {
        float t = clamp01((y - y0) / (y1 - y0));
        Col a = rgb(255, 245, 190), b = rgb(230, 170, 60), d = rgb(150, 90, 30);
        return t < 0.5f ? mix(a, b, t * 2) : mix(b, d, (t - 0.5f) * 2);
    };
}

// The thickness grows inwards, so the outer edge is exactly the box given. On the rights screen
// the outer frame takes columns 24 and 25 and the next frame starts at 32, which leaves a gap of 6
// pixels between the two lines.
void frame(Canvas& c, float x, float y, float w, float h, const Col& col, float t = 2) {
    c.shape(rectPoly(x, y, w, t), col);
    c.shape(rectPoly(x, y + h - t, w, t), col);
    c.shape(rectPoly(x, y, t, h), col);
    c.shape(rectPoly(x + w - t, y, t, h), col);
}

// ---- rights screen ----
Canvas author(const Paths& p) {
    Canvas c(736, 544);
    c.fill(vgrad(rgb(10, 12, 30), rgb(4, 4, 12), 0, 544));
    Font f(p.jpFont), fb(p.jpFontBold);
    // The margins are the same on all sides: 736 - 2 * 24 = 688 and 544 - 2 * 24 = 496. The
    // centred texts use x = 368, half the width, so a new canvas size means changing all these
    // numbers together.
    frame(c, 24, 24, 688, 496, rgb(150, 120, 60), 2);
    frame(c, 32, 32, 672, 480, rgb(90, 70, 40), 1);
    TextStyle head;
    head.px = 34, head.fillShader = gold(60, 100), head.outline = rgb(40, 20, 0), head.outlineWidth = 2;
    drawText(c, fb, U"ヴァルメリオ　第一巻　体験版", 368, 96, head, Align::Centre);
    TextStyle body;
    body.px = 19, body.fill = rgb(225, 225, 235);
    TextStyle small = body;
    small.px = 16, small.fill = rgb(170, 175, 195);
    TextStyle label = body;
    label.fill = rgb(240, 200, 110);
    // y is the running text row. It is 150 and 182 for the two opening lines, 254 for the heading,
    // 296 to 398 for the four table rows, then 444 and 470 for the small print. The closing line
    // is fixed at 488, so one more table row, which adds 34, would push the small print past it.
    float y = 150;
    for (const char32_t* line : {U"このゲームは、体験版を新しく作り直した再構築版です。",
                                 U"絵・音楽・効果音・文字の画像は、すべてプログラムで作っています。"}) {
        drawText(c, f, line, 368, y, body, Align::Centre);
        y += 32;
    }
    y += 18;
    c.shape(rectPoly(168, y - 14, 400, 1), rgb(120, 100, 60));
    y += 22;
    drawText(c, fb, U"使用している自由なソフトウェア・素材", 368, y, label, Align::Centre);
    y += 42;
    struct Row { const char32_t* what; const char32_t* who; };
    const Row rows[] = {
        {U"フォント", U"IPAフォント（IPA）・M+ FONTS"},
        {U"音色", U"TimGM6mb サウンドフォント"},
        {U"ライブラリ", U"SDL2・SDL2_image・SDL2_mixer"},
        {U"", U"FluidSynth・FreeType・fontconfig"},
    };
    for (const Row& r : rows) {
        // The left column ends at 300 and the right one starts at 326, so the gap of 26 pixels
        // stays the same however long the words are.
        drawText(c, f, r.what, 300, y, label, Align::Right);
        drawText(c, f, r.who, 326, y, body, Align::Left);
        y += 34;
    }
    y += 12;
    drawText(c, f, U"各コンポーネントの著作権は、それぞれの作者に帰属します。", 368, y, small, Align::Centre);
    y += 26;
    drawText(c, f, U"それぞれのライセンスに従って利用しています。", 368, y, small, Align::Centre);
    drawText(c, f, U"ヴァルメリオ制作チーム", 368, 488, small, Align::Centre);
    // This glow comes after the words and so lies over the heading, unlike the one in title(),
    // which is laid down first and stays behind the letters.
    c.glow(368, 90, 300, 60, rgb(80, 60, 20), 0.25f);
    return c;
}

// ---- title ----
// The night, the moon and the castle on its hill, without words: the title
// picture and the desktop icons are drawn from it.
Canvas titleArt() {
    // title() and saveIcons() both start from this picture, and saveIcons() cuts a fixed square
    // out of it. If the canvas size or the place of the castle or moon changes, that square must
    // be checked too.
    Canvas c(736, 544);
    c.fill([](float, float y) {
        float t = y / 544;
        // The two ramps share the purple at t = 0.55, about row 299, so the sky has no visible
        // break there. The second ramp is much steeper: it reaches its end colour 0.2 further on,
        // at t = 0.75 or row 408.
        if (t < 0.55f) return mix(rgb(8, 8, 40), rgb(70, 40, 110), t / 0.55f);
        return mix(rgb(70, 40, 110), rgb(200, 100, 110), (t - 0.55f) / 0.2f);
    });
    stars(c, 220, 330, 5, 1.0f);
    c.shape(ellipsePoly(610, 262, 34, 34), rgb(255, 250, 225));
    c.glow(610, 262, 160, 160, rgb(200, 190, 255), 0.35f);
    // the facility: a castle of towers on a hill
    Path hill;
    // The curve runs from the left edge over the crest near the middle to the right edge, then
    // goes down to both bottom corners, so the hill fills the canvas below the curve.
    hill.moveTo(0, 470).cubicTo(160, 400, 300, 380, 368, 382).cubicTo(440, 380, 580, 400, 736, 460).lineTo(736, 544).lineTo(0, 544);
    // The hill, walls, towers and battlements are all gathered in this one list and painted by a
    // single shape call in one colour. Whatever belongs to the silhouette has to be added before
    // that call.
    std::vector<Poly> castle = hill.polys;
    std::vector<std::pair<float, float>> windows;
    // Battlements are 8 wide with gaps of 6, and one that would not fit whole before x1 is left
    // out. For the curtain wall, 190 to 546, that gives 25 of them, the last from 526 to 534. Each
    // is 9 high but starts 8 above the wall, so it overlaps the wall by a pixel and leaves no
    // seam.
    auto crenels = [&](float x0, float x1, float top) {
        for (float x = x0; x + 8 <= x1; x += 14) castle.push_back(rectPoly(x, top - 8, 8, 9));
    };
    auto tower = [&](float x, float w, float top, float roof) {
        // A tower's body ends at row 400 whatever its top, so top must be less than 400. The keep,
        // with top 250, is 150 high.
        castle.push_back(rectPoly(x, top, w, 400 - top));
        // A positive roof makes a pointed roof that juts out 5 pixels on each side and dips 1
        // pixel into the body. The spire, at x 352, width 32, top 214 and roof 46, peaks at (368,
        // 168). A roof of 0 gives battlements instead, jutting out 3 pixels.
        if (roof > 0) castle.push_back({{x - 5, top + 1}, {x + w / 2, top - roof}, {x + w + 5, top + 1}});
        else crenels(x - 3, x + w + 3, top);
        // Windows are only noted here and are painted after the silhouette, which would otherwise
        // cover them. They start 18 below the top and repeat every 34 rows while above row 360, so
        // the keep's middle column gets rows 268, 302 and 336.
        for (float y = top + 18; y < 360; y += 34) windows.push_back({x + w / 2 - 2, y});
    };
    castle.push_back(rectPoly(190, 318, 356, 90));  // the curtain wall
    crenels(190, 546, 318);
    tower(300, 136, 250, 0);        // the keep
    tower(352, 32, 214, 46);        // its spire
    tower(226, 36, 226, 60);
    tower(474, 36, 226, 60);
    tower(176, 28, 290, 36);
    tower(532, 28, 290, 36);
    // Six columns from 312 to 422 and three rows, 272, 302 and 332, add 18 more windows across the
    // keep besides those that tower() noted.
    for (float x = 312; x < 430; x += 22)
        for (float y = 272; y < 360; y += 30) windows.push_back({x, y});
    c.shape(castle, rgb(18, 12, 34));
    for (size_t i = 0; i < windows.size(); ++i) {
        // The pattern repeats every five windows: indices 0, 2 and 3 are lit, 1 and 4 stay dark.
        // It uses no random numbers, so each run lights the same ones. It does depend on the order
        // in which windows were noted, so a tower added earlier in the list changes which later
        // windows are lit.
        if ((i * 7 + 3) % 5 < 2) continue;  // not every window is lit
        auto [x, y] = windows[i];
        c.shape(roundRectPoly(x, y, 5, 9, 2), rgb(255, 210, 120), 0.9f);
        c.glow(x + 2.5f, y + 4, 14, 14, rgb(255, 180, 80), 0.3f);
    }
    // mist at the foot of the hill
    Canvas mist(736, 544);
    // The loop starts at row 380, the same row where the vertical ramp below begins, so the two
    // numbers must move together or the mist gets a hard upper edge.
    for (int y = 380; y < 544; ++y)
        for (int x = 0; x < 736; ++x) {
            // Dividing x by 90 but y by 25 stretches the noise to 3.6 times as wide as it is high,
            // which turns blobs into flat banks of mist.
            float n = fbm(x / 90.f, y / 25.f, 71, 4);
            float k = smooth(0.45f, 0.8f, n) * smooth(380, 470, float(y)) * 0.55f;
            size_t i = size_t(y) * 736 + x;
            // Each channel moves a fraction k of the way towards a pale violet. The last factor of
            // k keeps this to about half, so the hill still shows through the thickest mist.
            c.r[i] += (0.75f - c.r[i]) * k, c.g[i] += (0.65f - c.g[i]) * k, c.b[i] += (0.85f - c.b[i]) * k;
        }
    return c;
}

Canvas title(const Paths& p) {
    Canvas c = titleArt();
    Font serif(p.jpSerif), f(p.jpFontBold);
    TextStyle st;
    st.px = 92, st.fillShader = gold(60, 150), st.outline = rgb(50, 20, 10), st.outlineWidth = 4, st.shadow = 10,
    st.shadowOpacity = 0.8f, st.spacing = 4;
    // Painted before the words so that it lights the sky behind them and leaves the gold of the
    // letters as it is.
    c.glow(368, 110, 360, 90, rgb(255, 200, 120), 0.25f);
    drawText(c, serif, U"ヴァルメリオ", 368, 148, st, Align::Centre);
    TextStyle sub;
    sub.px = 26, sub.fill = rgb(235, 225, 255), sub.outline = rgb(30, 10, 50), sub.outlineWidth = 2, sub.spacing = 6;
    drawText(c, f, U"第一巻　体験版", 368, 200, sub, Align::Centre);
    c.shape(rectPoly(208, 168, 320, 2), rgb(230, 190, 100), 0.8f);
    TextStyle key;
    key.px = 20, key.fill = rgb(255, 240, 220), key.outline = rgb(40, 20, 40), key.outlineWidth = 2;
    drawText(c, f, U"― PRESS ANY KEY ―", 368, 512, key, Align::Centre);
    // The vignette comes last and darkens the edges of the finished picture, words included. It
    // belongs here and not in titleArt(), because saveIcons() applies its own to the cropped
    // square and the icons would otherwise be darkened twice.
    c.vignette(0.4f);
    return c;
}

// ---- menu tiles ----
struct TileLook {
    Col top, bottom;
    // The words come from the tables in the game's tile_words.h and not from literals here, so a
    // change of wording is made there and the tiles have to be drawn again.
    vm::TileWords words;
};

// This must be the first thing drawn on a tile, since its ground covers the full 128 by 192 cell.
// The outer frame is inset by 4 on each side, so the frames of two neighbouring tiles stand 8
// pixels apart.
void tileBase(Canvas& c, float x, const TileLook& t) {
    c.shape(rectPoly(x, 0, 128, 192), vgrad(t.top, t.bottom, 0, 192));
    frame(c, x + 4, 4, 120, 184, rgb(215, 180, 90), 2);
    frame(c, x + 8, 8, 112, 176, rgb(120, 95, 50), 1);
}

void tileLabel(Canvas& c, const Font& f, float x, const TileLook& t) {
    TextStyle st;
    st.px = 18, st.fill = rgb(255, 250, 235), st.outline = rgb(20, 15, 30), st.outlineWidth = 2;
    // The second line may be null or empty. When there is one, the two lines sit 10 above and 10
    // below the row 166 that a single line uses. line1 is drawn without a check, so a tile has to
    // provide it.
    if (t.words.line2 && *t.words.line2) {
        TextStyle s2 = st;
        s2.px = 14;
        drawText(c, f, t.words.line1, x + 64, 156, st, Align::Centre);
        drawText(c, f, t.words.line2, x + 64, 176, s2, Align::Centre);
    } else {
        drawText(c, f, t.words.line1, x + 64, 166, st, Align::Centre);
    }
}

// Painted back to front: shadow, cover, pages, then lines of text. The spine at cx lies 8 pixels
// lower than the outer corners, which makes the book look open. The whole icon, shadow aside,
// spans 46 pixels each side of cx and runs from cy - 30 to cy + 38, which matters when something
// is placed around it.
void bookIcon(Canvas& c, float cx, float cy, const Col& cover, const Col& page) {
    c.soft({{{cx - 44, cy - 20}, {cx + 44, cy - 20}, {cx + 44, cy + 34}, {cx - 44, cy + 34}}}, 6, Col{0, 0, 0}, 0.5f);
    c.shape({{cx - 46, cy - 26}, {cx, cy - 18}, {cx + 46, cy - 26}, {cx + 46, cy + 30}, {cx, cy + 38}, {cx - 46, cy + 30}}, cover);
    c.shape({{cx - 40, cy - 30}, {cx - 2, cy - 22}, {cx - 2, cy + 30}, {cx - 40, cy + 24}}, page);
    c.shape({{cx + 40, cy - 30}, {cx + 2, cy - 22}, {cx + 2, cy + 30}, {cx + 40, cy + 24}}, page * 0.92f);
    for (int k = 0; k < 5; ++k) {
        float y = cy - 16 + k * 8.f;
        // The lines drop 4 pixels towards the spine on both pages, following the slant of the
        // paper.
        c.shape(strokePolys({{cx - 34, y}, {cx - 8, y + 4}}, 1.5f, false), rgb(120, 110, 100));
        c.shape(strokePolys({{cx + 8, y + 4}, {cx + 34, y}}, 1.5f, false), rgb(120, 110, 100));
    }
}

Canvas modeTiles(const Paths& p) {
    Canvas c(512, 192);
    Font f(p.jpFontBold);
    // The index ties three things together: the colours here, the entry in the word table and the
    // icon case in the switch below. Reordering the tiles means reordering all three.
    const TileLook looks[4] = {
        {rgb(30, 50, 110), rgb(10, 18, 50), vm::kMenuTileWords[0]},
        {rgb(120, 30, 90), rgb(45, 10, 40), vm::kMenuTileWords[1]},
        {rgb(20, 90, 70), rgb(6, 35, 28), vm::kMenuTileWords[2]},
        {rgb(130, 80, 20), rgb(50, 28, 6), vm::kMenuTileWords[3]},
    };
    for (int i = 0; i < 4; ++i) {
        float x = i * 128.f;
        tileBase(c, x, looks[i]);
        float cx = x + 64, cy = 70;
        c.glow(cx, cy, 60, 50, rgb(255, 230, 160), 0.25f);
        switch (i) {
            case 0: bookIcon(c, cx, cy, rgb(150, 40, 40), rgb(250, 240, 220)); break;
            case 1: {
                // The book is moved down by 6 to make room for the bow. Its pages then start at cy
                // - 24, just under the bow's loops, which end at cy - 26.
                bookIcon(c, cx, cy + 6, rgb(230, 90, 160), rgb(255, 240, 245));
                // a ribbon bow and sparkles: the costume view
                c.shape(ellipsePoly(cx - 12, cy - 34, 12, 8), rgb(255, 210, 60));
                c.shape(ellipsePoly(cx + 12, cy - 34, 12, 8), rgb(255, 210, 60));
                c.shape(ellipsePoly(cx, cy - 34, 5, 5), rgb(240, 160, 30));
                sparkle(c, cx + 40, cy - 36, 9, rgb(255, 255, 200));
                sparkle(c, cx - 42, cy - 20, 6, rgb(255, 255, 200));
                break;
            }
            case 2:
                // Three list rows, 20 high at a step of 28, leave gaps of 8. With cy at 70 their
                // centres are at rows 40, 68 and 96.
                for (int k = 0; k < 3; ++k) {
                    float y = cy - 30 + k * 28.f;
                    c.shape(roundRectPoly(cx - 44, y - 10, 88, 20, 6), rgb(240, 235, 220));
                    c.shape(ellipsePoly(cx - 32, y, 5, 5), rgb(40, 130, 100));
                    c.shape(rectPoly(cx - 20, y - 2, 52, 4), rgb(90, 110, 100));
                }
                break;
            case 3: {
                // a film reel with a star
                c.shape(ellipsePoly(cx, cy, 40, 40), rgb(60, 50, 40));
                c.shape(ellipsePoly(cx, cy, 36, 36), rgb(220, 200, 160));
                // Six holes sit 60 degrees apart on a circle of radius 22. With a radius of 8 they
                // reach from 14 to 30, which keeps them inside the disc of 36 and leaves 2 pixels
                // free around the star, whose points reach 12.
                for (int k = 0; k < 6; ++k) {
                    float a = k * 3.14159f / 3;
                    c.shape(ellipsePoly(cx + std::cos(a) * 22, cy + std::sin(a) * 22, 8, 8), rgb(60, 50, 40));
                }
                Poly star;
                for (int k = 0; k < 10; ++k) {
                    // Ten corners at steps of 36 degrees alternate between radius 12 and 5.
                    // Starting at minus a quarter turn puts the first point straight up, because y
                    // grows downwards.
                    float a = -3.14159f / 2 + k * 3.14159f / 5, r = k % 2 ? 5.f : 12.f;
                    star.push_back({cx + std::cos(a) * r, cy + std::sin(a) * r});
                }
                c.shape(star, rgb(240, 180, 40));
                break;
            }
        }
        tileLabel(c, f, x, looks[i]);
    }
    return c;
}

Canvas submodeTiles(const Paths& p) {
    Canvas c(384, 192);
    Font f(p.jpFontBold);
    // As in modeTiles(), the index links the colours, the word table entry and the branch that
    // draws the icon, so they have to be kept in the same order.
    const TileLook looks[3] = {
        {rgb(110, 40, 40), rgb(40, 12, 12), vm::kSubmenuTileWords[0]},
        {rgb(40, 60, 120), rgb(12, 18, 50), vm::kSubmenuTileWords[1]},
        {rgb(90, 60, 130), rgb(30, 18, 50), vm::kSubmenuTileWords[2]},
    };
    for (int i = 0; i < 3; ++i) {
        float x = i * 128.f, cx = x + 64, cy = 70;
        tileBase(c, x, looks[i]);
        c.glow(cx, cy, 60, 50, rgb(255, 230, 160), 0.25f);
        if (i == 0) {
            // the director's bust and a speech bubble
            c.shape(ellipsePoly(cx - 18, cy + 4, 16, 19), rgb(240, 205, 175));
            c.shape({{cx - 34, cy - 2}, {cx - 30, cy - 18}, {cx - 6, cy - 20}, {cx - 2, cy - 4}, {cx - 8, cy - 10}, {cx - 30, cy - 8}}, rgb(200, 200, 205));
            c.shape({{cx - 48, cy + 50}, {cx - 44, cy + 26}, {cx + 8, cy + 26}, {cx + 12, cy + 50}}, rgb(40, 40, 60));
            c.shape({{cx - 26, cy + 26}, {cx - 10, cy + 26}, {cx - 18, cy + 44}}, rgb(240, 240, 240));
            c.shape(roundRectPoly(cx + 2, cy - 44, 48, 32, 10), rgb(250, 250, 240));
            // The tail starts at cy - 14 while the bubble ends at cy - 12. The overlap of 2 pixels
            // in the same colour hides the joint.
            c.shape({{cx + 10, cy - 14}, {cx + 22, cy - 14}, {cx + 4, cy - 2}}, rgb(250, 250, 240));
            for (int k = 0; k < 3; ++k) c.shape(ellipsePoly(cx + 14 + k * 12.f, cy - 28, 3, 3), rgb(120, 40, 40));
        } else if (i == 1) {
            // an easel with a landscape being drawn
            c.shape(strokePolys({{cx - 30, cy + 52}, {cx, cy - 44}, {cx + 30, cy + 52}}, 4, false), rgb(150, 100, 60));
            c.shape(rectPoly(cx - 40, cy - 30, 80, 56), rgb(250, 245, 230));
            // The gradient works in canvas rows, not in rows of the rectangle, so its range of cy
            // - 26 to cy + 22 has to match the 48 pixels of the picture.
            c.shape(rectPoly(cx - 36, cy - 26, 72, 48), vgrad(rgb(120, 180, 240), rgb(220, 240, 255), cy - 26, cy + 22));
            c.shape({{cx - 36, cy + 22}, {cx - 12, cy - 6}, {cx + 6, cy + 10}, {cx + 18, cy}, {cx + 36, cy + 22}}, rgb(60, 130, 70));
            c.shape(ellipsePoly(cx + 20, cy - 14, 6, 6), rgb(255, 220, 80));
            c.shape(strokePolys({{cx + 40, cy + 40}, {cx + 22, cy + 18}}, 4), rgb(230, 80, 60));
        } else {
            // stacked portrait frames
            for (int k = 2; k >= 0; --k) {
                float ox = cx - 30 + k * 14.f, oy = cy - 36 + k * 10.f;
                c.soft({rectPoly(ox + 3, oy + 3, 48, 60)}, 4, Col{0, 0, 0}, 0.5f);
                c.shape(rectPoly(ox, oy, 48, 60), rgb(220, 180, 90));
                c.shape(rectPoly(ox + 5, oy + 5, 38, 50), k == 0 ? rgb(255, 200, 200) : (k == 1 ? rgb(200, 220, 255) : rgb(210, 255, 210)));
                c.shape(ellipsePoly(ox + 24, oy + 24, 8, 9), rgb(240, 205, 175));
                c.shape({{ox + 10, oy + 55}, {ox + 14, oy + 36}, {ox + 34, oy + 36}, {ox + 38, oy + 55}}, rgb(90, 60, 120));
            }
        }
        tileLabel(c, f, x, looks[i]);
    }
    return c;
}

Canvas menuTitle(const Paths& p) {
    Canvas c(256, 96);
    c.fill(vgrad(rgb(40, 24, 70), rgb(12, 6, 24), 0, 96));
    frame(c, 3, 3, 250, 90, rgb(215, 180, 90), 2);
    frame(c, 8, 8, 240, 80, rgb(120, 95, 50), 1);
    Font f(p.jpFontBold), serif(p.jpSerif);
    TextStyle small;
    small.px = 13, small.fill = rgb(230, 200, 140), small.spacing = 5;
    drawText(c, f, U"VALMERIO", 128, 30, small, Align::Centre);
    TextStyle big;
    big.px = 36, big.fillShader = gold(40, 80), big.outline = rgb(40, 20, 0), big.outlineWidth = 2, big.spacing = 3;
    drawText(c, serif, U"メニュー", 128, 76, big, Align::Centre);
    // side takes the values -1 and 1, which puts one diamond at x = 28 and its mirror image at x =
    // 228.
    for (int side = -1; side <= 1; side += 2) {
        float x = 128 + side * 100.f;
        c.shape({{x, 58}, {x + 7, 51}, {x, 44}, {x - 7, 51}}, rgb(230, 190, 100));
    }
    return c;
}

Canvas advanceMark() {
    Canvas c(32, 32);
    c.fill(Col{0, 0, 0});
    // The larger brown triangle is painted first and the gold one inside it, so what remains
    // visible of the first is the rim. The gold range 11 to 23 matches the rows of the inner
    // triangle, so the full sheen fits into that small height.
    c.shape({{7, 10}, {25, 10}, {16, 25}}, rgb(90, 50, 10));
    c.shape({{9, 11}, {23, 11}, {16, 23}}, gold(11, 23));
    c.glow(16, 15, 12, 10, rgb(255, 230, 150), 0.25f);
    return c;
}

// a key cap with its legend
float keyCap(Canvas& c, const Font& f, float x, float cy, const std::u32string& legend) {
    TextStyle st;
    st.px = 17, st.fill = rgb(30, 30, 40);
    // The legend gets 7 pixels on each side, but a cap is never narrower than 26, so short legends
    // still make a key of ordinary shape. The width is measured at the same size the legend is
    // drawn in; the two must not drift apart.
    float w = std::max(26.f, f.width(legend, st.px) + 14);
    // The dark base is 28 high and the light face, from the same top, only 25. The 3 pixels left
    // at the bottom read as the thickness of the key, and one pixel on each side as its outline.
    c.shape(roundRectPoly(x, cy - 14, w, 28, 5), rgb(90, 90, 110));
    c.shape(roundRectPoly(x + 1, cy - 14, w - 2, 25, 5), rgb(235, 235, 245));
    drawText(c, f, legend, x + w / 2, cy + 6, st, Align::Centre);
    // The right edge is returned so that keyHelp() can go on from there without knowing how wide
    // the legend turned out.
    return x + w;
}

Canvas keyHelp(const Paths& p, bool submenu) {
    Canvas c(600, 48);
    c.fill(vgrad(rgb(20, 24, 50), rgb(8, 10, 24), 0, 48));
    frame(c, 1, 1, 598, 46, rgb(190, 160, 80), 2);
    Font f(p.jpFontBold), ipa(p.fallbackFontFile);
    // Only the address of the second font is handed over, so ipa has to stay alive as long as f
    // draws text. Both are locals of this function and last until the picture is done.
    f.setFallback(&ipa);  // the arrows
    TextStyle st;
    st.px = 17, st.fill = rgb(245, 240, 225);
    float x = 16, cy = 24;
    // Draws at the running x, 5 pixels after the last cap, and moves x past the words plus 16. It
    // changes x by reference, so the calls have to follow the order from left to right. Nothing
    // wraps or checks against the width of 600, so longer words must be tried out.
    auto text = [&](const std::u32string& s) {
        drawText(c, f, s, x + 5, cy + 6, st);
        x += 5 + f.width(s, st.px) + 16;
    };
    if (submenu) {
        x = keyCap(c, f, x, cy, U"←") + 4;
        x = keyCap(c, f, x, cy, U"→");
        text(U"選ぶ");
    } else {
        // Each cap is followed by 3 pixels. If the four arrows all have the minimum width of 26, x
        // goes 16, 45, 74, 103, 132, and the words start at 137.
        for (const char32_t* k : {U"↑", U"↓", U"←", U"→"}) x = keyCap(c, f, x, cy, k) + 3;
        text(U"選ぶ");
    }
    x = keyCap(c, f, x, cy, U"リターン");
    text(U"決定");
    x = keyCap(c, f, x, cy, U"シフト");
    text(U"メインメニューへ戻る");
    return c;
}

// Both banners share size, frame and text positions. The flag changes only the ground colours, the
// words and the pair of sparkles, so a change of layout applies to both.
Canvas banner(const Paths& p, bool costume) {
    Canvas c(240, 64);
    c.fill(costume ? vgrad(rgb(150, 40, 110), rgb(60, 10, 50), 0, 64) : vgrad(rgb(30, 60, 120), rgb(10, 20, 50), 0, 64));
    frame(c, 2, 2, 236, 60, rgb(215, 180, 90), 2);
    Font f(p.jpFontBold);
    TextStyle st;
    st.px = 26, st.fillShader = gold(18, 46), st.outline = rgb(30, 10, 20), st.outlineWidth = 2;
    drawText(c, f, costume ? U"コスプレ版" : U"コレクション", 120, 40, st, Align::Centre);
    TextStyle sub;
    sub.px = 11, sub.fill = rgb(230, 220, 240), sub.spacing = 3;
    drawText(c, f, costume ? U"COSTUME COLLECTION" : U"ANTHOLOGY COLLECTION", 120, 56, sub, Align::Centre);
    if (costume) {
        sparkle(c, 22, 22, 8, rgb(255, 240, 200));
        sparkle(c, 218, 40, 7, rgb(255, 240, 200));
    }
    return c;
}

// Portrait and mask from a figure layer: the portrait exactly black outside
// the figure and never exactly black inside; the mask black on the figure,
// white elsewhere.
void portraitPair(const Canvas& fig, const std::string& portrait, const std::string& mask) {
    std::vector<uint8_t> col = fig.rgb8();
    std::vector<uint8_t> por(col.size()), msk(col.size());
    for (size_t i = 0; i < size_t(fig.w) * fig.h; ++i) {
        // The mask knows only black and white, so the soft edge of the figure is cut at half
        // coverage. Portrait and mask use this same decision for each pixel, which is what keeps
        // them matching exactly.
        bool inside = fig.a[i] >= 0.5f;
        for (int k = 0; k < 3; ++k) {
            // The layer's colours are weighted by coverage, so they are divided by it to get the
            // full ink back; otherwise the edge would have a dark fringe. With red 0.3 at coverage
            // 0.6 the ink is 0.5 and v becomes 128. The lower limit of 0.001 avoids a division by
            // zero where there is no figure.
            float ch = (k == 0 ? fig.r[i] : k == 1 ? fig.g[i] : fig.b[i]) / std::max(fig.a[i], 1e-3f);
            int v = int(std::clamp(ch * 255.f + 0.5f, 0.f, 255.f));
            por[i * 3 + k] = inside ? uint8_t(std::max(v, 1)) : 0;  // 1 keeps dark inks out of the mask's hole
            msk[i * 3 + k] = inside ? 0 : 255;
        }
    }
    // The mask is written only if the portrait was, so a failure can leave a new portrait next to
    // an old mask. After an error the pair has to be made again as a whole.
    if (!saveRgbPng(por, fig.w, fig.h, portrait) || !saveRgbPng(msk, fig.w, fig.h, mask))
        throw std::runtime_error("cannot write the portrait pair");
}

// ---- the eighteen bonus portraits ----

// What stands behind a portrait.
enum class Backdrop { Cell, Torchlit, Rays, Stripes, Dots, Shelves, Sky, Night, Stage, Forge, Shrine };

struct Card {
    const char32_t* name;
    Backdrop back;
    // accent has an effect only on the Cell, Rays, Stripes, Dots, Sky and Stage backdrops. The
    // others use top and bottom with fixed colours of their own, so changing accent on a Torchlit
    // or Forge card alters nothing.
    Col top, bottom, accent;
    // Decides which of the two figures below makeBonus() draws. The other one keeps its default
    // values and is not looked at.
    bool goblin = false;
    Person person{};
    Goblin gob{};
};

// The seed reaches only the stone walls, the bookshelves and the stars; the other patterns are the
// same on each card that uses them. Some cases follow W and H while others have fixed coordinates,
// such as the beams that end at row 480, so a new card size means going through all of them.
void backdrop(Canvas& c, const Card& k, uint32_t seed) {
    const float W = float(c.w), H = float(c.h);
    c.fill(vgrad(k.top, k.bottom, 0, H));
    switch (k.back) {
        case Backdrop::Cell:
        case Backdrop::Torchlit: {
            stoneWall(c, 0, 0, W, H, mix(k.top, k.bottom, 0.5f), seed, 54);
            // The card's gradient is laid half transparent over the wall. It brings the stones
            // into the card's colours and lowers their contrast, so the figure in front stands
            // out.
            c.shape(rectPoly(0, 0, W, H), vgrad(k.top, k.bottom, 0, H), 0.55f);
            if (k.back == Backdrop::Torchlit) c.glow(40, 120, 200, 220, rgb(255, 150, 60), 0.45f);
            else lightBeam(c, {{150, 0}, {240, 0}, {320, 480}, {60, 480}}, k.accent, 0.3f, 20);
            break;
        }
        case Backdrop::Rays:
            for (int i = 0; i < 16; ++i) {
                // Each wedge is a thirty-second of a full turn and a new one starts every
                // sixteenth, so coloured and bare wedges are equally wide, 11.25 degrees. The
                // length of 600 from (160, 190) goes well past the far corners of a 320 by 480
                // card, about 331 away.
                float a0 = i * 2 * 3.14159f / 16, a1 = a0 + 3.14159f / 16;
                c.shape(Poly{{160, 190}, {160 + std::cos(a0) * 600, 190 + std::sin(a0) * 600}, {160 + std::cos(a1) * 600, 190 + std::sin(a1) * 600}},
                        k.accent, 0.22f);
            }
            break;
        case Backdrop::Stripes:
            // The stripes lean at 45 degrees, so each one ends H further right than it starts.
            // Beginning at -480 puts the foot of the first stripe in the bottom left corner when H
            // is 480; a taller card would need an earlier start.
            for (float x = -480; x < W; x += 44) c.shape(Poly{{x, 0}, {x + 22, 0}, {x + 22 + H, H}, {x + H, H}}, k.accent, 0.2f);
            break;
        case Backdrop::Dots:
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 9; ++x) c.shape(ellipsePoly(x * 40.f + (y % 2) * 20, y * 40.f, 9, 9, 16), k.accent, 0.35f);
            break;
        case Backdrop::Shelves:
            bookshelf(c, 0, 0, W * 0.5f, H, seed, 0.8f);
            // The second half takes the next seed so that the two bookcases do not repeat each
            // other.
            bookshelf(c, W * 0.5f, 0, W * 0.5f, H, seed + 1, 0.8f);
            c.shape(rectPoly(0, 0, W, H), vgrad(k.top, k.bottom, 0, H), 0.45f);
            c.glow(160, 140, 200, 180, rgb(255, 210, 140), 0.3f);
            break;
        case Backdrop::Sky: {
            // This paints a second gradient from row 300 down, giving a horizon with sea or land
            // below it. Accent is the colour at the horizon and bottom the one at the lower edge.
            c.shape(rectPoly(0, 300, W, 180), vgrad(k.accent, k.bottom, 300, 480));
            for (int i = 0; i < 5; ++i) {
                float x = 30 + i * 70.f, y = 60 + (i % 3) * 50.f;
                for (int j = 0; j < 4; ++j) c.shape(ellipsePoly(x + j * 18, y - (j % 2) * 8, 24, 16, 20), rgb(255, 255, 255), 0.8f);
            }
            for (int i = 0; i < 6; ++i) c.shape(strokePolys({{float(i * 60), 330.f + i % 2 * 20}, {float(i * 60 + 30), 326.f + i % 2 * 20}}, 3), Col{1, 1, 1}, 0.7f);
            break;
        }
        case Backdrop::Night:
            stars(c, 90, H, seed, 0.9f);
            c.shape(ellipsePoly(250, 90, 40, 40, 40), rgb(255, 250, 220));
            // The second disc, in the colour of the sky's top, covers part of the moon and leaves
            // a crescent. It blends in because the moon is high up, where the gradient is still
            // close to k.top, and it must follow the stars so that none shine through.
            c.shape(ellipsePoly(268, 80, 36, 36, 40), k.top);
            break;
        case Backdrop::Stage:
            for (int s = -1; s <= 1; s += 2)
                lightBeam(c, {{160 + s * 140.f, 0}, {160 + s * 100.f, 0}, {160 - s * 10.f, 480}, {160 + s * 90.f, 480}}, k.accent, 0.35f, 16);
            // Multiplying by a fixed step and taking the remainder scatters the sparkles without
            // random numbers, so the picture is the same each time. The sizes run through 4, 5 and
            // 6.
            for (int i = 0; i < 14; ++i) sparkle(c, std::fmod(i * 83.f, W), 20 + std::fmod(i * 57.f, 380.f), 4 + i % 3, rgb(255, 230, 160));
            break;
        case Backdrop::Forge:
            stoneWall(c, 0, 0, W, H, rgb(90, 60, 50), seed, 50);
            c.shape(rectPoly(0, 0, W, H), vgrad(k.top, k.bottom, 0, H), 0.5f);
            c.glow(250, 380, 260, 220, rgb(255, 120, 30), 0.6f);
            // The sparks are confined to columns 180 to 320 and rows 200 to 420, around the glow
            // of the fire at (250, 380).
            for (int i = 0; i < 20; ++i) sparkle(c, 180 + std::fmod(i * 47.f, 140.f), 200 + std::fmod(i * 37.f, 220.f), 2 + i % 3, rgb(255, 190, 90));
            break;
        case Backdrop::Shrine:
            for (int i = 0; i < 2; ++i) {
                float x = i ? 260.f : 20.f;
                c.shape(rectPoly(x, 60, 26, 420), rgb(200, 50, 40), 0.9f);
            }
            c.shape(rectPoly(0, 70, W, 22), rgb(200, 50, 40), 0.9f);
            c.shape(Poly{{-10, 40}, {W + 10, 40}, {W + 10, 58}, {-10, 62}}, rgb(40, 30, 30), 0.9f);
            for (int i = 0; i < 20; ++i) {
                float x = std::fmod(i * 61.f, W), y = std::fmod(i * 97.f, H);
                c.shape(ellipsePoly(x, y, 5, 3, 10), rgb(255, 190, 210), 0.8f);
            }
            break;
    }
}

// The order of the cards is their numbering: makeBonus() takes the file name, the plate, the seed
// and the side of the light from the index. Inserting a card in the middle renumbers and relights
// those after it. The first nine start from figures in cast and change only a local copy; the rest
// are put together here from a default Person.
std::vector<Card> bonusCards() {
    using namespace cast;
    std::vector<Card> cards;
    auto add = [&](const char32_t* name, Backdrop b, Col top, Col bottom, Col accent, Person p) {
        // The values fill the fields of Card by position, so a new field placed before goblin
        // would shift them. The fields not listed keep their defaults, which leaves goblin false
        // here.
        Card k{name, b, top, bottom, accent};
        k.person = p;
        cards.push_back(k);
    };
    auto addGoblin = [&](const char32_t* name, Backdrop b, Col top, Col bottom, Col accent, Goblin g) {
        Card k{name, b, top, bottom, accent, true};
        k.gob = g;
        cards.push_back(k);
    };
    {  // 1
        Person p = wanderer();
        p.armL = Arm::Clasp, p.armR = Arm::Clasp, p.ropeMarks = true;
        p.face.eyes = Eyes::Sad, p.face.gazeX = 0.4f, p.turn = 0.15f;
        add(U"囚われの娘", Backdrop::Cell, rgb(60, 70, 110), rgb(16, 18, 40), rgb(150, 180, 255), p);
    }
    {  // 2
        Person p = neighbour();
        p.armL = Arm::Down, p.armR = Arm::Chest;
        p.face.gazeX = -0.3f, p.turn = -0.2f;
        add(U"隣の牢の女性", Backdrop::Cell, rgb(90, 70, 100), rgb(24, 16, 30), rgb(220, 180, 255), p);
    }
    {  // 3
        Person p = obi();
        p.armL = Arm::Hip, p.armR = Arm::Fist;
        p.face.mouth = Mouth::Smirk;
        add(U"尾曲", Backdrop::Rays, rgb(250, 170, 90), rgb(150, 60, 40), rgb(255, 230, 170), p);
    }
    {  // 4
        Person p = prisoner();
        p.armL = Arm::Cross, p.armR = Arm::Cross;
        p.face.mouth = Mouth::Smirk, p.face.eyes = Eyes::Half, p.face.brows = Brows::Neutral, p.turn = -0.15f, p.face.gazeX = -0.3f;
        add(U"隣の牢の男性", Backdrop::Torchlit, rgb(110, 80, 60), rgb(30, 20, 14), rgb(255, 180, 90), p);
    }
    {  // 5
        Person p = dawnGirl();
        p.armL = Arm::Chest, p.armR = Arm::Hold, p.prop = Prop::Key;
        p.face.eyes = Eyes::Soft, p.face.mouth = Mouth::Smile, p.face.blush = 0.5f;
        add(U"夜明けの娘", Backdrop::Sky, rgb(255, 196, 170), rgb(150, 120, 190), rgb(255, 220, 190), p);
    }
    {  // 6
        Person p = boy();
        p.armL = Arm::Hip, p.armR = Arm::Wave;
        add(U"隣の牢の少年", Backdrop::Rays, rgb(255, 226, 140), rgb(220, 130, 60), rgb(255, 250, 210), p);
    }
    {  // 7
        Goblin g = jailer();
        addGoblin(U"牢番のゴブリン", Backdrop::Torchlit, rgb(60, 80, 50), rgb(14, 20, 12), rgb(255, 180, 90), g);
    }
    {  // 8
        Goblin g = chief();
        // makeBonus() looks at this pose as well and moves a pointing goblin from x = 150 to 128.
        g.pose = GoblinPose::Point;
        addGoblin(U"ゴブリンの親方", Backdrop::Stripes, rgb(110, 24, 24), rgb(30, 6, 6), rgb(200, 60, 40), g);
    }
    {  // 9
        Person p = director();
        add(U"ガブリエル施設長", Backdrop::Shelves, rgb(120, 80, 50), rgb(36, 22, 12), rgb(255, 210, 150), p);
    }
    {  // 10: the keeper of the facility's library
        Person p;
        p.build = Build::Woman;
        // The hair is filled by position: style, fringe, two colours, a flag and a factor. The
        // flag is true only on cards 12 and 13, the two that give a second colour other than
        // black.
        p.hair = {HairStyle::Bun, Fringe::Parted, rgb(40, 104, 110), rgb(0, 0, 0), false, 1.f};
        p.eyeCol = rgb(60, 130, 120);
        p.outfit.top = rgb(248, 246, 238), p.outfit.trim = rgb(248, 246, 238), p.outfit.neck = Neck::Collar;
        p.outfit.jacket = true, p.outfit.jacketCol = rgb(206, 160, 70);
        p.outfit.lower = Lower::LongSkirt, p.outfit.lowerCol = rgb(50, 80, 60), p.outfit.flare = 0.8f;
        p.armL = Arm::Clasp, p.armR = Arm::Clasp, p.prop = Prop::Books;
        p.face.glasses = true, p.face.eyes = Eyes::Soft, p.face.mouth = Mouth::Smile;
        add(U"書庫の司書", Backdrop::Shelves, rgb(90, 70, 50), rgb(30, 20, 12), rgb(255, 220, 160), p);
    }
    {  // 11
        Person p;
        p.build = Build::Woman;
        p.hair = {HairStyle::Long, Fringe::Straight, rgb(226, 226, 240), rgb(0, 0, 0), false, 1.2f};
        p.eyeCol = rgb(130, 90, 200);
        p.outfit.top = rgb(60, 70, 120), p.outfit.neck = Neck::High, p.outfit.trim = rgb(60, 70, 120);
        p.outfit.armor = true, p.outfit.armorCol = rgb(176, 190, 214);
        p.outfit.cape = true, p.outfit.capeCol = rgb(170, 30, 44);
        p.outfit.lower = Lower::Skirt, p.outfit.lowerCol = rgb(60, 70, 120), p.outfit.boots = true, p.outfit.shoes = rgb(120, 130, 150);
        p.armL = Arm::Clasp, p.armR = Arm::Clasp, p.prop = Prop::Sword;
        p.hat = Hat::Circlet, p.hatCol = rgb(220, 190, 90), p.hatCol2 = rgb(60, 140, 220);
        p.face.eyes = Eyes::Determined, p.face.brows = Brows::Determined, p.face.mouth = Mouth::Neutral;
        add(U"白銀の騎士", Backdrop::Stripes, rgb(70, 100, 170), rgb(16, 24, 60), rgb(200, 220, 255), p);
    }
    {  // 12
        Person p;
        p.build = Build::Girl;
        p.hair = {HairStyle::TwinTails, Fringe::Straight, rgb(186, 140, 226), rgb(40, 30, 50), true, 0.9f};
        p.eyeCol = rgb(220, 90, 150);
        p.outfit.top = rgb(52, 40, 74), p.outfit.trim = rgb(250, 250, 250), p.outfit.neck = Neck::Sailor, p.outfit.scarfCol = rgb(240, 200, 60);
        p.outfit.lower = Lower::Skirt, p.outfit.lowerCol = rgb(52, 40, 74), p.outfit.flare = 1.3f;
        p.outfit.stockings = true, p.outfit.stockingCol = rgb(30, 24, 40);
        p.hat = Hat::Witch, p.hatCol = rgb(46, 36, 66), p.hatCol2 = rgb(240, 200, 60);
        // propLeft goes with the holding arm: it is set on cards 12 and 17, where armL is Hold,
        // and left alone where armR is the one that holds. Swapping the arms means changing it as
        // well.
        p.armL = Arm::Hold, p.armR = Arm::Wave, p.prop = Prop::Staff, p.propLeft = true;
        p.face.eyes = Eyes::Wink, p.face.mouth = Mouth::Grin, p.face.blush = 0.5f;
        add(U"見習い魔女", Backdrop::Night, rgb(60, 40, 110), rgb(14, 8, 36), rgb(200, 160, 255), p);
    }
    {  // 13
        Person p;
        p.build = Build::Woman;
        p.hair = {HairStyle::Long, Fringe::Straight, rgb(24, 22, 32), rgb(240, 240, 240), true, 1.3f};
        p.eyeCol = rgb(120, 40, 40);
        p.outfit.top = rgb(250, 250, 246), p.outfit.trim = rgb(250, 250, 246), p.outfit.neck = Neck::Crossed, p.outfit.sleeve = Sleeve::Long;
        p.outfit.lower = Lower::Hakama, p.outfit.lowerCol = rgb(200, 34, 44), p.outfit.flare = 1.1f;
        p.armL = Arm::Chest, p.armR = Arm::Hold, p.prop = Prop::Bell;
        p.face.eyes = Eyes::Closed, p.face.mouth = Mouth::Smile, p.face.blush = 0.2f;
        add(U"社の巫女", Backdrop::Shrine, rgb(255, 240, 236), rgb(240, 200, 200), rgb(255, 255, 255), p);
    }
    {  // 14
        Person p;
        p.build = Build::Girl;
        p.hair = {HairStyle::Short, Fringe::Messy, rgb(240, 150, 60), rgb(0, 0, 0), false, 1.f};
        p.eyeCol = rgb(80, 180, 70);
        p.hat = Hat::CatEars, p.catTail = true;
        p.outfit.top = rgb(255, 250, 240), p.outfit.stripes = true, p.outfit.stripeCol = rgb(240, 140, 60), p.outfit.sleeve = Sleeve::None;
        p.outfit.lower = Lower::Shorts, p.outfit.lowerCol = rgb(60, 90, 170), p.outfit.shoes = rgb(250, 250, 250);
        // An arm set to Up also makes makeBonus() frame the figure lower, with 110 instead of 44.
        // Card 15 gets the same treatment, while Arm::Wave does not count as raised.
        p.armL = Arm::Up, p.armR = Arm::Hip;
        p.face.eyes = Eyes::Happy, p.face.mouth = Mouth::Grin, p.face.blush = 0.6f;
        add(U"ねこみみの娘", Backdrop::Dots, rgb(255, 214, 230), rgb(250, 170, 200), rgb(255, 255, 255), p);
    }
    {  // 15
        Person p;
        p.build = Build::Woman;
        p.skin = rgb(196, 138, 100);
        p.hair = {HairStyle::Curly, Fringe::Parted, rgb(60, 30, 30), rgb(0, 0, 0), false, 1.f};
        p.eyeCol = rgb(220, 170, 50);
        p.outfit.top = rgb(200, 40, 60), p.outfit.neck = Neck::V, p.outfit.sleeve = Sleeve::None;
        p.outfit.sash = true, p.outfit.sashCol = rgb(240, 200, 80);
        p.outfit.lower = Lower::LongSkirt, p.outfit.lowerCol = rgb(230, 160, 50), p.outfit.flare = 1.4f, p.outfit.barefoot = true;
        p.hat = Hat::Veil, p.hatCol = rgb(255, 190, 200), p.hatCol2 = rgb(250, 210, 80);
        p.armL = Arm::Up, p.armR = Arm::Hip;
        p.face.eyes = Eyes::Soft, p.face.mouth = Mouth::Smirk, p.face.blush = 0.2f, p.turn = 0.2f;
        add(U"砂漠の踊り子", Backdrop::Stage, rgb(90, 30, 60), rgb(30, 8, 20), rgb(255, 200, 120), p);
    }
    {  // 16
        Person p;
        p.build = Build::Man;
        p.skin = rgb(214, 164, 120);
        p.hair = {HairStyle::Short, Fringe::Side, rgb(60, 40, 30), rgb(0, 0, 0), false, 1.f};
        p.eyeCol = rgb(60, 110, 160);
        p.outfit.top = rgb(250, 250, 250), p.outfit.stripes = true, p.outfit.stripeCol = rgb(40, 60, 120), p.outfit.neck = Neck::V;
        p.outfit.sleeve = Sleeve::Rolled, p.outfit.scarf = true, p.outfit.scarfCol = rgb(210, 50, 50);
        p.outfit.lower = Lower::Trousers, p.outfit.lowerCol = rgb(230, 226, 210), p.outfit.belt = true;
        p.hat = Hat::Bandana, p.hatCol = rgb(40, 80, 170), p.hatCol2 = rgb(250, 250, 250);
        p.armL = Arm::Hip, p.armR = Arm::Hold, p.prop = Prop::Rope;
        p.face.eyes = Eyes::Open, p.face.mouth = Mouth::Grin, p.face.brows = Brows::Raised, p.face.blush = 0, p.face.scar = true;
        add(U"港の水夫", Backdrop::Sky, rgb(120, 190, 250), rgb(30, 90, 160), rgb(60, 130, 200), p);
    }
    {  // 17
        Person p;
        p.build = Build::Man;
        p.hair = {HairStyle::Short, Fringe::Swept, rgb(160, 74, 40), rgb(0, 0, 0), false, 1.f};
        p.eyeCol = rgb(70, 140, 90);
        p.outfit.top = rgb(70, 130, 70), p.outfit.tunic = true, p.outfit.neck = Neck::Collar, p.outfit.trim = rgb(240, 230, 200);
        p.outfit.belt = true, p.outfit.beltCol = rgb(110, 70, 40);
        p.outfit.cape = true, p.outfit.capeCol = rgb(120, 40, 60);
        p.outfit.lower = Lower::Tights, p.outfit.stockingCol = rgb(90, 60, 40), p.outfit.stockings = true;
        p.outfit.boots = true, p.outfit.shoes = rgb(100, 66, 40);
        p.hat = Hat::Cap, p.hatCol = rgb(60, 100, 60), p.hatCol2 = rgb(230, 60, 60);
        p.armL = Arm::Hold, p.armR = Arm::Chest, p.prop = Prop::Lute, p.propLeft = true;
        p.face.eyes = Eyes::Soft, p.face.mouth = Mouth::Smile, p.face.blush = 0, p.turn = -0.15f;
        add(U"旅の吟遊詩人", Backdrop::Stripes, rgb(250, 220, 160), rgb(200, 140, 80), rgb(255, 245, 220), p);
    }
    {  // 18
        Person p;
        p.build = Build::Girl;
        p.skin = rgb(240, 200, 170);
        p.hair = {HairStyle::Bob, Fringe::Messy, rgb(196, 60, 40), rgb(0, 0, 0), false, 1.f};
        p.eyeCol = rgb(120, 80, 50);
        p.hat = Hat::Bandana, p.hatCol = rgb(120, 90, 60), p.hatCol2 = rgb(240, 220, 180);
        p.outfit.top = rgb(236, 224, 200), p.outfit.neck = Neck::Square, p.outfit.sleeve = Sleeve::Rolled;
        p.outfit.apron = true, p.outfit.apronCol = rgb(120, 76, 44);
        p.outfit.lower = Lower::Trousers, p.outfit.lowerCol = rgb(80, 70, 66), p.outfit.boots = true, p.outfit.shoes = rgb(70, 50, 36);
        p.armL = Arm::Fist, p.armR = Arm::Hold, p.prop = Prop::Hammer;
        p.face.eyes = Eyes::Determined, p.face.mouth = Mouth::Grin, p.face.brows = Brows::Determined, p.face.blush = 0.3f;
        add(U"鍛冶屋の娘", Backdrop::Forge, rgb(80, 40, 30), rgb(24, 10, 8), rgb(255, 150, 60), p);
    }
    return cards;
}

}  // namespace

// The desktop icons: the castle and the moon of the title, a square of it
// averaged down to each size (so even 48 pixels keep the silhouette).
void saveIcons(const std::string& dir) {
    const Canvas t = titleArt();
    // The square covers columns 150 to 649 and rows 44 to 543. 44 + 500 is exactly the height of
    // 544, so moving it down or enlarging it would read past the end of the picture.
    constexpr int kLeft = 150, kTop = 44, kSide = 500;
    for (int size : {48, 128, 256}) {
        Canvas icon(size, size);
        const float step = float(kSide) / float(size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                float r = 0, g = 0, b = 0;
                int n = 0;
                // Both limits are cut to whole pixels, and each block starts where the previous
                // one stopped, so no source pixel is skipped or used twice. At size 48 the step is
                // about 10.42 and the first blocks cover 0 to 9, 10 to 19 and 20 to 30. Sizes must
                // not exceed 500: a block could then be empty and n would be 0 in the division.
                for (int sy = int(y * step); sy < int((y + 1) * step); ++sy)
                    for (int sx = int(x * step); sx < int((x + 1) * step); ++sx) {
                        const size_t i = size_t(kTop + sy) * size_t(t.w) + size_t(kLeft + sx);
                        r += t.r[i], g += t.g[i], b += t.b[i], ++n;
                    }
                const size_t o = size_t(y) * size_t(size) + size_t(x);
                icon.r[o] = r / float(n), icon.g[o] = g / float(n), icon.b[o] = b / float(n);
            }
        icon.vignette(0.4f);
        // Gives a path such as 48x48/apps under dir, the layout that freedesktop icon themes use.
        // Folders that already exist are no error for create_directories, so the icons can be made
        // again in place.
        const std::string folder = dir + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::filesystem::create_directories(folder);
        save(icon, folder + "/" + kAppId + ".png");
    }
}

void makeTitleScreens(const Paths& paths) {
    save(author(paths), paths.game + "/graphic/event/author.dsg");
    save(title(paths), paths.game + "/graphic/event/title.dsj", true);
    // The icons are optional and are drawn only if a folder for them was given. They come last, so
    // a failure there leaves both screens already written.
    if (!paths.icons.empty()) saveIcons(paths.icons);
}

// The pictures do not depend on one another, so their order is free. The file names have to stay
// as they are spelled here, upper case included, since they are what the pictures are found by.
void makeInterface(const Paths& paths) {
    const std::string d = paths.game + "/charact/";
    save(modeTiles(paths), d + "mode.dsg");
    save(submodeTiles(paths), d + "submode.dsg");
    save(menuTitle(paths), d + "menu.dsg");
    save(advanceMark(), d + "button.dsg");
    save(keyHelp(paths, false), d + "Choice.dsg");
    save(keyHelp(paths, true), d + "Choice2.dsg");
    save(banner(paths, false), d + "gararry1.dsg");
    save(banner(paths, true), d + "gararry2.dsg");
}

void makePortraits(const Paths& paths) {
    // the director, 360 x 500, standing on the bottom edge: seen from the
    // knees up, so his face is large above the message window
    Canvas fig(360, 500);
    Person d = cast::director();
    // 180 is the middle of the 360 pixel canvas, as 160 is on the bonus cards. Framing comes
    // before drawPerson(), which draws from the values stored in d.
    frameKneeUp(d, 180, 18, 560);
    d.lightX = 0.5f, d.ambient = 0.66f, d.rim = rgb(255, 210, 150), d.rimStrength = 0.5f;
    drawPerson(fig, d);
    // Nothing but the figure may be drawn on fig: portraitPair() takes coverage as the outline, so
    // a backdrop or a glow here would become part of the mask.
    portraitPair(fig, paths.game + "/charact/Gabe_1.dsg", paths.game + "/charact/Gabe_1m.dsg");
}

void makeBonus(const Paths& paths) {
    using namespace bonus;
    const std::vector<Card> cards = bonusCards();
    // Checked before a job starts, so a wrong number of cards stops the run without writing some
    // of the files. Adding a card means changing kCards too.
    if (cards.size() != size_t(kCards)) throw std::runtime_error("the bonus set needs eighteen portraits");
    std::vector<std::function<void()>> jobs;
    // The index is captured by value because the loop variable changes before the job runs. The
    // cards, the paths and the rest are captured by reference, so inParallel() must not return
    // before the last job has ended. Each job draws on its own canvas and writes its own file,
    // which lets them run in any order.
    for (size_t i = 0; i < cards.size(); ++i) jobs.push_back([&, i] {
        Font f(paths.jpFontBold);  // a face of its own: FreeType faces are not shared between threads
        const Card& k = cards[i];
        Canvas c(kWidth, kHeight);
        // The seeds are fixed at 900, 907, 914 and so on, so a card looks the same on each run.
        // The step of 7 also leaves room for the shelves, which use seed + 1 as well.
        backdrop(c, k, uint32_t(900 + i * 7));
        // Applied before the figure is drawn, so only the backdrop darkens towards the edges and
        // the figure keeps its full colours.
        c.vignette(0.35f);
        if (k.goblin) {
            Goblin g = k.gob;
            g.x = g.pose == GoblinPose::Point ? 128 : 150, g.height = g.boss ? 372 : 400, g.footY = g.boss ? 452 : 440;
            // The light changes sides from card to card: positive for No.01, negative for No.02,
            // and so on. The persons below follow the same rule with a slightly larger value.
            g.lightX = (i % 2) ? -0.5f : 0.5f;
            drawGoblin(c, g);
        } else {
            Person p = k.person;
            const bool armRaised = p.armL == Arm::Up || p.armR == Arm::Up;  // room above the head for the hand
            // The hat is tested first, so a witch with a raised arm would still get 96. Of the
            // cards built here, No.12 takes that value, and No.14 and No.15 take the 110 for a
            // raised arm.
            frameKneeUp(p, 160, p.hat == Hat::Witch ? 96 : (armRaised ? 110 : 44), 470);
            p.lightX = (i % 2) ? -0.55f : 0.55f;
            p.ambient = 0.72f;
            drawPerson(c, p);
        }
        // the name band and its words
        c.shape(rectPoly(float(kNameBand.x), float(kNameBand.y), float(kNameBand.w), float(kNameBand.h)), rgb(12, 10, 18), 0.92f);
        c.shape(rectPoly(0, float(kNameBand.y), float(kWidth), 2), rgb(215, 180, 90));
        frame(c, 6, 6, 308, 468, rgb(215, 180, 90), 2);
        TextStyle st;
        st.px = 20, st.fill = rgb(255, 248, 230), st.outline = rgb(20, 10, 10), st.outlineWidth = 2;
        // The text is centred on the middle of its box, while its row is a fixed 25 below the top
        // of the box. If the box height or the letter size changes, that offset has to be set
        // again.
        drawText(c, f, k.name, kNameText.x + kNameText.w / 2.f, kNameText.y + 25.f, st, Align::Centre);
        // the number plate: gold words on a dark plate, whatever the picture behind
        const Box& pl = kNumberPlate;
        c.shape(roundRectPoly(float(pl.x), float(pl.y), float(pl.w), float(pl.h), 6), rgb(215, 180, 90));
        // The dark plate is inset by 1.5 on each side, hence 3 less in width and height, and the
        // gold plate beneath shows as an even rim.
        c.shape(roundRectPoly(pl.x + 1.5f, pl.y + 1.5f, pl.w - 3.f, pl.h - 3.f, 5), rgb(16, 12, 24));
        TextStyle no;
        no.px = 17, no.fill = rgb(246, 216, 132), no.spacing = 1;
        char buf[16];
        // The plate counts from 1 and pads to two digits, No.01 to No.18. The file name below uses
        // the same number without padding, Captive1 to Captive18, so the two forms must not be
        // mixed up.
        std::snprintf(buf, sizeof buf, "No.%02zu", i + 1);
        drawText(c, f, utf32(buf), kNumberText.x + kNumberText.w / 2.f, kNumberText.y + 18.f, no, Align::Centre);
        save(c, paths.game + "/graphic/omake/Captive" + std::to_string(i + 1) + ".dsz");
    });
    inParallel(jobs);
}

}  // namespace ag
