/*
 * Draws people, goblins, props and scenery from polygons computed in code. drawPerson and
 * drawGoblin paint a figure back to front onto a layer of the canvas's size, then add rim light,
 * scale the colours by the scene's light and put the layer on the canvas in one step. Sizes are
 * given in body units and turned into pixels from the figure's height and foot position; headOf
 * runs the same layout, so it agrees with the painted head. Within a figure the paint order
 * decides what covers what. The set pieces further down paint straight onto the canvas they are
 * given, and those that vary take a seed.
 */
#include "tools/assetgen/figures.h"

#include <algorithm>
#include <cmath>

namespace ag {

namespace {

constexpr float kPi = 3.14159f;

// An xorshift generator, so a seed fixes the sequence of numbers. The seed is multiplied and
// offset first because xorshift is stuck at a state of zero: seed 0 starts at 2891336453 instead.
// Neighbouring seeds also start far apart.
struct Rand {
    uint32_t s;
    explicit Rand(uint32_t seed) : s(seed * 747796405u + 2891336453u) {}
    // Takes the low 24 bits, which a float holds exactly, and divides by the largest such value,
    // so the result runs from 0 to 1 with both ends possible. Code that turns it into an array
    // index must allow for an exact 1. Each call advances the state, so an added or removed call
    // changes what is drawn after it.
    float next() {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        return (s & 0xFFFFFF) / float(0xFFFFFF);
    }
    float range(float a, float b) { return a + (b - a) * next(); }
};

Pt operator+(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
Pt operator-(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
Pt operator*(Pt a, float k) { return {a.x * k, a.y * k}; }
Pt lerp(Pt a, Pt b, float t) { return a + (b - a) * t; }
float len(Pt a) { return std::sqrt(a.x * a.x + a.y * a.y); }
// A vector too short to have a direction gives {0, 1}, straight down in pixel space, instead of a
// division by zero. capsule relies on this when two neighbouring points coincide.
Pt unit(Pt a) {
    float l = len(a);
    return l < 1e-6f ? Pt{0, 1} : a * (1 / l);
}

// Points along a quadratic curve from a to b, bent towards c (end points included).
Poly bez(Pt a, Pt c, Pt b, int n = 10) {
    // Gives n + 1 points, as t runs from 0 to 1 inclusive: the default n = 10 yields 11. The curve
    // is only pulled towards c and does not reach it; through() below moves the control point so
    // that the middle is reached.
    Poly p;
    for (int i = 0; i <= n; ++i) {
        float t = float(i) / n, u = 1 - t;
        p.push_back({u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y});
    }
    return p;
}
// The curve from a to b that passes through m at its middle.
Poly through(Pt a, Pt m, Pt b, int n = 10) { return bez(a, m * 2 - (a + b) * 0.5f, b, n); }
// Joins outline pieces. By default the first point of `more` is dropped whenever `to` already has
// points, whatever its value, because a following curve normally starts where the last one ended
// and would leave a doubled point. Pass false when the new piece starts somewhere else and its
// first point is needed. `more` must not be empty when its first point is skipped.
void append(Poly& to, const Poly& more, bool skipFirst = true) {
    to.insert(to.end(), more.begin() + (skipFirst && !to.empty() ? 1 : 0), more.end());
}

// One closed outline round a chain of points with a width at each point:
// a limb, a strand of hair, a tail.
Poly capsule(const std::vector<Pt>& pts, const std::vector<float>& widths, bool roundEnds = true) {
    // Needs at least two points and one width per point. Widths are full widths in the units of
    // the points, so half goes to either side of the chain.
    const size_t n = pts.size();
    std::vector<Pt> nrm(n);
    std::vector<float> k(n, 1.f);
    for (size_t i = 0; i < n; ++i) {
        Pt d;
        if (i == 0) d = unit(pts[1] - pts[0]);
        else if (i == n - 1) d = unit(pts[n - 1] - pts[n - 2]);
        else {
            Pt d0 = unit(pts[i] - pts[i - 1]), d1 = unit(pts[i + 1] - pts[i]);
            d = unit(d0 + d1);
            float c = d0.x * d.x + d0.y * d.y;
            // At a bend, half the width measured along the averaged normal would pinch the limb,
            // so it is stretched by 1 / cos of half the turn. A right-angle bend has c = 0.71 and
            // k = 1.41. A turn of 120 degrees has c = 0.5 and would need 2, but is cut to 1.5 so
            // that sharp elbows and knees do not grow spikes.
            k[i] = std::min(1.5f, 1 / std::max(0.3f, c));
        }
        nrm[i] = {-d.y, d.x};
    }
    Poly out;
    // The outline goes out along one side, round the last point, back along the other side and
    // round the first point. The second run has to go backwards, or the polygon would cross
    // itself.
    for (size_t i = 0; i < n; ++i) out.push_back(pts[i] + nrm[i] * (widths[i] * 0.5f * k[i]));
    // Half a circle from the normal `from`, turning through the direction that points away from
    // the chain. j runs from 1 to 7 because the two end points of the half circle are already in
    // the side runs.
    auto cap = [&](Pt c, Pt from, float r) {
        float a0 = std::atan2(from.y, from.x);
        for (int j = 1; j < 8; ++j) {
            float a = a0 - kPi * j / 8;
            out.push_back({c.x + std::cos(a) * r, c.y + std::sin(a) * r});
        }
    };
    if (roundEnds) cap(pts[n - 1], nrm[n - 1], widths[n - 1] * 0.5f);
    for (size_t i = n; i-- > 0;) out.push_back(pts[i] - nrm[i] * (widths[i] * 0.5f * k[i]));
    if (roundEnds) cap(pts[0], nrm[0] * -1, widths[0] * 0.5f);
    return out;
}

// Coverage of a shape limited to the coverage of another (an iris inside its eye).
Mask clipped(int w, int h, const std::vector<Poly>& shape, const Mask& clip) {
    // Multiplies the two coverages pixel by pixel, so soft edges of both survive. Only the box
    // that the mask m marks as filled is visited. `clip` has to be made for the same w and h, as
    // the callers here do with their layer's size.
    Mask m = coverage(w, h, shape);
    for (int y = m.y0; y < m.y1; ++y)
        for (int x = m.x0; x < m.x1; ++x) m.v[size_t(y) * w + x] *= clip.at(x, y);
    return m;
}

// Rim light where the figure's edge faces the light.
void rimLight(Canvas& layer, float lightX, const Col& rim, float strength) {
    // A light from nearly straight ahead (below 0.05 to either side) gives no rim, as there is no
    // side for it to fall on.
    if (strength <= 0 || std::abs(lightX) < 0.05f) return;
    int off = lightX >= 0 ? 3 : -3;
    std::vector<float> alpha = layer.a;
    for (int y = 0; y < layer.h; ++y)
        for (int x = 0; x < layer.w; ++x) {
            size_t i = size_t(y) * layer.w + x;
            if (alpha[i] < 0.5f) continue;
            int nx = x + off;
            // Looks three pixels towards the light. If the layer is empty there, this pixel lies
            // on the lit edge; deep inside the figure the neighbour's alpha is 1, `outside` is 0
            // and nothing is added. Beyond the canvas counts as empty, so a figure cut by the
            // picture's border gets a rim there too.
            float outside = (nx < 0 || nx >= layer.w) ? 1 : 1 - alpha[size_t(y) * layer.w + nx];
            if (outside <= 0) continue;
            // With lightX 0.8, strength 0.5, a solid pixel and an empty neighbour, k is 0.4, so
            // 0.4 of the rim colour is added. The pixel's own alpha keeps soft edges from glowing
            // more than they cover.
            float k = outside * strength * std::abs(lightX) * alpha[i];
            layer.r[i] += rim.r * k, layer.g[i] += rim.g * k, layer.b[i] += rim.b * k;
        }
}

// Lighting of a finished figure layer: overall brightness and colour of the light.
void lightLayer(Canvas& layer, float light, const Col& tint) {
    // Changes colours and leaves alpha alone, so the silhouette stays as painted. It works on the
    // whole layer and therefore has to run after the last part; the rim light added before it is
    // scaled as well.
    for (size_t i = 0; i < layer.r.size(); ++i) {
        if (layer.a[i] <= 0) continue;
        layer.r[i] *= light * tint.r, layer.g[i] *= light * tint.g, layer.b[i] *= light * tint.b;
    }
}

// Paints cel-shaded, outlined parts of one figure onto its layer.
struct Ink {
    // A reference to the layer being painted: the layer must outlive the Ink, and moving or
    // copying the owner of both would leave this pointing at the old one.
    Canvas& L;
    // The sign of lightX tells the lit side and its size how far the shade creeps in. ambient
    // scales the shaded tone, and lineW is the outline width in pixels.
    float lightX, ambient, lineW;

    // Two tones, lit and shaded, split along the part's far side from the light.
    Shader cel(const Col& base, float cx, float hw) const {
        // In the shader t runs from -1 to 1 across the part and grows towards the light, so one
        // formula serves both light directions.
        const float side = lightX >= 0 ? 1.f : -1.f;
        // The border between the tones lies at t = -0.85 for a frontal light and moves to -0.15
        // for a full side light. At lightX 0.5 it is -0.5, which leaves the quarter of the part
        // farthest from the light in shade.
        const float edge = -0.85f + 0.7f * std::min(1.f, std::abs(lightX));
        // The shade is cooler than the base colour because blue is dimmed least: at ambient 0.7
        // red is scaled by about 0.64, green by 0.67 and blue by 0.76.
        const Col shade{base.r * ambient * 0.92f, base.g * ambient * 0.95f, base.b * std::min(1.f, ambient * 1.08f)};
        // Holds copies of the values it uses, so the shader stays valid after this call; frontHair
        // keeps one and wraps it in another.
        return [=](float x, float) {
            float t = (x - cx) / hw * side;
            float k = smooth(edge - 0.08f, edge + 0.08f, t);
            return mix(shade, base * (1.f + 0.05f * t), k);
        };
    }
    // Takes the horizontal extent over the whole list, so a part made of several polygons is
    // shaded as one form, not piece by piece. The half width is at least 1 because cel divides by
    // it; an empty list gives centre 0 and half width 1.
    static void bounds(const std::vector<Poly>& ps, float& cx, float& hw) {
        float x0 = 1e9f, x1 = -1e9f;
        for (const Poly& p : ps)
            for (const Pt& q : p) x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
        cx = (x0 + x1) / 2, hw = std::max(1.f, (x1 - x0) / 2);
    }
    // Lines are a dark version of the part's own colour drawn towards one dark brown, so they suit
    // their part and still look alike over the figure.
    Col lineOf(const Col& base) const { return mix(base * 0.32f, rgb(38, 24, 30), 0.45f); }
    // strokePolys is given an open line, so the first point is repeated to close the loop. Each
    // polygon must have at least one point for front() to be valid.
    void outline(const std::vector<Poly>& ps, const Col& col, float width) const {
        std::vector<Poly> strokes;
        for (const Poly& p : ps) {
            Poly loop = p;
            loop.push_back(p.front());
            auto s = strokePolys(loop, width, false);
            strokes.insert(strokes.end(), s.begin(), s.end());
        }
        L.shape(strokes, col);
    }
    // Fill first, line second, so that half of the line is not covered by its own fill. A part
    // painted later hides the lines of earlier ones where they overlap, which is how joints
    // between limbs and clothes disappear. lineK scales the line; 0 leaves it out.
    void part(const std::vector<Poly>& ps, const Col& base, float lineK = 1.f) const {
        float cx, hw;
        bounds(ps, cx, hw);
        L.shape(ps, cel(base, cx, hw));
        if (lineK > 0) outline(ps, lineOf(base), lineW * lineK);
    }
    void part(const Poly& p, const Col& base, float lineK = 1.f) const { part(std::vector<Poly>{p}, base, lineK); }
    // A part shaded as if it were part of a wider form centred at cx.
    void partAt(const std::vector<Poly>& ps, const Col& base, float cx, float hw, float lineK = 1.f) const {
        // Same as part(), except that the caller gives the centre and half width, so the shade
        // border does not depend on the polygons' own extent.
        L.shape(ps, cel(base, cx, hw));
        if (lineK > 0) outline(ps, lineOf(base), lineW * lineK);
    }
    void flat(const std::vector<Poly>& ps, const Col& col, float opacity = 1.f) const { L.shape(ps, col, opacity); }
    void flat(const Poly& p, const Col& col, float opacity = 1.f) const { L.shape(p, col, opacity); }
    void stroke(const Poly& line, float width, const Col& col, float opacity = 1.f) const {
        L.shape(strokePolys(line, width, true), col, opacity);
    }
};

// ---- people ----

struct Body {
    // Measured in head heights. Names ending in Y are heights above the feet; shoulderW, bustW,
    // waistW, hipW and neckW are half widths, used as plus and minus from the centre line.
    float total, shoulderY, shoulderW, chestY, bustW, waistY, waistW, hipY, hipW, crotchY, kneeY, ankleY;
    // Unlike the trunk, the limb widths here are full widths, as capsule expects, while handR is a
    // radius. upperArm and foreArm are used just as a sum, to scale the arm poses.
    float upperArm, foreArm, armW, foreW, thighW, kneeW, calfW, ankleW, neckW, handR, footL;
    bool female;
};

// Proportions in head heights. Arms and hands are drawn a little heavier
// than life so they still read at the size of a figure in a scene.
Body bodyOf(Build b) {
    // The values fill Body strictly in the order of its fields, so a field added or moved there
    // has to be changed in all five rows.
    switch (b) {
        case Build::Girl:
            return {6.2f, 4.95f, 0.56f, 4.5f, 0.48f, 3.95f, 0.32f, 3.45f, 0.5f, 3.15f, 1.75f, 0.2f,
                    1.0f, 0.92f, 0.25f, 0.2f, 0.33f, 0.2f, 0.21f, 0.12f, 0.12f, 0.13f, 0.3f, true};
        case Build::Woman:
            return {6.7f, 5.4f, 0.6f, 4.9f, 0.52f, 4.3f, 0.34f, 3.75f, 0.54f, 3.4f, 1.9f, 0.2f,
                    1.1f, 1.0f, 0.25f, 0.2f, 0.35f, 0.21f, 0.22f, 0.12f, 0.12f, 0.14f, 0.31f, true};
        case Build::Man:
            return {7.0f, 5.65f, 0.86f, 5.1f, 0.74f, 4.35f, 0.52f, 3.8f, 0.55f, 3.5f, 2.0f, 0.22f,
                    1.25f, 1.12f, 0.34f, 0.28f, 0.42f, 0.27f, 0.28f, 0.16f, 0.2f, 0.17f, 0.36f, false};
        case Build::Boy:
            return {5.4f, 4.3f, 0.52f, 3.95f, 0.46f, 3.45f, 0.36f, 3.0f, 0.42f, 2.75f, 1.5f, 0.18f,
                    0.85f, 0.8f, 0.23f, 0.2f, 0.3f, 0.19f, 0.2f, 0.12f, 0.13f, 0.14f, 0.28f, false};
        case Build::Elder:
            return {7.0f, 5.6f, 0.95f, 5.05f, 0.84f, 4.35f, 0.62f, 3.8f, 0.62f, 3.5f, 2.0f, 0.22f,
                    1.25f, 1.12f, 0.36f, 0.3f, 0.44f, 0.28f, 0.29f, 0.17f, 0.22f, 0.17f, 0.37f, false};
    }
    // Reached for a value outside the enum. Girl is handled by the switch, so the call does not
    // repeat itself.
    return bodyOf(Build::Girl);
}

// How far the upper body comes down when the person sits.
float dropOf(const Person& p, const Body& b) {
    // Brings the crotch to 0.35 head heights above the floor. For a Girl that is 3.15 - 0.35 = 2.8
    // head heights; the other leg poses are not lowered at all.
    if (p.legs == Legs::KneesUp) return b.crotchY - 0.35f;
    return 0;
}

struct Layout {
    Body b;
    float s;     // pixels per head height
    float drop;  // head heights the upper body is lowered
    Pt head;     // face centre in pixels
};

// The one place where position and scale are worked out. The painter and headOf both use it, so a
// change here moves the drawn head and the reported one together.
Layout layoutOf(const Person& p) {
    Layout l;
    l.b = bodyOf(p.build);
    // height is the standing height, also for a sitting person, so sitting down does not shrink
    // the figure. A Girl of 620 pixels has 620 / 6.2 = 100 pixels per head height.
    l.s = p.height / l.b.total;
    l.drop = dropOf(p, l.b);
    // The face centre is 0.52 below the top of the standing figure, matching the skull drawn in
    // head(). For the Girl above it is 5.68 head heights, or 568 pixels, over footY; with the
    // knees up, 5.68 - 2.8 = 2.88, or 288 pixels.
    const float faceY = l.b.total - 0.52f - l.drop;
    l.head = {p.x, p.footY - faceY * l.s};
    return l;
}

// Arm pose: elbow and wrist relative to the shoulder, in head heights for
// an arm of length 1.92, x outwards.
void armTargets(Arm a, Pt& e, Pt& w) {
    // y points up here and x away from the body, so one table serves both arms once the caller
    // multiplies x by the side. There is no default case: a new pose needs its own line, as e and
    // w are otherwise left as the caller had them.
    switch (a) {
        case Arm::Down: e = {0.12f, -0.98f}, w = {0.17f, -1.85f}; break;
        case Arm::Hip: e = {0.52f, -0.72f}, w = {0.1f, -1.18f}; break;
        case Arm::Chest: e = {0.2f, -0.96f}, w = {-0.4f, -0.62f}; break;
        case Arm::Clasp: e = {0.16f, -0.98f}, w = {-0.42f, -0.95f}; break;
        case Arm::Up: e = {0.35f, 0.86f}, w = {0.5f, 1.78f}; break;
        case Arm::Reach: e = {0.66f, -0.62f}, w = {1.28f, -0.98f}; break;
        case Arm::Wave: e = {0.72f, -0.4f}, w = {0.9f, 0.48f}; break;
        case Arm::Fist: e = {0.34f, -0.92f}, w = {-0.06f, -0.42f}; break;
        case Arm::Cross: e = {0.3f, -0.86f}, w = {-0.62f, -0.66f}; break;
        case Arm::Hold: e = {0.24f, -0.92f}, w = {0.02f, -1.38f}; break;
        case Arm::OnWall: e = {0.72f, -0.15f}, w = {1.1f, 0.45f}; break;
        // These targets count while the person is not sitting with the knees up; in that pose
        // arm() puts elbow and wrist at the knee instead.
        case Arm::Knee:
        case Arm::Hug: e = {0.34f, -0.8f}, w = {0.62f, -1.42f}; break;
    }
}

// Paints one person, once: the layer L collects the parts and is not cleared. Members are
// initialised in the order they are declared, so L must stay above ink, which refers to it, and
// lay above b and s, which are copied from it. The person and the canvas are held by reference and
// must outlive the painter.
struct PersonPainter {
    const Person& p;
    Canvas& c;
    Canvas L;
    Layout lay;
    Body b;
    float s;
    Ink ink;

    PersonPainter(const Person& person, Canvas& canvas)
        : p(person), c(canvas), L(canvas.w, canvas.h), lay(layoutOf(person)), b(lay.b), s(lay.s),
          ink{L, person.lightX, person.ambient, std::max(1.f, lay.s * 0.026f) * person.line} {}

    // Body space: x right, y up from the feet, in head heights.
    Pt P(float dx, float dy) const { return {p.x + dx * s, p.footY - dy * s}; }
    // Upper-body space: the same, lowered when kneeling or sitting.
    Pt U(float dx, float dy) const { return P(dx, dy - lay.drop); }
    // Turns a list of body coordinates into pixels through U, so the garments drawn with it come
    // down with a sitting body. Points that belong to the floor or the knees go through P instead.
    Poly polyU(std::initializer_list<std::pair<float, float>> pts) const {
        Poly q;
        for (auto& [x, y] : pts) q.push_back(U(x, y));
        return q;
    }
    // Head space: x right, y down, 1 = the head's height, origin at the face centre.
    Pt H(float hx, float hy) const {
        // Turns the point about the face centre by the tilt, then scales and moves it. y points
        // down, so a positive tilt leans the head clockwise on the screen. lay.head already
        // contains the drop, so head code needs no correction for sitting.
        const float cs = std::cos(p.tilt), sn = std::sin(p.tilt);
        const float x = hx * s, y = hy * s;
        return {lay.head.x + x * cs - y * sn, lay.head.y + x * sn + y * cs};
    }
    Pt H(Pt q) const { return H(q.x, q.y); }
    Poly toH(const Poly& q) const {
        Poly o;
        for (const Pt& v : q) o.push_back(H(v));
        return o;
    }
    // The ellipse is made in head space and its points are turned afterwards, so it tilts with the
    // head; ellipsePoly with pixel values would stay upright.
    Poly ellH(float cx, float cy, float rx, float ry, int n = 32) const { return toH(ellipsePoly(cx, cy, rx, ry, n)); }

    // A negative red marks a sleeve colour that was not set; the sleeves then take the colour of
    // the top.
    Col sleeveCol() const { return p.outfit.sleeveCol.r >= 0 ? p.outfit.sleeveCol : p.outfit.top; }
    // Shared by legs() and arm(), so the hands of a sitting person meet the knees that were drawn.
    Pt kneeUp(int side) const { return P(side * 0.36f, b.kneeY + 0.05f); }
    bool skirted() const {
        auto l = p.outfit.lower;
        return l == Lower::Skirt || l == Lower::LongSkirt || l == Lower::Hakama;
    }

    void draw();
    void backLayer();
    void legs();
    void lowerGarment();
    void torso();
    void overGarments();
    void arms();
    void arm(int side, Arm a);
    void hand(Pt wrist, Pt dir, bool fist, int side);
    void prop();
    void head();
    void backHair();
    void frontHair();
    void faceFeatures();
    void eye(int side, Eyes e);
    void hat();
};

// The order is the layering: back pieces, legs, lower garment, torso, over-garments, prop, arms,
// head. The prop comes before the arms so that the hand closes over its grip, and the head comes
// late so that hair, chin and hat lie over the collar.
void PersonPainter::draw() {
    backLayer();
    // sitting with the knees drawn up, the legs are in front of the body
    const bool kneesUp = p.legs == Legs::KneesUp;
    if (!kneesUp) legs(), lowerGarment();
    torso();
    overGarments();
    if (kneesUp) legs(), lowerGarment();
    if (p.prop != Prop::None) prop();
    arms();
    head();
    // The rim is added before the lighting, so in a dark scene it is dimmed and tinted with the
    // figure. Both need the finished layer, since the rim is found from the figure's outer edge.
    rimLight(L, p.lightX, p.rim, p.rimStrength);
    lightLayer(L, p.light, p.tint);
    c.draw(L, 0, 0);
}

// Everything behind the body: a cape or the back of a coat, long hair, a tail.
void PersonPainter::backLayer() {
    const Outfit& o = p.outfit;
    if (o.cape) {
        // The cape is drawn in upper-body space, which sinks when sitting, so the hem is raised
        // enough to stay 0.3 above the floor. A standing Girl gets 1.75 - 0.3 = 1.45; sitting, 0.3
        // + 2.8 = 3.1, which polyU lowers back to 0.3.
        float hem = std::max(b.kneeY - 0.3f, 0.3f + lay.drop);
        Poly cape = polyU({{-b.shoulderW + 0.05f, b.shoulderY + 0.05f}, {b.shoulderW - 0.05f, b.shoulderY + 0.05f},
                           {b.shoulderW + 0.55f, hem}, {0.0f, hem - 0.15f}, {-b.shoulderW - 0.55f, hem}});
        ink.part(cape, o.capeCol * 0.8f);
    }
    if (o.robe) {
        // Adding the drop cancels what polyU takes away, so the hem hangs just above the ankles
        // whether the person stands or sits. overGarments uses the same sum for the front panels,
        // and the two must match.
        float hem = b.ankleY + 0.3f + lay.drop;
        Poly back = polyU({{-b.shoulderW, b.shoulderY}, {b.shoulderW, b.shoulderY}, {b.hipW + 0.35f, hem}, {-b.hipW - 0.35f, hem}});
        ink.part(back, o.robeCol * 0.7f);
    }
    backHair();
    if (p.catTail) {
        // Two curves make the tail: out to the side and up, then a short hook at the tip. The
        // second starts where the first ends, and append drops the shared point, leaving 11 + 4 =
        // 15 points.
        Poly curve = through(U(0.3f, b.hipY - 0.2f), U(1.2f, b.hipY - 0.5f), U(1.15f, b.hipY + 0.9f), 10);
        append(curve, through(U(1.15f, b.hipY + 0.9f), U(1.05f, b.hipY + 1.3f), U(0.85f, b.hipY + 1.25f), 4));
        std::vector<float> w(curve.size());
        // One width per point of the joined curve, thinning from 0.17 to about 0.12 head heights
        // at the tip.
        for (size_t i = 0; i < w.size(); ++i) w[i] = (0.17f - 0.05f * i / w.size()) * s;
        ink.part(capsule(curve, w), p.hair.col);
    }
}

void PersonPainter::legs() {
    const Outfit& o = p.outfit;
    // Bare skin is the fallback, stockings replace it, and trousers replace both.
    Col legCol = o.stockings ? o.stockingCol : p.skin;
    const bool trousers = o.lower == Lower::Trousers;
    if (trousers) legCol = o.lowerCol;
    const float hx = b.hipW * 0.45f, hy = b.crotchY + 0.2f;
    // Draws the shoe over the end of the leg, pushed outwards so the feet turn apart. Boots add a
    // shaft from 0.7 head heights above the ankle, painted last so that it covers the shin.
    auto foot = [&](Pt ankle, int side) {
        Pt toe = ankle + Pt{side * b.footL * 0.25f * s, 0.1f * s};
        Col shoe = o.barefoot ? p.skin : o.shoes;
        ink.part(ellipsePoly(toe.x, toe.y, b.footL * 0.55f * s, 0.12f * s, 24), shoe);
        if (o.boots) ink.part(capsule({ankle + Pt{0, -0.7f * s}, ankle}, {b.calfW * 1.15f * s, b.ankleW * 1.5f * s}), o.shoes);
    };
    if (p.legs == Legs::KneesUp) {
        // shins upright in front of the body, knees at the top, the thighs
        // hidden behind them
        for (int side : {-1, 1}) {
            Pt knee = kneeUp(side), ankle = P(side * 0.4f, 0.22f);
            // Under a skirt the shins are left out and the feet alone are drawn; lowerGarment,
            // which runs right after, drapes the cloth down to the floor in their place.
            if (!skirted()) {
                ink.part(capsule({knee, ankle}, {b.kneeW * 1.25f * s, b.ankleW * s}), legCol);
                ink.part(ellipsePoly(knee.x, knee.y, b.kneeW * 0.75f * s, b.kneeW * 0.7f * s, 24), legCol);
            }
            foot(ankle, side);
        }
        return;
    }
    for (int side : {-1, 1}) {
        float kx = 0.22f, ax = 0.2f;
        if (p.legs == Legs::Apart) kx = 0.38f, ax = 0.56f;
        // Knees and ankles are measured from the ground. The hip goes through U, but in these
        // poses the drop is 0, so the leg keeps its length.
        Pt hip = U(side * hx, hy), knee = P(side * kx, b.kneeY), ankle = P(side * ax, b.ankleY);
        ink.part(capsule({hip, knee, ankle}, {b.thighW * s, b.kneeW * s, b.ankleW * s}), legCol);
        // A faint darker wedge at the knee suggests a crease: it narrows from 0.4 of the knee's
        // width to one pixel, at half opacity and without an outline.
        if (trousers) ink.flat(capsule({knee + Pt{0, -0.1f * s}, knee + Pt{0, 0.1f * s}}, {b.kneeW * 0.4f * s, 1}), legCol * 0.8f, 0.5f);
        foot(ankle, side);
    }
}

void PersonPainter::lowerGarment() {
    const Outfit& o = p.outfit;
    const float wy = b.waistY, ww = b.waistW + 0.02f;
    // Gives 2 * tips + 1 points in body units with y up, still to be passed through P. The sine
    // lets the hem sag 0.06 in the middle. Odd points are raised: by 0.03 for a soft wave, or by
    // 0.12 against 0.02 down when torn. With 6 tips there are 13 points.
    auto hemLine = [&](float y, float half, int tips, bool torn) {
        // a hem from right to left, gently curved, ragged when torn
        Poly h;
        for (int i = 0; i <= tips * 2; ++i) {
            float t = float(i) / (tips * 2);
            float x = half - 2 * half * t;
            float dy = -0.06f * std::sin(t * kPi) + (torn ? ((i % 2) ? 0.12f : -0.02f) : ((i % 2) ? 0.03f : 0.f));
            h.push_back({x, y + dy});
        }
        return h;
    };
    // The waist and hip points sink with the body while the hem is measured from the ground. The
    // outline goes along the waist to the right, down, and back along the hem, which is why
    // hemLine runs from right to left.
    auto skirt = [&](float hemY, float hemHalf, const Col& col) {
        Poly q;
        q.push_back(U(-ww, wy));
        q.push_back(U(ww, wy));
        q.push_back(U(b.hipW + 0.04f, b.hipY - 0.1f));
        for (const Pt& h : hemLine(hemY, hemHalf, 6, o.torn)) q.push_back(P(h.x, h.y));
        q.push_back(U(-b.hipW - 0.04f, b.hipY - 0.1f));
        ink.part(q, col);
        // folds
        for (float fx : {-0.45f, 0.0f, 0.45f}) {
            // The folds fan out: they start within the waist and end at the same fraction of 0.8
            // of the hem's half width, so they follow the flare and stay inside the skirt.
            Poly f = {U(fx * ww, wy - 0.3f), P(fx * hemHalf * 0.8f, hemY + 0.08f)};
            ink.stroke(f, std::max(1.f, ink.lineW * 0.6f), col * 0.62f, 0.6f);
        }
    };
    switch (o.lower) {
        case Lower::Skirt:
        case Lower::LongSkirt:
        case Lower::Hakama: {
            float hemY = o.lower == Lower::Skirt ? b.kneeY - 0.05f : b.ankleY + 0.3f;
            // flare multiplies the whole half width, hips included, so values below 1 can make the
            // hem narrower than the hips. The drape of the sitting pose does not use it.
            float half = (b.hipW + (o.lower == Lower::LongSkirt || o.lower == Lower::Hakama ? 0.55f : 0.38f)) * o.flare;
            if (p.legs == Legs::KneesUp) {
                // the skirt drapes over the knees down to the floor
                Poly q = {U(-b.hipW - 0.08f, b.hipY + 0.1f), U(b.hipW + 0.08f, b.hipY + 0.1f)};
                append(q, through(P(0.7f, b.kneeY - 0.15f), P(0.84f, 0.8f), P(0.86f, 0.08f), 6));
                for (const Pt& h : hemLine(0.08f, 0.86f, 5, o.torn)) q.push_back(P(h.x, h.y));
                append(q, through(P(-0.86f, 0.08f), P(-0.84f, 0.8f), P(-0.7f, b.kneeY - 0.15f), 6));
                ink.part(q, o.lowerCol * 0.9f);
                // The lit top of the cloth, painted over the darker drape. Its two humps lie at x
                // = -0.36 and 0.36, where kneeUp puts the knees, and dip between them.
                Poly knees = through(P(-0.72f, b.kneeY - 0.1f), P(-0.36f, b.kneeY + 0.26f), P(0, b.kneeY + 0.02f), 8);
                append(knees, through(P(0, b.kneeY + 0.02f), P(0.36f, b.kneeY + 0.26f), P(0.72f, b.kneeY - 0.1f), 8));
                append(knees, {P(0.82f, 0.1f), P(-0.82f, 0.1f)});
                ink.part(knees, o.lowerCol);
                ink.stroke({P(0, b.kneeY), P(0, 0.15f)}, std::max(1.f, ink.lineW * 0.7f), o.lowerCol * 0.55f, 0.7f);
                break;
            }
            skirt(hemY, half, o.lowerCol);
            if (o.lower == Lower::Hakama) {
                // When standing, this dark centre line is what sets Hakama apart from LongSkirt;
                // hem height and width are the same for both.
                ink.stroke({U(0, b.crotchY - 0.2f), P(0, hemY + 0.05f)}, ink.lineW * 1.2f, o.lowerCol * 0.45f);
            }
            break;
        }
        // Covers just the pelvis, as legs() has already drawn the legs down to the feet. Painted
        // afterwards, it hides the round tops of the two leg shapes and joins them.
        case Lower::Trousers:
        case Lower::Tights:
            ink.part(polyU({{-ww, wy}, {ww, wy}, {b.hipW + 0.03f, b.hipY}, {b.hipW * 0.5f, b.crotchY - 0.3f}, {0, b.crotchY - 0.05f},
                            {-b.hipW * 0.5f, b.crotchY - 0.3f}, {-b.hipW - 0.03f, b.hipY}}),
                     o.lower == Lower::Trousers ? o.lowerCol : o.stockingCol);
            break;
        case Lower::Shorts: {
            // The leg openings end 0.55 below the crotch. The three middle points form a narrow
            // notch between them, so the shorts read as two legs within one outline.
            const float hem = b.crotchY - 0.55f;
            Poly q = polyU({{-ww, wy}, {ww, wy}, {b.hipW + 0.05f, b.hipY}, {b.hipW + 0.1f, hem}, {0.04f, hem + 0.05f}, {0, b.crotchY - 0.1f},
                            {-0.04f, hem + 0.05f}, {-b.hipW - 0.1f, hem}, {-b.hipW - 0.05f, b.hipY}});
            ink.part(q, o.lowerCol);
            break;
        }
    }
}

void PersonPainter::torso() {
    const Outfit& o = p.outfit;
    const float sy = b.shoulderY, sw = b.shoulderW, nw = b.neckW;
    // A tunic reaches over the hips to just below the crotch, other tops end a little above the
    // hip line. For a Girl that is 3.15 - 0.25 = 2.9 against 3.45 + 0.15 = 3.6.
    const float bottomY = o.tunic ? b.crotchY - 0.25f : b.hipY + 0.15f;
    const float bottomW = o.tunic ? b.hipW + 0.12f : b.waistW + 0.05f;
    Poly top;
    append(top, {U(-nw - 0.06f, sy + 0.12f)});
    // The side is a chain of curves: neck to shoulder, shoulder to waist. Each starts at the point
    // where the one before it ended, so when a joint is moved it has to be moved in both calls.
    append(top, through(U(-nw - 0.06f, sy + 0.12f), U(-sw * 0.75f, sy + 0.04f), U(-sw, sy - 0.22f), 6));
    append(top, through(U(-sw, sy - 0.22f), U(-b.bustW - 0.02f, b.chestY - 0.1f), U(-b.waistW - 0.02f, b.waistY), 8));
    if (o.tunic) append(top, through(U(-b.waistW - 0.02f, b.waistY), U(-b.hipW - 0.04f, b.hipY), U(-bottomW, bottomY), 6));
    else append(top, {U(-bottomW, bottomY)});
    if (o.torn) {
        // Seven points between the lower corners, at 1/8 to 7/8 of the width. Odd ones hang 0.14
        // below the edge and even ones sit just above it, which gives the rags.
        for (int i = 1; i < 8; ++i) {
            float t = i / 8.f;
            top.push_back(U(-bottomW + 2 * bottomW * t, bottomY + ((i % 2) ? -0.14f : 0.02f)));
        }
    }
    append(top, {U(bottomW, bottomY)});
    if (o.tunic) append(top, through(U(bottomW, bottomY), U(b.hipW + 0.04f, b.hipY), U(b.waistW + 0.02f, b.waistY), 6));
    else append(top, {U(b.waistW + 0.02f, b.waistY)});
    append(top, through(U(b.waistW + 0.02f, b.waistY), U(b.bustW + 0.02f, b.chestY - 0.1f), U(sw, sy - 0.22f), 8));
    append(top, through(U(sw, sy - 0.22f), U(sw * 0.75f, sy + 0.04f), U(nw + 0.06f, sy + 0.12f), 6));
    const float cx = p.x, hw = sw * s;
    // Shaded by the shoulders about the body's centre, not by the polygon's extent, so a wide
    // tunic hem does not shift the shade on the chest.
    ink.partAt({top}, o.top, cx, hw);
    // The shape of the top without its outline, kept as a stencil for the stripes.
    Mask topMask = coverage(L.w, L.h, top);

    if (o.stripes) {
        std::vector<Poly> bands;
        // The bands are 3 head heights wide, more than the broadest shoulders (0.95 to either
        // side), and the stencil cuts them to the top. They repeat every 0.26 downwards and are
        // 0.11 thick, until the lower edge is reached.
        for (float y = sy - 0.05f; y > bottomY; y -= 0.26f) bands.push_back(polyU({{-1.5f, y}, {1.5f, y}, {1.5f, y - 0.11f}, {-1.5f, y - 0.11f}}));
        L.paint(clipped(L.w, L.h, bands, topMask), o.stripeCol);
    }
    if (b.female && !o.armor) {  // a soft line under the bust
        ink.stroke(through(U(-b.bustW * 0.75f, b.chestY - 0.28f), U(-b.bustW * 0.35f, b.chestY - 0.36f), U(-0.06f, b.chestY - 0.3f), 6),
                   std::max(1.f, ink.lineW * 0.55f), o.top * 0.6f, 0.5f);
        ink.stroke(through(U(0.06f, b.chestY - 0.3f), U(b.bustW * 0.35f, b.chestY - 0.36f), U(b.bustW * 0.75f, b.chestY - 0.28f), 6),
                   std::max(1.f, ink.lineW * 0.55f), o.top * 0.6f, 0.5f);
    }

    // neck and the opening of the neckline
    const Col skinShade = p.skin * 0.82f;
    // Painted over the top, so the skin covers the cloth at the throat. neckW is a half width,
    // hence the factor 2, and the ends stay flat because the head and the neckline cover them.
    Poly neck = capsule({U(0, sy + 0.55f), U(0, sy + 0.02f)}, {nw * 2 * s, nw * 2.1f * s}, false);
    ink.part(neck, p.skin, 0.8f);
    // The chin's shadow, dipping to a point in the middle. head() later covers whatever part of it
    // lies behind the jaw.
    ink.flat(polyU({{-nw, sy + 0.45f}, {nw, sy + 0.45f}, {nw, sy + 0.3f}, {0, sy + 0.22f}, {-nw, sy + 0.3f}}), skinShade, 0.7f);
    // A neckline is not a hole in the top: a patch of skin colour is painted over the cloth, and
    // collar pieces go on top of that. Within a case the order of the parts therefore matters.
    switch (o.neck) {
        case Neck::Round:
            ink.part(polyU({{-nw - 0.07f, sy + 0.1f}, {nw + 0.07f, sy + 0.1f}, {nw + 0.04f, sy - 0.06f}, {0, sy - 0.13f}, {-nw - 0.04f, sy - 0.06f}}), p.skin, 0.7f);
            break;
        case Neck::V:
            ink.part(polyU({{-nw - 0.1f, sy + 0.1f}, {nw + 0.1f, sy + 0.1f}, {0, sy - 0.55f}}), p.skin, 0.7f);
            break;
        case Neck::Square:
            ink.part(polyU({{-nw - 0.18f, sy + 0.08f}, {nw + 0.18f, sy + 0.08f}, {nw + 0.18f, sy - 0.3f}, {-nw - 0.18f, sy - 0.3f}}), p.skin, 0.7f);
            break;
        case Neck::Collar:
            ink.part(polyU({{-nw - 0.06f, sy + 0.12f}, {0, sy - 0.12f}, {-0.02f, sy - 0.32f}, {-nw - 0.22f, sy - 0.08f}}), o.trim, 0.8f);
            ink.part(polyU({{nw + 0.06f, sy + 0.12f}, {0, sy - 0.12f}, {0.02f, sy - 0.32f}, {nw + 0.22f, sy - 0.08f}}), o.trim, 0.8f);
            break;
        // Skin first, then the two collar flaps that meet below it, and last the scarf, which
        // hides the point where they meet.
        case Neck::Sailor:
            ink.part(polyU({{-nw - 0.06f, sy + 0.12f}, {nw + 0.06f, sy + 0.12f}, {0, sy - 0.45f}}), p.skin, 0.7f);
            ink.part(polyU({{-nw - 0.08f, sy + 0.12f}, {0, sy - 0.5f}, {-sw * 0.7f, sy - 0.45f}, {-sw * 0.85f, sy - 0.05f}}), o.trim, 0.8f);
            ink.part(polyU({{nw + 0.08f, sy + 0.12f}, {0, sy - 0.5f}, {sw * 0.7f, sy - 0.45f}, {sw * 0.85f, sy - 0.05f}}), o.trim, 0.8f);
            ink.part(polyU({{-0.1f, sy - 0.45f}, {0.1f, sy - 0.45f}, {0.16f, sy - 0.75f}, {0, sy - 0.62f}, {-0.16f, sy - 0.75f}}), o.scarfCol, 0.8f);
            break;
        case Neck::Crossed:  // a kimono-like crossed collar
            ink.part(polyU({{-nw - 0.05f, sy + 0.12f}, {nw + 0.05f, sy + 0.12f}, {0.05f, sy - 0.42f}}), p.skin, 0.7f);
            ink.part(polyU({{nw + 0.03f, sy + 0.12f}, {nw + 0.24f, sy + 0.08f}, {0.14f, sy - 0.58f}, {-0.02f, sy - 0.42f}}), o.trim, 0.8f);
            // Drawn second and ending to the right of the centre line, so this side of the collar
            // lies over the other one.
            ink.part(polyU({{-nw - 0.03f, sy + 0.12f}, {-nw - 0.24f, sy + 0.08f}, {0.04f, sy - 0.68f}, {0.16f, sy - 0.52f}}), o.trim, 0.8f);
            break;
        case Neck::High:
            ink.part(polyU({{-nw - 0.03f, sy + 0.28f}, {nw + 0.03f, sy + 0.28f}, {nw + 0.06f, sy + 0.02f}, {-nw - 0.06f, sy + 0.02f}}), o.trim, 0.8f);
            break;
    }
    if (o.tie) ink.part(polyU({{-0.05f, sy - 0.12f}, {0.05f, sy - 0.12f}, {0.08f, sy - 0.85f}, {0, sy - 0.97f}, {-0.08f, sy - 0.85f}}), o.tieCol, 0.8f);
}

// Garments go on from the inside out, so a later one covers an earlier one where both are worn:
// the belt lies over the apron, and the coat over the belt. With the knees drawn up, legs and
// skirt are painted after this and cover the lower parts.
void PersonPainter::overGarments() {
    const Outfit& o = p.outfit;
    const float sy = b.shoulderY, sw = b.shoulderW, wy = b.waistY;
    if (o.bodice) {
        Poly q = polyU({{-b.bustW * 0.8f, b.chestY - 0.2f}, {b.bustW * 0.8f, b.chestY - 0.2f}, {b.waistW + 0.03f, wy},
                        {b.waistW + 0.08f, b.hipY + 0.18f}, {0, b.hipY + 0.02f}, {-b.waistW - 0.08f, b.hipY + 0.18f}, {-b.waistW - 0.03f, wy}});
        ink.part(q, o.bodiceCol);
        // Four crossed laces down the front, 0.22 apart. The crossing strokes of a pair share the
        // same heights, so they meet on the centre line.
        for (int i = 0; i < 4; ++i) {
            float y = b.chestY - 0.32f - i * 0.22f;
            ink.stroke({U(-0.07f, y), U(0.07f, y - 0.12f)}, std::max(1.f, ink.lineW * 0.6f), o.trim);
            ink.stroke({U(0.07f, y), U(-0.07f, y - 0.12f)}, std::max(1.f, ink.lineW * 0.6f), o.trim);
        }
    }
    if (o.armor) {
        Poly plate = polyU({{-sw * 0.85f, sy - 0.1f}, {sw * 0.85f, sy - 0.1f}, {b.bustW, b.chestY - 0.25f}, {b.waistW + 0.05f, wy - 0.05f},
                            {0, wy - 0.2f}, {-b.waistW - 0.05f, wy - 0.05f}, {-b.bustW, b.chestY - 0.25f}});
        ink.part(plate, o.armorCol);
        ink.flat(polyU({{-0.05f, sy - 0.15f}, {0.05f, sy - 0.15f}, {0.03f, wy - 0.15f}, {-0.03f, wy - 0.15f}}), o.armorCol * 1.3f, 0.7f);
        // Two plates below the waist. They are 0.25 high but 0.22 apart, so they overlap by 0.03
        // and no cloth shows between them; the second lies over the first.
        for (int i = 0; i < 2; ++i) {
            float y = wy - 0.1f - i * 0.22f;
            ink.part(polyU({{-b.hipW - 0.05f, y}, {b.hipW + 0.05f, y}, {b.hipW + 0.1f, y - 0.25f}, {-b.hipW - 0.1f, y - 0.25f}}), o.armorCol * 0.85f);
        }
    }
    if (o.vest) {
        ink.part(polyU({{-b.neckW - 0.06f, sy + 0.05f}, {-sw + 0.05f, sy - 0.15f}, {-b.waistW - 0.04f, wy - 0.05f}, {-b.waistW - 0.02f, b.hipY + 0.05f},
                        {-0.1f, b.hipY + 0.1f}, {-0.08f, sy - 0.5f}}), o.vestCol);
        ink.part(polyU({{b.neckW + 0.06f, sy + 0.05f}, {sw - 0.05f, sy - 0.15f}, {b.waistW + 0.04f, wy - 0.05f}, {b.waistW + 0.02f, b.hipY + 0.05f},
                        {0.1f, b.hipY + 0.1f}, {0.08f, sy - 0.5f}}), o.vestCol);
    }
    if (o.apron) {
        float hem = b.kneeY + 0.1f;
        // The upper corners move with the body and the lower ones are measured from the ground,
        // like the skirt underneath, so the apron stretches between waist and knee.
        Poly skirtPart = {U(-b.waistW * 0.95f, wy), U(b.waistW * 0.95f, wy), P(b.hipW + 0.2f, hem), P(-b.hipW - 0.2f, hem)};
        ink.part(skirtPart, o.apronCol);
        ink.part(polyU({{-b.bustW * 0.55f, b.chestY - 0.05f}, {b.bustW * 0.55f, b.chestY - 0.05f}, {b.waistW * 0.9f, wy}, {-b.waistW * 0.9f, wy}}), o.apronCol);
        std::vector<Poly> frill;
        // Nine ovals from corner to corner, with t = 0 and t = 1 on the corners themselves. On a
        // Girl the hem is 1.4 wide, so they are 0.175 apart and, being 0.18 wide, just overlap
        // into a frill.
        for (int i = 0; i < 9; ++i) {
            float t = i / 8.f;
            Pt q = lerp(P(-b.hipW - 0.2f, hem), P(b.hipW + 0.2f, hem), t);
            frill.push_back(ellipsePoly(q.x, q.y, 0.09f * s, 0.05f * s, 12));
        }
        ink.part(frill, o.apronCol * 0.97f, 0.6f);
    }
    if (o.sash) {
        ink.part(polyU({{-b.waistW - 0.05f, wy + 0.14f}, {b.waistW + 0.05f, wy + 0.14f}, {b.waistW + 0.07f, wy - 0.16f}, {-b.waistW - 0.07f, wy - 0.16f}}), o.sashCol);
        ink.part(polyU({{b.waistW * 0.3f, wy}, {b.waistW * 0.55f, wy - 0.1f}, {b.waistW * 0.75f, wy - 0.7f}, {b.waistW * 0.45f, wy - 0.62f}}), o.sashCol * 0.9f);
    }
    if (o.belt) {
        // Over a tunic the belt sits down on the hips and takes their width; otherwise it lies at
        // the waist.
        float y = o.tunic ? b.hipY + 0.2f : wy;
        float half = o.tunic ? b.hipW * 0.92f : b.waistW + 0.04f;
        ink.part(polyU({{-half, y + 0.08f}, {half, y + 0.08f}, {half + 0.01f, y - 0.08f}, {-half - 0.01f, y - 0.08f}}), o.beltCol);
        ink.part(polyU({{-0.08f, y + 0.1f}, {0.08f, y + 0.1f}, {0.08f, y - 0.1f}, {-0.08f, y - 0.1f}}), rgb(200, 170, 90), 0.7f);
    }
    if (o.jacket || o.robe) {
        // The robe wins when both flags are set: its colour, length and opening are used, and the
        // jacket is not drawn separately.
        const Col col = o.robe ? o.robeCol : o.jacketCol;
        float hem = o.robe ? b.ankleY + 0.3f + lay.drop : b.hipY - 0.15f;
        float open = o.robe ? 0.26f : 0.2f;
        for (int side : {-1, 1}) {
            // Each panel is written for the right side, and sd mirrors it. The front stays open
            // between the two, 0.26 to either side for a robe and 0.2 for a jacket, where the
            // clothes painted earlier show through.
            float sd = float(side);
            Poly panel = polyU({{sd * (b.neckW + 0.04f), sy + 0.1f}, {sd * sw, sy - 0.2f}, {sd * (b.bustW + 0.03f), b.chestY - 0.3f},
                                {sd * (b.waistW + 0.06f), wy}, {sd * (b.hipW + (o.robe ? 0.3f : 0.1f)), hem}, {sd * open, hem},
                                {sd * (open - 0.04f), b.chestY - 0.5f}});
            ink.part(panel, col);
            if (o.robe) {
                Poly edge = polyU({{sd * (open + 0.02f), b.chestY - 0.45f}, {sd * (open - 0.04f), b.chestY - 0.5f}, {sd * open, hem}, {sd * (open + 0.1f), hem}});
                ink.part(edge, o.robeTrim, 0.6f);
            }
            // lapel
            ink.part(polyU({{sd * (b.neckW + 0.04f), sy + 0.1f}, {sd * (b.neckW + 0.2f), sy + 0.05f}, {sd * (open + 0.08f), b.chestY - 0.45f},
                            {sd * (open - 0.03f), b.chestY - 0.5f}}), col * 1.15f, 0.7f);
        }
    }
    if (o.shawl) {
        Poly q = polyU({{-sw - 0.05f, sy - 0.1f}, {-b.neckW - 0.05f, sy + 0.15f}, {b.neckW + 0.05f, sy + 0.15f}, {sw + 0.05f, sy - 0.1f},
                        {sw * 0.6f, b.chestY - 0.35f}, {0.05f, b.chestY - 0.75f}, {-sw * 0.6f, b.chestY - 0.35f}});
        ink.part(q, o.shawlCol);
        ink.part(ellipsePoly(U(0.02f, b.chestY - 0.55f).x, U(0, b.chestY - 0.55f).y, 0.09f * s, 0.07f * s, 16), o.shawlCol * 0.8f, 0.7f);
    }
    if (o.scarf) {
        ink.part(capsule({U(-b.neckW - 0.1f, sy + 0.12f), U(0, sy + 0.02f), U(b.neckW + 0.1f, sy + 0.12f)}, {0.2f * s, 0.22f * s, 0.2f * s}), o.scarfCol);
        ink.part(capsule({U(b.neckW, sy + 0.02f), U(b.neckW + 0.12f, sy - 0.4f), U(b.neckW + 0.05f, sy - 0.8f)}, {0.16f * s, 0.15f * s, 0.13f * s}), o.scarfCol * 0.92f);
    }
}

void PersonPainter::hand(Pt wrist, Pt dir, bool fist, int side) {
    // dir must have length 1 and point from the elbow to the wrist; distances along it are
    // multiples of the hand's radius. The fist's centre lies 0.75 of a radius past the wrist, the
    // point prop() uses for its grip.
    const float r = b.handR * s;
    Pt c0 = wrist + dir * (r * 0.75f);
    if (fist) {
        ink.part(ellipsePoly(c0.x, c0.y, r * 1.05f, r * 0.95f, 20), p.skin, 0.8f);
        ink.stroke({c0 + Pt{-r * 0.6f, -r * 0.1f}, c0 + Pt{r * 0.6f, -r * 0.1f}}, std::max(1.f, ink.lineW * 0.5f), p.skin * 0.6f, 0.7f);
        return;
    }
    Pt tip = wrist + dir * (r * 2.0f);
    Pt n{-dir.y, dir.x};
    Poly mitten = capsule({wrist + dir * (r * 0.3f), lerp(wrist, tip, 0.6f), tip - dir * (r * 0.35f)}, {r * 1.35f, r * 1.5f, r * 1.05f});
    ink.part(mitten, p.skin, 0.8f);
    // The thumb sits on the side that faces the body when the arm hangs: dir is then (0, 1), n is
    // (-1, 0), and the right arm (side 1) gets it on the left. The other arm is mirrored by side.
    Pt th = wrist + dir * (r * 0.8f) + n * (float(side) * r * 0.75f);
    ink.part(ellipsePoly(th.x, th.y, r * 0.38f, r * 0.38f, 12), p.skin, 0.6f);
}

void PersonPainter::arm(int side, Arm a) {
    const Outfit& o = p.outfit;
    Pt e, w;
    armTargets(a, e, w);
    // The poses are written for an arm of 1.92 head heights, so this stretches them to the build:
    // 1 for a Girl (1.0 + 0.92), about 1.23 for a Man (2.37 / 1.92).
    const float k = (b.upperArm + b.foreArm) / 1.92f;
    const float sx = float(side) * (b.shoulderW - 0.1f), sy = b.shoulderY - 0.12f;
    Pt S = U(sx, sy);
    Pt E = U(sx + side * e.x * k, sy + e.y * k), W = U(sx + side * w.x * k, sy + w.y * k);
    if (p.legs == Legs::KneesUp && (a == Arm::Hug || a == Arm::Knee)) {
        const Pt knee = kneeUp(side);
        // Here the pose table is overridden by points at the drawn knee. Hugging arms go round the
        // outside and their wrists pass the middle by 0.08, so the hands cross; for Knee the
        // forearm runs down along the shin. Offsets added to `knee` are pixels with y down, while
        // P takes y up.
        if (a == Arm::Hug) E = knee + Pt{side * 0.34f * s, 0.1f * s}, W = P(-side * 0.08f, b.kneeY - 0.42f);
        else E = knee + Pt{side * 0.12f * s, -0.12f * s}, W = knee + Pt{side * 0.02f * s, 0.78f * s};
    }
    // The outermost garment decides the colour: robe, then jacket, then the sleeve's own colour.
    Col sleeve = o.robe ? o.robeCol : (o.jacket ? o.jacketCol : sleeveCol());
    Col fore = p.skin;
    bool longSleeve = o.sleeve == Sleeve::Long || o.robe || o.jacket;
    if (longSleeve) fore = sleeve;
    // shoulder cap, upper arm, forearm
    ink.part(capsule({S, E}, {b.armW * 1.15f * s, b.armW * 0.95f * s}), o.sleeve == Sleeve::None && !o.robe && !o.jacket ? p.skin : sleeve);
    ink.part(capsule({E, W}, {b.foreW * 1.15f * s, b.foreW * 0.85f * s}), fore);
    if (o.sleeve == Sleeve::Short || o.sleeve == Sleeve::Puff) {
        // the bare arm below a short sleeve
        ink.part(capsule({lerp(S, E, 0.5f), E}, {b.armW * 0.9f * s, b.armW * 0.85f * s}), p.skin);
        ink.part(capsule({E, W}, {b.foreW * 1.1f * s, b.foreW * 0.85f * s}), p.skin);
        float r = o.sleeve == Sleeve::Puff ? 0.21f : 0.17f;
        Pt m = lerp(S, E, o.sleeve == Sleeve::Puff ? 0.2f : 0.28f);
        Pt d = unit(E - S);
        // The sleeve is a short, wide shape along the upper arm, 1.3 r long and broader at the
        // shoulder end. The puffed one has a larger r and sits closer to the shoulder.
        Poly cuff = capsule({m - d * (r * 0.6f * s), m + d * (r * 0.7f * s)}, {r * 2.1f * s, r * 1.7f * s});
        ink.part(cuff, sleeve);
    }
    if (o.sleeve == Sleeve::Rolled) {
        // The cloth ends a quarter of the way down the forearm; the skin below it is painted from
        // that same point, so the two fractions belong together.
        ink.part(capsule({lerp(S, E, 0.9f), lerp(E, W, 0.25f)}, {b.armW * 1.2f * s, b.armW * 1.15f * s}), sleeve * 1.05f);
        ink.part(capsule({lerp(E, W, 0.25f), W}, {b.foreW * 1.05f * s, b.foreW * 0.85f * s}), p.skin);
    }
    if (o.armor) {
        Pt m = lerp(S, E, 0.15f);
        ink.part(ellipsePoly(m.x, m.y, 0.3f * s, 0.24f * s, 24), o.armorCol);
        ink.part(capsule({lerp(E, W, 0.3f), W}, {b.foreW * 1.4f * s, b.foreW * 1.2f * s}), o.armorCol * 0.9f);
    }
    // The cuff covers the last tenth of the forearm and is wider than the arm, so it stands out.
    // The hand is painted after it and seems to come out of the sleeve.
    if (longSleeve) ink.part(capsule({lerp(E, W, 0.9f), W}, {b.foreW * 1.35f * s, b.foreW * 1.3f * s}), o.robe ? o.robeTrim : sleeve * 1.1f, 0.7f);
    if (p.ropeMarks) ink.stroke({lerp(E, W, 0.93f) + Pt{-b.foreW * 0.45f * s, 0}, lerp(E, W, 0.93f) + Pt{b.foreW * 0.45f * s, 0.02f * s}},
                                std::max(1.f, 0.03f * s), rgb(190, 70, 70), 0.8f);
    bool fist = a == Arm::Fist || a == Arm::Hold;
    // The hand on the prop's side closes whatever the pose says. With propLeft set, side -1 makes
    // both halves of the comparison true; without it, side 1 does.
    if (p.prop != Prop::None && ((side < 0) == p.propLeft)) fist = true;
    hand(W, unit(W - E), fist, side);
}

void PersonPainter::arms() {
    // the arm that crosses the body last, so it lies in front
    bool leftFront = p.armL == Arm::Cross || p.armL == Arm::Chest;
    if (leftFront) {
        arm(1, p.armR);
        arm(-1, p.armL);
    } else {
        arm(-1, p.armL);
        arm(1, p.armR);
    }
}

void PersonPainter::prop() {
    const int side = p.propLeft ? -1 : 1;
    Pt e, w;
    armTargets(side < 0 ? p.armL : p.armR, e, w);
    const float k = (b.upperArm + b.foreArm) / 1.92f;
    // Shoulder, elbow and wrist are worked out with the same numbers as in arm(); if the shoulder
    // offsets or the scale change there, they must change here as well, or the prop leaves the
    // hand.
    const float sx = float(side) * (b.shoulderW - 0.1f), sy = b.shoulderY - 0.12f;
    Pt E = U(sx + side * e.x * k, sy + e.y * k), W = U(sx + side * w.x * k, sy + w.y * k);
    // The same 0.75 radius past the wrist as the fist's centre in hand(), so handles run through
    // the middle of the fist.
    Pt hnd = W + unit(W - E) * (b.handR * 0.75f * s);
    const Col wood = rgb(150, 105, 62);
    switch (p.prop) {
        case Prop::Mop: {
            // The foot of the mop lies on the other side of the body and its top leans outwards,
            // so the pole crosses the figure. The arms are painted later and pass in front of it.
            Pt top = hnd + Pt{side * 0.35f * s, -1.4f * s}, bot = P(-side * 0.9f, 0.15f);
            ink.part(capsule({top, bot}, {0.09f * s, 0.09f * s}), wood);
            Poly head = {bot + Pt{-0.45f * s, 0.05f * s}, bot + Pt{0.45f * s, 0.05f * s}, bot + Pt{0.35f * s, -0.25f * s}, bot + Pt{-0.35f * s, -0.25f * s}};
            ink.part(head, rgb(240, 240, 232));
            break;
        }
        case Prop::Sword: {
            // held upright before the body, point down; with both hands clasped
            // the hilt is between them
            Pt hilt = hnd + Pt{0, -0.15f * s};
            if (p.armL == Arm::Clasp && p.armR == Arm::Clasp) hilt = {p.x, hnd.y - 0.2f * s};
            Pt tip = {hilt.x, P(0, 0.35f + lay.drop).y};
            // The tip has the hilt's x, so this direction runs along the vertical. Guard, grip and
            // pommel are placed by distances along it: the pommel lies 0.36 behind the hilt, and
            // the guard 0.28 towards the tip, just over the root of the blade.
            Pt dir = unit(tip - hilt);
            ink.part(capsule({hilt + dir * (0.3f * s), tip}, {0.16f * s, 0.05f * s}), rgb(215, 222, 235));
            ink.stroke({hilt + dir * (0.4f * s), tip - dir * (0.3f * s)}, std::max(1.f, 0.02f * s), rgb(150, 160, 180), 0.8f);
            Pt g = hilt + dir * (0.28f * s);
            ink.part(capsule({g + Pt{-0.34f * s, 0}, g + Pt{0.34f * s, 0}}, {0.09f * s, 0.09f * s}), rgb(200, 160, 70));
            ink.part(capsule({hilt - dir * (0.32f * s), g}, {0.09f * s, 0.09f * s}), rgb(90, 50, 40));
            ink.part(ellipsePoly(hilt.x - dir.x * 0.36f * s, hilt.y - dir.y * 0.36f * s, 0.08f * s, 0.08f * s, 12), rgb(200, 160, 70), 0.7f);
            break;
        }
        case Prop::Staff: {
            // The hand's x is a pixel value and is turned back into body units, so that P can put
            // the staff's foot below the hand and 0.1 above the ground.
            Pt top = hnd + Pt{0, -1.6f * s}, bot = P(side * 0.05f + (hnd.x - p.x) / s, 0.1f);
            ink.part(capsule({top, bot}, {0.09f * s, 0.08f * s}), rgb(110, 70, 40));
            Poly star;
            for (int i = 0; i < 10; ++i) {
                // Ten points, alternating between the long and the short radius and starting
                // straight up, make a star with five tips.
                float a = -kPi / 2 + i * kPi / 5, r = (i % 2 ? 0.13f : 0.3f) * s;
                star.push_back({top.x + std::cos(a) * r, top.y + std::sin(a) * r});
            }
            ink.part(star, rgb(255, 220, 90));
            // Goes to the canvas and not to the layer. The layer is drawn over it at the end, so
            // the glow lies behind the figure and is untouched by the rim light and the figure's
            // lighting.
            c.glow(top.x, top.y, 0.8f * s, 0.8f * s, rgb(255, 230, 140), 0.35f);
            break;
        }
        case Prop::Books: {
            Pt cpt = U(0.0f, b.chestY - 0.55f);
            const Col covers[] = {rgb(130, 40, 40), rgb(40, 80, 120), rgb(60, 100, 60)};
            for (int i = 0; i < 3; ++i) {
                // Stacked from the bottom up with a small gap: each book is 0.15 high and the step
                // is 0.16. The half width shrinks from 0.5 to 0.4, so the lower covers stay
                // visible. The pile is placed at the chest and does not follow the hand.
                float y = cpt.y - i * 0.16f * s, wdt = (0.5f - i * 0.05f) * s;
                ink.part(rectPoly(cpt.x - wdt, y - 0.15f * s, wdt * 2, 0.15f * s), covers[i]);
                ink.flat(rectPoly(cpt.x - wdt + 2, y - 0.11f * s, wdt * 2 - 4, 0.05f * s), rgb(240, 230, 200), 0.8f);
            }
            break;
        }
        case Prop::Lute: {
            Pt body = U(-0.05f, b.waistY - 0.05f);
            ink.part(ellipsePoly(body.x, body.y, 0.55f * s, 0.45f * s, 32), rgb(190, 130, 60));
            ink.part(ellipsePoly(body.x + 0.05f * s, body.y - 0.05f * s, 0.13f * s, 0.13f * s, 16), rgb(60, 35, 20), 0.5f);
            Pt neckEnd = body + Pt{0.95f * s, -0.95f * s};
            ink.part(capsule({body + Pt{0.3f * s, -0.3f * s}, neckEnd}, {0.14f * s, 0.12f * s}), rgb(120, 75, 40));
            for (int i = -1; i <= 1; ++i)
                ink.stroke({body + Pt{-0.2f * s, i * 0.05f * s}, neckEnd + Pt{0, i * 0.03f * s}}, 1, rgb(240, 230, 200), 0.7f);
            break;
        }
        case Prop::Hammer: {
            Pt head = hnd + Pt{-side * 0.2f * s, -1.1f * s};
            ink.part(capsule({hnd + Pt{0, 0.3f * s}, head}, {0.1f * s, 0.1f * s}), wood);
            // The head is built round the origin in head heights; transform scales it by s, turns
            // it by a quarter radian towards the prop's side and moves it to the end of the
            // handle.
            Poly hq = transform(rectPoly(-0.32f, -0.16f, 0.64f, 0.32f), head.x, head.y, s, s, 0.25f * side);
            ink.part(hq, rgb(110, 110, 120));
            break;
        }
        case Prop::Bell: {
            Pt top = hnd + Pt{0, -0.45f * s};
            ink.part(capsule({hnd, top}, {0.07f * s, 0.07f * s}), rgb(200, 40, 50));
            for (int i = 0; i < 3; ++i) {
                // Two bells side by side and one raised above them. The three ribbons that follow
                // hang from the hand, each a little longer and farther out than the last.
                Pt q = top + Pt{(i - 1) * 0.14f * s, -0.1f * s - (i == 1 ? 0.1f * s : 0)};
                ink.part(ellipsePoly(q.x, q.y, 0.09f * s, 0.09f * s, 16), rgb(230, 190, 70), 0.7f);
            }
            for (int i = 0; i < 3; ++i)
                ink.part(capsule({hnd, hnd + Pt{side * (0.2f + i * 0.12f) * s, (0.5f + i * 0.1f) * s}}, {0.05f * s, 0.04f * s}),
                         i == 1 ? rgb(250, 250, 250) : rgb(90, 160, 90), 0.5f);
            break;
        }
        case Prop::Rope: {
            Pt cc = hnd + Pt{0, 0.25f * s};
            for (int i = 0; i < 3; ++i) {
                // Three loops, each a little smaller and lower than the last, look like a coil.
                // The first point is repeated because a stroke does not close by itself.
                Poly ring = ellipsePoly(cc.x, cc.y + i * 0.05f * s, (0.4f - i * 0.05f) * s, (0.3f - i * 0.03f) * s, 32);
                ring.push_back(ring.front());
                ink.stroke(ring, 0.08f * s, rgb(200, 170, 110));
            }
            break;
        }
        case Prop::Key: {
            Pt q = hnd + Pt{side * 0.1f * s, -0.12f * s};
            ink.part(capsule({q, q + Pt{side * 0.45f * s, -0.08f * s}}, {0.06f * s, 0.06f * s}), rgb(220, 180, 80), 0.6f);
            ink.part(ellipsePoly(q.x, q.y, 0.11f * s, 0.11f * s, 16), rgb(220, 180, 80), 0.6f);
            break;
        }
        case Prop::None: break;
    }
}

// ---- the head ----

void PersonPainter::backHair() {
    const Hair& h = p.hair;
    // Darker than the front hair, so what hangs behind the face recedes.
    const Col col = h.col * 0.82f;
    std::vector<Poly> back;
    // Hides the layer member L inside this method: here L is the hair's length factor. The layer
    // is still reached through ink.
    const float L = h.length;
    switch (h.style) {
        case HairStyle::Long: {
            Poly q;
            append(q, through({-0.5f, -0.05f}, {0, -0.64f}, {0.5f, -0.05f}, 16));
            // Measured from the face centre with y down: a length of 1 puts the ends 2.3 head
            // heights below it, a length of 0 leaves them at 0.9.
            const float bottom = 0.9f + 1.4f * L;
            for (int i = 0; i <= 10; ++i) {
                float t = i / 10.f;
                float y = -0.05f + (bottom - 0.05f) * t;
                q.push_back({0.52f + 0.2f * t, y});
            }
            // The lower edge runs from right to left, with odd points 0.18 higher, giving uneven
            // ends. The outline then climbs the left side, which is why the next loop counts down.
            for (int i = 0; i <= 8; ++i) {
                float t = i / 8.f;
                q.push_back({0.72f - 1.44f * t, bottom + ((i % 2) ? -0.18f : 0.0f)});
            }
            for (int i = 10; i >= 0; --i) {
                float t = i / 10.f;
                float y = -0.05f + (bottom - 0.05f) * t;
                q.push_back({-0.52f - 0.2f * t, y});
            }
            back.push_back(toH(q));
            break;
        }
        case HairStyle::Bob: {
            Poly q;
            append(q, through({-0.5f, 0.1f}, {0, -0.66f}, {0.5f, 0.1f}, 16));
            append(q, through({0.5f, 0.1f}, {0.58f, 0.4f}, {0.5f, 0.58f}, 6));
            append(q, {{0.3f, 0.5f}, {-0.3f, 0.5f}});
            append(q, through({-0.5f, 0.58f}, {-0.58f, 0.4f}, {-0.5f, 0.1f}, 6));
            back.push_back(toH(q));
            break;
        }
        case HairStyle::Curly: {
            // Fourteen balls from -198 to 18 degrees, over the crown and slightly past both
            // temples, then six pairs down the sides. They are 0.18 apart and 0.32 high, so they
            // merge into one mass.
            for (int i = 0; i < 14; ++i) {
                float a = -kPi * 1.1f + i * kPi * 1.2f / 13;
                float r = 0.56f;
                back.push_back(ellH(std::cos(a) * r, -0.05f + std::sin(a) * r * 1.0f, 0.2f, 0.2f, 16));
            }
            for (int i = 0; i < 6; ++i) {
                float yy = 0.3f + i * 0.18f;
                back.push_back(ellH(-0.58f - 0.04f * (i % 2), yy, 0.18f, 0.16f, 16));
                back.push_back(ellH(0.58f + 0.04f * (i % 2), yy, 0.18f, 0.16f, 16));
            }
            break;
        }
        // Styles without a shape of their own get a plain skull-sized oval; tails and the bun are
        // added to it below.
        default:
            back.push_back(ellH(0, -0.1f, 0.5f, 0.52f, 40));
            break;
    }
    if (h.style == HairStyle::Ponytail) {
        // Only the last point depends on the length, so a longer ponytail keeps its root and bulge
        // and grows at the tip. There are four widths for the four points, the last almost
        // pointed.
        std::vector<Pt> tail = {H(0.25f, -0.48f), H(0.62f, -0.32f), H(0.74f, 0.3f), H(0.66f, 0.95f * L + 0.3f)};
        back.push_back(capsule(tail, {0.2f * s, 0.3f * s, 0.24f * s, 0.05f * s}));
    }
    if (h.style == HairStyle::TwinTails) {
        for (int side : {-1, 1}) {
            float sd = float(side);
            std::vector<Pt> tail = {H(sd * 0.42f, -0.38f), H(sd * 0.7f, -0.15f), H(sd * 0.76f, 0.6f), H(sd * 0.66f, 1.0f + 0.6f * L)};
            back.push_back(capsule(tail, {0.18f * s, 0.3f * s, 0.24f * s, 0.05f * s}));
        }
    }
    if (h.style == HairStyle::Bun) back.push_back(ellH(0, -0.62f, 0.24f, 0.2f, 28));
    if (h.style == HairStyle::Braid) back.push_back(ellH(0, -0.1f, 0.5f, 0.52f, 40));
    // One call for the whole list: the shade border is then common to the hair as a whole,
    // although each piece keeps its own outline.
    ink.part(back, col);
}

void PersonPainter::frontHair() {
    const Hair& h = p.hair;
    const Col col = h.col;
    std::vector<Poly> front;
    // the cap over the skull with the fringe's lower edge
    auto cap = [&](float fromA, float toA, int n) {
        Poly q;
        for (int i = 0; i <= n; ++i) {
            float a = fromA + (toA - fromA) * i / n;
            q.push_back({0.48f * std::cos(a), -0.09f + 0.5f * std::sin(a)});
        }
        return q;
    };
    Poly q = cap(-kPi - 0.3f, 0.3f, 24);  // left temple over the top to the right temple
    // The fringe points go from the right temple back to the left one, continuing the cap's
    // direction, so together they enclose the hair without crossing. Larger y is lower on the
    // face, so the points with larger y are the tips of the strands.
    switch (h.fringe) {
        case Fringe::Straight:
            append(q, {{0.44f, 0.2f}, {0.36f, -0.04f}, {0.31f, 0.03f}, {0.23f, -0.09f}, {0.15f, 0.01f}, {0.07f, -0.11f}, {-0.01f, 0.0f},
                       {-0.09f, -0.1f}, {-0.17f, 0.02f}, {-0.25f, -0.08f}, {-0.32f, 0.04f}, {-0.38f, -0.04f}, {-0.44f, 0.2f}});
            break;
        case Fringe::Swept:
            append(q, {{0.44f, 0.22f}, {0.36f, -0.02f}, {0.3f, 0.06f}, {0.2f, -0.1f}, {0.1f, -0.02f}, {0.02f, -0.18f}, {-0.1f, -0.1f},
                       {-0.18f, -0.26f}, {-0.3f, -0.16f}, {-0.4f, -0.28f}, {-0.45f, 0.05f}});
            break;
        case Fringe::Parted:
            append(q, {{0.45f, 0.24f}, {0.38f, -0.02f}, {0.26f, -0.24f}, {0.1f, -0.4f}, {0.03f, -0.5f}, {-0.04f, -0.42f},
                       {-0.2f, -0.3f}, {-0.34f, -0.1f}, {-0.42f, 0.1f}, {-0.45f, 0.24f}});
            break;
        case Fringe::Spiky:
            // Replaces the smooth cap: 13 points that alternate between radius 0.48 and 0.62 give
            // six spikes round the skull.
            q.clear();
            for (int i = 0; i <= 12; ++i) {
                float a = -kPi - 0.3f + (kPi + 0.6f) * i / 12;
                float r = (i % 2) ? 0.62f : 0.48f;
                q.push_back({r * std::cos(a), -0.1f + r * 1.04f * std::sin(a)});
            }
            append(q, {{0.45f, 0.1f}, {0.36f, -0.12f}, {0.3f, 0.0f}, {0.2f, -0.16f}, {0.1f, -0.02f}, {0.02f, -0.18f}, {-0.08f, -0.03f},
                       {-0.16f, -0.17f}, {-0.25f, -0.02f}, {-0.33f, -0.15f}, {-0.45f, 0.1f}});
            break;
        case Fringe::Messy:
            q = cap(-kPi - 0.25f, 0.25f, 20);
            // Lifts every third point of the 21 (3, 6, 9, 12 and 15) to ruffle the outline, and
            // leaves the ends alone so the cap still meets the fringe at the temples.
            for (size_t i = 3; i + 3 < q.size(); i += 3) q[i].y -= 0.06f;
            append(q, {{0.45f, 0.12f}, {0.38f, -0.12f}, {0.3f, -0.02f}, {0.22f, -0.2f}, {0.1f, -0.08f}, {0.0f, -0.22f}, {-0.1f, -0.06f},
                       {-0.18f, -0.24f}, {-0.3f, -0.1f}, {-0.38f, -0.2f}, {-0.45f, 0.12f}});
            break;
        case Fringe::Back:
            // Combed back: the arc stops closer to horizontal, the whole cap is lifted by 0.04,
            // and the lower edge is a high hairline at y = -0.34, which leaves the forehead free.
            q = cap(-kPi - 0.12f, 0.12f, 24);
            for (Pt& v : q) v.y -= 0.04f;
            append(q, {{0.45f, 0.02f}, {0.4f, -0.22f}, {0.22f, -0.32f}, {0.0f, -0.34f}, {-0.22f, -0.32f}, {-0.4f, -0.22f}, {-0.45f, 0.02f}});
            break;
        case Fringe::Side:
            q = cap(-kPi - 0.12f, 0.15f, 24);
            append(q, {{0.45f, 0.05f}, {0.34f, -0.2f}, {0.18f, -0.22f}, {0.0f, -0.28f}, {-0.12f, -0.12f}, {-0.2f, -0.3f},
                       {-0.36f, -0.26f}, {-0.45f, 0.0f}});
            break;
    }
    front.push_back(toH(q));
    // locks framing the face
    const bool longish = h.style == HairStyle::Long || h.style == HairStyle::Bob ||
                         h.style == HairStyle::Ponytail || h.style == HairStyle::TwinTails || h.style == HairStyle::Braid ||
                         h.style == HairStyle::Bun;
    // Leaves Girl and Woman as the builds that get these locks. They reach to 0.95 with long hair
    // and otherwise to 0.52, about the height of the chin.
    if (longish && p.build != Build::Man && p.build != Build::Elder && p.build != Build::Boy) {
        float tip = h.style == HairStyle::Long ? 0.95f : 0.52f;
        for (int side : {-1, 1}) {
            float sd = float(side);
            Poly lock = {{sd * 0.49f, -0.12f}, {sd * 0.53f, 0.2f}, {sd * 0.52f, tip - 0.2f}, {sd * 0.5f, tip}, {sd * 0.4f, tip - 0.25f},
                         {sd * 0.37f, 0.2f}, {sd * 0.36f, -0.02f}};
            front.push_back(toH(lock));
        }
    }
    if (h.style == HairStyle::Braid) {
        // Seven overlapping beads that shrink from 0.13 to 0.10 going down; the length factor
        // stretches their spacing, not their size. They belong to the front hair, so the braid
        // hangs over the chest.
        for (int i = 0; i < 7; ++i) {
            float t = i / 6.f;
            float r = 0.13f - 0.03f * t;
            front.push_back(ellH(-0.42f - 0.08f * t, 0.42f + 1.15f * t * h.length, r, r * 1.1f, 16));
        }
    }
    // the front hair, lighter at the top
    const Pt top = H(0, -0.6f), bottom = H(0, 0.3f);
    float cx, hw;
    Ink::bounds(front, cx, hw);
    // The usual two tones, taken over the extent of cap, locks and braid together. They are then
    // multiplied by a vertical ramp from 1.12 at the crown to 0.82 at mouth height, which part()
    // cannot do, so fill and outline are separate calls here.
    Shader sh = ink.cel(col, cx, hw);
    L.shape(front, [=](float x, float y) {
        // Uses just the pixel rows of the two marks. Their distance is kept to at least one pixel,
        // so a tiny or strongly tilted head does not lead to a division by zero.
        float t = clamp01((y - top.y) / std::max(1.f, bottom.y - top.y));
        return sh(x, y) * (1.12f - 0.3f * t);
    });
    ink.outline(front, ink.lineOf(col), ink.lineW);
    // strands and a band of sheen
    Mask hm = coverage(L.w, L.h, front);
    std::vector<Poly> strands;
    const bool combedBack = h.fringe == Fringe::Back;
    for (float sx : {-0.3f, -0.12f, 0.08f, 0.26f}) {
        // strands fall towards the fringe, or run back from the hairline when combed back
        Poly strand = combedBack ? bez({sx * 1.2f, -0.3f}, {sx * 1.1f, -0.48f}, {sx * 0.5f, -0.6f}, 6)
                                 : bez({sx * 0.6f, -0.5f}, {sx * 0.9f, -0.3f}, {sx, -0.08f}, 6);
        for (auto& s2 : strokePolys(toH(strand), std::max(1.f, 0.012f * s), false)) strands.push_back(s2);
    }
    L.paint(clipped(L.w, L.h, strands, hm), col * 0.55f, 0.7f);
    std::vector<Poly> sheen;
    Poly arc = toH(through({-0.36f, -0.3f}, {0, -0.44f}, {0.36f, -0.3f}, 12));
    for (auto& s2 : strokePolys(arc, std::max(1.5f, 0.045f * s), false)) sheen.push_back(s2);
    L.paint(clipped(L.w, L.h, sheen, hm), mix(col, Col{1, 1, 1}, 0.45f), 0.55f);
    if (h.ribbon) {
        // The bow goes where backHair roots the tail. For twin tails this is the left one, and the
        // right one is added after it.
        Pt at = h.style == HairStyle::Ponytail ? H(0.3f, -0.5f) : (h.style == HairStyle::TwinTails ? H(-0.45f, -0.4f) : H(0.3f, -0.48f));
        auto bow = [&](Pt q) {
            float r = 0.14f * s;
            ink.part(Poly{q, q + Pt{-r * 1.6f, -r}, q + Pt{-r * 1.6f, r}}, h.tie, 0.8f);
            ink.part(Poly{q, q + Pt{r * 1.6f, -r}, q + Pt{r * 1.6f, r}}, h.tie, 0.8f);
            ink.part(ellipsePoly(q.x, q.y, r * 0.45f, r * 0.45f, 12), h.tie * 0.8f, 0.7f);
        };
        bow(at);
        if (h.style == HairStyle::TwinTails) bow(H(0.45f, -0.4f));
    }
}

void PersonPainter::eye(int side, Eyes e) {
    const Face& f = p.face;
    const bool fem = b.female;
    // turn = 1 shrinks the left eye (side -1) to 0.72 of its width and leaves the right one whole;
    // a negative turn does the opposite. The brows in faceFeatures use the same factor and must
    // follow a change here.
    const float turnK = 1 - 0.28f * std::max(0.f, -float(side) * p.turn);  // the far eye narrows
    const float ex = float(side) * (fem ? 0.185f : 0.175f) * turnK + p.turn * 0.09f;
    const float ey = fem ? 0.1f : 0.09f;
    const float ew = (fem ? 0.1f : (p.build == Build::Boy ? 0.09f : 0.085f)) * turnK;
    float eh = fem ? 0.075f : (p.build == Build::Boy ? 0.062f : 0.045f);
    const float sd = float(side);
    const Col lash = mix(p.hair.col * 0.35f, rgb(30, 20, 25), 0.6f);
    const float lw = std::max(1.1f, (fem ? 0.018f : 0.016f) * s);
    // A shut eye is one curved lash line and nothing else. Happy bends upwards and Closed
    // downwards; y points down, so the minus sign is the upward one.
    if (e == Eyes::Closed || e == Eyes::Happy) {
        Poly arc = e == Eyes::Happy ? toH(through({ex - sd * ew, ey + 0.02f}, {ex, ey - eh * 0.7f}, {ex + sd * ew, ey + 0.02f}, 10))
                                     : toH(through({ex - sd * ew, ey}, {ex, ey + eh * 0.5f}, {ex + sd * ew, ey - 0.01f}, 10));
        ink.stroke(arc, lw * 1.2f, lash);
        if (fem && e == Eyes::Closed) {
            for (float t : {0.55f, 0.8f}) {
                Pt q = lerp(toH({{ex - sd * ew, ey}})[0], toH({{ex + sd * ew, ey}})[0], t);
                ink.stroke({q, q + Pt{sd * 0.02f * s, 0.035f * s}}, std::max(1.f, lw * 0.6f), lash);
            }
        }
        return;
    }
    // open and bottom scale how far the upper and lower lid stand from the middle. inner and outer
    // shift the corners, positive being down: Angry lowers the inner corner by 0.045, Sad lowers
    // the outer one by 0.035.
    float open = 1, inner = 0, outer = 0, bottom = 0.82f, iris = 1;
    switch (e) {
        case Eyes::Wide: open = 1.18f, bottom = 0.95f, iris = 0.82f; break;
        case Eyes::Soft: open = 0.78f, bottom = 0.62f; break;
        case Eyes::Half: open = 0.42f, inner = 0.01f; break;
        case Eyes::Determined: open = 0.82f, inner = 0.032f, outer = -0.012f; break;
        case Eyes::Sad: open = 0.8f, outer = 0.035f, inner = -0.01f; break;
        case Eyes::Angry: open = 0.62f, inner = 0.045f, outer = -0.01f; break;
        default: break;
    }
    const Pt I{ex - sd * ew, ey + 0.015f + inner}, O{ex + sd * ew, ey - eh * 0.3f + outer};
    const Pt T{ex + sd * 0.012f, ey - eh * open + (inner + outer) * 0.5f}, B{ex, ey + eh * bottom};
    Poly upper = through(I, T, O, 12), lower = through(O, B, I, 10);
    Poly white = upper;
    append(white, lower);
    Poly whiteC = toH(white);
    ink.flat(whiteC, rgb(250, 250, 252));
    // iris and pupil inside the white
    Mask clip = coverage(L.w, L.h, whiteC);
    // A full gaze of 1 moves the iris by 0.42 of the eye's half width, 0.042 head heights for a
    // female eye seen from the front. It is not mirrored, so both eyes look the same way.
    const float ix = ex + f.gazeX * ew * 0.42f, iy = ey + 0.008f + f.gazeY * eh * 0.3f;
    const float irx = (fem ? 0.058f : 0.04f) * iris * turnK, iry = (fem ? 0.078f : 0.046f) * iris;
    Poly irisC = ellH(ix, iy, irx, iry, 28);
    const Pt it = H(ix, iy - iry), ib = H(ix, iy + iry);
    const Col ic = p.eyeCol;
    L.paint(clipped(L.w, L.h, {irisC}, clip), [=](float, float y) {
        // Dark under the lid and lighter towards the bottom. The height in pixels is kept to at
        // least 1, so a very small eye does not divide by zero.
        float t = clamp01((y - it.y) / std::max(1.f, ib.y - it.y));
        return mix(ic * 0.38f, mix(ic, Col{1, 1, 1}, 0.25f), t);
    });
    L.paint(clipped(L.w, L.h, {ellH(ix, iy + iry * 0.05f, irx * 0.45f, iry * 0.5f, 20)}, clip), mix(ic * 0.15f, rgb(10, 8, 12), 0.5f));
    Poly ringC = ellH(ix, iy, irx, iry, 28);
    ringC.push_back(ringC.front());
    L.paint(clipped(L.w, L.h, strokePolys(ringC, std::max(1.f, 0.01f * s), false), clip), ic * 0.3f, 0.8f);
    // shadow of the lid over the top of the eye
    L.paint(clipped(L.w, L.h, strokePolys(toH(upper), std::max(1.5f, eh * 0.5f * s), false), clip), lash, 0.25f);
    const float hr = std::max(0.9f, (fem ? 0.022f : 0.016f) * s);
    // Placed without the side factor, so the large highlight is at the upper left and the small
    // one at the lower right in both eyes, as if from a single light.
    Pt hl = H(ix - 0.022f, iy - iry * 0.45f);
    L.paint(clipped(L.w, L.h, {ellipsePoly(hl.x, hl.y, hr, hr, 12)}, clip), Col{1, 1, 1});
    Pt hl2 = H(ix + 0.02f, iy + iry * 0.45f);
    L.paint(clipped(L.w, L.h, {ellipsePoly(hl2.x, hl2.y, hr * 0.5f, hr * 0.5f, 10)}, clip), Col{1, 1, 1}, 0.8f);
    // lashes: a line along the upper lid, heavier at the outer corner
    Poly lashP;
    const size_t n = upper.size();
    for (size_t i = 0; i < n; ++i) lashP.push_back(upper[i]);
    for (size_t i = n; i-- > 0;) {
        float t = float(i) / (n - 1);
        // t is 0 at the inner corner and 1 at the outer one. With lashes the line swells from
        // 0.012 to 0.034 head heights, without them from 0.014 to 0.018.
        float th = (fem && f.lashes ? 0.012f + 0.022f * t : 0.014f + 0.004f * t);
        lashP.push_back({upper[i].x, upper[i].y - th});
    }
    // Position n is where the run along the lid ends at the outer corner and the way back begins,
    // so the extra point becomes a small wing there. Inserted anywhere else it would cut across
    // the eye.
    if (fem && f.lashes) lashP.insert(lashP.begin() + long(n), {O.x + sd * 0.03f, O.y - 0.03f});
    ink.flat(toH(lashP), lash);
    ink.stroke(toH(through(lerp(O, B, 0.1f), B + Pt{sd * 0.02f, 0}, lerp(I, B, 0.35f), 8)), std::max(0.8f, lw * 0.45f), lash * 1.4f, 0.6f);
    if (fem && f.lashes) {
        Poly crease = toH(through(lerp(I, T, 0.55f) + Pt{0, -0.035f}, T + Pt{sd * 0.01f, -0.04f}, O + Pt{-sd * 0.01f, -0.05f}, 8));
        ink.stroke(crease, std::max(0.8f, lw * 0.4f), p.skin * 0.6f, 0.7f);
    }
}

void PersonPainter::faceFeatures() {
    const Face& f = p.face;
    const bool fem = b.female;
    // The features slide sideways with the turn by 0.09, while the chin moves by 0.05 in head().
    // The difference makes the face look turned, not just shifted.
    const float fx = p.turn * 0.09f;
    // blush and freckles under the eyes
    if (f.blush > 0) {
        for (int side : {-1, 1}) {
            Poly bl = ellH(side * 0.24f + fx, 0.25f, 0.085f, 0.038f, 20);
            // The strength of the blush is its opacity: 0.35 at full blush. Above 0.7 three short
            // slanted lines are added on each cheek.
            ink.flat(bl, rgb(245, 120, 120), 0.35f * f.blush);
            if (f.blush > 0.7f)
                for (int i = 0; i < 3; ++i) {
                    float x0 = side * 0.2f + fx + (i - 1) * 0.04f;
                    ink.stroke(toH({{x0 + 0.015f, 0.225f}, {x0 - 0.01f, 0.27f}}), std::max(1.f, 0.008f * s), rgb(220, 90, 90), 0.7f);
                }
        }
    }
    if (f.freckles)
        for (int i = 0; i < 8; ++i) {
            // i % 2 picks the cheek and i / 2, a whole-number division, the distance from the
            // nose; the remainder by 3 scatters the heights. Freckle 5 lies on the right at 0.12 +
            // 2 * 0.035 = 0.19, and at 0.22 + 2 * 0.02 = 0.26.
            float x = (i % 2 ? 1 : -1) * (0.12f + 0.035f * (i / 2)) + fx, y = 0.22f + 0.02f * ((i * 7) % 3);
            ink.flat(ellH(x, y, 0.011f, 0.011f, 8), rgb(190, 120, 80), 0.8f);
        }
    if (f.stubble) {
        Poly jaw = {{-0.38f, 0.2f}, {-0.3f, 0.36f}, {-0.12f, 0.47f}, {0.0f, 0.49f}, {0.12f, 0.47f}, {0.3f, 0.36f}, {0.38f, 0.2f}, {0.2f, 0.3f}, {0.0f, 0.32f}, {-0.2f, 0.3f}};
        for (Pt& v : jaw) v.x += fx * 0.6f;
        ink.flat(toH(jaw), rgb(70, 70, 90), 0.28f);
    }
    Eyes le = f.eyes, re = f.eyes;
    // A wink is made of two other eyes, so eye() does not receive Wink: the left one stays open
    // and the right one is a Happy curve.
    if (f.eyes == Eyes::Wink) le = Eyes::Open, re = Eyes::Happy;
    eye(-1, le);
    eye(1, re);
    // brows
    const Col browCol = mix(p.hair.col * 0.55f, rgb(40, 25, 25), 0.3f);
    for (int side : {-1, 1}) {
        const float sd = float(side);
        const float turnK = 1 - 0.28f * std::max(0.f, -sd * p.turn);
        const float ex = sd * (fem ? 0.185f : 0.175f) * turnK + fx;
        float by = fem ? -0.055f : 0.0f;
        float inDy = 0, outDy = 0;
        switch (f.brows) {
            // The offsets are for the inner and outer end of the brow, with y down. Worried lifts
            // the inner end by 0.05; Angry pushes it down by 0.045 and lifts the outer end.
            case Brows::Worried: inDy = -0.05f, outDy = 0.015f; break;
            case Brows::Angry: inDy = 0.045f, outDy = -0.03f; break;
            case Brows::Raised: inDy = -0.045f, outDy = -0.035f; break;
            case Brows::Determined: inDy = 0.03f, outDy = -0.015f; break;
            default: break;
        }
        Pt a{ex - sd * 0.075f, by + inDy}, m{ex + sd * 0.01f, by - 0.02f + (inDy + outDy) * 0.4f}, z{ex + sd * 0.1f * turnK, by + 0.015f + outDy};
        Poly line = through(a, m, z, 8);
        const float w0 = (fem ? 0.022f : 0.04f), w1 = (fem ? 0.01f : 0.025f);
        std::vector<Pt> pts;
        std::vector<float> ws;
        for (size_t i = 0; i < line.size(); ++i) {
            pts.push_back(H(line[i]));
            // The brow thins from the inner to the outer end, but not below 1.2 pixels, so it does
            // not vanish on small figures. It is filled directly, without cel shading or an
            // outline.
            ws.push_back(std::max(1.2f, (w0 + (w1 - w0) * i / (line.size() - 1)) * s));
        }
        L.shape(capsule(pts, ws), browCol, 0.92f);
    }
    // nose
    if (fem || p.build == Build::Boy) {
        ink.stroke(toH({{fx + 0.012f, 0.245f}, {fx - 0.008f, 0.285f}}), std::max(1.f, 0.013f * s), p.skin * 0.62f);
    } else {
        ink.stroke(toH({{fx + 0.02f, 0.12f}, {fx + 0.035f, 0.26f}, {fx + 0.0f, 0.295f}}), std::max(1.f, 0.016f * s), p.skin * 0.58f);
        ink.stroke(toH({{fx - 0.045f, 0.285f}, {fx - 0.02f, 0.3f}}), std::max(1.f, 0.012f * s), p.skin * 0.6f);
    }
    // mouth
    const float my = fem ? 0.37f : 0.385f, mw = fem ? 0.07f : 0.085f;
    const Col lip = mix(p.skin * 0.5f, rgb(160, 50, 60), 0.45f);
    const Col inside = rgb(120, 36, 48), tongue = rgb(230, 110, 120);
    const float mlw = std::max(1.1f, 0.016f * s);
    // Fills the mouth, paints the tongue cut to the opening, then draws the lips round it. The
    // tongue is cut by a mask because its oval is lower than the thin mouths and would show on the
    // chin.
    auto openMouth = [&](Poly shape, float tongueY) {
        Poly sc = toH(shape);
        ink.flat(sc, inside);
        Mask mm = coverage(L.w, L.h, sc);
        L.paint(clipped(L.w, L.h, {ellH(fx, tongueY + 0.04f, mw * 0.7f, 0.04f, 16)}, mm), tongue);
        sc.push_back(sc.front());
        ink.stroke(sc, mlw * 0.8f, lip * 0.7f);
    };
    switch (f.mouth) {
        case Mouth::Neutral: ink.stroke(toH(through({fx - mw * 0.6f, my}, {fx, my + 0.008f}, {fx + mw * 0.6f, my}, 6)), mlw, lip); break;
        case Mouth::Smile: ink.stroke(toH(through({fx - mw, my - 0.012f}, {fx, my + 0.028f}, {fx + mw, my - 0.012f}, 8)), mlw, lip); break;
        case Mouth::Grin: {
            // The upper edge runs left to right and the lower one back, so the two enclose the
            // opening. The lower curve's middle is at my + 0.085, which sets how wide the grin
            // opens.
            Poly m = through({fx - mw * 1.1f, my - 0.02f}, {fx, my - 0.008f}, {fx + mw * 1.1f, my - 0.02f}, 8);
            append(m, through({fx + mw * 1.1f, my - 0.02f}, {fx, my + 0.085f}, {fx - mw * 1.1f, my - 0.02f}, 10));
            openMouth(m, my + 0.03f);
            break;
        }
        case Mouth::Open: openMouth(ellipsePoly(fx, my + 0.02f, mw * 0.5f, 0.045f, 20), my + 0.03f); break;
        case Mouth::Gasp: openMouth(ellipsePoly(fx, my + 0.01f, mw * 0.32f, 0.03f, 16), my + 0.02f); break;
        case Mouth::Talk: {
            Poly m = through({fx - mw * 0.6f, my}, {fx, my - 0.004f}, {fx + mw * 0.6f, my}, 6);
            append(m, through({fx + mw * 0.6f, my}, {fx, my + 0.05f}, {fx - mw * 0.6f, my}, 8));
            openMouth(m, my + 0.01f);
            break;
        }
        case Mouth::Frown: ink.stroke(toH(through({fx - mw * 0.8f, my + 0.02f}, {fx, my - 0.012f}, {fx + mw * 0.8f, my + 0.02f}, 8)), mlw, lip); break;
        case Mouth::Pout:
            ink.stroke(toH({{fx - mw * 0.7f, my + 0.012f}, {fx - mw * 0.2f, my - 0.004f}, {fx + mw * 0.2f, my - 0.004f}, {fx + mw * 0.7f, my + 0.012f}}), mlw, lip);
            break;
        case Mouth::Smirk: ink.stroke(toH(through({fx - mw * 0.7f, my + 0.005f}, {fx + mw * 0.1f, my + 0.012f}, {fx + mw * 0.9f, my - 0.025f}, 8)), mlw, lip); break;
    }
    if (f.moustache) {
        for (int side : {-1, 1})
            ink.part(toH(Poly{{fx, my - 0.06f}, {fx + side * 0.13f, my - 0.035f}, {fx + side * 0.16f, my + 0.005f}, {fx + side * 0.04f, my - 0.02f}}), p.hair.col, 0.6f);
    }
    if (f.beard) {
        // round the jaw and chin, leaving the mouth free
        Poly bd = {{-0.42f, 0.1f}, {-0.39f, 0.34f}, {-0.22f, 0.55f}, {0.0f, 0.63f}, {0.22f, 0.55f}, {0.39f, 0.34f}, {0.42f, 0.1f},
                   {0.35f, 0.24f}, {0.24f, 0.4f}, {0.1f, 0.43f}, {0.0f, 0.44f}, {-0.1f, 0.43f}, {-0.24f, 0.4f}, {-0.35f, 0.24f}};
        for (Pt& v : bd) v.x += fx * 0.6f;
        ink.part(toH(bd), p.hair.col, 0.7f);
    }
    if (f.scar) ink.stroke(toH({{fx + 0.25f, 0.05f}, {fx + 0.32f, 0.28f}}), std::max(1.f, 0.014f * s), rgb(170, 80, 80), 0.8f);
    if (f.plaster) {
        Poly pl = transform(rectPoly(-0.07f, -0.028f, 0.14f, 0.056f), -0.26f + fx, 0.28f, 1, 1, -0.4f);
        ink.part(toH(pl), rgb(240, 220, 190), 0.6f);
    }
    if (f.tear) ink.part(toH(Poly{{fx - 0.2f, 0.19f}, {fx - 0.225f, 0.26f}, {fx - 0.2f, 0.285f}, {fx - 0.175f, 0.26f}}), rgb(170, 220, 255), 0.5f);
    if (f.sweat) ink.part(toH(Poly{{0.44f, -0.2f}, {0.4f, -0.08f}, {0.44f, -0.04f}, {0.48f, -0.08f}}), rgb(180, 225, 255), 0.6f);
    if (f.glasses || f.monocle) {
        const Col rimCol = rgb(200, 160, 80);
        for (int side : {-1, 1}) {
            // The monocle sits on the right eye, so the left lens is skipped; its cord is drawn on
            // the same side below.
            if (f.monocle && side < 0) continue;
            Poly g = ellH(side * 0.185f + fx, 0.1f, 0.13f, 0.1f, 28);
            ink.flat(g, Col{1, 1, 1}, 0.12f);
            g.push_back(g.front());
            ink.stroke(g, std::max(1.f, 0.016f * s), rimCol);
        }
        if (f.glasses) ink.stroke(toH(through({fx - 0.06f, 0.08f}, {fx, 0.06f}, {fx + 0.06f, 0.08f}, 4)), std::max(1.f, 0.014f * s), rimCol);
        if (f.monocle) ink.stroke(toH({{0.3f + fx, 0.16f}, {0.36f, 0.5f}, {0.3f, 0.85f}}), 1, rimCol, 0.8f);
    }
}

// Ears, face, features, front hair and hat, in this order: the face covers the inner half of the
// ears, the fringe falls over brows and eyes, and the hat sits on the hair.
void PersonPainter::head() {
    const bool fem = b.female;
    const float fx = p.turn * 0.05f;
    // ears (hidden by long hair)
    const bool earsShow = !(p.hair.style == HairStyle::Long || p.hair.style == HairStyle::Bob ||
                            p.hair.style == HairStyle::Curly) || !fem;
    if (earsShow)
        for (int side : {-1, 1}) ink.part(ellH(side * 0.43f + fx * 0.5f, 0.13f, 0.065f, 0.11f, 20), p.skin, 0.8f);
    // the face: skull and jaw in one outline
    Poly face;
    // The upper half of the outline, from the left over the top to the right. Its highest point is
    // -0.06 - 0.46 = -0.52, the distance layoutOf takes from the full height, so the skull ends at
    // the person's height and hair and hats rise above it.
    for (int i = 0; i <= 20; ++i) {
        float a = -kPi + kPi * i / 20;
        face.push_back({0.43f * std::cos(a), -0.06f + 0.46f * std::sin(a)});
    }
    if (fem || p.build == Build::Boy) {
        // Only the chin points take the turn; cheeks and temples stay, so the jaw swings while the
        // skull still fits under the hair.
        append(face, {{0.43f, 0.06f}, {0.41f, 0.2f}, {0.35f, 0.32f}, {0.22f + fx, 0.43f}, {0.08f + fx, 0.485f}, {0.0f + fx, 0.495f},
                      {-0.08f + fx, 0.485f}, {-0.22f + fx, 0.43f}, {-0.35f, 0.32f}, {-0.41f, 0.2f}, {-0.43f, 0.06f}});
    } else {
        append(face, {{0.43f, 0.06f}, {0.42f, 0.25f}, {0.36f, 0.38f}, {0.2f + fx, 0.47f}, {0.0f + fx, 0.5f}, {-0.2f + fx, 0.47f},
                      {-0.36f, 0.38f}, {-0.42f, 0.25f}, {-0.43f, 0.06f}});
    }
    Poly faceC = toH(face);
    const Pt fc = H(0, 0);
    // The half width is given as 1.6 times the real one, which pushes the shade outwards. At
    // lightX 0.5 the border is at 0.8 of the face's half width, so a tenth of the face is shaded
    // and not a quarter, and the features stay clear.
    ink.partAt({faceC}, p.skin, fc.x, 0.43f * s * 1.6f, 0.9f);
    faceFeatures();
    frontHair();
    hat();
}

void PersonPainter::hat() {
    const Col a = p.hatCol, b2 = p.hatCol2;
    switch (p.hat) {
        case Hat::None: break;
        case Hat::Maid: {
            Poly band = toH(through({-0.42f, -0.42f}, {0, -0.72f}, {0.42f, -0.42f}, 12));
            Poly q = band;
            Poly inner = toH(through({0.38f, -0.36f}, {0, -0.6f}, {-0.38f, -0.36f}, 12));
            // The inner edge starts at a point of its own on the right, not where the outer edge
            // ended, so its first point has to be kept. Headband and Circlet do the same.
            append(q, inner, false);
            ink.part(q, a, 0.8f);
            std::vector<Poly> frills;
            for (int i = 0; i < 9; ++i) {
                float t = i / 8.f, ang = -kPi * 0.85f + t * kPi * 0.7f;
                frills.push_back(ellH(0.47f * std::cos(ang), -0.1f + 0.62f * std::sin(ang), 0.06f, 0.05f, 10));
            }
            ink.part(frills, a, 0.6f);
            break;
        }
        case Hat::Headband: {
            Poly q = toH(through({-0.47f, -0.2f}, {0, -0.42f}, {0.47f, -0.2f}, 12));
            Poly in = toH(through({0.47f, -0.1f}, {0, -0.32f}, {-0.47f, -0.1f}, 12));
            append(q, in, false);
            ink.part(q, a, 0.8f);
            ink.part(toH(Poly{{0.44f, -0.18f}, {0.7f, -0.25f}, {0.68f, -0.12f}}), a, 0.7f);
            break;
        }
        case Hat::Witch: {
            Poly brim = ellH(0, -0.42f, 0.9f, 0.17f, 40);
            // The brim is painted first, the cone stands on it, and the ribbon covers the line
            // where they meet.
            ink.part(brim, a);
            Poly cone = toH(Poly{{-0.42f, -0.45f}, {0.42f, -0.45f}, {0.2f, -1.05f}, {0.55f, -1.35f}, {0.05f, -1.12f}});
            ink.part(cone, a);
            ink.part(toH(Poly{{-0.43f, -0.45f}, {0.43f, -0.45f}, {0.38f, -0.58f}, {-0.38f, -0.58f}}), b2, 0.7f);
            break;
        }
        case Hat::Cap: {
            Poly crown = toH(through({-0.5f, -0.3f}, {-0.05f, -0.95f}, {0.5f, -0.3f}, 14));
            ink.part(crown, a);
            ink.part(toH(Poly{{-0.55f, -0.3f}, {0.55f, -0.3f}, {0.5f, -0.38f}, {-0.5f, -0.38f}}), a * 0.8f, 0.7f);
            ink.part(capsule({H(0.2f, -0.55f), H(0.55f, -0.95f), H(0.9f, -1.05f)}, {0.06f * s, 0.14f * s, 0.04f * s}), b2, 0.6f);
            break;
        }
        case Hat::Bandana: {
            Poly q = toH(through({-0.5f, -0.22f}, {0, -0.72f}, {0.5f, -0.22f}, 14));
            append(q, toH(through({0.5f, -0.22f}, {0, -0.3f}, {-0.5f, -0.22f}, 8)));
            ink.part(q, a);
            ink.part(toH(Poly{{0.45f, -0.25f}, {0.72f, -0.05f}, {0.62f, 0.05f}, {0.5f, -0.12f}}), a * 0.9f, 0.7f);
            for (int i = 0; i < 5; ++i) ink.flat(ellH(-0.3f + i * 0.15f, -0.42f - 0.06f * (i % 2), 0.03f, 0.03f, 8), b2, 0.9f);
            break;
        }
        case Hat::Circlet: {
            Poly q = toH(through({-0.46f, -0.24f}, {0, -0.38f}, {0.46f, -0.24f}, 12));
            append(q, toH(through({0.46f, -0.2f}, {0, -0.33f}, {-0.46f, -0.2f}, 12)), false);
            ink.part(q, a, 0.7f);
            ink.part(toH(Poly{{0, -0.47f}, {0.05f, -0.36f}, {0, -0.3f}, {-0.05f, -0.36f}}), b2, 0.6f);
            break;
        }
        case Hat::CatEars:
            for (int side : {-1, 1}) {
                float sd = float(side);
                // The ears take the hair's colour, so the hat colours have no effect here. Painted
                // after the hair, they look as if they grow out of it.
                ink.part(toH(Poly{{sd * 0.18f, -0.5f}, {sd * 0.5f, -0.92f}, {sd * 0.44f, -0.36f}}), p.hair.col);
                ink.flat(toH(Poly{{sd * 0.25f, -0.5f}, {sd * 0.46f, -0.8f}, {sd * 0.42f, -0.44f}}), rgb(250, 180, 190), 0.9f);
            }
            break;
        case Hat::Veil: {
            // One band folded back on itself: over the head at -0.68, down the right side to 1.1,
            // back up along the inside, across the forehead at -0.4, and down the left. The face
            // stays open between the inner edges.
            Poly q = toH(Poly{{-0.5f, -0.25f}, {0, -0.68f}, {0.5f, -0.25f}, {0.72f, 0.9f}, {0.55f, 1.1f}, {0.48f, 0.05f}, {0, -0.4f}, {-0.48f, 0.05f},
                              {-0.55f, 1.1f}, {-0.72f, 0.9f}});
            ink.part(q, a, 0.6f);
            for (int i = 0; i < 7; ++i) {
                float t = i / 6.f;
                ink.part(ellH(-0.36f + 0.72f * t, -0.3f - 0.12f * std::sin(t * kPi), 0.035f, 0.035f, 8), b2, 0.5f);
            }
            break;
        }
        case Hat::Flower: {
            Pt q = H(0.36f, -0.38f);
            for (int i = 0; i < 5; ++i) {
                float ang = i * 2 * kPi / 5;
                // The centre of the flower follows the tilted head, while the petals are set round
                // it in pixels; being a ring, it needs no turning of its own.
                ink.part(ellipsePoly(q.x + std::cos(ang) * 0.08f * s, q.y + std::sin(ang) * 0.08f * s, 0.07f * s, 0.07f * s, 12), a, 0.6f);
            }
            ink.part(ellipsePoly(q.x, q.y, 0.045f * s, 0.045f * s, 10), b2, 0.5f);
            break;
        }
    }
}

}  // namespace

void drawPerson(Canvas& c, const Person& p) {
    PersonPainter painter(p, c);
    painter.draw();
}

// Runs the layout without painting. The third value is the head's height in pixels, the unit in
// which head space is measured.
HeadBox headOf(const Person& p) {
    Layout l = layoutOf(p);
    return {l.head.x, l.head.y, l.s};
}

// Works backwards from where the crown and the knees should appear in a picture, for a standing
// pose. build must be set before the call, as its proportions are used; x, height and footY are
// overwritten.
void frameKneeUp(Person& p, float x, float crownY, float kneeY) {
    const Body b = bodyOf(p.build);
    // Crown and knee are total - kneeY head heights apart. For a Girl with the crown at 10 and the
    // knee at 455: 445 / (6.2 - 1.75) = 100 pixels per head, so the height is 620 and the feet are
    // at 630. kneeY must be larger than crownY.
    const float s = (kneeY - crownY) / (b.total - b.kneeY);
    p.x = x, p.height = s * b.total, p.footY = crownY + p.height;
}

// ---- goblins ----

void drawGoblin(Canvas& c, const Goblin& g) {
    // Works like a person: a separate layer, parts from back to front, then rim, light and one
    // draw onto the canvas. Body coordinates have x to the right and y up from the feet, also for
    // the head, so there is no head space and no tilt.
    Canvas L(c.w, c.h);
    const float u = g.height / 6;  // body units: 6 from the feet to the top of the head
    Ink ink{L, g.lightX, g.ambient, std::max(1.f, u * 0.05f)};
    auto P = [&](float dx, float dy) { return Pt{g.x + dx * u, g.footY - dy * u}; };
    auto poly = [&](std::initializer_list<std::pair<float, float>> pts) {
        Poly q;
        for (auto& [dx, dy] : pts) q.push_back(P(dx, dy));
        return q;
    };
    auto ell = [&](float dx, float dy, float rx, float ry, int n = 32) {
        Pt c0 = P(dx, dy);
        return ellipsePoly(c0.x, c0.y, rx * u, ry * u, n);
    };
    // Takes a limb's points and widths in body units. The two lists must be equally long, as
    // capsule reads one width per point.
    auto chain = [&](std::initializer_list<std::pair<float, float>> pts, std::initializer_list<float> ws) {
        std::vector<Pt> q;
        std::vector<float> w;
        for (auto& [dx, dy] : pts) q.push_back(P(dx, dy));
        for (float v : ws) w.push_back(v * u);
        return capsule(q, w);
    };
    const float big = g.boss ? 1.18f : 1.f;  // the chief's girth
    const Col skin = g.skin, skinD = g.skin * 0.78f;

    if (g.boss) {  // fur mantle behind
        ink.part(poly({{-1.6f, 4.1f}, {1.6f, 4.1f}, {1.9f, 1.2f}, {1.2f, 1.0f}, {0.6f, 1.2f}, {0.0f, 0.95f}, {-0.6f, 1.2f}, {-1.2f, 1.0f}, {-1.9f, 1.2f}}),
                 rgb(120, 30, 30));
    }
    // legs: bandy, big feet
    bool step = g.pose == GoblinPose::StepUp;
    ink.part(chain({{-0.45f, 2.3f}, {-0.75f, 1.2f}, {-0.6f, 0.2f}}, {0.5f, 0.34f, 0.28f}), skinD);
    // The raised leg ends 0.55 higher than the other, and its foot moves up with it two lines
    // below; both have to agree with the step in the scene.
    if (step) ink.part(chain({{0.45f, 2.3f}, {0.95f, 1.6f}, {0.85f, 0.75f}}, {0.5f, 0.34f, 0.28f}), skinD);
    else ink.part(chain({{0.45f, 2.3f}, {0.78f, 1.2f}, {0.65f, 0.2f}}, {0.5f, 0.34f, 0.28f}), skinD);
    ink.part(ell(-0.85f, 0.12f, 0.48f, 0.17f), rgb(80, 60, 45));
    ink.part(step ? ell(1.1f, 0.65f, 0.48f, 0.17f) : ell(0.9f, 0.12f, 0.48f, 0.17f), rgb(80, 60, 45));
    // pot belly and chest
    ink.part(ell(0.0f, 3.15f, 1.05f * big, 1.2f), skin);
    ink.flat(ell(0.05f, 2.85f, 0.62f * big, 0.62f), mix(skin, rgb(230, 220, 150), 0.25f), 0.6f);
    ink.stroke({P(0.02f, 2.75f), P(0.06f, 2.65f)}, std::max(1.f, u * 0.04f), skin * 0.5f);  // navel
    // vest
    if (!g.boss) {
        ink.part(poly({{-1.0f, 3.9f}, {-0.35f, 4.15f}, {-0.45f, 2.8f}, {-0.95f, 2.5f}}), g.cloth);
        ink.part(poly({{1.0f, 3.9f}, {0.35f, 4.15f}, {0.45f, 2.8f}, {0.95f, 2.5f}}), g.cloth);
        for (float y : {3.6f, 3.2f}) ink.stroke({P(-0.42f, y), P(-0.55f, y - 0.05f)}, 1, g.cloth * 0.5f);
    } else {
        ink.part(poly({{-1.25f, 4.2f}, {1.25f, 4.2f}, {1.1f, 3.6f}, {0.0f, 3.4f}, {-1.1f, 3.6f}}), rgb(150, 140, 130));  // fur collar
        for (int i = 0; i < 9; ++i) ink.stroke({P(-1.1f + i * 0.27f, 3.65f), P(-1.12f + i * 0.27f, 3.45f)}, 1.5f, rgb(100, 90, 80));
    }
    // loincloth and belt
    ink.part(poly({{-1.0f, 2.65f}, {1.0f, 2.65f}, {0.85f, 1.6f}, {0.35f, 1.85f}, {0.0f, 1.45f}, {-0.35f, 1.85f}, {-0.85f, 1.6f}}), g.loin);
    ink.part(poly({{-1.05f, 2.8f}, {1.05f, 2.8f}, {1.02f, 2.55f}, {-1.02f, 2.55f}}), rgb(70, 45, 28));
    ink.part(ell(0.0f, 2.68f, 0.2f, 0.16f), g.boss ? rgb(230, 220, 200) : rgb(190, 160, 80), 0.8f);
    // Drawn on the goblin's layer, so the ring and keys get the same light and tint as he does.
    // The arms come later and may cover it.
    if (g.keys) keyRing(L, P(-0.75f, 2.3f).x, P(-0.75f, 2.3f).y, u * 0.55f, rgb(220, 185, 80));

    // arms
    const Col armCol = skin;
    auto handAt = [&](float dx, float dy, float r) { ink.part(ell(dx, dy, r, r * 0.9f, 20), skin); };
    switch (g.pose) {
        case GoblinPose::ArmsUp:
            ink.part(chain({{-0.9f, 3.8f}, {-1.55f, 4.55f}, {-1.75f, 5.5f}}, {0.36f, 0.3f, 0.26f}), armCol);
            ink.part(chain({{0.9f, 3.8f}, {1.55f, 4.55f}, {1.75f, 5.5f}}, {0.36f, 0.3f, 0.26f}), armCol);
            handAt(-1.78f, 5.65f, 0.24f);
            handAt(1.78f, 5.65f, 0.24f);
            break;
        case GoblinPose::Point:
            ink.part(chain({{-0.9f, 3.8f}, {-1.45f, 2.95f}, {-1.45f, 2.1f}}, {0.36f, 0.3f, 0.26f}), armCol);
            handAt(-1.45f, 1.95f, 0.24f);
            ink.part(chain({{0.9f, 3.8f}, {1.7f, 3.9f}, {2.5f, 4.2f}}, {0.36f, 0.3f, 0.26f}), armCol);
            handAt(2.6f, 4.25f, 0.22f);
            break;
        // Poses without arms of their own, StepUp among them, land here. The club appears in this
        // case alone; it is painted before the right arm and the hand, which then close over its
        // handle.
        default: {
            // left hand low by the keys, right hand holding the club over the shoulder
            ink.part(chain({{-0.9f, 3.8f}, {-1.45f, 2.95f}, {-1.4f, 2.15f}}, {0.36f, 0.3f, 0.26f}), armCol);
            handAt(-1.38f, 2.0f, 0.25f);
            if (g.club) {
                ink.part(chain({{1.5f, 3.4f}, {0.95f, 5.0f}, {0.7f, 5.8f}}, {0.22f, 0.36f, 0.5f}), rgb(115, 78, 46));
                // Two notches at 30 and 60 percent of the club. The sums follow its line from
                // (1.5, 3.4) to (0.7, 5.8): k = 0.3 gives (1.26, 4.12). If the club's end points
                // change, these have to follow.
                for (float k : {0.3f, 0.6f}) ink.stroke({P(1.5f - 0.8f * k, 3.4f + 2.4f * k), P(1.6f - 0.8f * k, 3.35f + 2.4f * k)}, 1.5f, rgb(70, 45, 25));
            }
            ink.part(chain({{0.9f, 3.8f}, {1.65f, 3.0f}, {1.55f, 3.45f}}, {0.36f, 0.3f, 0.26f}), armCol);
            handAt(1.5f, 3.5f, 0.26f);
            break;
        }
    }

    // the head: a big skull, long drooping ears, a hooked nose, a wide mouth
    const float hx = g.turn * 0.12f;
    for (int side : {-1, 1}) {
        float sd = float(side);
        Poly ear = poly({{sd * 0.55f + hx, 4.75f}, {sd * 1.9f + hx * 0.5f, 5.25f}, {sd * 1.55f, 4.85f}, {sd * 0.6f + hx, 4.35f}});
        ink.part(ear, skin);
        ink.flat(poly({{sd * 0.7f + hx, 4.68f}, {sd * 1.6f, 5.05f}, {sd * 1.4f, 4.82f}, {sd * 0.7f + hx, 4.5f}}), skin * 0.65f, 0.8f);
        if (g.boss) ink.part(ell(sd * 1.2f, 4.62f, 0.09f, 0.09f, 12), rgb(230, 190, 70), 0.6f);
    }
    Poly skull;
    // The angle runs from 180 to 360 degrees, where the sine is negative, so subtracting it builds
    // the upper half from left to right. The jaw points after it return from right to left.
    for (int i = 0; i <= 24; ++i) {
        float a = kPi + kPi * i / 24;
        skull.push_back(P(hx + 0.68f * std::cos(a), 4.75f - 0.72f * std::sin(a)));
    }
    append(skull, {P(hx + 0.7f, 4.55f), P(hx + 0.6f, 4.05f), P(hx + 0.3f, 3.78f), P(hx, 3.72f), P(hx - 0.3f, 3.78f), P(hx - 0.6f, 4.05f), P(hx - 0.7f, 4.55f)});
    ink.part(skull, skin);
    if (g.boss) {  // horned helmet
        ink.part(poly({{hx - 0.75f, 4.95f}, {hx + 0.75f, 4.95f}, {hx + 0.62f, 5.35f}, {hx, 5.55f}, {hx - 0.62f, 5.35f}}), rgb(110, 105, 100));
        for (int side : {-1, 1})
            ink.part(chain({{hx + side * 0.6f, 5.25f}, {hx + side * 1.05f, 5.55f}, {hx + side * 1.1f, 6.1f}}, {0.26f, 0.16f, 0.04f}), rgb(235, 225, 200));
        ink.part(poly({{hx - 0.78f, 4.98f}, {hx + 0.78f, 4.98f}, {hx + 0.78f, 5.1f}, {hx - 0.78f, 5.1f}}), rgb(170, 150, 80), 0.7f);
    }
    // brow ridge and brows
    float browIn = 0, browOut = 0;
    switch (g.face) {
        // y points up here, unlike in a person's head space, so the signs are reversed: a negative
        // browIn lowers the inner end into a scowl.
        case GoblinFace::Grin: browIn = -0.06f, browOut = 0.06f; break;
        case GoblinFace::Sneer: browIn = -0.1f, browOut = 0.04f; break;
        case GoblinFace::Surprised: browIn = 0.12f, browOut = 0.1f; break;
        case GoblinFace::Puffing: browIn = 0.08f, browOut = -0.04f; break;
    }
    for (int side : {-1, 1}) {
        float sd = float(side);
        Poly eyeP = ell(hx + sd * 0.26f, 4.62f, g.face == GoblinFace::Surprised ? 0.17f : 0.16f,
                        g.face == GoblinFace::Surprised ? 0.15f : (g.face == GoblinFace::Puffing ? 0.06f : 0.11f), 24);
        ink.part(eyeP, rgb(245, 235, 170), 0.7f);
        // Iris, slit pupil and highlight are cut to the eye's shape, so the narrow Puffing eyes
        // show a strip of them.
        Mask em = coverage(L.w, L.h, eyeP);
        Pt ic = P(hx + sd * 0.26f + g.gazeX * 0.06f, 4.62f);
        L.paint(clipped(L.w, L.h, {ellipsePoly(ic.x, ic.y, 0.09f * u, 0.1f * u, 20)}, em), g.eyes);
        L.paint(clipped(L.w, L.h, {ellipsePoly(ic.x, ic.y, 0.028f * u, 0.085f * u, 12)}, em), rgb(20, 10, 5));
        L.paint(clipped(L.w, L.h, {ellipsePoly(ic.x - 0.03f * u, ic.y - 0.04f * u, 0.025f * u, 0.025f * u, 8)}, em), Col{1, 1, 1});
        ink.part(chain({{hx + sd * 0.08f, 4.78f + browIn}, {hx + sd * 0.28f, 4.86f + (browIn + browOut) * 0.5f}, {hx + sd * 0.48f, 4.8f + browOut}},
                       {0.12f, 0.1f, 0.06f}),
                 skin * 0.45f, 0.5f);
    }
    // nose
    ink.part(poly({{hx - 0.1f, 4.62f}, {hx + 0.12f, 4.62f}, {hx + 0.26f, 4.25f}, {hx + 0.14f, 4.12f}, {hx - 0.05f, 4.22f}}), skin * 0.9f);
    // mouth
    const Col inside = rgb(70, 20, 25), tooth = rgb(240, 232, 200);
    switch (g.face) {
        case GoblinFace::Grin:
        case GoblinFace::Sneer: {
            // k lowers the corners of the mouth: a Grin has them at 4.10 and 4.16, a Sneer at 4.08
            // and about 4.13. The right corner is higher in both, which makes the smile crooked.
            float k = g.face == GoblinFace::Grin ? 1.f : 0.6f;
            Poly m = {P(hx - 0.45f, 4.05f + 0.05f * k), P(hx + 0.45f, 4.08f + 0.08f * k), P(hx + 0.25f, 3.92f), P(hx - 0.25f, 3.92f)};
            ink.part(m, inside, 0.8f);
            ink.part(poly({{hx - 0.3f, 4.04f}, {hx - 0.2f, 4.04f}, {hx - 0.25f, 3.94f}}), tooth, 0.4f);
            ink.part(poly({{hx + 0.18f, 4.06f}, {hx + 0.3f, 4.07f}, {hx + 0.24f, 3.95f}}), tooth, 0.4f);
            break;
        }
        case GoblinFace::Surprised: ink.part(ell(hx, 3.98f, 0.12f, 0.14f, 20), inside, 0.8f); break;
        case GoblinFace::Puffing: {
            Poly m = ell(hx + 0.05f, 3.98f, 0.2f, 0.1f, 20);
            ink.part(m, inside, 0.8f);
            break;
        }
    }
    if (g.sweat)
        for (int side : {-1, 1})
            ink.part(poly({{hx + side * 0.72f, 5.05f}, {hx + side * 0.78f, 4.85f}, {hx + side * 0.72f, 4.78f}, {hx + side * 0.66f, 4.85f}}), rgb(180, 225, 255), 0.5f);
    if (g.boss) ink.stroke({P(hx + 0.35f, 4.85f), P(hx + 0.5f, 4.35f)}, std::max(1.f, u * 0.04f), rgb(160, 60, 50), 0.9f);
    rimLight(L, g.lightX, g.rim, g.rimStrength);
    lightLayer(L, g.light, g.tint);
    c.draw(L, 0, 0);
}

// ---- props and set pieces ----

void keyRing(Canvas& c, float x, float y, float size, const Col& metal) {
    // Can paint on a figure's layer or straight on the canvas. The dimensions scale with size, and
    // the strokes have lower limits of 1.2 to 1.5 pixels so that small keys stay visible.
    Poly ring = ellipsePoly(x, y, size * 0.35f, size * 0.35f, 24);
    ring.push_back(ring.front());
    c.shape(strokePolys(ring, std::max(1.5f, size * 0.09f), false), metal);
    for (int i = 0; i < 3; ++i) {
        // The keys hang at 63, 90 and 117 degrees. With y down that is a fan pointing downwards,
        // each key starting on the ring itself.
        float a = kPi * (0.35f + 0.15f * i);
        Pt a0{x + std::cos(a) * size * 0.35f, y + std::sin(a) * size * 0.35f};
        Pt a1{a0.x + std::cos(a) * size * 0.7f, a0.y + std::sin(a) * size * 0.7f};
        c.shape(strokePolys({a0, a1}, std::max(1.5f, size * 0.1f)), metal * (0.85f + 0.1f * i));
        c.shape(ellipsePoly(a0.x + std::cos(a) * size * 0.12f, a0.y + std::sin(a) * size * 0.12f, size * 0.11f, size * 0.11f, 10), metal);
        // A quarter turn from the shaft's direction, so the bit stands at a right angle to the key
        // whatever way it hangs.
        Pt t{a1.x - std::sin(a) * size * 0.12f, a1.y + std::cos(a) * size * 0.12f};
        c.shape(strokePolys({a1, t}, std::max(1.2f, size * 0.08f)), metal * 0.9f);
    }
}

// Three strokes above one another, leading away from (x, y). side must be 1 or -1: it gives the
// direction, and the lower a stroke is, the farther out it starts.
void motionMarks(Canvas& c, float x, float y, float size, int side) {
    for (int k = 0; k < 3; ++k) {
        float yy = y + (k - 1) * size * 0.45f;
        float x0 = x + side * k * size * 0.12f;
        c.shape(strokePolys({{x0, yy}, {x0 + side * size * 0.6f, yy - size * 0.15f}}, std::max(2.f, size * 0.08f)), rgb(255, 255, 255), 0.9f);
    }
}

void stoneWall(Canvas& c, float x, float y, float w, float h, const Col& base, uint32_t seed, float block) {
    Rand rnd(seed);
    // The dark ground under the stones is what shows as mortar: each stone is inset by 2 pixels on
    // all sides, so 4 pixels stay between neighbours.
    c.shape(rectPoly(x, y, w, h), base * 0.45f);
    float bh = block * 0.62f;
    int row = 0;
    for (float yy = y; yy < y + h; yy += bh, ++row) {
        // Odd rows start half a block to the left so that the joints do not line up, and a random
        // shift of up to 0.3 blocks is added. Starting left of x leaves no gap there. Stones are
        // drawn whole, so they can reach past the rectangle's edges. block must be positive, or
        // the loops do not advance.
        float xx = x - (row % 2 ? block * 0.5f : 0) - rnd.range(0, block * 0.3f);
        while (xx < x + w) {
            float bw = block * rnd.range(0.75f, 1.3f);
            float shade = rnd.range(0.75f, 1.1f);
            Col col = base * shade;
            Poly stone = roundRectPoly(xx + 2, yy + 2, bw - 4, bh - 4, 5);
            float sx = xx, sy = yy;
            c.shape(stone, [=](float px, float py) {
                // The noise is read at canvas coordinates, so its grain runs on from stone to
                // stone, while the edge light and the slight rise to the right are measured within
                // each stone.
                float n = fbm(px / 18, py / 18, seed + 3, 3);
                float edge = clamp01((py - sy) / (bh * 0.5f));  // lighter top edge
                return col * (0.75f + 0.45f * n) * (1.05f - 0.2f * edge) + Col{0.02f, 0.02f, 0.02f} * ((px - sx) / bw);
            });
            xx += bw;
        }
    }
}

void ironBars(Canvas& c, float x0, float x1, float y0, float y1, float spacing, float thick, const Col& col,
              const Col& hl) {
    std::vector<Poly> shadows;  // one blur for the shadows of all the bars
    // The extra 0.1 keeps the last bar when the repeated additions end a hair past x1. The bars'
    // loop below uses the same limit, so that bars and shadows come in pairs. spacing must be
    // positive.
    for (float x = x0; x <= x1 + 0.1f; x += spacing) shadows.push_back(rectPoly(x + 4, y0, thick, y1 - y0));
    c.soft(shadows, 6, Col{0, 0, 0}, 0.5f);
    for (float x = x0; x <= x1 + 0.1f; x += spacing) {
        float bx = x;
        c.shape(rectPoly(bx - thick / 2, y0, thick, y1 - y0), [=](float px, float) {
            float t = (px - (bx - thick / 2)) / thick;
            // A bright line at 30 percent of the width makes the flat strip look round: k is 1.25
            // there and falls to about 0.35 at the far edge. Where k exceeds 0.6 the highlight
            // colour is mixed in, up to 0.65.
            float k = 0.35f + 0.9f * std::exp(-std::pow((t - 0.3f) * 4, 2.f));
            return mix(col, hl, clamp01(k - 0.6f)) * k;
        });
    }
    // Two crossbars, 12 percent in from the top and bottom. They are painted after the uprights,
    // pass in front of them and reach one bar's thickness past the outer ones.
    for (float yy : {y0 + (y1 - y0) * 0.12f, y1 - (y1 - y0) * 0.12f}) {
        float by = yy;
        c.shape(rectPoly(x0 - thick, by - thick * 0.6f, x1 - x0 + 2 * thick, thick * 1.2f), [=](float, float py) {
            float t = (py - (by - thick * 0.6f)) / (thick * 1.2f);
            float k = 0.4f + 0.8f * std::exp(-std::pow((t - 0.3f) * 4, 2.f));
            return mix(col, hl, clamp01(k - 0.6f)) * k;
        });
    }
}

// (x, y) is where the flame meets the shaft: the flame rises 52 units above it and the shaft goes
// 46 below, in units of s. The wide glow comes first, so that wood and iron are not washed out by
// it.
void torch(Canvas& c, float x, float y, float s) {
    c.glow(x, y - 20 * s, 260 * s, 220 * s, rgb(255, 140, 50), 0.55f);
    c.shape(rectPoly(x - 4 * s, y, 8 * s, 46 * s), rgb(70, 45, 25));
    c.shape(roundRectPoly(x - 12 * s, y + 30 * s, 24 * s, 8 * s, 3 * s), rgb(50, 45, 45));
    c.shape(roundRectPoly(x - 9 * s, y - 6 * s, 18 * s, 10 * s, 3 * s), rgb(60, 50, 45));
    Path f;
    f.moveTo(x - 11 * s, y - 4 * s).cubicTo(x - 14 * s, y - 25 * s, x - 2 * s, y - 38 * s, x + 1 * s, y - 52 * s)
        .cubicTo(x + 6 * s, y - 36 * s, x + 16 * s, y - 22 * s, x + 11 * s, y - 4 * s);
    // The flame is added to what is behind it, so it brightens the wall and turns nearly white
    // where the inner flame lies over it; with normal blending it would be a flat orange shape.
    c.shape(f.polys, rgb(255, 120, 30), 0.95f, Blend::Add);
    c.shape(ellipsePoly(x, y - 16 * s, 6 * s, 13 * s), rgb(255, 230, 140), 0.9f, Blend::Add);
    c.glow(x, y - 18 * s, 40 * s, 44 * s, rgb(255, 180, 80), 0.6f);
}

void strawPile(Canvas& c, float cx, float cy, float w, float h, uint32_t seed, const Col& col) {
    Rand r(seed);
    c.soft({ellipsePoly(cx, cy + h * 0.2f, w * 0.55f, h * 0.45f)}, 10, Col{0, 0, 0}, 0.5f);
    c.shape(ellipsePoly(cx, cy, w / 2, h / 2), col * 0.55f);
    // The number of straws is fixed, so a larger pile is thinner and shows more of the dark mound
    // below.
    for (int i = 0; i < 260; ++i) {
        float a = r.range(-0.5f, 0.5f) + (r.next() < 0.5f ? 0 : kPi);
        float px = cx + r.range(-0.5f, 0.5f) * w * 0.95f;
        // The vertical scatter shrinks towards the ends, which gives the pile its mound shape:
        // full in the middle, about half (1 - 0.475) at the far left and right.
        float py = cy + r.range(-0.4f, 0.4f) * h * (1 - std::abs(px - cx) / w);
        float l = r.range(10, 28);
        // The vertical part of a straw is reduced to 0.4, so the straws lie flat, as seen from the
        // side.
        Poly line{{px, py}, {px + std::cos(a) * l, py + std::sin(a) * l * 0.4f}};
        c.shape(strokePolys(line, 1.6f, false), col * r.range(0.7f, 1.2f), 0.9f);
    }
}

void stars(Canvas& c, int count, float yMax, uint32_t seed, float bright) {
    Rand r(seed);
    for (int i = 0; i < count; ++i) {
        float x = r.range(0, float(c.w)), y = r.range(0, yMax);
        float s = r.range(0.4f, 1.0f);
        // Squaring favours small stars: values from 0.4 to 1 become 0.16 to 1, and about a quarter
        // of them pass the 0.7 that earns a glow.
        s = s * s;
        // Stars fade towards the horizon: full brightness at the top, 40 percent of it at yMax.
        // yMax must not be 0, as it is divided by.
        float k = bright * s * (1 - y / yMax * 0.6f);
        c.shape(ellipsePoly(x, y, 0.6f + s, 0.6f + s, 8), Col{1, 1, 1}, k, Blend::Add);
        if (s > 0.7f) c.glow(x, y, 6, 6, rgb(200, 210, 255), 0.5f * k);
    }
}

void lightBeam(Canvas& c, const Poly& p, const Col& col, float strength, float blur) {
    // Goes through a mask instead of shape(), because the edges have to be blurred before the
    // colour is laid on. Adding the light lets the things in the beam stay visible.
    Mask m = coverage(c.w, c.h, p);
    blurMask(m, blur);
    c.paint(m, col, strength, Blend::Add);
}

void sparkle(Canvas& c, float x, float y, float s, const Col& col) {
    Poly star;
    // Eight points, every other one at 0.22 of the radius, give a star with four tips: up, down,
    // left and right.
    for (int i = 0; i < 8; ++i) {
        float a = i * kPi / 4;
        float r = i % 2 ? s * 0.22f : s;
        star.push_back({x + std::cos(a) * r, y + std::sin(a) * r});
    }
    c.shape(star, col, 0.9f, Blend::Add);
    c.glow(x, y, s * 1.5f, s * 1.5f, col, 0.4f);
}

// light scales the wood, the books and their gilding alike, so a shelf can be dimmed to fit its
// scene without a separate lighting pass.
void bookshelf(Canvas& c, float x, float y, float w, float h, uint32_t seed, float light) {
    Rand r(seed);
    const Col wood = rgb(92, 58, 34) * light;
    c.shape(rectPoly(x, y, w, h), wood * 0.5f);
    const Col palette[] = {rgb(130, 30, 35), rgb(40, 70, 110), rgb(40, 90, 55), rgb(150, 110, 50), rgb(90, 50, 90),
                           rgb(170, 150, 120), rgb(70, 40, 30), rgb(30, 60, 70)};
    float shelfH = 74;
    // Only whole shelves of 74 pixels are made, and what is left below stays bare backboard. With
    // h = 240 they start at 10, 84 and 158 below y; a fourth would end at 306.
    for (float sy = y + 10; sy + shelfH <= y + h; sy += shelfH) {
        c.shape(rectPoly(x + 8, sy, w - 16, shelfH - 10), wood * 0.25f);
        float bx = x + 10;
        while (bx < x + w - 20) {
            float bw = r.range(9, 20);
            // A book that would run into the side wall is not drawn and ends the row, leaving a
            // small gap on the right.
            if (bx + bw > x + w - 10) break;
            float bh = (shelfH - 12) * r.range(0.72f, 0.97f);
            // next() can return exactly 1; multiplied by 7.99 the index still stays at 7, the last
            // of the eight colours.
            Col col = palette[int(r.next() * 7.99f)] * (light * r.range(0.7f, 1.1f));
            float top = sy + shelfH - 10 - bh;
            float x0 = bx;
            // The sine is 0 at both edges of the spine and 1 in the middle, so the book looks
            // rounded: 0.6 of its colour at the sides and 1.2 at the centre.
            c.shape(rectPoly(bx, top, bw - 1.5f, bh), [=](float px, float) {
                float t = (px - x0) / bw;
                return col * (0.6f + 0.6f * std::sin(t * kPi));
            });
            if (r.next() < 0.6f) {
                c.shape(rectPoly(bx + 1, top + bh * 0.15f, bw - 3.5f, 2.5f), rgb(210, 170, 80) * light, 0.8f);
                c.shape(rectPoly(bx + 1, top + bh * 0.8f, bw - 3.5f, 2.5f), rgb(210, 170, 80) * light, 0.8f);
            }
            bx += bw;
            // Now and then a space of 10 to 30 pixels is left, so that the row does not look
            // machine-filled.
            if (r.next() < 0.06f) bx += r.range(10, 30);
        }
        // The board's top edge is where the books' lower edges lie, so they stand on it; its front
        // gets darker downwards.
        c.shape(rectPoly(x, sy + shelfH - 10, w, 10), [=](float, float py) {
            return wood * (1.1f - 0.5f * clamp01((py - (sy + shelfH - 10)) / 10));
        });
    }
    // Sides and top are painted last and cover the ends of the shelf boards. The right side is
    // darker, as if the light came from the left.
    c.shape(rectPoly(x, y, 10, h), wood);
    c.shape(rectPoly(x + w - 10, y, 10, h), wood * 0.8f);
    c.shape(rectPoly(x, y, w, 12), wood * 1.1f);
}

}  // namespace ag
