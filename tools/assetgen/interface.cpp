// The rights screen and the title, the interface pictures of "charact/",
// the director's portrait with its mask, and the eighteen bonus portraits.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/figures.h"

namespace ag {

namespace {

void save(const Canvas& c, const std::string& path, bool jpeg = false) {
    bool ok = jpeg ? saveJpg(c, path, 90) : savePng(c, path);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

Shader vgrad(const Col& top, const Col& bottom, float y0, float y1) {
    return [=](float, float y) { return mix(top, bottom, clamp01((y - y0) / (y1 - y0))); };
}

Shader gold(float y0, float y1) {
    return [=](float, float y) {
        float t = clamp01((y - y0) / (y1 - y0));
        Col a = rgb(255, 245, 190), b = rgb(230, 170, 60), d = rgb(150, 90, 30);
        return t < 0.5f ? mix(a, b, t * 2) : mix(b, d, (t - 0.5f) * 2);
    };
}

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
    float y = 150;
    for (const char32_t* line : {U"このゲームは、体験版を新しく作り直した再構築版です。",
                                 U"絵・音楽・効果音・文字の絵は、すべてプログラムで作っています。"}) {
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
        drawText(c, f, r.what, 300, y, label, Align::Right);
        drawText(c, f, r.who, 326, y, body, Align::Left);
        y += 34;
    }
    y += 12;
    drawText(c, f, U"各コンポーネントの著作権は、それぞれの作者に帰属します。", 368, y, small, Align::Centre);
    y += 26;
    drawText(c, f, U"それぞれのライセンスに従って利用しています。", 368, y, small, Align::Centre);
    drawText(c, f, U"ヴァルメリオ制作チーム", 368, 488, small, Align::Centre);
    c.glow(368, 90, 300, 60, rgb(80, 60, 20), 0.25f);
    return c;
}

// ---- title ----
Canvas title(const Paths& p) {
    Canvas c(736, 544);
    c.fill([](float, float y) {
        float t = y / 544;
        if (t < 0.55f) return mix(rgb(8, 8, 40), rgb(70, 40, 110), t / 0.55f);
        return mix(rgb(70, 40, 110), rgb(200, 100, 110), (t - 0.55f) / 0.2f);
    });
    stars(c, 220, 330, 5, 1.0f);
    c.shape(ellipsePoly(610, 262, 34, 34), rgb(255, 250, 225));
    c.glow(610, 262, 160, 160, rgb(200, 190, 255), 0.35f);
    // the facility: a castle of towers on a hill
    Path hill;
    hill.moveTo(0, 470).cubicTo(160, 400, 300, 380, 368, 382).cubicTo(440, 380, 580, 400, 736, 460).lineTo(736, 544).lineTo(0, 544);
    std::vector<Poly> castle = hill.polys;
    std::vector<std::pair<float, float>> windows;
    auto crenels = [&](float x0, float x1, float top) {
        for (float x = x0; x + 8 <= x1; x += 14) castle.push_back(rectPoly(x, top - 8, 8, 9));
    };
    auto tower = [&](float x, float w, float top, float roof) {
        castle.push_back(rectPoly(x, top, w, 400 - top));
        if (roof > 0) castle.push_back({{x - 5, top + 1}, {x + w / 2, top - roof}, {x + w + 5, top + 1}});
        else crenels(x - 3, x + w + 3, top);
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
    for (float x = 312; x < 430; x += 22)
        for (float y = 272; y < 360; y += 30) windows.push_back({x, y});
    c.shape(castle, rgb(18, 12, 34));
    for (size_t i = 0; i < windows.size(); ++i) {
        if ((i * 7 + 3) % 5 < 2) continue;  // not every window is lit
        auto [x, y] = windows[i];
        c.shape(roundRectPoly(x, y, 5, 9, 2), rgb(255, 210, 120), 0.9f);
        c.glow(x + 2.5f, y + 4, 14, 14, rgb(255, 180, 80), 0.3f);
    }
    // mist at the foot of the hill
    Canvas mist(736, 544);
    for (int y = 380; y < 544; ++y)
        for (int x = 0; x < 736; ++x) {
            float n = fbm(x / 90.f, y / 25.f, 71, 4);
            float k = smooth(0.45f, 0.8f, n) * smooth(380, 470, float(y)) * 0.55f;
            size_t i = size_t(y) * 736 + x;
            c.r[i] += (0.75f - c.r[i]) * k, c.g[i] += (0.65f - c.g[i]) * k, c.b[i] += (0.85f - c.b[i]) * k;
        }
    // the title
    Font serif(p.jpSerif), f(p.jpFontBold);
    TextStyle st;
    st.px = 92, st.fillShader = gold(60, 150), st.outline = rgb(50, 20, 10), st.outlineWidth = 4, st.shadow = 10,
    st.shadowOpacity = 0.8f, st.spacing = 4;
    c.glow(368, 110, 360, 90, rgb(255, 200, 120), 0.25f);
    drawText(c, serif, U"ヴァルメリオ", 368, 148, st, Align::Centre);
    TextStyle sub;
    sub.px = 26, sub.fill = rgb(235, 225, 255), sub.outline = rgb(30, 10, 50), sub.outlineWidth = 2, sub.spacing = 6;
    drawText(c, f, U"第一巻　体験版", 368, 200, sub, Align::Centre);
    c.shape(rectPoly(208, 168, 320, 2), rgb(230, 190, 100), 0.8f);
    TextStyle key;
    key.px = 20, key.fill = rgb(255, 240, 220), key.outline = rgb(40, 20, 40), key.outlineWidth = 2;
    drawText(c, f, U"― PRESS ANY KEY ―", 368, 512, key, Align::Centre);
    c.vignette(0.4f);
    return c;
}

// ---- menu tiles ----
struct TileLook {
    Col top, bottom;
    const char32_t* line1;
    const char32_t* line2;
};

void tileBase(Canvas& c, float x, const TileLook& t) {
    c.shape(rectPoly(x, 0, 128, 192), vgrad(t.top, t.bottom, 0, 192));
    frame(c, x + 4, 4, 120, 184, rgb(215, 180, 90), 2);
    frame(c, x + 8, 8, 112, 176, rgb(120, 95, 50), 1);
}

void tileLabel(Canvas& c, const Font& f, float x, const TileLook& t) {
    TextStyle st;
    st.px = 18, st.fill = rgb(255, 250, 235), st.outline = rgb(20, 15, 30), st.outlineWidth = 2;
    if (t.line2 && *t.line2) {
        TextStyle s2 = st;
        s2.px = 14;
        drawText(c, f, t.line1, x + 64, 156, st, Align::Centre);
        drawText(c, f, t.line2, x + 64, 176, s2, Align::Centre);
    } else {
        drawText(c, f, t.line1, x + 64, 166, st, Align::Centre);
    }
}

void bookIcon(Canvas& c, float cx, float cy, const Col& cover, const Col& page) {
    c.soft({{{cx - 44, cy - 20}, {cx + 44, cy - 20}, {cx + 44, cy + 34}, {cx - 44, cy + 34}}}, 6, Col{0, 0, 0}, 0.5f);
    c.shape({{cx - 46, cy - 26}, {cx, cy - 18}, {cx + 46, cy - 26}, {cx + 46, cy + 30}, {cx, cy + 38}, {cx - 46, cy + 30}}, cover);
    c.shape({{cx - 40, cy - 30}, {cx - 2, cy - 22}, {cx - 2, cy + 30}, {cx - 40, cy + 24}}, page);
    c.shape({{cx + 40, cy - 30}, {cx + 2, cy - 22}, {cx + 2, cy + 30}, {cx + 40, cy + 24}}, page * 0.92f);
    for (int k = 0; k < 5; ++k) {
        float y = cy - 16 + k * 8.f;
        c.shape(strokePolys({{cx - 34, y}, {cx - 8, y + 4}}, 1.5f, false), rgb(120, 110, 100));
        c.shape(strokePolys({{cx + 8, y + 4}, {cx + 34, y}}, 1.5f, false), rgb(120, 110, 100));
    }
}

Canvas modeTiles(const Paths& p) {
    Canvas c(512, 192);
    Font f(p.jpFontBold);
    const TileLook looks[4] = {
        {rgb(30, 50, 110), rgb(10, 18, 50), U"コレクション", U""},
        {rgb(120, 30, 90), rgb(45, 10, 40), U"コスプレ版", U"コレクション"},
        {rgb(20, 90, 70), rgb(6, 35, 28), U"サブメニュー", U""},
        {rgb(130, 80, 20), rgb(50, 28, 6), U"スタッフ", U"クレジット"},
    };
    for (int i = 0; i < 4; ++i) {
        float x = i * 128.f;
        tileBase(c, x, looks[i]);
        float cx = x + 64, cy = 70;
        c.glow(cx, cy, 60, 50, rgb(255, 230, 160), 0.25f);
        switch (i) {
            case 0: bookIcon(c, cx, cy, rgb(150, 40, 40), rgb(250, 240, 220)); break;
            case 1: {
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
                for (int k = 0; k < 6; ++k) {
                    float a = k * 3.14159f / 3;
                    c.shape(ellipsePoly(cx + std::cos(a) * 22, cy + std::sin(a) * 22, 8, 8), rgb(60, 50, 40));
                }
                Poly star;
                for (int k = 0; k < 10; ++k) {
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
    const TileLook looks[3] = {
        {rgb(110, 40, 40), rgb(40, 12, 12), U"ごあいさつ", U""},
        {rgb(40, 60, 120), rgb(12, 18, 50), U"画像生成講座", U""},
        {rgb(90, 60, 130), rgb(30, 18, 50), U"おまけ画像", U"コピー"},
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
            c.shape({{cx + 10, cy - 14}, {cx + 22, cy - 14}, {cx + 4, cy - 2}}, rgb(250, 250, 240));
            for (int k = 0; k < 3; ++k) c.shape(ellipsePoly(cx + 14 + k * 12.f, cy - 28, 3, 3), rgb(120, 40, 40));
        } else if (i == 1) {
            // an easel with a landscape being drawn
            c.shape(strokePolys({{cx - 30, cy + 52}, {cx, cy - 44}, {cx + 30, cy + 52}}, 4, false), rgb(150, 100, 60));
            c.shape(rectPoly(cx - 40, cy - 30, 80, 56), rgb(250, 245, 230));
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
    for (int side = -1; side <= 1; side += 2) {
        float x = 128 + side * 100.f;
        c.shape({{x, 58}, {x + 7, 51}, {x, 44}, {x - 7, 51}}, rgb(230, 190, 100));
    }
    return c;
}

Canvas advanceMark() {
    Canvas c(32, 32);
    c.fill(Col{0, 0, 0});
    c.shape({{7, 10}, {25, 10}, {16, 25}}, rgb(90, 50, 10));
    c.shape({{9, 11}, {23, 11}, {16, 23}}, gold(11, 23));
    c.glow(16, 15, 12, 10, rgb(255, 230, 150), 0.25f);
    return c;
}

// a key cap with its legend
float keyCap(Canvas& c, const Font& f, float x, float cy, const std::u32string& legend) {
    TextStyle st;
    st.px = 17, st.fill = rgb(30, 30, 40);
    float w = std::max(26.f, f.width(legend, st.px) + 14);
    c.shape(roundRectPoly(x, cy - 14, w, 28, 5), rgb(90, 90, 110));
    c.shape(roundRectPoly(x + 1, cy - 14, w - 2, 25, 5), rgb(235, 235, 245));
    drawText(c, f, legend, x + w / 2, cy + 6, st, Align::Centre);
    return x + w;
}

Canvas keyHelp(const Paths& p, bool submenu) {
    Canvas c(600, 48);
    c.fill(vgrad(rgb(20, 24, 50), rgb(8, 10, 24), 0, 48));
    frame(c, 1, 1, 598, 46, rgb(190, 160, 80), 2);
    Font f(p.jpFontBold), ipa(p.fallbackFontFile);
    f.setFallback(&ipa);  // the arrows
    TextStyle st;
    st.px = 17, st.fill = rgb(245, 240, 225);
    float x = 16, cy = 24;
    auto text = [&](const std::u32string& s) {
        drawText(c, f, s, x + 5, cy + 6, st);
        x += 5 + f.width(s, st.px) + 16;
    };
    if (submenu) {
        x = keyCap(c, f, x, cy, U"←") + 4;
        x = keyCap(c, f, x, cy, U"→");
        text(U"選ぶ");
    } else {
        for (const char32_t* k : {U"↑", U"↓", U"←", U"→"}) x = keyCap(c, f, x, cy, k) + 3;
        text(U"選ぶ");
    }
    x = keyCap(c, f, x, cy, U"リターン");
    text(U"決定");
    x = keyCap(c, f, x, cy, U"シフト");
    text(submenu ? U"メインメニューへ" : U"メニューへ戻る");
    return c;
}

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
        bool inside = fig.a[i] >= 0.5f;
        for (int k = 0; k < 3; ++k) {
            float ch = (k == 0 ? fig.r[i] : k == 1 ? fig.g[i] : fig.b[i]) / std::max(fig.a[i], 1e-3f);
            int v = int(std::clamp(ch * 255.f + 0.5f, 0.f, 255.f));
            por[i * 3 + k] = inside ? uint8_t(std::max(v, 1)) : 0;  // 1 keeps dark inks out of the mask's hole
            msk[i * 3 + k] = inside ? 0 : 255;
        }
    }
    if (!saveRgbPng(por, fig.w, fig.h, portrait) || !saveRgbPng(msk, fig.w, fig.h, mask))
        throw std::runtime_error("cannot write the portrait pair");
}

Person director(float x, float footY, float height) {
    Person d;
    d.x = x, d.footY = footY, d.height = height;
    d.pose = Pose::HandsFolded, d.hair = Hair::Grey, d.outfit = Outfit::Suit;
    d.cloth = rgb(40, 44, 62), d.cloth2 = rgb(235, 235, 240), d.hairCol = rgb(200, 200, 205);
    d.skin = rgb(235, 200, 170), d.robe = true, d.robeCol = rgb(90, 22, 36), d.trim = rgb(210, 170, 80);
    d.lightX = 0.5f, d.ambient = 0.6f, d.rim = rgb(255, 210, 150), d.rimStrength = 0.5f;
    d.breadth = 1.15f, d.headScale = 1.22f;  // a broad, imposing figure
    return d;
}

}  // namespace

void makeTitleScreens(const Paths& paths) {
    save(author(paths), paths.game + "/graphic/event/author.dsg");
    save(title(paths), paths.game + "/graphic/event/title.dsj", true);
}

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
    // the director, 360 x 500, standing on the bottom edge
    Canvas fig(360, 500);
    drawPerson(fig, director(180, 500, 462));
    portraitPair(fig, paths.game + "/charact/Gabe_1.dsg", paths.game + "/charact/Gabe_1m.dsg");
}

void makeBonus(const Paths& paths) {
    struct Card {
        const char32_t* name;
        int kind;  // 0 person, 1 goblin, 2 director
        Person person;
        Col bgTop, bgBottom;
    };
    auto girl = [](Outfit o, Pose pose, Col cloth, bool ears = false) {
        Person p;
        p.hair = Hair::Long, p.outfit = o, p.pose = pose, p.cloth = cloth, p.hairCol = rgb(70, 45, 30);
        p.catEars = ears;
        if (o == Outfit::Maid) p.cloth2 = rgb(250, 250, 250), p.headband = true;
        return p;
    };
    auto obi = [](Outfit o, Pose pose, Col cloth) {
        Person p;
        p.hair = Hair::Ponytail, p.outfit = o, p.pose = pose, p.cloth = cloth, p.hairCol = rgb(25, 18, 18);
        p.skin = rgb(235, 195, 165);
        if (o == Outfit::Sport) p.cloth2 = rgb(40, 60, 140), p.headband = true;
        return p;
    };
    auto man = [](Hair h, Outfit o, Col cloth, Pose pose = Pose::Stand) {
        Person p;
        p.hair = h, p.outfit = o, p.cloth = cloth, p.hairCol = rgb(50, 35, 25), p.pose = pose;
        return p;
    };
    Person neighbour = girl(Outfit::Dress, Pose::HandsFolded, rgb(110, 120, 90));
    neighbour.hair = Hair::Bun, neighbour.hairCol = rgb(150, 100, 60);
    Person boyDawn = man(Hair::Short, Outfit::Rags, rgb(120, 110, 90), Pose::Reach);
    boyDawn.height = 0;  // a smaller figure, set below
    const std::vector<Card> cards = {
        {U"囚われの娘", 0, girl(Outfit::Dress, Pose::Stand, rgb(150, 140, 130)), rgb(40, 50, 90), rgb(10, 12, 30)},
        {U"囚われの娘（月夜）", 0, girl(Outfit::Dress, Pose::HandsFolded, rgb(90, 100, 150)), rgb(20, 30, 80), rgb(5, 5, 20)},
        {U"メイドの娘", 0, girl(Outfit::Maid, Pose::HoldMop, rgb(40, 40, 70)), rgb(255, 220, 230), rgb(200, 150, 180)},
        {U"隣の牢の声", 0, neighbour, rgb(70, 60, 50), rgb(20, 15, 12)},
        {U"尾曲", 0, obi(Outfit::Tunic, Pose::Stand, rgb(60, 100, 130)), rgb(160, 80, 50), rgb(40, 15, 10)},
        {U"尾曲（体操）", 0, obi(Outfit::Sport, Pose::ArmsUp, rgb(240, 110, 90)), rgb(170, 220, 255), rgb(90, 150, 220)},
        {U"尾曲（旅装）", 0, obi(Outfit::Dress, Pose::Lean, rgb(120, 50, 60)), rgb(110, 150, 110), rgb(30, 50, 30)},
        {U"隣の牢の男", 0, man(Hair::Short, Outfit::Rags, rgb(110, 90, 70)), rgb(90, 70, 50), rgb(25, 18, 12)},
        {U"牢番のゴブリン", 1, {}, rgb(50, 80, 50), rgb(10, 20, 10)},
        {U"体操するゴブリン", 1, {}, rgb(250, 220, 150), rgb(200, 150, 80)},
        {U"ガブリエル施設長", 2, {}, rgb(110, 70, 40), rgb(30, 18, 10)},
        {U"少年", 0, man(Hair::Short, Outfit::Rags, rgb(120, 110, 90)), rgb(80, 80, 120), rgb(20, 20, 40)},
        {U"少年（夜明け）", 0, boyDawn, rgb(255, 180, 130), rgb(120, 80, 130)},
        {U"ねこみみの娘", 0, girl(Outfit::Dress, Pose::ArmsUp, rgb(250, 170, 200), true), rgb(255, 240, 200), rgb(250, 190, 150)},
        {U"夜明けの娘", 0, girl(Outfit::Dress, Pose::Reach, rgb(170, 150, 170)), rgb(255, 200, 150), rgb(140, 90, 140)},
        {U"脱出", 0, girl(Outfit::Tunic, Pose::Reach, rgb(100, 90, 80)), rgb(20, 30, 60), rgb(70, 90, 130)},
        {U"親方", 1, {}, rgb(90, 20, 20), rgb(20, 5, 5)},
        {U"施設長（正装）", 2, {}, rgb(60, 50, 100), rgb(15, 10, 30)},
    };
    std::vector<std::function<void()>> jobs;
    for (size_t i = 0; i < cards.size(); ++i) jobs.push_back([&, i] {
        Font f(paths.jpFontBold);  // a face of its own: FreeType faces are not shared between threads
        const Card& k = cards[i];
        Canvas c(320, 480);
        c.fill([&](float, float y) { return mix(k.bgTop, k.bgBottom, y / 480); });
        c.glow(160, 200, 200, 220, rgb(255, 240, 220), 0.18f);
        stars(c, 30, 300, uint32_t(900 + i), 0.4f);
        if (k.kind == 0) {
            Person p = k.person;
            p.x = 160, p.footY = 430, p.height = p.height > 0 && p.height != 400 ? p.height : 380;
            if (i == 12) p.height = 320;
            p.lightX = (i % 2) ? -0.6f : 0.6f, p.ambient = 0.55f;
            drawPerson(c, p);
        } else if (k.kind == 1) {
            Goblin g;
            g.x = 150, g.footY = 430, g.height = i == 16 ? 400 : 330;
            g.armsUp = i == 9, g.club = i != 9, g.keys = i == 8;
            if (i == 16) g.skin = rgb(110, 100, 60), g.cloth = rgb(120, 30, 30), g.eyes = rgb(255, 90, 40);
            if (i == 9) g.cloth = rgb(240, 110, 90), g.eyes = rgb(60, 40, 20);
            drawGoblin(c, g);
        } else {
            Person d = director(160, 430, 390);
            if (i == 17) d.robeCol = rgb(30, 30, 80), d.trim = rgb(230, 230, 240);
            drawPerson(c, d);
        }
        c.shape(rectPoly(0, 432, 320, 48), rgb(10, 8, 14), 0.75f);
        frame(c, 6, 6, 308, 468, rgb(215, 180, 90), 2);
        TextStyle st;
        st.px = 20, st.fill = rgb(255, 248, 230), st.outline = rgb(20, 10, 10), st.outlineWidth = 2;
        drawText(c, f, k.name, 160, 464, st, Align::Centre);
        TextStyle no;
        no.px = 14, no.fill = rgb(230, 200, 140);
        char buf[16];
        std::snprintf(buf, sizeof buf, "No.%02zu", i + 1);
        drawText(c, f, utf32(buf), 300, 30, no, Align::Right);
        save(c, paths.game + "/graphic/omake/Captive" + std::to_string(i + 1) + ".dsz");
    });
    inParallel(jobs);
}

}  // namespace ag
