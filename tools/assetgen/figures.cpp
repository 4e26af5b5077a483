#include "tools/assetgen/figures.h"

#include <algorithm>
#include <cmath>

namespace ag {

namespace {

struct Rand {
    uint32_t s;
    explicit Rand(uint32_t seed) : s(seed * 747796405u + 2891336453u) {}
    float next() {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        return (s & 0xFFFFFF) / float(0xFFFFFF);
    }
    float range(float a, float b) { return a + (b - a) * next(); }
};

// Light across a figure: the shadow side at `ambient`, the lit side full.
Shader lit(const Col& base, float cx, float halfW, float lightX, float ambient) {
    return [=](float x, float) {
        float t = clamp01(0.5f + lightX * (x - cx) / (2 * halfW));
        return base * (ambient + (1 - ambient) * t);
    };
}

// Rim light where the figure's edge faces the light.
void rimLight(Canvas& layer, float lightX, const Col& rim, float strength) {
    int off = lightX >= 0 ? 3 : -3;
    Canvas copy = layer;
    for (int y = 0; y < layer.h; ++y)
        for (int x = 0; x < layer.w; ++x) {
            size_t i = size_t(y) * layer.w + x;
            if (copy.a[i] < 0.5f) continue;
            int nx = x + off;
            float outside = (nx < 0 || nx >= layer.w) ? 1 : 1 - copy.a[size_t(y) * layer.w + nx];
            if (outside <= 0) continue;
            float k = outside * strength * std::abs(lightX);
            layer.r[i] += rim.r * k * copy.a[i];
            layer.g[i] += rim.g * k * copy.a[i];
            layer.b[i] += rim.b * k * copy.a[i];
        }
}

}  // namespace

void drawPerson(Canvas& c, const Person& p) {
    Canvas L(c.w, c.h);
    const float u = p.height / 8;
    const float side = p.facingLeft ? -1.f : 1.f;
    auto P = [&](float dx, float dy) { return Pt{p.x + dx * u * side * p.breadth, p.footY - dy * u}; };
    auto poly = [&](std::initializer_list<std::pair<float, float>> pts) {
        Poly q;
        for (auto& [dx, dy] : pts) q.push_back(P(dx, dy));
        return q;
    };
    auto ell = [&](float dx, float dy, float rx, float ry) {
        Pt c0 = P(dx, dy);
        return ellipsePoly(c0.x, c0.y, rx * u, ry * u, 48);
    };
    auto limb = [&](std::initializer_list<std::pair<float, float>> pts, float w) {
        Poly line;
        for (auto& [dx, dy] : pts) line.push_back(P(dx, dy));
        return strokePolys(line, w * u);
    };
    // the head keeps its proportions whatever the build, scaled about its centre
    const float hs = p.headScale;
    auto PH = [&](float dx, float dy) {
        return Pt{p.x + dx * hs * u * side, p.footY - (7.45f + (dy - 7.45f) * hs) * u};
    };
    auto polyH = [&](std::initializer_list<std::pair<float, float>> pts) {
        Poly q;
        for (auto& [dx, dy] : pts) q.push_back(PH(dx, dy));
        return q;
    };
    auto ellH = [&](float dx, float dy, float rx, float ry) {
        Pt c0 = PH(dx, dy);
        return ellipsePoly(c0.x, c0.y, rx * hs * u, ry * hs * u, 48);
    };
    auto paintPart = [&](const std::vector<Poly>& polys, const Col& col) {
        L.shape(polys, lit(col, p.x, u * 1.2f, p.lightX * side * side, p.ambient));
    };
    auto part = [&](const Poly& q, const Col& col) { paintPart({q}, col); };
    const Col shoe = rgb(40, 30, 28);
    const bool male = p.outfit == Outfit::Suit || p.hair == Hair::Short || p.hair == Hair::Bald || p.hair == Hair::Grey;
    const float sh = male ? 1.05f : 0.85f;

    if (p.pose == Pose::Sit) {
        // sitting on the floor, knees drawn up and hugged, head bowed on them
        if (p.hair == Hair::Long) part(poly({{-0.75f, 4.1f}, {-0.05f, 4.3f}, {-0.3f, 2.5f}, {-1.0f, 2.3f}}), p.hairCol * 0.85f);
        part(poly({{-1.25f, 0.05f}, {-0.1f, 0.05f}, {0.0f, 1.0f}, {-0.2f, 3.2f}, {-0.75f, 3.35f}, {-1.15f, 1.6f}}), p.cloth);  // back
        Col legs = p.outfit == Outfit::Sport ? p.skin : p.cloth * 0.9f;
        paintPart(limb({{-0.55f, 0.45f}, {0.45f, 2.35f}}, 0.78f), legs);        // thighs
        paintPart(limb({{0.5f, 2.3f}, {0.8f, 0.25f}}, 0.58f), legs * 0.95f);    // shins
        part(ell(0.98f, 0.12f, 0.34f, 0.13f), shoe);
        paintPart(limb({{-0.45f, 3.05f}, {0.1f, 2.3f}, {0.62f, 2.05f}}, 0.27f), p.cloth * 1.05f);  // arm round the knees
        part(ell(0.66f, 2.05f, 0.15f, 0.14f), p.skin);
        part(ell(0.05f, 3.55f, 0.43f, 0.5f), p.skin);
        if (p.hair != Hair::Bald)
            part(poly({{-0.42f, 3.4f}, {-0.42f, 3.9f}, {-0.15f, 4.1f}, {0.25f, 4.08f}, {0.48f, 3.8f}, {0.45f, 3.5f}, {0.2f, 3.75f}, {-0.2f, 3.7f}}), p.hairCol);
        if (p.face) L.shape(ell(0.22f, 3.5f, 0.05f, 0.06f), rgb(30, 20, 20));
        rimLight(L, p.lightX, p.rim, p.rimStrength);
        c.draw(L, 0, 0);
        return;
    }

    // hair behind the body
    if (p.hair == Hair::Long) part(poly({{-0.55f, 7.6f}, {0.55f, 7.6f}, {0.7f, 5.0f}, {0.0f, 4.8f}, {-0.7f, 5.0f}}), p.hairCol * 0.85f);
    if (p.hair == Hair::Ponytail) paintPart(limb({{-0.35f, 7.7f}, {-0.75f, 7.2f}, {-0.8f, 6.2f}}, 0.3f), p.hairCol * 0.85f);

    // legs and feet
    bool spread = p.pose == Pose::ArmsUp;
    float fx = spread ? 0.85f : 0.28f;
    Col legCol = (p.outfit == Outfit::Dress || p.outfit == Outfit::Maid || p.outfit == Outfit::Sport) ? p.skin
                 : (p.outfit == Outfit::Suit ? p.cloth * 0.8f : p.cloth * 0.7f);
    if (p.outfit == Outfit::Maid) legCol = rgb(40, 40, 50);  // stockings
    paintPart(limb({{-0.32f, 4.0f}, {-fx * 0.8f, 2.0f}, {-fx, 0.25f}}, 0.36f), legCol);
    paintPart(limb({{0.32f, 4.0f}, {fx * 0.8f, 2.0f}, {fx, 0.25f}}, 0.36f), legCol);
    part(ell(-fx - 0.08f, 0.12f, 0.3f, 0.14f), shoe);
    part(ell(fx + 0.08f, 0.12f, 0.3f, 0.14f), shoe);

    // clothes below the waist
    switch (p.outfit) {
        case Outfit::Dress:
            part(poly({{-0.55f, 4.75f}, {0.55f, 4.75f}, {1.35f, 1.6f}, {0.6f, 1.45f}, {-0.6f, 1.45f}, {-1.35f, 1.6f}}), p.cloth);
            break;
        case Outfit::Maid:
            part(poly({{-0.55f, 4.75f}, {0.55f, 4.75f}, {1.45f, 2.3f}, {0.0f, 2.15f}, {-1.45f, 2.3f}}), p.cloth);
            part(poly({{-0.75f, 2.3f}, {0.75f, 2.3f}, {0.8f, 2.1f}, {-0.8f, 2.1f}}), p.cloth2);  // frill
            part(poly({{-0.42f, 4.6f}, {0.42f, 4.6f}, {0.7f, 2.5f}, {-0.7f, 2.5f}}), p.cloth2);   // apron
            break;
        case Outfit::Sport:
            part(poly({{-0.62f, 4.7f}, {0.62f, 4.7f}, {0.8f, 3.3f}, {0.05f, 3.3f}, {0.0f, 3.7f}, {-0.05f, 3.3f}, {-0.8f, 3.3f}}), p.cloth2);
            break;
        case Outfit::Tunic:
        case Outfit::Rags:
            part(poly({{-0.6f, 4.8f}, {0.6f, 4.8f}, {0.75f, 0.4f}, {0.1f, 0.4f}, {0.0f, 3.5f}, {-0.1f, 0.4f}, {-0.75f, 0.4f}}), p.cloth * 0.7f);
            break;
        case Outfit::Suit:
            part(poly({{-0.65f, 4.8f}, {0.65f, 4.8f}, {0.6f, 0.3f}, {0.08f, 0.3f}, {0.0f, 3.6f}, {-0.08f, 0.3f}, {-0.6f, 0.3f}}), p.cloth * 0.75f);
            break;
    }

    if (p.robe) {  // the coat's two front panels, open over the suit
        part(poly({{-sh - 0.08f, 6.2f}, {-0.32f, 6.55f}, {-0.3f, 6.45f}, {-0.42f, 0.35f}, {-1.3f, 0.35f}, {-sh - 0.12f, 5.6f}}), p.robeCol);
        part(poly({{sh + 0.08f, 6.2f}, {0.32f, 6.55f}, {0.3f, 6.45f}, {0.42f, 0.35f}, {1.3f, 0.35f}, {sh + 0.12f, 5.6f}}), p.robeCol);
        part(poly({{-0.36f, 4.0f}, {-0.3f, 4.0f}, {-0.42f, 0.35f}, {-0.5f, 0.35f}}), p.trim);
        part(poly({{0.36f, 4.0f}, {0.3f, 4.0f}, {0.42f, 0.35f}, {0.5f, 0.35f}}), p.trim);
        part(poly({{-1.3f, 0.35f}, {-0.42f, 0.35f}, {-0.42f, 0.48f}, {-1.28f, 0.48f}}), p.trim);
        part(poly({{1.3f, 0.35f}, {0.42f, 0.35f}, {0.42f, 0.48f}, {1.28f, 0.48f}}), p.trim);
    }

    // torso
    float waist = 0.5f;
    Col top = p.outfit == Outfit::Sport ? p.cloth : p.cloth;
    part(poly({{-sh, 6.25f}, {-0.35f, 6.55f}, {0.35f, 6.55f}, {sh, 6.25f}, {waist + 0.1f, 4.7f}, {-waist - 0.1f, 4.7f}}), top);
    if (p.outfit == Outfit::Tunic || p.outfit == Outfit::Rags)
        part(poly({{-waist - 0.1f, 4.75f}, {waist + 0.1f, 4.75f}, {0.85f, 3.3f}, {-0.85f, 3.3f}}), top);
    if (p.outfit == Outfit::Rags) {
        part(poly({{-0.85f, 3.35f}, {-0.6f, 3.05f}, {-0.4f, 3.3f}, {-0.1f, 3.0f}, {0.2f, 3.3f}, {0.5f, 3.05f}, {0.85f, 3.35f}}), top);
        part(poly({{-waist - 0.1f, 4.8f}, {waist + 0.1f, 4.8f}, {waist + 0.12f, 4.6f}, {-waist - 0.12f, 4.6f}}), rgb(90, 70, 40));
    }
    if (p.outfit == Outfit::Suit) {
        part(poly({{-0.3f, 6.45f}, {0.3f, 6.45f}, {0.0f, 5.3f}}), p.cloth2);                       // shirt
        part(poly({{-0.07f, 6.3f}, {0.07f, 6.3f}, {0.1f, 5.5f}, {0.0f, 5.35f}, {-0.1f, 5.5f}}), rgb(130, 30, 40));  // tie
        part(poly({{-0.55f, 6.45f}, {-0.3f, 6.45f}, {0.0f, 5.3f}, {-0.2f, 5.2f}}), p.cloth * 0.8f);  // lapels
        part(poly({{0.55f, 6.45f}, {0.3f, 6.45f}, {0.0f, 5.3f}, {0.2f, 5.2f}}), p.cloth * 0.8f);
    }
    if (p.outfit == Outfit::Maid) {
        part(poly({{-0.3f, 6.45f}, {0.3f, 6.45f}, {0.2f, 6.15f}, {-0.2f, 6.15f}}), p.cloth2);  // collar
        part(poly({{-0.35f, 5.9f}, {0.35f, 5.9f}, {0.42f, 4.7f}, {-0.42f, 4.7f}}), p.cloth2);  // bib
    }
    if (p.outfit == Outfit::Dress)
        part(poly({{-waist - 0.1f, 4.85f}, {waist + 0.1f, 4.85f}, {waist + 0.1f, 4.65f}, {-waist - 0.1f, 4.65f}}), p.cloth2);

    // arms
    Col sleeve = p.robe ? p.robeCol : (p.outfit == Outfit::Sport ? p.skin : p.cloth * 0.92f);
    std::pair<float, float> ls{-sh + 0.15f, 6.35f}, rs{sh - 0.15f, 6.35f};
    auto arm = [&](std::pair<float, float> s, std::pair<float, float> e, std::pair<float, float> h) {
        part(ell(s.first, s.second - 0.05f, 0.3f, 0.26f), sleeve);  // a rounded shoulder
        paintPart(limb({s, e}, 0.32f), sleeve);
        paintPart(limb({e, h}, 0.28f), p.outfit == Outfit::Sport || p.outfit == Outfit::Dress ? p.skin : sleeve);
        part(ell(h.first, h.second, 0.15f, 0.15f), p.skin);
    };
    switch (p.pose) {
        case Pose::ArmsUp:
            arm(ls, {-1.45f, 7.2f}, {-1.75f, 8.3f});
            arm(rs, {1.45f, 7.2f}, {1.75f, 8.3f});
            break;
        case Pose::HoldMop: {
            Poly stick{P(1.3f, 6.6f), P(-0.9f, 0.25f)};
            L.shape(strokePolys(stick, 0.12f * u), lit(rgb(150, 110, 70), p.x, u, p.lightX, p.ambient));
            L.shape(ell(-0.95f, 0.25f, 0.5f, 0.18f), rgb(235, 235, 225));
            arm(ls, {-0.55f, 5.2f}, {0.55f, 4.3f});
            arm(rs, {0.95f, 5.4f}, {1.05f, 5.95f});
            break;
        }
        case Pose::HandsFolded:
            arm(ls, {-1.0f, 5.15f}, {-0.12f, 4.75f});
            arm(rs, {1.0f, 5.15f}, {0.12f, 4.75f});
            break;
        case Pose::Reach:
            arm(ls, {-1.0f, 5.0f}, {-0.95f, 3.95f});
            arm(rs, {1.45f, 6.5f}, {2.2f, 6.9f});
            break;
        case Pose::Lean:
            arm(ls, {-1.0f, 5.0f}, {-0.95f, 3.95f});
            arm(rs, {0.95f, 5.1f}, {0.3f, 6.55f});
            break;
        default:
            arm(ls, {-1.05f, 5.0f}, {-1.0f, 3.95f});
            arm(rs, {1.05f, 5.0f}, {1.0f, 3.95f});
            break;
    }

    // neck and head
    part(polyH({{-0.15f, 6.95f}, {0.15f, 6.95f}, {0.17f, 6.4f}, {-0.17f, 6.4f}}), p.skin * 0.85f);
    part(ellH(0.0f, 7.45f, 0.42f, 0.52f), p.skin);
    if (p.hair == Hair::Grey) {  // a short grey beard
        part(polyH({{-0.4f, 7.35f}, {0.4f, 7.35f}, {0.3f, 7.0f}, {0.0f, 6.82f}, {-0.3f, 7.0f}}), p.hairCol);
    }
    switch (p.hair) {
        case Hair::Long:
        case Hair::Ponytail:
        case Hair::Bun:
            part(polyH({{-0.48f, 7.2f}, {-0.46f, 7.75f}, {-0.2f, 8.0f}, {0.2f, 8.02f}, {0.47f, 7.8f}, {0.48f, 7.3f}, {0.3f, 7.68f}, {-0.1f, 7.6f}, {-0.3f, 7.7f}}), p.hairCol);
            if (p.hair == Hair::Bun) part(ellH(-0.1f, 8.12f, 0.24f, 0.2f), p.hairCol);
            break;
        case Hair::Short:
        case Hair::Grey:
            part(polyH({{-0.46f, 7.35f}, {-0.45f, 7.8f}, {-0.2f, 8.0f}, {0.2f, 8.0f}, {0.45f, 7.8f}, {0.46f, 7.4f}, {0.35f, 7.65f}, {-0.3f, 7.7f}}), p.hairCol);
            break;
        case Hair::Bald: break;
    }
    if (p.catEars) {
        part(polyH({{-0.42f, 7.8f}, {-0.45f, 8.35f}, {-0.12f, 8.0f}}), p.hairCol);
        part(polyH({{0.42f, 7.8f}, {0.45f, 8.35f}, {0.12f, 8.0f}}), p.hairCol);
    }
    if (p.headband) part(polyH({{-0.44f, 7.82f}, {0.44f, 7.82f}, {0.4f, 7.95f}, {-0.4f, 7.95f}}), p.cloth2);
    if (p.face) {
        float fo = 0.06f * (p.lightX >= 0 ? 1 : -1) * 0;
        L.shape(ellH(-0.16f + fo, 7.42f, 0.055f, 0.075f), rgb(40, 28, 25));
        L.shape(ellH(0.16f + fo, 7.42f, 0.055f, 0.075f), rgb(40, 28, 25));
        L.shape(ellH(fo, 7.16f, 0.09f, 0.025f), p.skin * 0.6f);
        L.shape(ellH(-0.24f, 7.25f, 0.08f, 0.04f), rgb(240, 130, 130), 0.35f);
        L.shape(ellH(0.24f, 7.25f, 0.08f, 0.04f), rgb(240, 130, 130), 0.35f);
    }
    if (p.robe) {  // the coat's collar over the shoulders
        part(poly({{-sh + 0.1f, 6.3f}, {-0.2f, 6.75f}, {-0.12f, 6.5f}, {-0.3f, 5.6f}, {-0.6f, 6.1f}}), p.robeCol * 1.15f);
        part(poly({{sh - 0.1f, 6.3f}, {0.2f, 6.75f}, {0.12f, 6.5f}, {0.3f, 5.6f}, {0.6f, 6.1f}}), p.robeCol * 1.15f);
    }
    rimLight(L, p.lightX, p.rim, p.rimStrength);
    c.draw(L, 0, 0);
}

void drawGoblin(Canvas& c, const Goblin& g) {
    Canvas L(c.w, c.h);
    const float u = g.height / 6;
    auto P = [&](float dx, float dy) { return Pt{g.x + dx * u, g.footY - dy * u}; };
    auto poly = [&](std::initializer_list<std::pair<float, float>> pts) {
        Poly q;
        for (auto& [dx, dy] : pts) q.push_back(P(dx, dy));
        return q;
    };
    auto ell = [&](float dx, float dy, float rx, float ry) {
        Pt c0 = P(dx, dy);
        return ellipsePoly(c0.x, c0.y, rx * u, ry * u, 40);
    };
    auto limb = [&](std::initializer_list<std::pair<float, float>> pts, float w) {
        Poly line;
        for (auto& [dx, dy] : pts) line.push_back(P(dx, dy));
        return strokePolys(line, w * u);
    };
    Col skin = g.silhouette ? rgb(12, 16, 10) : g.skin;
    Col cloth = g.silhouette ? rgb(10, 10, 8) : g.cloth;
    auto sh = [&](const Col& col) { return lit(col, g.x, u * 1.5f, g.lightX, g.ambient); };
    // legs
    L.shape(limb({{-0.45f, 2.4f}, {-0.7f, 1.2f}, {-0.6f, 0.15f}}, 0.45f), sh(skin));
    L.shape(limb({{0.45f, 2.4f}, {0.75f, 1.2f}, {0.65f, 0.15f}}, 0.45f), sh(skin));
    L.shape(ell(-0.75f, 0.12f, 0.42f, 0.15f), sh(skin * 0.8f));
    L.shape(ell(0.8f, 0.12f, 0.42f, 0.15f), sh(skin * 0.8f));
    // hunched body and loincloth
    L.shape(ell(0.0f, 3.2f, 1.05f, 1.2f), sh(skin));
    L.shape(poly({{-0.95f, 2.9f}, {0.95f, 2.9f}, {0.8f, 1.75f}, {0.3f, 2.0f}, {0.0f, 1.6f}, {-0.35f, 1.95f}, {-0.85f, 1.7f}}), sh(cloth));
    L.shape(poly({{-1.0f, 3.0f}, {1.0f, 3.0f}, {1.0f, 2.8f}, {-1.0f, 2.8f}}), sh(rgb(60, 40, 25)));
    // arms
    if (g.armsUp) {
        L.shape(limb({{-0.9f, 3.8f}, {-1.6f, 4.6f}, {-1.8f, 5.6f}}, 0.34f), sh(skin));
        L.shape(limb({{0.9f, 3.8f}, {1.6f, 4.6f}, {1.8f, 5.6f}}, 0.34f), sh(skin));
    } else {
        L.shape(limb({{-0.9f, 3.8f}, {-1.45f, 2.9f}, {-1.5f, 1.9f}}, 0.34f), sh(skin));
        L.shape(limb({{0.9f, 3.8f}, {1.5f, 3.0f}, {1.7f, 2.3f}}, 0.34f), sh(skin));
        if (g.club) {
            L.shape(strokePolys({P(1.7f, 2.2f), P(2.3f, 4.6f)}, 0.22f * u), sh(g.silhouette ? cloth : rgb(110, 75, 45)));
            L.shape(ell(2.35f, 4.7f, 0.32f, 0.45f), sh(g.silhouette ? cloth : rgb(120, 85, 50)));
        }
        if (g.keys) {
            Pt k = P(-1.5f, 1.75f);
            Poly ring = ellipsePoly(k.x, k.y, 0.2f * u, 0.2f * u, 24);
            Poly inner = ellipsePoly(k.x, k.y, 0.13f * u, 0.13f * u, 24);
            std::reverse(inner.begin(), inner.end());
            Mask m = coverage(c.w, c.h, ring);
            Mask mi = coverage(c.w, c.h, inner);
            for (size_t i = 0; i < m.v.size(); ++i) m.v[i] = std::max(0.f, m.v[i] - mi.v[i]);
            L.paint(m, g.silhouette ? cloth : rgb(200, 170, 80));
            L.shape(strokePolys({P(-1.6f, 1.55f), P(-1.7f, 1.05f)}, 0.07f * u), g.silhouette ? cloth : rgb(200, 170, 80));
            L.shape(strokePolys({P(-1.4f, 1.55f), P(-1.35f, 1.1f)}, 0.07f * u), g.silhouette ? cloth : rgb(190, 160, 70));
        }
    }
    // head: big, with long ears and a hooked nose
    L.shape(poly({{-0.55f, 4.55f}, {-1.75f, 5.15f}, {-0.6f, 4.85f}}), sh(skin * 0.9f));
    L.shape(poly({{0.55f, 4.55f}, {1.75f, 5.15f}, {0.6f, 4.85f}}), sh(skin * 0.9f));
    L.shape(ell(0.0f, 4.55f, 0.65f, 0.6f), sh(skin));
    L.shape(poly({{-0.1f, 4.55f}, {0.1f, 4.55f}, {0.2f, 4.05f}, {0.0f, 4.15f}}), sh(skin * 0.8f));
    L.shape(poly({{-0.35f, 4.02f}, {0.35f, 4.02f}, {0.25f, 3.9f}, {-0.25f, 3.9f}}), rgb(30, 10, 10));
    L.shape(poly({{-0.22f, 4.02f}, {-0.16f, 4.02f}, {-0.19f, 3.9f}}), rgb(230, 220, 190));
    L.shape(poly({{0.16f, 4.02f}, {0.22f, 4.02f}, {0.19f, 3.9f}}), rgb(230, 220, 190));
    c.draw(L, 0, 0);
    // glowing eyes
    for (float ex : {-0.25f, 0.25f}) {
        Pt e = P(ex, 4.62f);
        c.shape(ellipsePoly(e.x, e.y, 0.11f * u, 0.07f * u, 20), g.eyes);
        c.glow(e.x, e.y, 0.5f * u, 0.4f * u, g.eyes, 0.35f);
    }
}

void stoneWall(Canvas& c, float x, float y, float w, float h, const Col& base, uint32_t seed, float block) {
    Rand rnd(seed);
    c.shape(rectPoly(x, y, w, h), base * 0.45f);
    float bh = block * 0.62f;
    int row = 0;
    std::vector<Poly> stones;
    for (float yy = y; yy < y + h; yy += bh, ++row) {
        float xx = x - (row % 2 ? block * 0.5f : 0) - rnd.range(0, block * 0.3f);
        while (xx < x + w) {
            float bw = block * rnd.range(0.75f, 1.3f);
            float shade = rnd.range(0.75f, 1.1f);
            Col col = base * shade;
            Poly stone = roundRectPoly(xx + 2, yy + 2, bw - 4, bh - 4, 5);
            float sx = xx, sy = yy;
            c.shape(stone, [=](float px, float py) {
                float n = fbm(px / 18, py / 18, seed + 3, 3);
                float edge = clamp01((py - sy) / (bh * 0.5f));  // lighter top edge
                return col * (0.75f + 0.45f * n) * (1.05f - 0.2f * edge) + Col{0.02f, 0.02f, 0.02f} * ((px - sx) / bw);
            });
            xx += bw;
        }
    }
    (void)stones;
}

void ironBars(Canvas& c, float x0, float x1, float y0, float y1, float spacing, float thick, const Col& col,
              const Col& hl) {
    for (float x = x0; x <= x1 + 0.1f; x += spacing) {
        float bx = x;
        c.soft({rectPoly(bx + 4, y0, thick, y1 - y0)}, 6, Col{0, 0, 0}, 0.5f);
        c.shape(rectPoly(bx - thick / 2, y0, thick, y1 - y0), [=](float px, float) {
            float t = (px - (bx - thick / 2)) / thick;
            float k = 0.35f + 0.9f * std::exp(-std::pow((t - 0.3f) * 4, 2.f));
            return mix(col, hl, clamp01(k - 0.6f)) * k;
        });
    }
    for (float yy : {y0 + (y1 - y0) * 0.12f, y1 - (y1 - y0) * 0.12f}) {
        float by = yy;
        c.shape(rectPoly(x0 - thick, by - thick * 0.6f, x1 - x0 + 2 * thick, thick * 1.2f), [=](float, float py) {
            float t = (py - (by - thick * 0.6f)) / (thick * 1.2f);
            float k = 0.4f + 0.8f * std::exp(-std::pow((t - 0.3f) * 4, 2.f));
            return mix(col, hl, clamp01(k - 0.6f)) * k;
        });
    }
}

void torch(Canvas& c, float x, float y, float s) {
    c.glow(x, y - 20 * s, 260 * s, 220 * s, rgb(255, 140, 50), 0.55f);
    c.shape(rectPoly(x - 4 * s, y, 8 * s, 46 * s), rgb(70, 45, 25));
    c.shape(roundRectPoly(x - 12 * s, y + 30 * s, 24 * s, 8 * s, 3 * s), rgb(50, 45, 45));
    c.shape(roundRectPoly(x - 9 * s, y - 6 * s, 18 * s, 10 * s, 3 * s), rgb(60, 50, 45));
    Path f;
    f.moveTo(x - 11 * s, y - 4 * s).cubicTo(x - 14 * s, y - 25 * s, x - 2 * s, y - 38 * s, x + 1 * s, y - 52 * s)
        .cubicTo(x + 6 * s, y - 36 * s, x + 16 * s, y - 22 * s, x + 11 * s, y - 4 * s);
    c.shape(f.polys, rgb(255, 120, 30), 0.95f, Blend::Add);
    c.shape(ellipsePoly(x, y - 16 * s, 6 * s, 13 * s), rgb(255, 230, 140), 0.9f, Blend::Add);
    c.glow(x, y - 18 * s, 40 * s, 44 * s, rgb(255, 180, 80), 0.6f);
}

void strawPile(Canvas& c, float cx, float cy, float w, float h, uint32_t seed, const Col& col) {
    Rand r(seed);
    c.soft({ellipsePoly(cx, cy + h * 0.2f, w * 0.55f, h * 0.45f)}, 10, Col{0, 0, 0}, 0.5f);
    c.shape(ellipsePoly(cx, cy, w / 2, h / 2), col * 0.55f);
    std::vector<Poly> strands;
    for (int i = 0; i < 260; ++i) {
        float a = r.range(-0.5f, 0.5f) + (r.next() < 0.5f ? 0 : 3.14159f);
        float px = cx + r.range(-0.5f, 0.5f) * w * 0.95f;
        float py = cy + r.range(-0.4f, 0.4f) * h * (1 - std::abs(px - cx) / w);
        float len = r.range(10, 28);
        Poly line{{px, py}, {px + std::cos(a) * len, py + std::sin(a) * len * 0.4f}};
        auto s = strokePolys(line, 1.6f, false);
        c.shape(s, col * r.range(0.7f, 1.2f), 0.9f);
    }
}

void stars(Canvas& c, int count, float yMax, uint32_t seed, float bright) {
    Rand r(seed);
    for (int i = 0; i < count; ++i) {
        float x = r.range(0, float(c.w)), y = r.range(0, yMax);
        float s = r.range(0.4f, 1.0f);
        s = s * s;
        float k = bright * s * (1 - y / yMax * 0.6f);
        c.shape(ellipsePoly(x, y, 0.6f + s, 0.6f + s, 8), Col{1, 1, 1}, k, Blend::Add);
        if (s > 0.7f) c.glow(x, y, 6, 6, rgb(200, 210, 255), 0.5f * k);
    }
}

void lightBeam(Canvas& c, const Poly& p, const Col& col, float strength, float blur) {
    Mask m = coverage(c.w, c.h, p);
    blurMask(m, blur);
    c.paint(m, col, strength, Blend::Add);
}

void sparkle(Canvas& c, float x, float y, float s, const Col& col) {
    Poly star;
    for (int i = 0; i < 8; ++i) {
        float a = i * 3.14159f / 4;
        float r = i % 2 ? s * 0.22f : s;
        star.push_back({x + std::cos(a) * r, y + std::sin(a) * r});
    }
    c.shape(star, col, 0.9f, Blend::Add);
    c.glow(x, y, s * 1.5f, s * 1.5f, col, 0.4f);
}

void bookshelf(Canvas& c, float x, float y, float w, float h, uint32_t seed, float light) {
    Rand r(seed);
    const Col wood = rgb(92, 58, 34) * light;
    c.shape(rectPoly(x, y, w, h), wood * 0.5f);
    const Col palette[] = {rgb(130, 30, 35), rgb(40, 70, 110), rgb(40, 90, 55), rgb(150, 110, 50), rgb(90, 50, 90),
                           rgb(170, 150, 120), rgb(70, 40, 30), rgb(30, 60, 70)};
    float shelfH = 74;
    for (float sy = y + 10; sy + shelfH <= y + h; sy += shelfH) {
        c.shape(rectPoly(x + 8, sy, w - 16, shelfH - 10), wood * 0.25f);
        float bx = x + 10;
        while (bx < x + w - 20) {
            float bw = r.range(9, 20);
            if (bx + bw > x + w - 10) break;
            float bh = (shelfH - 12) * r.range(0.72f, 0.97f);
            Col col = palette[int(r.next() * 7.99f)] * (light * r.range(0.7f, 1.1f));
            float top = sy + shelfH - 10 - bh;
            float x0 = bx;
            c.shape(rectPoly(bx, top, bw - 1.5f, bh), [=](float px, float) {
                float t = (px - x0) / bw;
                return col * (0.6f + 0.6f * std::sin(t * 3.14159f));
            });
            if (r.next() < 0.6f) {
                c.shape(rectPoly(bx + 1, top + bh * 0.15f, bw - 3.5f, 2.5f), rgb(210, 170, 80) * light, 0.8f);
                c.shape(rectPoly(bx + 1, top + bh * 0.8f, bw - 3.5f, 2.5f), rgb(210, 170, 80) * light, 0.8f);
            }
            bx += bw;
            if (r.next() < 0.06f) bx += r.range(10, 30);
        }
        c.shape(rectPoly(x, sy + shelfH - 10, w, 10), [=](float, float py) {
            return wood * (1.1f - 0.5f * clamp01((py - (sy + shelfH - 10)) / 10));
        });
    }
    c.shape(rectPoly(x, y, 10, h), wood);
    c.shape(rectPoly(x + w - 10, y, 10, h), wood * 0.8f);
    c.shape(rectPoly(x, y, w, 12), wood * 1.1f);
}

}  // namespace ag
