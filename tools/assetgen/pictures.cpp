// Backgrounds (graphic/background) and event pictures (graphic/event), all
// 736 x 544.
#include <cmath>
#include <functional>
#include <future>
#include <vector>
#include <stdexcept>

#include "tools/assetgen/assetgen.h"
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
Canvas station(const Paths& paths) {
    Canvas c(W, H);
    c.fill(vgrad({{0, rgb(6, 8, 26)}, {0.5f, rgb(24, 30, 70)}, {0.62f, rgb(60, 50, 90)}, {1, rgb(10, 10, 20)}}));
    stars(c, 200, 320, 91, 1.0f);
    c.shape(ellipsePoly(600, 90, 30, 30), rgb(250, 245, 220));
    c.glow(600, 90, 120, 120, rgb(180, 190, 255), 0.3f);
    // distant hills with a few lights
    Path hills;
    hills.moveTo(0, 330).cubicTo(120, 280, 240, 300, 360, 320).cubicTo(480, 290, 620, 270, 736, 310).lineTo(736, 360).lineTo(0, 360);
    c.shape(hills.polys, rgb(16, 18, 40));
    // the platform canopy, posts and lamps
    c.shape({{0, 120}, {736, 150}, {736, 170}, {0, 142}}, rgb(30, 30, 40));
    c.shape({{0, 142}, {736, 170}, {736, 176}, {0, 148}}, rgb(70, 60, 60));
    for (int i = 0; i < 5; ++i) {
        float x = 60 + i * 160.f;
        float top = 142 + x / 736 * 28;
        c.shape(rectPoly(x - 5, top, 10, 400 - top), rgb(40, 40, 50));
        c.shape(rectPoly(x - 14, top + 20, 28, 10), rgb(60, 55, 50));
        c.shape(ellipsePoly(x, top + 36, 12, 8), rgb(255, 230, 170));
        c.glow(x, top + 40, 150, 170, rgb(255, 200, 120), 0.4f);
    }
    // the platform and the rails
    c.shape({{0, 400}, {736, 400}, {736, 440}, {0, 440}}, [](float x, float y) {
        return mix(rgb(90, 80, 80), rgb(60, 55, 60), fbm(x / 20, y / 5, 4, 2));
    });
    c.shape(rectPoly(0, 398, W, 6), rgb(210, 190, 80));  // the yellow edge line
    c.shape(rectPoly(0, 440, W, 104), rgb(20, 18, 22));
    for (float ry : {470.f, 520.f}) c.shape(rectPoly(0, ry, W, 6), rgb(120, 120, 130));
    for (int i = 0; i < 25; ++i) c.shape(rectPoly(i * 32.f, 462, 18, 70), rgb(40, 32, 28));
    for (float ry : {470.f, 520.f}) c.shape(rectPoly(0, ry, W, 4), rgb(170, 170, 180));
    // a waiting bench and a station sign
    c.shape(rectPoly(420, 360, 140, 10), rgb(110, 70, 40));
    c.shape(rectPoly(430, 370, 8, 30), rgb(50, 40, 40));
    c.shape(rectPoly(542, 370, 8, 30), rgb(50, 40, 40));
    c.shape(rectPoly(420, 336, 140, 8), rgb(110, 70, 40));
    c.shape(rectPoly(170, 176, 4, 36), rgb(50, 50, 60));
    c.shape(rectPoly(276, 176, 4, 36), rgb(50, 50, 60));
    c.shape(roundRectPoly(126, 212, 198, 68, 6), rgb(230, 230, 235));
    c.shape(roundRectPoly(132, 218, 186, 38, 4), rgb(30, 80, 140));
    Font f(paths.jpFontBold);
    TextStyle st;
    st.px = 20, st.fill = rgb(245, 245, 250), st.spacing = 2;
    drawText(c, f, U"ヴァルメリオ駅", 225, 245, st, Align::Centre);
    TextStyle small;
    small.px = 11, small.fill = rgb(40, 50, 70), small.spacing = 2;
    drawText(c, f, U"VALMERIO STATION", 225, 273, small, Align::Centre);
    c.vignette(0.45f);
    return c;
}

// ---- a prison cell: the shared set of the episodes ----
struct CellLook {
    Col stone, floor;
    float window;     // strength of the window light
    Col windowLight;
    Col skyTop, skyBottom;
    bool torchLit;
    uint32_t seed;
};

Canvas cell(const CellLook& k) {
    Canvas c(W, H);
    stoneWall(c, 0, 0, W, 420, k.stone, k.seed, 56);
    // floor
    c.shape(rectPoly(0, 400, W, 144), [&](float x, float y) {
        float n = fbm(x / 30, y / 10, k.seed + 5, 3);
        return mix(k.floor * 0.6f, k.floor, n) * (0.7f + 0.5f * (y - 400) / 144);
    });
    c.soft({rectPoly(0, 392, W, 14)}, 8, Col{0, 0, 0}, 0.6f);
    // the high barred window
    float wx = 300, wy = 60, ww = 136, wh = 110;
    c.shape(rectPoly(wx - 10, wy - 10, ww + 20, wh + 20), k.stone * 0.35f);
    c.shape(rectPoly(wx, wy, ww, wh), [&](float, float y) { return mix(k.skyTop, k.skyBottom, (y - wy) / wh); });
    ironBars(c, wx + 17, wx + ww - 17, wy - 4, wy + wh + 4, 34, 8, rgb(40, 40, 45), rgb(120, 120, 130));
    lightBeam(c, {{wx, wy + wh}, {wx + ww, wy + wh}, {wx + ww + 180, 544}, {wx - 60, 544}}, k.windowLight, k.window, 24);
    c.shape(ellipsePoly(wx + ww / 2 + 60, 500, 170, 36), k.windowLight, k.window * 0.8f, Blend::Add);
    if (k.torchLit) torch(c, 640, 200, 1.0f);
    return c;
}

// ---- event pictures ----

Canvas captive1() {
    Canvas c = cell({rgb(70, 75, 90), rgb(60, 58, 62), 0.45f, rgb(140, 170, 255), rgb(10, 20, 60), rgb(40, 60, 120), false, 101});
    // moon in the window
    c.shape(ellipsePoly(400, 92, 16, 16), rgb(240, 240, 255), 0.9f);
    strawPile(c, 210, 470, 260, 70, 5, rgb(150, 130, 80));
    // the girl hugging her knees on the straw, lit by the moon
    Person girl;
    girl.x = 230, girl.footY = 478, girl.height = 330;
    girl.pose = Pose::Sit, girl.hair = Hair::Long;
    girl.cloth = rgb(150, 140, 130), girl.hairCol = rgb(60, 40, 30), girl.skin = rgb(220, 190, 170);
    girl.lightX = 0.8f, girl.ambient = 0.4f, girl.rim = rgb(160, 190, 255), girl.rimStrength = 0.45f;
    drawPerson(c, girl);
    // cell bars in the foreground right, torchlight beyond them
    c.glow(700, 260, 220, 240, rgb(255, 130, 50), 0.45f);
    ironBars(c, 560, 736, 0, 544, 44, 14, rgb(35, 35, 40), rgb(150, 110, 90));
    // cold night tone
    c.apply([](int, int, Col& col) { col = Col{col.r * 0.85f, col.g * 0.9f, col.b * 1.1f}; });
    c.vignette(0.7f);
    c.grain(0.03f, 3);
    return c;
}

Canvas captive1Costume() {
    Canvas c = cell({rgb(160, 150, 150), rgb(200, 180, 160), 0.5f, rgb(255, 230, 170), rgb(120, 190, 255), rgb(220, 240, 255), false, 102});
    // a sparkling clean floor
    c.shape(rectPoly(0, 420, W, 124), rgb(255, 255, 255), 0.12f, Blend::Add);
    Person maid;
    maid.x = 368, maid.footY = 520, maid.height = 400;
    maid.pose = Pose::HoldMop, maid.outfit = Outfit::Maid, maid.hair = Hair::Long;
    maid.cloth = rgb(40, 40, 70), maid.cloth2 = rgb(250, 250, 250), maid.hairCol = rgb(120, 70, 40);
    maid.headband = true, maid.lightX = 0.5f, maid.ambient = 0.75f;
    drawPerson(c, maid);
    for (int i = 0; i < 24; ++i)
        sparkle(c, 60 + std::fmod(i * 173.f, 620.f), 380 + std::fmod(i * 61.f, 150.f), 6 + (i % 4) * 3, rgb(255, 255, 220));
    // bubbles and a bucket
    for (int i = 0; i < 10; ++i) {
        float x = 120 + std::fmod(i * 97.f, 500.f), y = 120 + std::fmod(i * 67.f, 220.f), r = 8 + (i % 3) * 6;
        c.shape(ellipsePoly(x, y, r, r), rgb(200, 230, 255), 0.25f);
        c.shape(ellipsePoly(x - r * 0.3f, y - r * 0.3f, r * 0.25f, r * 0.25f), rgb(255, 255, 255), 0.8f);
    }
    c.shape({{560, 470}, {620, 470}, {612, 525}, {568, 525}}, rgb(130, 140, 160));
    c.shape(ellipsePoly(590, 470, 30, 7), rgb(180, 220, 255));
    ironBars(c, 660, 736, 0, 544, 44, 12, rgb(80, 80, 90), rgb(220, 220, 230));
    c.apply([](int, int, Col& col) { col = mix(col, Col{1.0f, 0.93f, 0.95f}, 0.1f); });
    c.vignette(0.25f);
    return c;
}

Canvas goblinPrison() {
    Canvas c(W, H);
    // a torch-lit corridor between cells, green with damp
    stoneWall(c, 0, 0, W, 430, rgb(60, 80, 55), 303, 60);
    c.shape(rectPoly(0, 420, W, 124), [](float x, float y) {
        return mix(rgb(30, 40, 28), rgb(55, 70, 45), fbm(x / 40, y / 12, 8, 3)) * (0.6f + 0.6f * (y - 420) / 124);
    });
    c.shape(rectPoly(250, 70, 236, 350), rgb(10, 12, 10));  // a dark doorway
    Path arch;
    arch.moveTo(250, 70).cubicTo(250, 0, 486, 0, 486, 70);
    c.shape(arch.polys, rgb(10, 12, 10));
    torch(c, 150, 180, 1.1f);
    torch(c, 586, 180, 1.1f);
    // the goblin jailer in front, a little below centre
    Goblin g;
    g.x = 368, g.footY = 520, g.height = 360;
    g.lightX = 0.0f, g.ambient = 0.6f;
    drawGoblin(c, g);
    // a shadow cast huge on the wall behind
    // bars in the foreground frame the view from inside a cell
    ironBars(c, 20, 716, 0, 544, 96, 16, rgb(25, 28, 25), rgb(120, 140, 100));
    c.apply([](int, int, Col& col) { col = Col{col.r * 0.95f, col.g * 1.05f, col.b * 0.85f}; });
    c.vignette(0.75f);
    c.grain(0.035f, 7);
    return c;
}

Canvas captive2() {
    Canvas c = cell({rgb(110, 85, 70), rgb(90, 70, 55), 0.6f, rgb(255, 150, 70), rgb(255, 120, 60), rgb(255, 200, 120), false, 104});
    // a dividing wall: her cell on the left, his beyond it on the right
    c.shape(rectPoly(470, 0, 50, 470), rgb(70, 55, 45));
    c.shape(rectPoly(470, 0, 8, 470), rgb(120, 95, 75));
    strawPile(c, 190, 480, 240, 60, 9, rgb(170, 140, 80));
    Person obi;
    obi.x = 400, obi.footY = 500, obi.height = 390;
    obi.pose = Pose::Lean, obi.hair = Hair::Ponytail, obi.outfit = Outfit::Tunic;
    obi.cloth = rgb(60, 100, 130), obi.hairCol = rgb(30, 20, 20), obi.skin = rgb(235, 195, 165);
    obi.lightX = -0.7f, obi.ambient = 0.45f, obi.rim = rgb(255, 170, 90), obi.rimStrength = 0.9f;
    obi.facingLeft = false;
    drawPerson(c, obi);
    Person man;
    man.x = 640, man.footY = 500, man.height = 380;
    man.pose = Pose::Sit, man.hair = Hair::Short, man.outfit = Outfit::Rags;
    man.cloth = rgb(110, 90, 70), man.hairCol = rgb(50, 35, 25);
    man.lightX = -0.6f, man.ambient = 0.35f, man.facingLeft = true, man.face = false;
    drawPerson(c, man);
    c.apply([](int, int, Col& col) { col = Col{col.r * 1.08f, col.g * 0.95f, col.b * 0.8f}; });
    c.vignette(0.65f);
    c.grain(0.03f, 13);
    return c;
}

Canvas captive2Costume() {
    Canvas c = cell({rgb(170, 160, 140), rgb(190, 170, 140), 0.55f, rgb(255, 240, 180), rgb(140, 200, 255), rgb(230, 245, 255), false, 105});
    Person obi;
    obi.x = 250, obi.footY = 520, obi.height = 380;
    obi.pose = Pose::ArmsUp, obi.hair = Hair::Ponytail, obi.outfit = Outfit::Sport;
    obi.cloth = rgb(240, 110, 90), obi.cloth2 = rgb(40, 60, 140), obi.hairCol = rgb(30, 20, 20), obi.headband = true;
    obi.lightX = 0.4f, obi.ambient = 0.75f;
    drawPerson(c, obi);
    Goblin g;
    g.x = 540, g.footY = 520, g.height = 280, g.armsUp = true, g.club = false, g.keys = false;
    g.cloth = rgb(240, 110, 90), g.lightX = -0.3f, g.ambient = 0.8f, g.eyes = rgb(60, 40, 20);
    drawGoblin(c, g);
    // motion marks and notes of the exercise count
    for (float sx : {250.f, 540.f}) {
        for (int side = -1; side <= 1; side += 2) {
            float x = sx + side * 110;
            for (int k = 0; k < 3; ++k)
                c.shape(strokePolys({{x + side * k * 10, 130.f + k * 16}, {x + side * (k * 10 + 20), 120.f + k * 16}}, 4), rgb(255, 255, 255), 0.9f);
        }
    }
    for (int i = 0; i < 6; ++i) {
        float x = 100 + i * 110.f, y = 60 + (i % 2) * 40;
        c.shape(ellipsePoly(x, y + 26, 9, 7), rgb(255, 120, 150));
        c.shape(rectPoly(x + 6, y, 3, 26), rgb(255, 120, 150));
        c.shape({{x + 9, y}, {x + 22, y + 8}, {x + 9, y + 10}}, rgb(255, 120, 150));
    }
    c.apply([](int, int, Col& col) { col = mix(col, Col{1.0f, 0.97f, 0.9f}, 0.1f); });
    c.vignette(0.25f);
    return c;
}

Canvas captive3() {
    // dawn through the window: the two prisoners look at the first light
    Canvas c = cell({rgb(95, 85, 100), rgb(80, 72, 80), 0.85f, rgb(255, 190, 140), rgb(120, 120, 200), rgb(255, 180, 120), false, 106});
    c.glow(368, 110, 120, 80, rgb(255, 220, 160), 0.6f);
    Person girl;
    girl.x = 300, girl.footY = 510, girl.height = 370;
    girl.pose = Pose::Reach, girl.hair = Hair::Long, girl.outfit = Outfit::Dress;
    girl.cloth = rgb(170, 150, 170), girl.cloth2 = rgb(220, 210, 200), girl.hairCol = rgb(90, 55, 35);
    girl.lightX = 0.3f, girl.ambient = 0.45f, girl.rim = rgb(255, 200, 150), girl.rimStrength = 1.0f, girl.face = false;
    drawPerson(c, girl);
    // the boy beyond the bars of the next cell
    ironBars(c, 500, 736, 0, 544, 40, 12, rgb(40, 35, 40), rgb(200, 150, 120));
    Person boy;
    boy.x = 600, boy.footY = 505, boy.height = 320;
    boy.pose = Pose::Stand, boy.hair = Hair::Short, boy.outfit = Outfit::Rags;
    boy.cloth = rgb(120, 110, 90), boy.hairCol = rgb(60, 40, 25), boy.face = false;
    boy.lightX = -0.5f, boy.ambient = 0.4f, boy.facingLeft = true, boy.rim = rgb(255, 200, 150);
    drawPerson(c, boy);
    ironBars(c, 520, 736, 0, 544, 40, 12, rgb(40, 35, 40), rgb(200, 150, 120));
    for (int i = 0; i < 30; ++i) sparkle(c, 260 + std::fmod(i * 71.f, 260.f), 180 + std::fmod(i * 47.f, 300.f), 1.5f + (i % 3), rgb(255, 220, 180));
    c.apply([](int, int, Col& col) { col = Col{col.r * 1.05f, col.g * 0.97f, col.b * 0.95f}; });
    c.vignette(0.55f);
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
