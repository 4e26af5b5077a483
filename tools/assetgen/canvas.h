// A small software painter for the generated pictures: float RGBA layers,
// anti-aliased polygon coverage, gradients, noise, blur and text.
#pragma once
#include "formats/utf8.h"
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ag {

struct Col {
    float r = 0, g = 0, b = 0;
    Col operator*(float k) const { return {r * k, g * k, b * k}; }
    Col operator+(const Col& o) const { return {r + o.r, g + o.g, b + o.b}; }
    Col operator-(const Col& o) const { return {r - o.r, g - o.g, b - o.b}; }
};
inline Col rgb(int r, int g, int b) { return {r / 255.f, g / 255.f, b / 255.f}; }
inline Col hex(uint32_t v) { return rgb(int(v >> 16) & 255, int(v >> 8) & 255, int(v) & 255); }
inline Col mix(const Col& a, const Col& b, float t) { return a + (b - a) * t; }
inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float smooth(float e0, float e1, float x) {
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

struct Pt {
    float x = 0, y = 0;
};
using Poly = std::vector<Pt>;

// Outlines built from lines and curves; each closed figure is one polygon.
class Path {
public:
    Path& moveTo(float x, float y);
    Path& lineTo(float x, float y);
    Path& quadTo(float cx, float cy, float x, float y);
    Path& cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    Path& close();
    std::vector<Poly> polys;

private:
    Pt cur_{};
};

Poly rectPoly(float x, float y, float w, float h);
Poly ellipsePoly(float cx, float cy, float rx, float ry, int segments = 72);
Poly roundRectPoly(float x, float y, float w, float h, float r);
// A stroke of width w along a polyline, as one quad per segment plus round joints.
std::vector<Poly> strokePolys(const Poly& line, float w, bool roundJoins = true);
Poly transform(const Poly& p, float ox, float oy, float sx, float sy, float angle = 0);

// Coverage 0..1 for each pixel of a w x h area (non-zero winding).
struct Mask {
    int w = 0, h = 0;
    std::vector<float> v;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the area that may be non-zero
    Mask() = default;
    Mask(int w_, int h_) : w(w_), h(h_), v(size_t(w_) * h_, 0.f), x1(w_), y1(h_) {}
    void full() { x0 = 0, y0 = 0, x1 = w, y1 = h; }
    float at(int x, int y) const { return (x < 0 || y < 0 || x >= w || y >= h) ? 0.f : v[size_t(y) * w + x]; }
};
Mask coverage(int w, int h, const std::vector<Poly>& polys);
inline Mask coverage(int w, int h, const Poly& p) { return coverage(w, h, std::vector<Poly>{p}); }
void blurMask(Mask& m, float radius);
void dilateMask(Mask& m, int radius);

// Hash-based value noise (fixed seeds: same output on every build).
float hash2(int x, int y, uint32_t seed);
float valueNoise(float x, float y, uint32_t seed);
float fbm(float x, float y, uint32_t seed, int octaves = 4);

enum class Blend { Normal, Add, Multiply, Screen };
using Shader = std::function<Col(float x, float y)>;

// Premultiplied RGBA picture.
class Canvas {
public:
    Canvas(int w, int h);
    int w, h;
    std::vector<float> r, g, b, a;

    void fill(const Shader& s);
    void fill(const Col& c) {
        fill([c](float, float) { return c; });
    }
    void paint(const Mask& m, const Shader& s, float opacity = 1.f, Blend mode = Blend::Normal);
    void paint(const Mask& m, const Col& c, float opacity = 1.f, Blend mode = Blend::Normal) {
        paint(m, [c](float, float) { return c; }, opacity, mode);
    }
    void shape(const std::vector<Poly>& p, const Col& c, float opacity = 1.f, Blend mode = Blend::Normal) {
        paint(coverage(w, h, p), c, opacity, mode);
    }
    void shape(const Poly& p, const Col& c, float opacity = 1.f, Blend mode = Blend::Normal) {
        paint(coverage(w, h, p), c, opacity, mode);
    }
    void shape(const std::vector<Poly>& p, const Shader& s, float opacity = 1.f, Blend mode = Blend::Normal) {
        paint(coverage(w, h, p), s, opacity, mode);
    }
    void shape(const Poly& p, const Shader& s, float opacity = 1.f, Blend mode = Blend::Normal) {
        paint(coverage(w, h, p), s, opacity, mode);
    }
    // Soft shadow / glow: blurred coverage of the shape.
    void soft(const std::vector<Poly>& p, float radius, const Col& c, float opacity, Blend mode = Blend::Normal);
    // Light: adds an elliptical falloff.
    void glow(float cx, float cy, float rx, float ry, const Col& c, float strength);
    // Draws another canvas over this one at (x, y).
    void draw(const Canvas& src, int x, int y, float opacity = 1.f);
    // Per-pixel function over the whole canvas.
    void apply(const std::function<void(int x, int y, Col& c)>& f);
    void vignette(float strength);
    void grain(float amount, uint32_t seed);
    Col at(int x, int y) const;

    // Characters drawText could not find in the face it drew with (nor in
    // that face's fallback), one line each ("U+FF0F "／" ... face ..."). They
    // travel with draw() and scaled(), and a picture that holds any is never
    // written: savePng and saveJpg throw, naming the picture.
    std::vector<std::string> missingGlyphs;

    // 8-bit RGB, row-major, alpha flattened onto black; throws on missing glyphs.
    std::vector<uint8_t> rgb8() const;
    Canvas scaled(int nw, int nh) const;
};

bool savePng(const Canvas& c, const std::string& path);
bool saveJpg(const Canvas& c, const std::string& path, int quality = 90);
bool saveRgbPng(const std::vector<uint8_t>& rgb, int w, int h, const std::string& path);
// One byte a pixel, saved as a picture of 256 greys (a third of the pixels
// of the same picture in colour to decode).
bool saveGreyPng(const std::vector<uint8_t>& grey, int w, int h, const std::string& path);

// Text through FreeType.
class Font {
public:
    explicit Font(const std::string& file);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    bool ok() const { return face_ != nullptr; }
    bool has(char32_t ch) const;
    // This face or its fallback has the character.
    bool covers(char32_t ch) const { return has(ch) || (fallback_ && fallback_->has(ch)); }
    const std::string& file() const { return file_; }
    // Characters this face lacks are taken from the fallback face.
    void setFallback(const Font* f) { fallback_ = f; }
    // Width of the text in pixels at a pixel size.
    float width(const std::u32string& text, float px, float spacing = 0) const;
    // Coverage of the text with its baseline starting at (x, y).
    void render(Mask& into, const std::u32string& text, float x, float y, float px, float spacing = 0) const;
    // Coverage of one glyph bitmap with origin at (x, y) (baseline y).
    void glyph(Mask& into, char32_t ch, int x, int y, float px) const;

private:
    std::string file_;
    void* lib_ = nullptr;
    void* face_ = nullptr;
    const Font* fallback_ = nullptr;
    const Font* faceFor(char32_t ch) const { return (!has(ch) && fallback_ && fallback_->has(ch)) ? fallback_ : this; }
    float advance(char32_t ch, float px) const;
};

using vm::utf32;
using vm::utf8;

// Text helpers for pictures: fill, optional outline and shadow.
struct TextStyle {
    float px = 32;
    Col fill{1, 1, 1};
    Col outline{0, 0, 0};
    float outlineWidth = 0;  // pixels
    float shadow = 0;        // blur radius of a drop shadow, 0 none
    float shadowOpacity = 0.6f;
    float spacing = 0;
    Shader fillShader;       // overrides fill when set
};
enum class Align { Left, Centre, Right };
void drawText(Canvas& c, const Font& f, const std::u32string& text, float x, float baseline, const TextStyle& st,
              Align align = Align::Left);

}  // namespace ag
