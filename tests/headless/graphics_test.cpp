// Backgrounds, masked portraits and the open / close transitions, checked
// on the pixels of Buffer1, buffer2, efect and the window.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "backends/headless/headless.h"
#include "tests/support/fixture.h"

namespace {

constexpr uint32_t kBack = 0x4080C0;   // background colour
constexpr uint32_t kFigure = 0x20F010;  // portrait colour
constexpr int kViewW = 736, kViewH = 544;
const char* const kBackPath = "graphic\\background\\Back.dsg";

// Every pixel of the rectangle [x0, x1) x [y0, y1) of `s`, clipped to `s`,
// satisfies `pred`; on failure the first offending pixel is named.
::testing::AssertionResult allPixels(const vm::Surface& s, int x0, int y0, int x1, int y1,
                                     const std::function<bool(int, int, uint32_t)>& pred) {
    for (int y = std::max(y0, 0); y < std::min(y1, s.height()); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, s.width()); ++x)
            if (!pred(x, y, s.pixel(x, y)))
                return ::testing::AssertionFailure() << s.name << " (" << x << ", " << y << ") = 0x" << std::hex
                                                     << s.pixel(x, y);
    return ::testing::AssertionSuccess();
}
::testing::AssertionResult allEqual(const vm::Surface& s, int x0, int y0, int x1, int y1, uint32_t v) {
    return allPixels(s, x0, y0, x1, y1, [v](int, int, uint32_t p) { return p == v; });
}
// The picture area (clipped to the smaller surface) holds the same pixels in both.
::testing::AssertionResult sameArea(const vm::Surface& a, const vm::Surface& b) {
    return allPixels(a, 0, 0, std::min(kViewW, b.width()), std::min(kViewH, b.height()),
                     [&b](int x, int y, uint32_t p) { return p == b.pixel(x, y); });
}

vm::Frame flat(int w, int h, uint32_t c) {
    vm::Frame f;
    f.width = w;
    f.height = h;
    f.pixels.assign(size_t(w) * size_t(h), c);
    return f;
}

// A started game (sitting on the settings screen) with a flat background.
struct Graphics : ::testing::Test {
    vmtest::TempGameDir dir;
    std::unique_ptr<vmtest::Run> run;
    vm::Game* g = nullptr;
    void SetUp() override {
        dir.writePicture("graphic/background/Back.dsg", kViewW, kViewH, kBack);
        run = std::make_unique<vmtest::Run>(dir.path());
        run->start();
        g = &run->game();
        g->tickMode = vm::tick::Nothing;  // nothing else draws while we do
    }
    void showBackground() {
        g->grpl2(kBackPath);
        g->stepNo = 10;
    }
};

// ---- pictures ----

struct PortraitCase {
    int w, h, xArg, x, y;
};

TEST_F(Graphics, PortraitsStandOnTheBottomEdge) {
    const PortraitCase cases[] = {
        {300, 500, -1, 218, 44},   // centred
        {301, 500, -1, 217, 44},   // centred, rounded down
        {200, 600, -1, 268, -56},  // taller than the view: top cut off
        {100, 100, 10, 10, 444},   // explicit x as is
        {741, 100, -1, -3, 444},   // wider than the view: still rounded down
    };
    for (const PortraitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " x=" + std::to_string(c.xArg));
        const std::string stem = "P" + std::to_string(c.w) + "_" + std::to_string(c.h);
        dir.writeImage("charact/" + stem + ".dsg", flat(c.w, c.h, kFigure));
        dir.writeImage("charact/" + stem + "m.dsg", flat(c.w, c.h, 0x000000));  // all figure
        showBackground();
        g->キャラクター立ち絵出現("charact\\" + stem + ".dsg", "charact\\" + stem + "m.dsg", int16_t(c.xArg), 0);
        EXPECT_EQ(g->stepNo, 10);
        const int top = std::max(c.y, 0);
        EXPECT_TRUE(allEqual(g->Buffer1, c.x, top, c.x + c.w, kViewH, kFigure));
        EXPECT_TRUE(allEqual(g->Buffer1, c.x - 1, 0, c.x, kViewH, kBack));
        if (c.x + c.w < kViewW) {
            EXPECT_TRUE(allEqual(g->Buffer1, c.x + c.w, 0, c.x + c.w + 1, kViewH, kBack));
        }
        if (c.y > 0) {
            EXPECT_TRUE(allEqual(g->Buffer1, 0, c.y - 1, kViewW, c.y, kBack));
        }
        EXPECT_TRUE(sameArea(g->Form1, g->Buffer1));
    }
}

TEST_F(Graphics, PortraitIsMaskAndThenXor) {
    // 40 x 40: the figure is the left half of the mask. The portrait is
    // black on the right half except its bottom quarter, which breaks the
    // black-outside rule and so comes out as background XOR portrait.
    constexpr uint32_t kStray = 0xFF00FF;
    vm::Frame mask = flat(40, 40, 0xFFFFFF), pic = flat(40, 40, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const size_t i = size_t(y * 40 + x);
            if (x < 20) {
                mask.pixels[i] = 0;
                pic.pixels[i] = kFigure;
            } else if (y >= 30) {
                pic.pixels[i] = kStray;
            }
        }
    dir.writeImage("charact/X.dsg", pic);
    dir.writeImage("charact/Xm.dsg", mask);
    showBackground();
    g->キャラクター立ち絵出現("charact\\X.dsg", "charact\\Xm.dsg", 100, 0);
    const int y0 = kViewH - 40;
    EXPECT_TRUE(allEqual(g->Buffer1, 100, y0, 120, kViewH, kFigure));
    EXPECT_TRUE(allEqual(g->Buffer1, 120, y0, 140, y0 + 30, kBack));
    EXPECT_TRUE(allEqual(g->Buffer1, 120, y0 + 30, 140, kViewH, kBack ^ kStray));
    EXPECT_TRUE(allEqual(g->Buffer1, 0, 0, kViewW, y0, kBack));
    EXPECT_TRUE(allEqual(g->Buffer1, 140, y0, kViewW, kViewH, kBack));
    EXPECT_TRUE(sameArea(g->Form1, g->Buffer1));
}

TEST_F(Graphics, KeepFlagDecidesWhetherTheFirstPortraitStays) {
    dir.writeImage("charact/K.dsg", flat(50, 80, kFigure));
    dir.writeImage("charact/Km.dsg", flat(50, 80, 0));
    for (int keep : {0, 1, 7}) {
        SCOPED_TRACE("keep " + std::to_string(keep));
        showBackground();
        g->キャラクター立ち絵出現("charact\\K.dsg", "charact\\Km.dsg", 10, 0);
        g->キャラクター立ち絵出現("charact\\K.dsg", "charact\\Km.dsg", 400, keep);
        EXPECT_TRUE(allEqual(g->Buffer1, 10, kViewH - 80, 60, kViewH, keep ? kFigure : kBack));
        EXPECT_TRUE(allEqual(g->Buffer1, 400, kViewH - 80, 450, kViewH, kFigure));
        EXPECT_TRUE(sameArea(g->Form1, g->Buffer1));
    }
}

TEST_F(Graphics, GrplLoadsQuietlyAndGrpl2ShowsAtOnce) {
    dir.writePicture("graphic/background/Other.dsg", kViewW, kViewH, 0x102030);
    showBackground();
    const std::vector<uint32_t> window = g->Form1.pixels(), composed = g->Buffer1.pixels();

    g->grpl("graphic\\background\\Other.dsg");
    EXPECT_EQ(g->stepNo, 11);
    EXPECT_TRUE(allEqual(g->buffer2, 0, 0, kViewW, kViewH, 0x102030));
    EXPECT_EQ(g->Form1.pixels(), window);
    EXPECT_EQ(g->Buffer1.pixels(), composed);
    g->背景転送();
    EXPECT_EQ(g->Form1.pixels(), window);
    g->画面描き換え();
    EXPECT_TRUE(allEqual(g->Form1, 0, 0, kViewW, kViewH, 0x102030));
    EXPECT_EQ(g->stepNo, 11);

    g->grpl2("");
    EXPECT_EQ(g->stepNo, 12);
    EXPECT_TRUE(allEqual(g->Form1, 0, 0, kViewW, kViewH, 0));
    EXPECT_TRUE(allEqual(g->Buffer1, 0, 0, kViewW, kViewH, 0));

    g->grpl2(kBackPath);
    EXPECT_EQ(g->stepNo, 13);
    EXPECT_TRUE(allEqual(g->Form1, 0, 0, kViewW, kViewH, kBack));
    EXPECT_TRUE(allEqual(g->Buffer1, 0, 0, kViewW, kViewH, kBack));
}

TEST_F(Graphics, UnreadablePicturesAreFatalAndNameThePath) {
    dir.write("graphic/background/Text.dsg", "this is not a picture\r\n");
    dir.writeImage("charact/Ok.dsg", flat(10, 10, kFigure));
    struct Case {
        const char* what;
        const char* path;
        std::function<void(vm::Game&, const std::string&)> call;
    };
    const Case cases[] = {
        {"grpl missing", "graphic\\background\\None.dsg", [](vm::Game& g, const std::string& p) { g.grpl(p); }},
        {"grpl undecodable", "graphic\\background\\Text.dsg", [](vm::Game& g, const std::string& p) { g.grpl(p); }},
        {"grpl2 missing", "graphic\\background\\None.dsg", [](vm::Game& g, const std::string& p) { g.grpl2(p); }},
        {"mask missing", "charact\\Nom.dsg",
         [](vm::Game& g, const std::string& p) { g.キャラクター立ち絵出現("charact\\Ok.dsg", p, -1, 0); }},
        {"portrait undecodable", "graphic\\background\\Text.dsg",
         [](vm::Game& g, const std::string& p) { g.キャラクター立ち絵出現(p, "charact\\Ok.dsg", -1, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call(*g, c.path);
            ADD_FAILURE() << "no failure";
        } catch (const vm::FatalError& e) {
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
    }
}

// ---- effects ----

struct EffectCase {
    int cpuClass, kind;
    int frames;       // frames drawn, the last one ending the effect
    float step;       // size change per frame
    int interval;     // timer interval while it runs
    int x0, y0, x1, y1;  // first frame's white rectangle, corners included
};

TEST_F(Graphics, EffectsRunTheirFramesAndHandTheStepOn) {
    const EffectCase cases[] = {
        {0, 1, 8, 35, 1, 237, 237, 498, 307},
        {1, 1, 8, 35, 1, 237, 237, 498, 307},
        {2, 1, 55, 5, 10, 267, 267, 468, 277},
        // close: size 236.5 rounds outwards to whole pixels
        {0, 2, 8, 35, 1, 35, 35, 700, 509},
        {1, 2, 8, 35, 1, 35, 35, 700, 509},
        {2, 2, 55, 5, 10, 5, 5, 730, 539},  // 266.5
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE("class " + std::to_string(c.cpuClass) + " kind " + std::to_string(c.kind));
        g->cpuClass = c.cpuClass;
        showBackground();
        EXPECT_EQ(g->totalInterval, 50);  // before: the normal tick
        g->画面エフェクト初期(c.kind);
        EXPECT_EQ(g->totalInterval, c.interval);
        EXPECT_EQ(g->stepNo, 10);
        const float start = c.kind == 1 ? 0.0f : 271.5f, dir = c.kind == 1 ? 1.0f : -1.0f;
        EXPECT_EQ(g->effectSize, start);
        for (int f = 1; f <= c.frames; ++f) {
            ASSERT_NE(g->effectKind, 0) << "ended before frame " << f;
            g->画面エフェクト処理();
            EXPECT_FLOAT_EQ(g->effectSize, start + dir * c.step * float(f)) << "frame " << f;
            EXPECT_EQ(g->stepNo, 10);
            EXPECT_EQ(g->totalInterval, c.interval);
            if (f == 1) {
                EXPECT_TRUE(allEqual(g->efect, c.x0, c.y0, c.x1 + 1, c.y1 + 1, 0xFFFFFF));
                EXPECT_TRUE(allPixels(g->efect, 0, 0, kViewW, kViewH, [&c](int x, int y, uint32_t p) {
                    return (x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1) || p == 0;
                }));
                EXPECT_TRUE(allPixels(g->Buffer1, 0, 0, kViewW, kViewH, [&c](int x, int y, uint32_t p) {
                    return p == (x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1 ? kBack : 0u);
                }));
                EXPECT_TRUE(sameArea(g->Form1, g->Buffer1));
            }
        }
        EXPECT_EQ(g->effectKind, 0);
        if (c.kind == 1) {
            EXPECT_TRUE(sameArea(g->Buffer1, g->buffer2));
            EXPECT_TRUE(sameArea(g->Form1, g->buffer2));
        } else {
            EXPECT_TRUE(allEqual(g->Buffer1, 0, 0, kViewW, kViewH, 0));
            EXPECT_TRUE(allEqual(g->Form1, 0, 0, kViewW, kViewH, 0));
            EXPECT_TRUE(allEqual(g->buffer2, 0, 0, kViewW, kViewH, kBack));
        }
        g->画面エフェクト処理();  // the tick after the end
        EXPECT_EQ(g->stepNo, 11);
        EXPECT_EQ(g->totalInterval, 50);
    }
}

TEST_F(Graphics, OpenSetUpReplacesAPendingClose) {
    dir.writeImage("charact/K.dsg", flat(50, 80, kFigure));
    dir.writeImage("charact/Km.dsg", flat(50, 80, 0));
    showBackground();
    g->キャラクター立ち絵出現("charact\\K.dsg", "charact\\Km.dsg", 343, 1);  // inside the first rectangle
    g->画面エフェクト初期(2);
    g->画面エフェクト初期(1);
    EXPECT_EQ(g->effectKind, 1);
    EXPECT_EQ(g->effectSize, 0.0f);
    g->画面エフェクト処理();
    EXPECT_EQ(g->effectSize, 35.0f);
    // the portrait is gone: every frame starts from the background
    EXPECT_TRUE(allEqual(g->Buffer1, 237, 237, 499, 308, kBack));
    int frames = 1;
    while (g->effectKind != 0) g->画面エフェクト処理(), ++frames;
    EXPECT_EQ(frames, 8);
    EXPECT_TRUE(sameArea(g->Buffer1, g->buffer2));
}

TEST_F(Graphics, EffectTickWithoutAnEffectMovesTheStepOn) {
    g->effectKind = 0;
    g->totalInterval = 10;
    g->stepNo = 4;
    const std::vector<uint32_t> composed = g->Buffer1.pixels();
    g->画面エフェクト処理();
    EXPECT_EQ(g->stepNo, 5);
    EXPECT_EQ(g->totalInterval, 50);
    EXPECT_EQ(g->Buffer1.pixels(), composed);
}

TEST_F(Graphics, EffectTicksComeEveryTenMillisecondsOnTheClock) {
    for (int cls : {0, 2}) {  // asks for 1 ms and 10 ms: both get 10
        SCOPED_TRACE("class " + std::to_string(cls));
        g->cpuClass = cls;
        g->画面エフェクト初期(1);
        run->advanceBy(60);  // the 50 ms tick already due, then the new interval
        const int before = run->ticks();
        run->advanceBy(200);
        EXPECT_EQ(run->ticks() - before, 20);
        EXPECT_EQ(g->totalInterval, cls == 2 ? 10 : 1);
        g->effectKind = 0;
        g->画面エフェクト処理();
        run->advanceBy(60);
        const int idle = run->ticks();
        run->advanceBy(200);
        EXPECT_EQ(run->ticks() - idle, 4);
    }
}

}  // namespace

namespace {

// An effect frame is made when someone looks: looking after every frame, or
// only now and then, shows the same pixels and leaves the layer's pen as
// the frames leave it, also when a pen is set in between (a later frame
// must not paint with it, nor change it).
TEST(Effects, ALateLookShowsWhatEveryFrameWouldHave) {
    vmtest::TempGameDir eagerDir, lateDir;
    for (auto* d : {&eagerDir, &lateDir}) d->writePicture("graphic/background/Back.dsg", kViewW, kViewH, kBack);
    vmtest::Run eager(eagerDir.path()), late(lateDir.path());
    for (vm::HeadlessRun* r : {&eager, &late}) {
        r->start();
        r->game().tickMode = vm::tick::Nothing;
        r->game().grpl2(kBackPath);
        r->game().cpuClass = 2;  // the smallest steps: many frames
    }
    auto same = [&](const char* when) {
        // The frame first: the late one is painted from what its window owes.
        EXPECT_EQ(eager.frame().pixels, late.frame().pixels) << when;
        const vm::Game& a = eager.game();
        const vm::Game& b = late.game();
        EXPECT_EQ(a.efect.pixels(), b.efect.pixels()) << when;
        EXPECT_EQ(a.Buffer1.pixels(), b.Buffer1.pixels()) << when;
        EXPECT_EQ(a.Form1.pixels(), b.Form1.pixels()) << when;
        EXPECT_EQ(a.efect.pen, b.efect.pen) << when;
        EXPECT_EQ(a.efect.penMix, b.efect.penMix) << when;
    };
    for (int kind : {1, 2}) {
        for (vm::HeadlessRun* r : {&eager, &late}) r->game().画面エフェクト初期(kind);
        for (int frame = 0; frame < 80; ++frame) {
            for (vm::HeadlessRun* r : {&eager, &late}) r->game().画面エフェクト処理2();
            eager.game().Form1.pixel(0, 0);  // a look after every frame
            if (frame % 7 == 3) same("a look now and then");
            if (frame == 20) {
                // Someone sets the layer's pen between two frames and draws with it.
                for (vm::HeadlessRun* r : {&eager, &late}) {
                    r->game().efect.pen = vm::Rgb{1, 2, 3};
                    r->game().efect.penMix = vm::PenMix::CopyPen;
                    r->game().efect.fillBox(700, 500, 720, 520);
                }
                same("drawn between frames");
            }
        }
        same("after the effect");
    }
}

}  // namespace
