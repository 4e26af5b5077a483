/*
 * Shapes are flattened into polygons, coverage turns polygons into an antialiased mask, and
 * Canvas::paint lays a shader through the mask onto four float planes. Text takes the same road,
 * with FreeType glyphs rendered into the mask instead of polygons. Colours may rise above 1 while
 * a picture is built; rgb8 dithers and clamps them to bytes, which the save functions write as PNG
 * or JPEG. Characters without a glyph are noted on the canvas, follow it through draw and scaled,
 * and make rgb8, savePng and saveJpg throw.
 */
#include "tools/assetgen/canvas.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace ag {

constexpr float kPi = 3.14159265358979f;

Path& Path::moveTo(float x, float y) {
    polys.push_back({{x, y}});
    cur_ = {x, y};
    return *this;
}
Path& Path::lineTo(float x, float y) {
    // Without a moveTo before it, the line starts at the current point, so a path may begin with
    // lineTo or a curve.
    if (polys.empty()) polys.push_back({cur_});
    polys.back().push_back({x, y});
    cur_ = {x, y};
    return *this;
}
Path& Path::quadTo(float cx, float cy, float x, float y) {
    // The start is copied because each lineTo below moves cur_; reading cur_ inside the loop would
    // bend the curve away from its true course.
    Pt p0 = cur_;
    // Step 0 is left out since the start point is already in the polygon; step 16 gives t = 1 and
    // u = 0, so the curve ends exactly on (x, y).
    for (int i = 1; i <= 16; ++i) {
        float t = i / 16.f, u = 1 - t;
        lineTo(u * u * p0.x + 2 * u * t * cx + t * t * x, u * u * p0.y + 2 * u * t * cy + t * t * y);
    }
    return *this;
}
Path& Path::cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    Pt p0 = cur_;
    for (int i = 1; i <= 24; ++i) {
        float t = i / 24.f, u = 1 - t;
        float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        lineTo(a * p0.x + b * c1x + c * c2x + d * x, a * p0.y + b * c1y + c * c2y + d * y);
    }
    return *this;
}
// Nothing needs adding: coverage joins the last point of a polygon to its first. strokePolys does
// not, so a closed outline to be stroked must repeat its first point.
Path& Path::close() { return *this; }

Poly rectPoly(float x, float y, float w, float h) { return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}; }

Poly ellipsePoly(float cx, float cy, float rx, float ry, int segments) {
    Poly p;
    for (int i = 0; i < segments; ++i) {
        float a = 2 * kPi * i / segments;
        p.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return p;
}

Poly roundRectPoly(float x, float y, float w, float h, float r) {
    Poly p;
    // A radius over half the shorter side would make the corners overlap: a 40 x 10 box asked for
    // r = 8 gets 5.
    r = std::min(r, std::min(w, h) / 2);
    auto arc = [&](float cx, float cy, float a0) {
        for (int i = 0; i <= 8; ++i) {
            float a = a0 + (kPi / 2) * i / 8;
            p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
    };
    // With y growing downwards, -kPi / 2 points up, so the arcs run clockwise from the top right
    // corner. The straight sides come from joining one arc's end to the next one's start.
    arc(x + w - r, y + r, -kPi / 2);
    arc(x + w - r, y + h - r, 0);
    arc(x + r, y + h - r, kPi / 2);
    arc(x + r, y + r, kPi);
    return p;
}

// Each segment becomes a rectangle of its own; they overlap at the bends and rely on coverage to
// merge them.
std::vector<Poly> strokePolys(const Poly& line, float w, bool roundJoins) {
    std::vector<Poly> out;
    float hw = w / 2;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        Pt a = line[i], b = line[i + 1];
        float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        // Repeated points have no direction and would divide by zero below. With roundJoins they
        // still get their disc, so a line of one point draws a dot.
        if (len < 1e-4f) continue;
        // The normal scaled to half the width: from (0, 0) to (10, 0) with w = 4 it is (0, 2),
        // giving corners at y = 2 and y = -2.
        float nx = -dy / len * hw, ny = dx / len * hw;
        Poly q{{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
        // consistent winding so the union under non-zero fills solidly
        float area = 0;
        for (size_t k = 0; k < 4; ++k) area += q[k].x * q[(k + 1) % 4].y - q[(k + 1) % 4].x * q[k].y;
        if (area < 0) std::reverse(q.begin(), q.end());
        out.push_back(q);
    }
    // The discs sit on the two ends as well as on the bends, so the line also gets round caps,
    // reaching half its width past each end.
    if (roundJoins)
        for (const Pt& p : line) out.push_back(ellipsePoly(p.x, p.y, hw, hw, 16));
    return out;
}

// Scales first, then turns about the origin, then shifts: (1, 0) with sx = 2 and a quarter turn
// lands at (ox, oy + 2). A shape should therefore be defined around its own pivot.
Poly transform(const Poly& p, float ox, float oy, float sx, float sy, float angle) {
    Poly q;
    float c = std::cos(angle), s = std::sin(angle);
    for (const Pt& v : p) {
        float x = v.x * sx, y = v.y * sy;
        q.push_back({ox + x * c - y * s, oy + x * s + y * c});
    }
    return q;
}

namespace {
// Stored with y0 < y1; dir remembers which way the edge ran before its ends were swapped.
struct Edge {
    float x0, y0, x1, y1;
    int dir;
};
}  // namespace

// Scans each pixel row along five sample lines. Coverage is exact along x and counted in fifths
// along y.
Mask coverage(int w, int h, const std::vector<Poly>& polys) {
    Mask m(w, h);
    std::vector<Edge> edges;
    float ymin = 1e9f, ymax = -1e9f;
    for (const Poly& p : polys) {
        // each polygon is normalised to positive orientation so that
        // overlapping figures add up instead of cancelling
        float area = 0;
        for (size_t i = 0; i < p.size(); ++i) {
            const Pt& a = p[i];
            const Pt& b = p[(i + 1) % p.size()];
            area += a.x * b.y - b.x * a.y;
        }
        // A polygon wound the other way has the directions of its edges flipped. An inner polygon
        // thus adds to the outer one whatever its winding, and cannot cut a hole.
        int sign = area >= 0 ? 1 : -1;
        for (size_t i = 0; i < p.size(); ++i) {
            Pt a = p[i], b = p[(i + 1) % p.size()];
            // A level edge is never crossed by a sample line, and its slope would divide by zero.
            if (a.y == b.y) continue;
            int dir = (b.y > a.y ? 1 : -1) * sign;
            if (a.y > b.y) std::swap(a, b);
            edges.push_back({a.x, a.y, b.x, b.y, dir});
            ymin = std::min(ymin, a.y);
            ymax = std::max(ymax, b.y);
        }
    }
    if (edges.empty()) {
        // An empty box makes paint's loops over this mask run zero times.
        m.x1 = m.y1 = 0;
        return m;
    }
    int y0 = std::max(0, int(std::floor(ymin))), y1 = std::min(h - 1, int(std::ceil(ymax)));
    float xmin = 1e9f, xmax = -1e9f;
    for (const Edge& e : edges) xmin = std::min({xmin, e.x0, e.x1}), xmax = std::max({xmax, e.x0, e.x1});
    // The box is what paint visits later, so it takes one column beyond the right edge and is then
    // held to the mask's width.
    m.x0 = std::clamp(int(std::floor(xmin)), 0, w), m.x1 = std::clamp(int(std::ceil(xmax)) + 1, 0, w);
    // For a shape wholly above or below the mask y1 is less than y0; the maximum turns that into
    // an empty box.
    m.y0 = y0, m.y1 = std::max(y0, y1 + 1);
    constexpr int S = 5;
    std::vector<float> row(size_t(w) + 2);
    std::vector<std::pair<float, int>> xs;
    for (int y = y0; y <= y1; ++y) {
        std::fill(row.begin() + m.x0, row.begin() + m.x1 + 1, 0.f);
        bool any = false;
        for (int s = 0; s < S; ++s) {
            // The sample lines lie at 0.1, 0.3, 0.5, 0.7 and 0.9 of the row's height.
            float sy = y + (s + 0.5f) / S;
            xs.clear();
            // The upper end counts and the lower does not, so a corner shared by two edges running
            // on downwards is crossed once, not twice, and the winding stays balanced.
            for (const Edge& e : edges)
                if (sy >= e.y0 && sy < e.y1) xs.push_back({e.x0 + (sy - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir});
            if (xs.empty()) continue;
            std::sort(xs.begin(), xs.end(), [](auto& a, auto& b) { return a.first < b.first; });
            int wind = 0;
            // Between two neighbouring crossings the winding number is constant; nonzero means
            // inside at least one polygon. Where figures overlap it reaches 2 or more, but the
            // span is still added once.
            for (size_t i = 0; i + 1 < xs.size(); ++i) {
                wind += xs[i].second;
                if (wind == 0) continue;
                float xa = std::clamp(xs[i].first, 0.f, float(w)), xb = std::clamp(xs[i + 1].first, 0.f, float(w));
                if (xb <= xa) continue;
                any = true;
                const float wg = 1.f / S;
                int ia = int(xa), ib = int(xb);
                if (ia == ib) {
                    row[ia] += (xb - xa) * wg;
                } else {
                    // A span from 2.25 to 4.5 adds 0.15 to pixel 2 (0.75 of a fifth), 0.2 to pixel
                    // 3 and 0.1 to pixel 4.
                    row[ia] += (ia + 1 - xa) * wg;
                    for (int k = ia + 1; k < ib; ++k) row[k] += wg;
                    // After clamping, xb can equal w, where there is no pixel left to receive a
                    // share.
                    if (ib < w) row[ib] += (xb - ib) * wg;
                }
            }
        }
        if (!any) continue;
        float* out = &m.v[size_t(y) * w];
        // Five shares of one fifth can round to slightly more than 1.
        for (int x = m.x0; x < m.x1; ++x) out[x] = std::min(1.f, row[x]);
    }
    return m;
}

// A running mean over 2 * r + 1 values along rows or columns. The first and last values are
// repeated past the ends, so the borders do not darken, and the cost does not grow with r.
static void boxPass(std::vector<float>& v, int w, int h, int r, bool horizontal) {
    if (r <= 0) return;
    std::vector<float> line, out;
    int n = horizontal ? w : h, lines = horizontal ? h : w;
    line.resize(n);
    out.resize(n);
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < n; ++i) line[i] = horizontal ? v[size_t(l) * w + i] : v[size_t(i) * w + l];
        float sum = 0;
        for (int i = -r; i <= r; ++i) sum += line[std::clamp(i, 0, n - 1)];
        for (int i = 0; i < n; ++i) {
            out[i] = sum / (2 * r + 1);
            sum += line[std::clamp(i + r + 1, 0, n - 1)] - line[std::clamp(i - r, 0, n - 1)];
        }
        for (int i = 0; i < n; ++i) (horizontal ? v[size_t(l) * w + i] : v[size_t(i) * w + l]) = out[i];
    }
}

void blurMask(Mask& m, float radius) {
    // Blurring carries coverage past the box the shape was drawn in, and paint looks no further
    // than the box.
    m.full();
    // Three box passes in each direction come close to a Gaussian blur. A radius of 6 gives r = 3,
    // which reaches 9 pixels in all; the minimum of 1 means that even radius 0 softens a little.
    int r = std::max(1, int(radius / 1.7f));
    for (int k = 0; k < 3; ++k) {
        boxPass(m.v, m.w, m.h, r, true);
        boxPass(m.v, m.w, m.h, r, false);
    }
}

void dilateMask(Mask& m, int radius) {
    if (radius <= 0) return;
    // The neighbourhood search below is slow, so it is confined to the box of nonzero pixels
    // widened by the radius.
    int x0 = m.w, y0 = m.h, x1 = -1, y1 = -1;
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if (m.v[size_t(y) * m.w + x] > 0) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) return;
    m.full();
    // Results go into a copy because the neighbours must be read undilated; written in place, the
    // shape would keep growing as the scan moves on.
    Mask out = m;
    for (int y = std::max(0, y0 - radius); y <= std::min(m.h - 1, y1 + radius); ++y)
        for (int x = std::max(0, x0 - radius); x <= std::min(m.w - 1, x1 + radius); ++x) {
            float best = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    float d = std::sqrt(float(dx * dx + dy * dy));
                    if (d > radius + 0.5f) continue;
                    // The weight falls off at the rim for a smooth edge: with radius 2, a
                    // neighbour at distance 2 counts fully, one at 2.24 about 0.76, and those
                    // beyond 2.5 were skipped.
                    float v = m.at(x + dx, y + dy) * std::min(1.f, radius + 0.5f - d + 0.5f);
                    best = std::max(best, v);
                }
            out.v[size_t(y) * m.w + x] = best;
        }
    m = std::move(out);
}

// The same point and seed give the same value from 0 to 1, both included, which keeps generated
// pictures repeatable. Unsigned arithmetic wraps by definition, and 24 bits fit a float exactly.
float hash2(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / float(0xFFFFFF);
}

float valueNoise(float x, float y, uint32_t seed) {
    // Floor, not a plain cast: -0.3 belongs to cell -1 with fraction 0.7, whereas a cast would
    // give cell 0 and a negative fraction.
    int xi = int(std::floor(x)), yi = int(std::floor(y));
    float fx = x - xi, fy = y - yi;
    // Eases the fraction so that the slope is zero at the grid points and no creases show between
    // cells; 0.25 becomes about 0.156.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = hash2(xi, yi, seed), b = hash2(xi + 1, yi, seed), c = hash2(xi, yi + 1, seed),
          d = hash2(xi + 1, yi + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

float fbm(float x, float y, uint32_t seed, int octaves) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        // Each octave has its own seed and a scale that is not a whole multiple of the last, so
        // their grids do not line up into a visible pattern.
        sum += amp * valueNoise(x, y, seed + i * 101);
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    // Brings the sum back to 0 to 1: three octaves weigh 0.5 + 0.25 + 0.125 = 0.875. At least one
    // octave is needed, since norm is the divisor.
    return sum / norm;
}

Canvas::Canvas(int w_, int h_) : w(w_), h(h_) {
    size_t n = size_t(w) * h;
    r.assign(n, 0);
    g.assign(n, 0);
    b.assign(n, 0);
    a.assign(n, 0);
}

void Canvas::fill(const Shader& s) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Shaders are asked at the pixel's centre, here and in paint, so both see the same
            // pattern.
            Col c = s(x + 0.5f, y + 0.5f);
            size_t i = size_t(y) * w + x;
            r[i] = c.r, g[i] = c.g, b[i] = c.b, a[i] = 1;
        }
}

void Canvas::paint(const Mask& m, const Shader& s, float opacity, Blend mode) {
    for (int y = std::max(0, m.y0); y < std::min(h, m.y1); ++y)
        for (int x = std::max(0, m.x0); x < std::min(w, m.x1); ++x) {
            float k = m.at(x, y) * opacity;
            if (k <= 0) continue;
            Col c = s(x + 0.5f, y + 0.5f);
            size_t i = size_t(y) * w + x;
            switch (mode) {
                case Blend::Normal:
                    // Colours end up already multiplied by alpha: white at k = 0.5 on an empty
                    // canvas leaves 0.5 in colour and alpha alike. draw and scaled depend on this.
                    r[i] = r[i] * (1 - k) + c.r * k;
                    g[i] = g[i] * (1 - k) + c.g * k;
                    b[i] = b[i] * (1 - k) + c.b * k;
                    a[i] = a[i] * (1 - k) + k;
                    break;
                case Blend::Add:
                    // Unlike Normal, this mode and the two below leave alpha alone, so on a
                    // transparent canvas they add no opacity.
                    r[i] += c.r * k, g[i] += c.g * k, b[i] += c.b * k;
                    break;
                case Blend::Multiply:
                    r[i] *= 1 - k + k * c.r, g[i] *= 1 - k + k * c.g, b[i] *= 1 - k + k * c.b;
                    break;
                case Blend::Screen:
                    // The minimum stops a channel already above 1 from being darkened by a
                    // negative factor. From 0.5, full light at k = 0.5 gives 0.75.
                    r[i] = r[i] + c.r * k * (1 - std::min(1.f, r[i]));
                    g[i] = g[i] + c.g * k * (1 - std::min(1.f, g[i]));
                    b[i] = b[i] + c.b * k * (1 - std::min(1.f, b[i]));
                    break;
            }
        }
}

void Canvas::soft(const std::vector<Poly>& p, float radius, const Col& c, float opacity, Blend mode) {
    Mask m = coverage(w, h, p);
    blurMask(m, radius);
    paint(m, c, opacity, mode);
}

void Canvas::glow(float cx, float cy, float rx, float ry, const Col& c, float strength) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
            float d2 = dx * dx + dy * dy;
            if (d2 >= 1) continue;
            // Fades to zero with no visible rim at the ellipse's edge; halfway out d2 is 0.25 and
            // the glow has 0.5625 of its strength.
            float k = (1 - d2) * (1 - d2) * strength;
            size_t i = size_t(y) * w + x;
            r[i] += c.r * k, g[i] += c.g * k, b[i] += c.b * k;
        }
}

void Canvas::draw(const Canvas& src, int ox, int oy, float opacity) {
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            int dx = ox + x, dy = oy + y;
            if (dx < 0 || dy < 0 || dx >= w || dy >= h) continue;
            size_t s = size_t(y) * src.w + x, d = size_t(dy) * w + dx;
            float k = src.a[s] * opacity;
            // The source colour is not multiplied by its alpha again, as it already contains it;
            // doing so would darken soft edges.
            r[d] = r[d] * (1 - k) + src.r[s] * opacity;
            g[d] = g[d] * (1 - k) + src.g[s] * opacity;
            b[d] = b[d] * (1 - k) + src.b[s] * opacity;
            a[d] = a[d] * (1 - k) + k;
        }
    // A picture assembled from parts is refused as well when one of the parts lacks a character.
    missingGlyphs.insert(missingGlyphs.end(), src.missingGlyphs.begin(), src.missingGlyphs.end());
}

void Canvas::apply(const std::function<void(int, int, Col&)>& f) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            size_t i = size_t(y) * w + x;
            Col c{r[i], g[i], b[i]};
            f(x, y, c);
            r[i] = c.r, g[i] = c.g, b[i] = c.b;
        }
}

void Canvas::vignette(float strength) {
    apply([&](int x, int y, Col& c) {
        // The distance is 0 at the centre, 1 at the middle of each side and about 1.41 in the
        // corners, whatever the picture's proportions.
        float dx = (x - w / 2.f) / (w / 2.f), dy = (y - h / 2.f) / (h / 2.f);
        float k = 1 - strength * smooth(0.3f, 1.5f, std::sqrt(dx * dx + dy * dy));
        c = c * k;
    });
}

void Canvas::grain(float amount, uint32_t seed) {
    apply([&](int x, int y, Col& c) {
        // One value for all three channels keeps the grain grey; an amount of 0.04 shifts them by
        // at most 0.02 either way.
        float n = (hash2(x, y, seed) - 0.5f) * amount;
        c = c + Col{n, n, n};
    });
}

Col Canvas::at(int x, int y) const {
    size_t i = size_t(y) * w + x;
    return {r[i], g[i], b[i]};
}

// "what: U+FF0F "／" is missing from the face F.otf" (and how many more).
static std::string missingGlyphMessage(const std::string& what, const std::vector<std::string>& missing) {
    std::string m = what + ": character " + missing.front();
    if (missing.size() > 1) m += " (and " + std::to_string(missing.size() - 1) + " more)";
    return m;
}

std::vector<uint8_t> Canvas::rgb8() const {
    if (!missingGlyphs.empty()) throw std::runtime_error(missingGlyphMessage("a picture", missingGlyphs));
    std::vector<uint8_t> out(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            size_t i = size_t(y) * w + x;
            // a small ordered dither keeps the gradients free of bands
            float d = (((x & 3) * 4 + (y & 3) * 7) % 16) / 16.f - 0.47f;
            float ch[3] = {r[i], g[i], b[i]};
            for (int k = 0; k < 3; ++k) {
                // The dither moves a value by less than half a step, so an exact 100 stays 100 in
                // every pixel, while 100.5 becomes a mix of 100 and 101. Black skips it and stays
                // 0.
                float v = ch[k] <= 0 ? 0 : ch[k] * 255.f + 0.5f + d * 0.9f;
                out[i * 3 + k] = uint8_t(std::clamp(v, 0.f, 255.f));
            }
        }
    return out;
}

Canvas Canvas::scaled(int nw, int nh) const {
    Canvas c(nw, nh);
    c.missingGlyphs = missingGlyphs;
    float sx = float(w) / nw, sy = float(h) / nh;
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
            // Each target pixel averages the source block it covers. When enlarging, a block could
            // be empty, so it is at least one pixel: from 10 to 20 wide, targets 0 and 1 both read
            // source 0.
            int x0 = int(x * sx), x1 = std::max(x0 + 1, int((x + 1) * sx)), y0 = int(y * sy),
                y1 = std::max(y0 + 1, int((y + 1) * sy));
            float R = 0, G = 0, B = 0, A = 0;
            int n = 0;
            for (int yy = y0; yy < std::min(y1, h); ++yy)
                for (int xx = x0; xx < std::min(x1, w); ++xx) {
                    size_t i = size_t(yy) * w + xx;
                    R += r[i], G += g[i], B += b[i], A += a[i], ++n;
                }
            size_t o = size_t(y) * nw + x;
            if (n) c.r[o] = R / n, c.g[o] = G / n, c.b[o] = B / n, c.a[o] = A / n;
        }
    return c;
}

// A PNG in memory with the row filters `filters` allows, at zlib's best.
static bool encodePng(std::vector<uint8_t>& out, int w, int h, int colourType, int bytesPerPixel,
                      const std::vector<uint8_t>& px, const png_color* palette, int colours, int filters) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    // libpng reports an error by jumping back to this setjmp with a nonzero value. That lands in
    // the else branch, and the structures are still freed below.
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, size_t n) {
                auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                o->insert(o->end(), data, data + n);
            },
            nullptr);
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, colourType, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (palette) png_set_PLTE(png, info, palette, colours);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
        png_set_compression_level(png, 9);
        png_write_info(png, info);
        for (int y = 0; y < h; ++y) png_write_row(png, px.data() + size_t(y) * size_t(w) * size_t(bytesPerPixel));
        png_write_end(png, info);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return ok;
}

// The smaller of the picture with its rows unfiltered and with the cheap
// filters (sub, up) where they help: the generated pictures' flat colours
// and hard edges pack smallest unfiltered, their gradients with sub and
// up; either decodes in half the time or less of libpng's default choice
// (which takes the slow average and Paeth filters too), and the decoding
// is most of the game's start-up.
static bool writePng(const std::string& path, int w, int h, int colourType, int bytesPerPixel,
                     const std::vector<uint8_t>& px, const png_color* palette, int colours) {
    std::vector<uint8_t> none, cheap;
    if (!encodePng(none, w, h, colourType, bytesPerPixel, px, palette, colours, PNG_FILTER_NONE) ||
        !encodePng(cheap, w, h, colourType, bytesPerPixel, px, palette, colours,
                   PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP))
        return false;
    const std::vector<uint8_t>& best = cheap.size() < none.size() ? cheap : none;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(best.data(), 1, best.size(), f) == best.size();
    // fclose writes out what is still buffered, so a full disk may show only here. It stands first
    // so that the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

bool saveRgbPng(const std::vector<uint8_t>& rgb, int w, int h, const std::string& path) {
    return writePng(path, w, h, PNG_COLOR_TYPE_RGB, 3, rgb, nullptr, 0);
}

bool saveGreyPng(const std::vector<uint8_t>& grey, int w, int h, const std::string& path) {
    png_color palette[256];
    // Entry i is the grey i, so the mask bytes serve directly as palette indices, one byte per
    // pixel.
    for (int i = 0; i < 256; ++i) palette[i] = {png_byte(i), png_byte(i), png_byte(i)};
    return writePng(path, w, h, PNG_COLOR_TYPE_PALETTE, 1, grey, palette, 256);
}

static void refuseMissingGlyphs(const Canvas& c, const std::string& path) {
    if (!c.missingGlyphs.empty()) throw std::runtime_error(missingGlyphMessage(path, c.missingGlyphs));
}

bool savePng(const Canvas& c, const std::string& path) {
    // Checked before rgb8, whose own exception could not name the file.
    refuseMissingGlyphs(c, path);
    return saveRgbPng(c.rgb8(), c.w, c.h, path);
}

bool saveJpg(const Canvas& c, const std::string& path, int quality) {
    refuseMissingGlyphs(c, path);
    std::vector<uint8_t> px = c.rgb8();
    // The surface borrows px instead of copying it, so px must outlive it.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), c.w, c.h, 24, c.w * 3, SDL_PIXELFORMAT_RGB24);
    if (!s) return false;
    bool ok = IMG_SaveJPG(s, path.c_str(), quality) == 0;
    SDL_FreeSurface(s);
    return ok;
}

// ---- text ----

Font::Font(const std::string& file) : file_(file) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) return;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, file.c_str(), 0, &face)) {
        FT_Done_FreeType(lib);
        return;
    }
    // Set only once both steps have succeeded. A font whose file did not open has no face: has
    // answers false for it, and advance and glyph do nothing with it.
    lib_ = lib;
    face_ = face;
}

Font::~Font() {
    // The face goes first, because closing the library would release its faces too.
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
    if (lib_) FT_Done_FreeType(static_cast<FT_Library>(lib_));
}

bool Font::has(char32_t ch) const { return face_ && FT_Get_Char_Index(static_cast<FT_Face>(face_), ch) != 0; }

// FreeType wants 64ths of a point, and at 72 dpi a point is a pixel: 12.5 px is passed as 800.
static void setSize(FT_Face f, float px) { FT_Set_Char_Size(f, 0, FT_F26Dot6(px * 64), 72, 72); }

float Font::advance(char32_t ch, float px) const {
    const Font* f = faceFor(ch);
    if (!f->face_) return 0;
    FT_Face face = static_cast<FT_Face>(f->face_);
    // The size is a state of the shared face, so it is set before every load; the last call may
    // have used another one.
    setSize(face, px);
    if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT)) return 0;
    return face->glyph->advance.x / 64.f;
}

float Font::width(const std::u32string& text, float px, float spacing) const {
    float wsum = 0;
    for (char32_t ch : text) wsum += advance(ch, px) + spacing;
    // Spacing stands between characters, not after the last: three advances of 10 with spacing 2
    // make 34.
    return wsum - (text.empty() ? 0 : spacing);
}

void Font::glyph(Mask& into, char32_t ch, int x, int y, float px) const {
    const Font* owner = faceFor(ch);
    if (!owner->face_) return;
    FT_Face f = static_cast<FT_Face>(owner->face_);
    setSize(f, px);
    if (FT_Load_Char(f, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) return;
    const FT_Bitmap& bm = f->glyph->bitmap;
    // y is the baseline and bitmap_top counts upwards from it: with the baseline at 100 and a top
    // of 12, the first row lands at 88.
    int gx = x + f->glyph->bitmap_left, gy = y - f->glyph->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row)
        for (unsigned col = 0; col < bm.width; ++col) {
            int X = gx + int(col), Y = gy + int(row);
            if (X < 0 || Y < 0 || X >= into.w || Y >= into.h) continue;
            float v = bm.buffer[row * bm.pitch + col] / 255.f;
            float& d = into.v[size_t(Y) * into.w + X];
            // The larger value is kept, so a glyph's faint edge cannot erase a neighbour it
            // overlaps.
            d = std::max(d, v);
        }
}

void Font::render(Mask& into, const std::u32string& text, float x, float y, float px, float spacing) const {
    float pen = x;
    for (char32_t ch : text) {
        // Only the drawing position is rounded, not the pen, so errors do not pile up: advances of
        // 10.4 place glyphs at 0, 10 and 21.
        glyph(into, ch, int(std::lround(pen)), int(std::lround(y)), px);
        pen += advance(ch, px) + spacing;
    }
}

void drawText(Canvas& c, const Font& f, const std::u32string& text, float x, float baseline, const TextStyle& st,
              Align align) {
    // A character the face cannot draw would come out as its empty box: note
    // it on the picture, which then refuses to be written.
    for (char32_t ch : text)
        if (!f.covers(ch)) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", unsigned(ch));
            std::string line = std::string(code) + " \"" + utf8(std::u32string(1, ch)) +
                               "\" is missing from the face " + f.file();
            // Each character is noted once per face, however often the text repeats it.
            if (std::find(c.missingGlyphs.begin(), c.missingGlyphs.end(), line) == c.missingGlyphs.end())
                c.missingGlyphs.push_back(line);
        }
    float tw = f.width(text, st.px, st.spacing);
    if (align == Align::Centre) x -= tw / 2;
    if (align == Align::Right) x -= tw;
    Mask m(c.w, c.h);
    f.render(m, text, x, baseline, st.px, st.spacing);
    if (st.shadow > 0) {
        Mask s(c.w, c.h);
        f.render(s, text, x + st.shadow * 0.6f, baseline + st.shadow * 0.6f, st.px, st.spacing);
        // The shadow is thickened before it is blurred, so that it seems cast by the outlined
        // letters and is not hidden beneath the outline.
        dilateMask(s, int(st.outlineWidth));
        blurMask(s, st.shadow);
        c.paint(s, Col{0, 0, 0}, st.shadowOpacity);
    }
    if (st.outlineWidth > 0) {
        // The outline is the whole letter thickened and painted underneath; the fill then covers
        // its inside. It needs a copy, as m must stay thin for that fill.
        Mask o = m;
        dilateMask(o, int(std::ceil(st.outlineWidth)));
        c.paint(o, st.outline);
    }
    if (st.fillShader) c.paint(m, st.fillShader);
    else c.paint(m, st.fill);
}

}  // namespace ag
