// Backgrounds (graphic/background) and event pictures (graphic/event), all
// 736 x 544.
#include <cmath>
#include <functional>
#include <future>
#include <vector>
#include <stdexcept>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/cast.h"
#include "tools/assetgen/figures.h"

namespace ag {

namespace {

constexpr int W = 736, H = 544;

Shader vgrad(std::vector<std::pair<float, Col>> stops) {
    return [stops](float, float y) {
        float t = y / H;
        if (t <= stops.front().first) return stops.front().second;
        for (size_t i = 1; i < stops.size(); ++i)
            if (t <= stops[i].first) {
                float k = (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
                return mix(stops[i - 1].second, stops[i].second, smooth(0, 1, k));
            }
        return stops.back().second;
    };
}

void save(const Canvas& c, const std::string& path, bool jpeg) {
    bool ok = jpeg ? saveJpg(c, path, 90) : savePng(c, path);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

// ---- the director's office ----
Canvas office() {
    Canvas c(W, H);
    // wood panelling
    c.fill([](float x, float y) {
        float plank = std::fmod(x, 92.f);
        float grain = fbm(x / 6, y / 60, 5, 3);
        Col wood = mix(rgb(70, 40, 24), rgb(110, 68, 38), grain);
        if (plank < 4) wood = wood * 0.6f;
        return wood * (0.75f + 0.25f * (1 - y / H));
    });
    // wainscot rail and lower panels
    c.shape(rectPoly(0, 380, W, 14), rgb(140, 95, 50));
    for (int i = 0; i < 8; ++i) {
        float x = 12 + i * 92.f;
        c.shape(roundRectPoly(x, 404, 70, 120, 4), rgb(60, 34, 20), 0.8f);
        c.shape(roundRectPoly(x + 6, 410, 58, 108, 3), rgb(96, 58, 32), 0.9f);
    }
    // a tall arched window with an evening sky and the facility's towers
    float wx = 218, wy = 40, ww = 300, wh = 330;
    Path arch;
    arch.moveTo(wx, wy + wh).lineTo(wx, wy + 150).cubicTo(wx, wy - 40, wx + ww, wy - 40, wx + ww, wy + 150).lineTo(wx + ww, wy + wh);
    c.shape(arch.polys, vgrad({{0.05f, rgb(40, 40, 100)}, {0.35f, rgb(150, 90, 140)}, {0.62f, rgb(250, 160, 100)}, {0.7f, rgb(255, 210, 150)}}));
    Canvas sky(W, H);
    stars(sky, 40, 160, 77, 0.8f);
    Mask am = coverage(W, H, arch.polys);
    for (size_t i = 0; i < am.v.size(); ++i) {
        c.r[i] += sky.r[i] * am.v[i], c.g[i] += sky.g[i] * am.v[i], c.b[i] += sky.b[i] * am.v[i];
    }
    // towers on the horizon
    std::vector<Poly> towers;
    float tx[] = {230, 262, 300, 352, 398, 430, 470, 500};
    float th[] = {300, 250, 280, 220, 260, 235, 290, 270};
    for (int i = 0; i < 8; ++i) {
        towers.push_back(rectPoly(tx[i], th[i], 26 + (i % 3) * 8, 120));
        towers.push_back({{tx[i] - 2, th[i]}, {tx[i] + 15 + (i % 3) * 4, th[i] - 30}, {tx[i] + 32 + (i % 3) * 8, th[i]}});
    }
    Mask tm = coverage(W, H, towers);
    for (size_t i = 0; i < tm.v.size(); ++i) tm.v[i] *= am.v[i];
    c.paint(tm, rgb(50, 35, 60));
    for (int i = 0; i < 30; ++i) {
        float x = 236 + std::fmod(i * 97.f, 270.f), y = 300 + std::fmod(i * 53.f, 60.f);
        c.shape(rectPoly(x, y, 3, 4), rgb(255, 220, 120), 0.8f);
    }
    // window frame and mullions
    for (float mx : {wx + ww / 3, wx + 2 * ww / 3}) c.shape(rectPoly(mx - 3, wy + 20, 6, wh - 20), rgb(60, 36, 20));
    c.shape(rectPoly(wx, wy + 190, ww, 6), rgb(60, 36, 20));
    {
        Path frame;
        float t = 14;
        frame.moveTo(wx - t, wy + wh + 6).lineTo(wx - t, wy + 150).cubicTo(wx - t, wy - 40 - t * 1.4f, wx + ww + t, wy - 40 - t * 1.4f, wx + ww + t, wy + 150)
            .lineTo(wx + ww + t, wy + wh + 6).lineTo(wx + ww, wy + wh + 6).lineTo(wx + ww, wy + 150)
            .cubicTo(wx + ww, wy - 40, wx, wy - 40, wx, wy + 150).lineTo(wx, wy + wh + 6);
        c.shape(frame.polys, rgb(120, 80, 40));
    }
    c.shape(rectPoly(wx - 24, wy + wh, ww + 48, 16), rgb(150, 105, 60));
    // curtains
    for (int side = 0; side < 2; ++side) {
        float x0 = side ? wx + ww - 10 : wx - 70;
        Path cur;
        cur.moveTo(x0, 20).lineTo(x0 + 80, 20).cubicTo(x0 + (side ? 30 : 70), 180, x0 + (side ? 60 : 20), 260, x0 + 80, 380).lineTo(x0, 380);
        if (side) {
            cur = Path();
            cur.moveTo(x0, 20).lineTo(x0 + 80, 20).lineTo(x0 + 80, 380).cubicTo(x0 + 20, 260, x0 + 50, 180, x0, 20);
        }
        c.shape(cur.polys, [=](float x, float) {
            float fold = 0.7f + 0.3f * std::sin((x - x0) / 7.f);
            return rgb(120, 20, 30) * fold;
        });
    }
    c.shape(rectPoly(wx - 90, 12, ww + 180, 12), rgb(170, 130, 60));
    // bookcases at both sides
    bookshelf(c, 14, 60, 170, 320, 501, 0.9f);
    bookshelf(c, W - 184, 60, 170, 320, 502, 0.9f);
    // the desk behind the director
    c.soft({rectPoly(110, 430, 516, 30)}, 14, Col{0, 0, 0}, 0.6f);
    c.shape(rectPoly(100, 420, 536, 22), rgb(120, 72, 38));
    c.shape(rectPoly(110, 442, 516, 110), [](float x, float y) {
        return mix(rgb(80, 46, 24), rgb(60, 34, 18), fbm(x / 8, y / 40, 9, 3)) * 1.0f;
    });
    c.shape(rectPoly(100, 418, 536, 4), rgb(190, 140, 80));
    // a desk lamp and a globe
    c.shape({{560, 418}, {600, 418}, {590, 410}, {570, 410}}, rgb(180, 150, 60));
    c.shape(rectPoly(578, 360, 4, 50), rgb(180, 150, 60));
    c.shape({{555, 368}, {605, 368}, {592, 340}, {568, 340}}, rgb(40, 90, 60));
    c.glow(580, 380, 160, 110, rgb(255, 200, 120), 0.35f);
    c.shape(ellipsePoly(150, 395, 22, 22), [](float x, float y) {
        return mix(rgb(40, 80, 140), rgb(150, 130, 70), fbm(x / 6, y / 6, 31, 2)) * 0.9f;
    });
    c.shape(rectPoly(147, 415, 6, 6), rgb(150, 120, 60));
    // warm light from the window, then a vignette
    c.glow(368, 250, 420, 330, rgb(255, 180, 110), 0.18f);
    c.vignette(0.55f);
    c.grain(0.025f, 11);
    return c;
}

// ---- the menu hall ----
Canvas menuHall() {
    Canvas c(W, H);
    c.fill(vgrad({{0, rgb(14, 10, 40)}, {0.55f, rgb(40, 30, 90)}, {0.75f, rgb(60, 40, 100)}, {1, rgb(20, 14, 40)}}));
    stars(c, 160, 300, 41, 0.9f);
    // far arches receding
    for (int k = 0; k < 4; ++k) {
        float s = 1 - k * 0.2f, cx = 368, base = 470 - k * 40;
        float aw = 620 * s, ah = 460 * s;
        Path a;
        a.moveTo(cx - aw / 2, base).lineTo(cx - aw / 2, base - ah * 0.55f)
            .cubicTo(cx - aw / 2, base - ah * 1.1f, cx + aw / 2, base - ah * 1.1f, cx + aw / 2, base - ah * 0.55f)
            .lineTo(cx + aw / 2, base).lineTo(cx + aw / 2 - 26 * s, base).lineTo(cx + aw / 2 - 26 * s, base - ah * 0.55f)
            .cubicTo(cx + aw / 2 - 26 * s, base - ah * 1.02f, cx - aw / 2 + 26 * s, base - ah * 1.02f, cx - aw / 2 + 26 * s, base - ah * 0.55f)
            .lineTo(cx - aw / 2 + 26 * s, base);
        c.shape(a.polys, mix(rgb(80, 60, 130), rgb(30, 22, 60), k / 4.f));
    }
    // columns
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 3; ++k) {
            float x = side ? W - 40 - k * 70 : 40 + k * 70;
            float w = 44 - k * 8;
            float top = 40 + k * 30, bot = 520 - k * 20;
            float x0 = x - w / 2;
            c.shape(rectPoly(x0, top, w, bot - top), [=](float px, float) {
                float t = (px - x0) / w;
                return mix(rgb(70, 55, 110), rgb(170, 150, 210), std::pow(std::sin(t * 3.14159f), 2.f)) * (1 - k * 0.18f);
            });
            c.shape(rectPoly(x0 - 8, top - 14, w + 16, 14), rgb(150, 130, 190) * (1 - k * 0.18f));
            c.shape(rectPoly(x0 - 8, bot, w + 16, 14), rgb(110, 95, 150) * (1 - k * 0.18f));
        }
    // a polished floor with the hall reflected
    c.shape(rectPoly(0, 470, W, 74), [](float x, float y) {
        float t = (y - 470) / 74;
        float tile = (int(x / 46 + (y - 470) / 20) % 2) ? 1.0f : 0.85f;
        return mix(rgb(60, 45, 100), rgb(20, 15, 40), t) * tile;
    });
    // beams of light from above and floating motes
    lightBeam(c, {{300, 0}, {436, 0}, {560, 544}, {176, 544}}, rgb(140, 120, 255), 0.22f, 30);
    for (int i = 0; i < 40; ++i) sparkle(c, 60 + std::fmod(i * 151.f, 620.f), 40 + std::fmod(i * 89.f, 420.f), 2 + (i % 4), rgb(200, 180, 255));
    c.glow(368, 130, 260, 150, rgb(200, 160, 255), 0.25f);
    c.vignette(0.5f);
    return c;
}

// ---- the library of the collection ----
Canvas library() {
    Canvas c(W, H);
    c.fill(vgrad({{0, rgb(30, 18, 12)}, {1, rgb(60, 36, 20)}}));
    for (int i = 0; i < 5; ++i) bookshelf(c, -20 + i * 156, 0, 150, 500, 700 + i, 0.85f + 0.05f * (i % 2));
    // a ladder and a gallery rail
    c.shape(rectPoly(0, 160, W, 14), rgb(120, 80, 40));
    c.shape(rectPoly(0, 150, W, 6), rgb(180, 140, 70));
    for (float lx : {600.f, 640.f}) c.shape(strokePolys({{lx, 180}, {lx + 40, 520}}, 7), rgb(140, 95, 50));
    for (int k = 0; k < 8; ++k) {
        float y = 200 + k * 40.f;
        c.shape(strokePolys({{600 + (y - 180) / 340 * 40, y}, {640 + (y - 180) / 340 * 40, y}}, 5), rgb(130, 85, 45));
    }
    // a reading floor
    c.shape(rectPoly(0, 500, W, 44), [](float x, float y) {
        float plank = std::fmod(x + (int(y / 11) % 2) * 40, 80.f) < 2 ? 0.6f : 1.0f;
        return mix(rgb(90, 55, 30), rgb(50, 30, 16), (y - 500) / 44) * plank;
    });
    c.shape(ellipsePoly(368, 530, 300, 30), rgb(110, 30, 30), 0.8f);
    // hanging lamps
    for (float lx : {150.f, 368.f, 586.f}) {
        c.shape(rectPoly(lx - 1, 0, 2, 60), rgb(40, 30, 20));
        c.shape({{lx - 22, 80}, {lx + 22, 80}, {lx + 10, 58}, {lx - 10, 58}}, rgb(170, 130, 50));
        c.glow(lx, 95, 200, 160, rgb(255, 190, 100), 0.45f);
        c.shape(ellipsePoly(lx, 82, 10, 5), rgb(255, 240, 200));
    }
    // dust in the lamp light
    for (int i = 0; i < 50; ++i) sparkle(c, std::fmod(i * 137.f, 736.f), 60 + std::fmod(i * 71.f, 380.f), 1.5f + (i % 3), rgb(255, 210, 150));
    c.vignette(0.6f);
    c.grain(0.02f, 21);
    return c;
}

// ---- the night station behind the credits ----
// The staff roll rises over this picture in a column centred on x = 384,
// from x = 80 to 688 for its widest row: everything there stays dark enough
// for white words. The lamps, the moon and the station's name board stand
// at the two edges, outside that column.
constexpr float kRollLeft = 78, kRollRight = 690;

Canvas station(const Paths& paths) {
    Canvas c(W, H);
    c.fill(vgrad({{0, rgb(4, 6, 18)}, {0.45f, rgb(10, 14, 38)}, {0.6f, rgb(22, 22, 46)}, {1, rgb(6, 6, 12)}}));
    // faint stars over the roll's column, brighter ones beside it
    {
        uint32_t s = 91;
        auto rnd = [&] { s = s * 1664525u + 1013904223u; return (s >> 8) / float(1 << 24); };
        for (int i = 0; i < 220; ++i) {
            float x = rnd() * W, y = rnd() * 300, k = rnd();
            bool inColumn = x > kRollLeft - 4 && x < kRollRight + 4;
            float b = (inColumn ? 0.22f : 0.8f) * (0.3f + 0.7f * k * k) * (1 - y / 420);
            c.shape(ellipsePoly(x, y, 0.7f + k, 0.7f + k, 8), rgb(220, 226, 255), b, Blend::Add);
        }
    }
    c.shape(ellipsePoly(712, 44, 13, 13), rgb(250, 246, 222));
    c.glow(712, 44, 22, 22, rgb(180, 190, 255), 0.25f);
    // distant hills with a few lit windows
    Path hills;
    hills.moveTo(0, 330).cubicTo(120, 290, 240, 305, 360, 318).cubicTo(480, 296, 620, 282, 736, 310).lineTo(736, 360).lineTo(0, 360);
    c.shape(hills.polys, rgb(9, 10, 22));
    for (int i = 0; i < 14; ++i) {
        float x = 100 + std::fmod(i * 137.f, 560.f), y = 318 + std::fmod(i * 29.f, 26.f);
        c.shape(rectPoly(x, y, 2, 2), rgb(110, 90, 50), 0.8f);
    }
    // the platform canopy and its posts
    c.shape({{0, 112}, {736, 136}, {736, 156}, {0, 132}}, rgb(16, 16, 22));
    c.shape({{0, 132}, {736, 156}, {736, 161}, {0, 137}}, rgb(40, 34, 34));
    for (int i = 0; i < 5; ++i) {
        float x = 60 + i * 154.f;
        float top = 137 + x / 736 * 24;
        c.shape(rectPoly(x - 5, top, 10, 400 - top), rgb(22, 22, 28));
        c.shape(rectPoly(x - 13, top + 18, 26, 8), rgb(34, 30, 28));
    }
    // lamps only at the two edges; a dim blue night light in between
    for (float x : {30.f, 716.f}) {
        float top = 137 + x / 736 * 24;
        c.shape(rectPoly(x - 10, top + 16, 20, 6), rgb(50, 44, 40));
        c.shape(ellipsePoly(x, top + 30, 10, 7), rgb(255, 226, 160));
        c.glow(x, top + 34, 46, 120, rgb(255, 190, 110), 0.45f);
    }
    // the platform, its edge line and the rails
    c.shape({{0, 400}, {736, 400}, {736, 440}, {0, 440}}, [](float x, float y) {
        return mix(rgb(34, 30, 32), rgb(22, 20, 24), fbm(x / 20, y / 5, 4, 2));
    });
    c.shape(rectPoly(0, 398, W, 5), rgb(92, 80, 34));
    c.shape(rectPoly(0, 440, W, 104), rgb(9, 8, 11));
    for (int i = 0; i < 25; ++i) c.shape(rectPoly(i * 32.f, 462, 18, 70), rgb(20, 16, 14));
    for (float ry : {470.f, 520.f}) c.shape(rectPoly(0, ry, W, 5), rgb(62, 62, 70));
    // a bench in silhouette
    c.shape(rectPoly(430, 362, 140, 9), rgb(34, 24, 18));
    c.shape(rectPoly(430, 338, 140, 7), rgb(34, 24, 18));
    c.shape(rectPoly(440, 371, 7, 29), rgb(20, 18, 18));
    c.shape(rectPoly(553, 371, 7, 29), rgb(20, 18, 18));
    c.vignette(0.4f);
    // the station's name board, upright on the left post, lit by its lamp
    const float bx = 8, by = 176, bw = 60, bh = 232;
    c.shape(rectPoly(bx + bw / 2 - 2, 150, 4, 26), rgb(40, 40, 48));
    c.shape(roundRectPoly(bx, by, bw, bh, 5), rgb(226, 228, 234));
    c.shape(roundRectPoly(bx + 5, by + 5, bw - 10, bh - 10, 3), rgb(28, 72, 132));
    Font f(paths.jpFontBold);
    TextStyle st;
    st.px = 26, st.fill = rgb(246, 246, 250);
    const std::u32string name = U"ヴァルメリオ駅";
    for (size_t i = 0; i < name.size(); ++i)
        drawText(c, f, name.substr(i, 1), bx + bw / 2, by + 34 + i * 29.f, st, Align::Centre);
    return c;
}

// ---- prison sets ----

// A stone floor going back to `yTop`, its flags in perspective.
void stoneFloor(Canvas& c, float yTop, const Col& col, uint32_t seed) {
    const float vx = W / 2.f, vy = yTop - 260;
    c.shape(rectPoly(0, yTop, W, H - yTop), [=](float x, float y) {
        float depth = (y - vy) / (H - vy);                 // 0 far .. 1 near
        float u = (x - vx) / depth / 90, v = 1 / depth * 9;  // flag coordinates
        float fu = u - std::floor(u), fv = v - std::floor(v + 0.5f * (int(std::floor(u)) % 2));
        fv = fv - std::floor(fv);
        float seam = std::min(std::min(fu, 1 - fu) * 90 * depth, std::min(fv, 1 - fv) * 40 * depth);
        float n = fbm(u * 3, v * 2, seed, 3);
        Col base = col * (0.75f + 0.4f * n);
        return seam < 1.5f ? base * 0.55f : base;
    });
}

// A small window high in a wall: a sky, the tops of a forest, bars. `sky`
// draws what hangs in the sky (a moon, stars) before the trees rise over it.
void skyWindow(Canvas& c, float x, float y, float w, float h, const Col& top, const Col& bottom, const Col& trees,
               const Col& stone, uint32_t seed, const std::function<void(Canvas&)>& sky = {}) {
    c.shape(rectPoly(x - 12, y - 12, w + 24, h + 24), stone * 0.4f);
    c.shape(rectPoly(x, y, w, h), [=](float, float py) { return mix(top, bottom, (py - y) / h); });
    if (sky) sky(c);
    if (trees.r >= 0) {
        // the forest beyond: two rows of treetops, broad crowns among tiered
        // firs, the far row paled by the haze, down to a solid line of wood
        uint32_t s = seed;
        auto rnd = [&] { s = s * 1664525u + 1013904223u; return (s >> 9) % 1000 / 1000.f; };
        const Mask win = coverage(c.w, c.h, rectPoly(x, y, w, h));
        auto row = [&](float base, float size, const Col& col) {
            std::vector<Poly> wood;
            for (float fx = x - 10; fx < x + w + 10; fx += size * (0.8f + 0.5f * rnd())) {
                const float top = y + h * base - rnd() * h * 0.08f;
                if (rnd() < 0.45f) {
                    const float fw = size * (0.75f + 0.25f * rnd()), th = size * (1.5f + 0.4f * rnd());
                    for (int t = 0; t < 3; ++t) {
                        const float ty = top - th + t * th * 0.32f, tw = fw * (0.55f + 0.3f * t);
                        wood.push_back({{fx - tw, ty + th * 0.5f}, {fx, ty}, {fx + tw, ty + th * 0.5f}});
                    }
                } else {
                    wood.push_back(ellipsePoly(fx, top, size * (0.8f + 0.4f * rnd()), size * (0.7f + 0.3f * rnd()), 16));
                }
            }
            wood.push_back(rectPoly(x - 10, y + h * base, w + 20, h * (1 - base) + 10));
            Mask m = coverage(c.w, c.h, wood);
            for (size_t i = 0; i < m.v.size(); ++i) m.v[i] *= win.v[i];
            c.paint(m, col);
        };
        row(0.6f, h * 0.1f, mix(trees, bottom, 0.45f));
        row(0.8f, h * 0.13f, trees);
    }
    ironBars(c, x + w / 6, x + w - w / 6, y - 6, y + h + 6, w / 3, 8, rgb(36, 34, 38), rgb(120, 116, 120));
}

// Episode 1's cell from inside: a side wall on the left with a crack in it
// (the woman in the next cell speaks through it), ending in the pillar
// between the two cells, the barred front with its door and, next to the
// pillar, a loose stone in the sill, the corridor with a torch, and at its
// end the way out. The key ring hangs on the pillar's far face, out in the
// corridor, where no one in the cell can see it.
struct FrontCell {
    Col stone, corridor, floor, exitTop, exitBottom;
    float torch;  // 0 unlit
    bool night;
    uint32_t seed;
};
constexpr float kBarsX0 = 118, kSill = 338;

Canvas frontOfCell(const FrontCell& k) {
    Canvas c(W, H);
    // the corridor's far wall and floor
    stoneWall(c, kBarsX0, 0, W - kBarsX0, 300, k.corridor, k.seed, 50);
    c.shape(rectPoly(kBarsX0, 296, W - kBarsX0, 44), [&](float x, float y) {
        return mix(k.floor * 0.45f, k.floor * 0.7f, fbm(x / 30, y / 6, k.seed + 1, 2));
    });
    // the way out: an arch at the corridor's end
    Path arch;
    arch.moveTo(612, 300).lineTo(612, 170).cubicTo(612, 110, 700, 110, 700, 170).lineTo(700, 300);
    c.shape(arch.polys, rgb(20, 18, 20));
    Path opening;
    opening.moveTo(620, 300).lineTo(620, 172).cubicTo(620, 122, 692, 122, 692, 172).lineTo(692, 300);
    c.shape(opening.polys, [&](float, float y) { return mix(k.exitTop, k.exitBottom, clamp01((y - 130) / 170)); });
    c.glow(656, 290, 120, 40, k.exitBottom, 0.5f);
    if (k.torch > 0) torch(c, 330, 120, 0.9f);
    // the barred front, its door and the sill
    ironBars(c, kBarsX0 + 20, W, 0, kSill, 58, 13, rgb(34, 34, 38), k.torch > 0 ? rgb(190, 130, 90) : rgb(200, 200, 210));
    for (float dx : {428.f, 544.f}) c.shape(rectPoly(dx - 8, 0, 16, kSill), rgb(30, 30, 34));
    c.shape(roundRectPoly(510, 180, 30, 40, 4), rgb(60, 56, 56));
    c.shape(ellipsePoly(525, 196, 4, 6), rgb(10, 10, 10));
    c.shape(rectPoly(kBarsX0, kSill - 6, W - kBarsX0, 22), k.stone * 0.5f);
    for (float sx = kBarsX0; sx < W; sx += 52) {
        const bool loose = sx < kBarsX0 + 1;  // the stone by the pillar
        float ox = loose ? 5 : 0, oy = loose ? 3 : 0;
        if (loose) c.shape(rectPoly(sx - 1, kSill - 7, 54, 24), rgb(6, 6, 8));
        c.shape(roundRectPoly(sx + 2 + ox, kSill - 4 + oy, 48, 18, 3), k.stone * (loose ? 1.05f : 0.75f));
        if (loose)
            for (int i = 0; i < 5; ++i) c.shape(ellipsePoly(sx + 8 + i * 11.f, kSill + 20 + (i % 2) * 4, 3, 2), k.stone * 0.9f);
    }
    // the side wall on the left, and the crack in it
    Poly side = {{0, 0}, {kBarsX0, 0}, {kBarsX0, kSill + 12}, {0, 430}};
    Canvas wall(W, H);
    stoneWall(wall, 0, 0, kBarsX0 + 10, 440, k.stone * 0.8f, k.seed + 7, 46);
    Mask sm = coverage(W, H, side);
    for (size_t i = 0; i < sm.v.size(); ++i) {
        float a = sm.v[i];
        c.r[i] = c.r[i] * (1 - a) + wall.r[i] * a, c.g[i] = c.g[i] * (1 - a) + wall.g[i] * a, c.b[i] = c.b[i] * (1 - a) + wall.b[i] * a;
    }
    c.shape(rectPoly(kBarsX0 - 14, 0, 14, kSill + 12), [&](float x, float y) {  // the pillar
        return k.stone * (0.68f + 0.25f * fbm(x / 6, y / 30, k.seed + 9, 2));
    });
    c.shape(rectPoly(kBarsX0 - 15, 0, 2, kSill + 12), k.stone * 0.4f);
    Poly crack = {{66, 110}, {72, 150}, {64, 190}, {74, 232}, {68, 270}, {78, 318}};
    c.shape(strokePolys(crack, 5), rgb(4, 4, 6));
    c.shape(strokePolys(crack, 1.5f), k.night ? rgb(150, 120, 90) : rgb(120, 110, 100), 0.8f);
    // the floor of the cell
    stoneFloor(c, kSill + 12, k.floor, k.seed + 3);
    return c;
}

// Light through the bars onto the floor: stripes of the bars' shadows
// thrown from a light at (lx, ly) behind them.
void barShadows(Canvas& c, float lx, float ly, float spacing, float thick, float x0, float strength, const Col& col) {
    c.apply([&](int x, int y, Col& px) {
        if (y < kSill + 12) return;
        float t = (kSill - ly) / (y - ly);
        float bx = lx + (x - lx) * t;
        if (bx < x0 - 20) return;
        float f = std::fmod(bx - (x0 + 20) + spacing * 100 + thick / 2, spacing);
        float inBar = f < thick * 1.6f ? 0.f : 1.f;
        float fall = std::exp(-std::pow((x - lx) / 420.f, 2.f)) * clamp01(1.2f - (y - kSill) / 260.f);
        px = px + col * (strength * inBar * fall);
    });
}

Canvas captive1() {
    // night: torchlight from the corridor, moonlight at the way out
    Canvas c = frontOfCell({rgb(74, 76, 92), rgb(104, 84, 70), rgb(70, 66, 70), rgb(30, 50, 110), rgb(120, 150, 210), 1.f, true, 101});
    barShadows(c, 330, 120, 58, 13, kBarsX0, 0.22f, rgb(255, 150, 70));
    strawPile(c, 150, 470, 230, 60, 5, rgb(130, 112, 70));
    // the stick by the loose stone
    c.shape(strokePolys({{108, 386}, {188, 362}}, 8), rgb(30, 20, 14));
    c.shape(strokePolys({{109, 385}, {187, 362}}, 5), rgb(168, 124, 76));
    // she sits on the stones hugging her knees, listening to the voice from the wall
    Person girl = cast::wanderer();
    girl.x = 262, girl.footY = 474, girl.height = 94 * 6.2f;
    girl.legs = Legs::KneesUp, girl.armL = Arm::Hug, girl.armR = Arm::Hug, girl.ropeMarks = true;
    girl.face.eyes = Eyes::Wide, girl.face.brows = Brows::Worried, girl.face.mouth = Mouth::Gasp, girl.face.blush = 0.15f;
    girl.turn = -0.45f, girl.face.gazeX = -0.85f, girl.tilt = -0.06f;
    girl.lightX = 0.6f, girl.ambient = 0.5f, girl.light = 0.92f, girl.tint = {0.96f, 0.92f, 0.98f};
    girl.rim = rgb(255, 150, 70), girl.rimStrength = 0.75f;
    drawPerson(c, girl);
    c.glow(330, 150, 420, 320, rgb(255, 140, 60), 0.12f);
    c.apply([](int, int, Col& col) { col = Col{col.r * 0.9f, col.g * 0.92f, col.b * 1.06f}; });
    c.vignette(0.6f);
    c.grain(0.025f, 3);
    return c;
}

Canvas captive1Costume() {
    // the same cell by day: she has woken in a maid's dress with a mop in
    // her hands, and the floor she has scrubbed gleams from wall to bars
    Canvas c = frontOfCell({rgb(170, 164, 170), rgb(190, 170, 150), rgb(200, 190, 190), rgb(140, 200, 255), rgb(240, 250, 255), 0.f, false, 102});
    // the scrubbed floor: brighter flags, the daylight lying on them
    // in long streaks, and glints where it catches
    c.apply([](int x, int y, Col& col) {
        if (y < kSill + 12) return;
        const float streak = 0.5f + 0.5f * std::sin((x - 0.6f * y) / 23.f);
        col = mix(col, rgb(246, 248, 252), 0.22f + 0.16f * streak * clamp01((430 - y) / 80.f));
    });
    const Pt glints[] = {{44, 364}, {150, 376}, {236, 358}, {398, 370}, {452, 388}, {560, 362}, {628, 380}, {700, 366}};
    for (const Pt& p : glints) sparkle(c, p.x, p.y, 9, rgb(255, 255, 255));
    // the jailer at the bars, mouth open at the sight
    Goblin g = cast::jailer();
    g.x = 640, g.footY = 336, g.height = 250, g.face = GoblinFace::Surprised, g.sweat = true, g.gazeX = -0.8f;
    g.club = false, g.lightX = -0.4f, g.ambient = 0.8f;
    drawGoblin(c, g);
    ironBars(c, kBarsX0 + 20 + 58 * 8, W, 0, kSill, 58, 13, rgb(80, 80, 90), rgb(230, 230, 240));
    // she stands with the mop, puzzled but rather pleased with her work
    Person maid = cast::wanderer();
    Outfit& o = maid.outfit;
    o.top = rgb(44, 44, 70), o.neck = Neck::Collar, o.trim = rgb(252, 252, 252), o.sleeve = Sleeve::Puff, o.bodice = false;
    o.lower = Lower::Skirt, o.lowerCol = rgb(44, 44, 70), o.flare = 1.25f;
    o.apron = true, o.apronCol = rgb(252, 252, 250), o.stockings = true, o.stockingCol = rgb(40, 40, 54), o.shoes = rgb(30, 26, 30);
    maid.hat = Hat::Maid, maid.hatCol = rgb(252, 252, 252);
    maid.armL = Arm::Hip, maid.armR = Arm::Hold, maid.prop = Prop::Mop;
    maid.face.eyes = Eyes::Open, maid.face.brows = Brows::Raised, maid.face.mouth = Mouth::Smile, maid.face.blush = 0.55f;
    maid.turn = 0.15f, maid.lightX = 0.5f, maid.ambient = 0.76f;
    frameKneeUp(maid, 290, 70, 404);
    drawPerson(c, maid);
    // the bucket she found beside her
    c.shape({{470, 452}, {540, 452}, {530, 520}, {480, 520}}, rgb(140, 150, 170));
    c.shape(ellipsePoly(505, 452, 35, 8), rgb(190, 230, 255));
    c.apply([](int, int, Col& col) { col = mix(col, Col{1.0f, 0.95f, 0.96f}, 0.08f); });
    c.vignette(0.22f);
    return c;
}

Canvas goblinPrison() {
    // from inside a cell: the jailer outside the barred door, on the first
    // steps of the stone stairs up to the right, looking back as he talks
    Canvas c(W, H);
    stoneWall(c, 0, 0, W, 440, rgb(66, 80, 58), 303, 60);
    c.shape(rectPoly(0, 420, W, 124), [](float x, float y) {
        return mix(rgb(30, 38, 28), rgb(58, 68, 46), fbm(x / 40, y / 12, 8, 3)) * (0.6f + 0.6f * (y - 420) / 124);
    });
    // the stairs up to the right, into the dark
    constexpr float kStep0 = 200, kTread = 80, kRise = 36, kFloor = 430;
    for (int i = 0; i < 8; ++i) {
        float x = kStep0 + i * kTread, y = kFloor - (i + 1) * kRise;
        float k = 1.0f - i * 0.06f;
        c.shape(rectPoly(x, y, W - x, kFloor - y), [=](float px, float py) {  // the step's stone
            return rgb(74, 84, 62) * (k * (0.8f + 0.35f * fbm(px / 16, py / 10, 70 + i, 2)));
        });
        c.shape(rectPoly(x, y, W - x, 9), rgb(160, 166, 128) * k);   // its worn top
        c.shape(rectPoly(x, y + 9, W - x, 3), rgb(36, 40, 30) * k);  // the shadow under the nosing
        c.shape(rectPoly(x, y, 3, kRise), rgb(190, 196, 150) * k);   // the lit edge
    }
    c.glow(560, 250, 260, 200, rgb(255, 170, 90), 0.18f);
    torch(c, 176, 170, 1.1f);
    torch(c, 624, 96, 0.9f);
    // the jailer climbing: one foot on the first step, one on the second,
    // turning his head back to the cell as he talks
    Goblin g = cast::jailer();
    g.height = 340, g.x = 290, g.footY = kFloor - kRise, g.pose = GoblinPose::StepUp, g.face = GoblinFace::Sneer;
    g.gazeX = -0.35f, g.turn = -0.25f, g.lightX = -0.5f, g.ambient = 0.58f, g.rim = rgb(255, 170, 90), g.rimStrength = 0.6f;
    drawGoblin(c, g);
    // the cell's barred door in front, its lock to the right
    ironBars(c, 8, 716, 0, 544, 112, 18, rgb(26, 28, 26), rgb(130, 140, 110));
    c.shape(roundRectPoly(590, 250, 50, 70, 6), rgb(40, 40, 38));
    c.shape(roundRectPoly(596, 256, 38, 58, 4), rgb(70, 66, 60));
    c.shape(ellipsePoly(615, 280, 6, 9), rgb(8, 8, 8));
    c.apply([](int, int, Col& col) { col = Col{col.r * 0.96f, col.g * 1.04f, col.b * 0.86f}; });
    c.vignette(0.7f);
    c.grain(0.03f, 7);
    return c;
}

Canvas captive2() {
    // night in two cells side by side, cut open, as 尾曲 waits for the
    // jailer: her cell with its high window on the moonlit forest, under it
    // her straw bed with the old blanket heaped over a sleeper's shape of
    // straw, the barred door to the torchlit corridor, and 尾曲 pressed into
    // the dark beside it, a hand on the thick wall between the cells; beyond
    // the wall the man in his windowless cell, his back to the same wall
    Canvas c(W, H);
    const float wall0 = 452, wall1 = 528;
    stoneWall(c, 0, 0, wall0, 420, rgb(84, 82, 100), 104, 54);
    stoneWall(c, wall1, 0, W - wall1, 420, rgb(62, 56, 62), 105, 54);
    stoneFloor(c, 400, rgb(70, 66, 72), 9);
    c.apply([&](int x, int y, Col& col) {
        if (x > wall1 && y > 400) col = col * 0.6f;
    });
    // the window: a night sky, the moon and a few stars over the black forest
    constexpr float kWinX = 56, kWinY = 40, kWinW = 150, kWinH = 104;
    skyWindow(c, kWinX, kWinY, kWinW, kWinH, rgb(10, 16, 44), rgb(52, 70, 120), rgb(20, 34, 44), rgb(84, 82, 100), 17,
              [&](Canvas& s) {
                  s.glow(156, 70, 40, 34, rgb(170, 190, 255), 0.35f);
                  s.shape(ellipsePoly(156, 68, 15, 15), rgb(246, 244, 226));
                  s.shape(ellipsePoly(150, 64, 4, 3), rgb(214, 212, 200));
                  s.shape(ellipsePoly(161, 74, 3, 3), rgb(220, 218, 204));
                  const Pt twinkle[] = {{72, 52}, {96, 66}, {118, 48}, {186, 56}, {84, 82}, {128, 80}, {194, 88}};
                  for (const Pt& t : twinkle) s.shape(ellipsePoly(t.x, t.y, 1.3f, 1.3f, 8), Col{1, 1, 1}, 0.8f, Blend::Add);
              });
    // moonlight falling on the bed
    lightBeam(c, {{kWinX + 10, kWinY + kWinH}, {kWinX + kWinW - 10, kWinY + kWinH}, {300, 400}, {90, 400}},
              rgb(150, 170, 255), 0.2f, 24);
    // the bed: straw on a stone ledge under the window, and on it the old
    // blanket over a heap of straw in the shape of someone asleep, her
    // head-end turned to the wall
    c.soft({rectPoly(26, 350, 232, 64)}, 8, Col{0, 0, 0}, 0.5f);
    stoneWall(c, 20, 346, 232, 64, rgb(76, 72, 86), 108, 32);
    c.shape(rectPoly(20, 334, 232, 14), rgb(96, 92, 106));
    c.shape(rectPoly(20, 346, 232, 3), rgb(30, 28, 36));
    strawPile(c, 136, 332, 244, 30, 9, rgb(150, 136, 98));
    {
        Path heap;  // a head and shoulders at the left, the legs tapering right
        heap.moveTo(38, 340).cubicTo(34, 318, 44, 292, 70, 288).cubicTo(88, 286, 98, 294, 100, 300)
            .cubicTo(110, 288, 136, 286, 156, 294).cubicTo(180, 302, 200, 300, 220, 310)
            .cubicTo(240, 320, 246, 334, 240, 342).lineTo(38, 342);
        c.soft(heap.polys, 6, Col{0, 0, 0}, 0.45f);
        c.shape(heap.polys, [](float x, float y) {
            const float lit = clamp01((340 - y) / 52);  // the moon lights its top
            const float weave = 0.94f + 0.06f * std::sin(x * 0.9f + y * 0.3f);
            return mix(rgb(60, 50, 50), rgb(150, 134, 130), lit) * weave;
        });
        c.shape(rectPoly(30, 338, 216, 16), rgb(74, 62, 60));  // its edge hanging over the ledge
        c.shape(rectPoly(30, 352, 216, 2), rgb(40, 34, 34));
        for (const Poly& fold : {Poly{{100, 302}, {112, 320}, {116, 340}}, Poly{{158, 298}, {170, 318}, {174, 340}},
                                 Poly{{206, 306}, {214, 322}, {216, 340}}, Poly{{60, 306}, {64, 326}}})
            c.shape(strokePolys(fold, 2.2f), rgb(44, 36, 38), 0.8f);
        c.shape(strokePolys({{40, 322}, {52, 296}, {72, 289}, {92, 292}}, 1.8f), rgb(190, 178, 176), 0.6f);
        c.shape(strokePolys({{110, 292}, {136, 288}, {156, 295}, {200, 302}, {224, 312}}, 1.8f), rgb(190, 178, 176), 0.6f);
        for (int i = 0; i < 7; ++i)  // straw peeping out under its edge and at its foot
            c.shape(strokePolys({{42 + i * 30.f, 354}, {36 + i * 30.f + (i % 2) * 8.f, 360}}, 1.4f), rgb(186, 166, 110));
        for (int i = 0; i < 5; ++i)
            c.shape(strokePolys({{236, 326 + i * 3.f}, {250 + (i % 3) * 3.f, 320 + i * 5.f}}, 1.4f), rgb(186, 166, 110));
    }
    // the door of her cell: an iron gate of bars on the torchlit corridor;
    // its lock on the left, its hinges on the right, on her side
    constexpr float kDoorX = 232, kDoorY = 110, kDoorW = 120, kDoorH = 296;
    const Poly opening = rectPoly(kDoorX + 8, kDoorY + 8, kDoorW - 16, kDoorH - 16);
    c.shape(rectPoly(kDoorX, kDoorY, kDoorW, kDoorH), rgb(30, 28, 32));
    {
        Canvas corridor(W, H);
        stoneWall(corridor, kDoorX, kDoorY, kDoorW, kDoorH, rgb(96, 68, 52), 110, 40);
        torch(corridor, kDoorX + kDoorW / 2, kDoorY + 130, 0.6f);
        Mask m = coverage(W, H, opening);
        for (size_t i = 0; i < m.v.size(); ++i) {
            const float a = m.v[i];
            c.r[i] = c.r[i] * (1 - a) + corridor.r[i] * a;
            c.g[i] = c.g[i] * (1 - a) + corridor.g[i] * a;
            c.b[i] = c.b[i] * (1 - a) + corridor.b[i] * a;
        }
    }
    ironBars(c, kDoorX + 20, kDoorX + kDoorW - 20, kDoorY + 2, kDoorY + kDoorH - 2, 20, 9, rgb(40, 36, 36),
             rgb(220, 150, 90));
    c.shape(roundRectPoly(kDoorX + 6, kDoorY + 126, 24, 34, 3), rgb(64, 56, 52));
    c.shape(ellipsePoly(kDoorX + 18, kDoorY + 140, 3, 5), rgb(8, 8, 8));
    for (float hy : {kDoorY + 40, kDoorY + kDoorH - 52})
        c.shape(roundRectPoly(kDoorX + kDoorW - 12, hy, 16, 14, 3), rgb(54, 50, 50));
    // the corridor's light through the bars onto the floor before the door
    lightBeam(c, {{kDoorX + 8, 300}, {kDoorX + kDoorW - 8, 300}, {kDoorX + kDoorW + 40, 420}, {kDoorX - 40, 420}},
              rgb(255, 150, 70), 0.22f, 18);
    // the dividing wall, cut through from the ceiling to the front edge of the floor
    Poly cut = {{wall0, 0}, {wall1, 0}, {wall1 + 14, float(H)}, {wall0 - 14, float(H)}};
    c.shape(cut, [](float x, float y) {
        float n = fbm(x / 14, y / 14, 44, 3);
        return mix(rgb(56, 52, 58), rgb(96, 90, 100), n);
    });
    for (float y = 30; y < H; y += 44) c.shape(rectPoly(wall0 - 14 * y / H, y, wall1 - wall0 + 28 * y / H, 2), rgb(40, 36, 40));
    c.shape(strokePolys({{wall0, 0}, {wall0 - 14, float(H)}}, 4), rgb(120, 116, 130));
    c.shape(strokePolys({{wall1, 0}, {wall1 + 14, float(H)}}, 4), rgb(30, 28, 32));
    // his cell: no window, only a little light under his door
    c.glow(690, 430, 140, 60, rgb(255, 150, 70), 0.16f);
    Person man = cast::prisoner();
    man.legs = Legs::KneesUp, man.armL = Arm::Knee, man.armR = Arm::Knee;
    man.x = 620, man.footY = 478, man.height = 70 * 7.f;
    man.turn = -0.5f, man.face.gazeX = -0.9f, man.face.eyes = Eyes::Half, man.face.mouth = Mouth::Talk;
    man.lightX = 0.7f, man.ambient = 0.42f, man.light = 0.66f, man.tint = {0.86f, 0.84f, 0.96f}, man.rim = rgb(255, 160, 90);
    man.rimStrength = 0.35f;
    drawPerson(c, man);
    ironBars(c, 712, 736, 0, 470, 30, 12, rgb(30, 26, 26), rgb(150, 110, 80));  // the front of his cell
    // 尾曲 waits in the dark on the hinge side of her door, a hand on the
    // wall between the cells, her eyes on the corridor
    c.soft({rectPoly(kDoorX + kDoorW + 6, 90, wall0 - kDoorX - kDoorW - 6, 330)}, 18, Col{0, 0, 0}, 0.35f);
    Person obi = cast::obi();
    obi.armL = Arm::Chest, obi.armR = Arm::OnWall;
    frameKneeUp(obi, 398, 96, 420);
    obi.turn = 0.25f, obi.face.gazeX = -0.75f, obi.face.eyes = Eyes::Determined, obi.face.mouth = Mouth::Neutral;
    obi.lightX = -0.7f, obi.ambient = 0.46f, obi.light = 0.8f, obi.tint = {0.9f, 0.9f, 1.0f}, obi.rim = rgb(255, 170, 90);
    obi.rimStrength = 0.6f;
    drawPerson(c, obi);
    c.apply([](int, int, Col& col) { col = Col{col.r * 0.9f, col.g * 0.93f, col.b * 1.06f}; });
    c.vignette(0.55f);
    c.grain(0.03f, 13);
    return c;
}

Canvas captive2Costume() {
    // morning exercises: 尾曲 counting behind the bars of her cell, the
    // jailer copying her out in the corridor
    Canvas c(W, H);
    constexpr float kCell = 452;  // her cell left of this, the corridor right of it
    stoneWall(c, 0, 0, kCell, 420, rgb(178, 166, 146), 106, 54);
    stoneWall(c, kCell, 0, W - kCell, 420, rgb(150, 140, 126), 107, 54);
    stoneFloor(c, 400, rgb(196, 176, 146), 10);
    skyWindow(c, 120, 44, 120, 90, rgb(120, 190, 255), rgb(220, 240, 255), {-1, -1, -1}, rgb(178, 166, 146), 19);
    lightBeam(c, {{120, 134}, {240, 134}, {330, 500}, {150, 500}}, rgb(255, 240, 190), 0.3f, 22);
    Goblin g = cast::jailer();
    g.x = 610, g.footY = 440, g.height = 300, g.pose = GoblinPose::ArmsUp, g.face = GoblinFace::Puffing, g.sweat = true;
    g.club = false, g.keys = true, g.lightX = -0.3f, g.ambient = 0.8f;
    drawGoblin(c, g);
    Person obi = cast::obi();
    Outfit& o = obi.outfit;
    o = Outfit{};
    o.top = rgb(236, 96, 80), o.neck = Neck::Round, o.sleeve = Sleeve::Short;
    o.lower = Lower::Shorts, o.lowerCol = rgb(40, 56, 130), o.shoes = rgb(250, 250, 250);
    obi.hat = Hat::Headband, obi.hatCol = rgb(252, 252, 252);
    obi.legs = Legs::Apart, obi.armL = Arm::Up, obi.armR = Arm::Up;
    obi.face.eyes = Eyes::Happy, obi.face.brows = Brows::Raised, obi.face.mouth = Mouth::Grin, obi.face.blush = 0.5f;
    obi.lightX = 0.4f, obi.ambient = 0.78f;
    frameKneeUp(obi, 250, 96, 420);
    drawPerson(c, obi);
    // the front of her cell, a gap between the bars at her face, and the
    // stone post where the corridor begins
    ironBars(c, 26, 410, 0, 430, 64, 12, rgb(90, 86, 84), rgb(230, 226, 220));
    c.shape(rectPoly(kCell - 14, 0, 30, 440), [](float x, float y) {
        return mix(rgb(120, 110, 96), rgb(170, 160, 142), fbm(x / 10, y / 14, 31, 2));
    });
    c.shape(rectPoly(kCell + 14, 0, 3, 440), rgb(84, 76, 66));
    for (float sx : {250.f, 610.f}) {
        motionMarks(c, sx - 130, 120, 40, -1);
        motionMarks(c, sx + 130, 120, 40, 1);
    }
    for (int i = 0; i < 6; ++i) {
        float x = 80 + i * 116.f, y = 40 + (i % 2) * 36;
        c.shape(ellipsePoly(x, y + 26, 9, 7), rgb(255, 110, 140));
        c.shape(rectPoly(x + 6, y, 3, 26), rgb(255, 110, 140));
        c.shape({{x + 9, y}, {x + 22, y + 8}, {x + 9, y + 10}}, rgb(255, 110, 140));
    }
    c.apply([](int, int, Col& col) { col = mix(col, Col{1.0f, 0.97f, 0.9f}, 0.08f); });
    c.vignette(0.22f);
    return c;
}

Canvas captive3() {
    // dawn: the window whitens; the boy in the next cell reaches through the
    // bars between the two cells and she reaches back
    Canvas c(W, H);
    stoneWall(c, 0, 0, W, 420, rgb(104, 92, 108), 106, 54);
    stoneFloor(c, 400, rgb(86, 76, 86), 11);
    c.apply([&](int x, int, Col& col) {
        if (x > 430) col = col * 0.82f;
    });
    skyWindow(c, 150, 40, 130, 96, rgb(130, 130, 210), rgb(255, 200, 150), rgb(60, 50, 70), rgb(104, 92, 108), 23);
    c.glow(215, 90, 160, 110, rgb(255, 220, 170), 0.5f);
    lightBeam(c, {{150, 136}, {280, 136}, {520, 500}, {300, 500}}, rgb(255, 200, 150), 0.4f, 26);
    Person boy = cast::boy();
    boy.armL = Arm::Reach, boy.armR = Arm::Down;
    boy.turn = -0.4f, boy.face.gazeX = -0.8f;
    boy.lightX = -0.7f, boy.ambient = 0.58f, boy.rim = rgb(255, 210, 160), boy.rimStrength = 0.8f, boy.light = 0.95f;
    frameKneeUp(boy, 560, 150, 470);
    drawPerson(c, boy);
    // the bars between the cells
    ironBars(c, 392, 470, 0, 544, 39, 12, rgb(40, 36, 42), rgb(210, 170, 140));
    Person girl = cast::dawnGirl();
    girl.armL = Arm::Chest, girl.armR = Arm::Reach;
    girl.turn = 0.4f, girl.face.gazeX = 0.8f, girl.face.eyes = Eyes::Soft, girl.face.mouth = Mouth::Smile, girl.face.blush = 0.5f;
    girl.lightX = -0.7f, girl.ambient = 0.6f, girl.rim = rgb(255, 210, 160), girl.rimStrength = 0.9f;
    frameKneeUp(girl, 250, 84, 440);
    drawPerson(c, girl);
    for (int i = 0; i < 30; ++i) sparkle(c, 200 + std::fmod(i * 71.f, 300.f), 150 + std::fmod(i * 47.f, 260.f), 1.5f + (i % 3), rgb(255, 220, 180));
    c.apply([](int, int, Col& col) { col = Col{col.r * 1.04f, col.g * 0.97f, col.b * 0.96f}; });
    c.vignette(0.5f);
    return c;
}

}  // namespace

// Pictures are independent: each is painted on a thread of its own.
void inParallel(const std::vector<std::function<void()>>& jobs) {
    std::vector<std::future<void>> running;
    for (const auto& j : jobs) running.push_back(std::async(std::launch::async, j));
    for (auto& r : running) r.get();  // rethrows a job's failure
}

void makeBackgrounds(const Paths& paths) {
    const std::string d = paths.game + "/graphic/background/";
    inParallel({
        [&] { save(office(), d + "Office.dsg", false); },
        [&] { save(menuHall(), d + "menu.dsj", true); },
        [&] { save(library(), d + "Library.dsj", true); },
        [&] { save(station(paths), d + "Station.dsj", true); },
    });
}

void makeEventPictures(const Paths& paths) {
    const std::string d = paths.game + "/graphic/event/";
    inParallel({
        [&] { save(captive1(), d + "captive1.dsj", true); },
        [&] { save(captive1Costume(), d + "captive1_costume.dsj", true); },
        [&] { save(goblinPrison(), d + "gobline1.dsj", true); },
        [&] { save(captive2(), d + "captive2.dsj", true); },
        [&] { save(captive2Costume(), d + "captive2_costume.dsj", true); },
        [&] { save(captive3(), d + "captive3.dsj", true); },
    });
}

}  // namespace ag
