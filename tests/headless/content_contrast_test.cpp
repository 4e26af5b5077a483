// Words on the generated pictures stay legible: the number and name on
// every bonus portrait, and every row of the staff roll while it rises over
// the station. Legible means a contrast ratio of at least 4.5:1 (relative
// luminance of sRGB colours) between the words and the pixels around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "backends/desktop/sdl_picture.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/bonus_layout.h"

namespace fs = std::filesystem;
using namespace vm;

namespace {

constexpr double kLegible = 4.5;

// Relative luminance of a 0xRRGGBB colour.
double luminance(uint32_t rgb) {
    static const std::array<double, 256> linear = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) {
            double c = i / 255.0;
            t[size_t(i)] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return 0.2126 * linear[(rgb >> 16) & 255] + 0.7152 * linear[(rgb >> 8) & 255] + 0.0722 * linear[rgb & 255];
}
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

std::optional<Image> gamePicture(const std::string& rel) {
    std::ifstream in(vmtest::builtGameDir() + "/" + rel, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string why;
    return SdlPictureDecoder().decode(bytes, &why);
}

// Words inside a box of a picture, found by splitting the box's pixels into
// a light and a dark group (Otsu's threshold); the smaller group is the
// words. Their contrast is taken between the words' median luminance and
// the worst pixel of the other group at least two pixels from any word.
struct Words {
    double ratio = 0;
    double share = 0;      // of the box's pixels that belong to the words
    bool clearOfEdge = false;  // no word pixel on the box's edge
};

Words wordsIn(const Image& img, const ag::bonus::Box& box) {
    const int w = box.w, h = box.h;
    std::vector<double> lum(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) lum[size_t(y * w + x)] = luminance(img.pixels[size_t((box.y + y) * img.width + box.x + x)]);
    // Otsu over 256 bins of luminance
    std::array<int, 256> hist{};
    for (double l : lum) ++hist[size_t(std::min(255.0, l * 255.0))];
    const double total = double(lum.size());
    double sumAll = 0;
    for (int i = 0; i < 256; ++i) sumAll += i * double(hist[size_t(i)]);
    double best = -1, sumB = 0, wB = 0;
    int threshold = 0;
    for (int i = 0; i < 256; ++i) {
        wB += hist[size_t(i)];
        if (wB == 0 || wB == total) continue;
        sumB += i * double(hist[size_t(i)]);
        const double mB = sumB / wB, mF = (sumAll - sumB) / (total - wB);
        const double between = wB * (total - wB) * (mB - mF) * (mB - mF);
        if (between > best) best = between, threshold = i;
    }
    std::vector<char> light(lum.size());
    size_t lightCount = 0;
    for (size_t i = 0; i < lum.size(); ++i) lightCount += (light[i] = lum[i] * 255.0 > threshold + 0.5) != 0;
    const bool lightWords = lightCount * 2 < lum.size();
    auto isWord = [&](int x, int y) { return (light[size_t(y * w + x)] != 0) == lightWords; };

    Words r;
    std::vector<double> word, far;
    r.clearOfEdge = true;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double l = lum[size_t(y * w + x)];
            if (isWord(x, y)) {
                word.push_back(l);
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1) r.clearOfEdge = false;
                continue;
            }
            bool nearWord = false;
            for (int dy = -2; dy <= 2 && !nearWord; ++dy)
                for (int dx = -2; dx <= 2 && !nearWord; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    nearWord = nx >= 0 && ny >= 0 && nx < w && ny < h && isWord(nx, ny);
                }
            if (!nearWord) far.push_back(l);
        }
    if (word.empty() || far.empty()) return r;
    r.share = double(word.size()) / total;
    std::nth_element(word.begin(), word.begin() + long(word.size() / 2), word.end());
    const double median = word[word.size() / 2];
    const double worstAround = lightWords ? *std::max_element(far.begin(), far.end()) : *std::min_element(far.begin(), far.end());
    r.ratio = contrast(median, worstAround);
    return r;
}

}  // namespace

// Every portrait's number plate and name band, on the pictures the build made.
TEST(ContentContrast, BonusPortraitNumbersAndNamesAreLegibleOnEveryPortrait) {
    ASSERT_TRUE(fs::exists(vmtest::builtGameDir() + "/graphic/omake/Captive1.dsz")) << "the build made no bonus pictures";
    struct Label {
        const char* what;
        ag::bonus::Box box;
    };
    const Label labels[] = {{"number", ag::bonus::kNumberText}, {"name", ag::bonus::kNameText}};
    for (int n = 1; n <= ag::bonus::kCards; ++n) {
        const std::string rel = "graphic/omake/Captive" + std::to_string(n) + ".dsz";
        auto img = gamePicture(rel);
        ASSERT_TRUE(img) << rel;
        ASSERT_EQ(img->width, ag::bonus::kWidth) << rel;
        ASSERT_EQ(img->height, ag::bonus::kHeight) << rel;
        for (const Label& l : labels) {
            SCOPED_TRACE(rel + " " + l.what);
            const Words words = wordsIn(*img, l.box);
            EXPECT_GT(words.share, 0.03) << "no words found";
            EXPECT_LT(words.share, 0.5);
            EXPECT_TRUE(words.clearOfEdge) << "the words run out of their box";
            EXPECT_GE(words.ratio, kLegible);
        }
    }
}

// The whole staff roll, headless on the built game: on every second tick
// (the rows rise two pixels between looks) each pixel of a row's words is
// compared with the picture within two pixels of it, in the frame the
// player sees. The station's picture must stay dark wherever a row passes.
// In the game's bitmap font and in the system gothic face.
class StaffRollContrast : public ::testing::TestWithParam<int> {};

TEST_P(StaffRollContrast, RowsStayLegibleOverTheStationAllTheWayUp) {
    ASSERT_TRUE(fs::exists(vmtest::builtGameDir() + "/graphic/background/Station.dsj")) << "the build made no game folder";
    const int font = GetParam();
    vmtest::TempGameDir dir(false);
    vmtest::copyBuiltGame(dir.path());
    vmtest::Run run(dir.path());
    Game& g = run.game();
    run.start();
    g.fontChoice = font;
    g.総合(tick::Nothing);
    g.msgbx.hide();
    g.ConfigrationS.hide();
    g.evttr2(sw::IntoCredits);
    for (int ms = 0; ms < 20000 && g.tickMode != tick::Credits; ++ms) run.advanceBy(1);
    ASSERT_EQ(g.tickMode, tick::Credits) << "the roll did not start";

    double worst = 1e9;
    std::string where;
    long wordPixels = 0;
    int looks = 0;
    for (int ticks = 0; g.tickMode == tick::Credits; ++ticks) {
        ASSERT_LT(ticks, 201 * 33 + 10) << "the roll does not end";
        const int before = run.ticks();
        while (run.ticks() == before) run.advanceBy(1);
        if (g.scrollStep % 2 != 0 || g.tickMode != tick::Credits) continue;
        const Frame f = run.frame();
        ++looks;
        auto lumAt = [&](int x, int y) { return luminance(f.pixels[size_t(y * f.width + x)] & 0xFFFFFF); };
        for (int y = 0; y < f.height; ++y) {
            const uint32_t* layer = g.efect.row(y);
            for (int x = 0; x < f.width; ++x) {
                if ((layer[x] & 0xFFFFFF) != 0xFFFFFF) continue;  // the solid part of a glyph
                ++wordPixels;
                double around = -1;
                int ax = 0, ay = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= f.width || ny >= f.height) continue;
                        if ((g.efect.row(ny)[nx] & 0xFFFFFF) != 0) continue;  // text there too
                        if (lumAt(nx, ny) > around) around = lumAt(nx, ny), ax = nx, ay = ny;
                    }
                if (around < 0) continue;
                const double ratio = contrast(lumAt(x, y), around);
                if (ratio < worst) {
                    worst = ratio;
                    char buf[160];
                    std::snprintf(buf, sizeof buf, "row %d, word pixel (%d, %d) against (%d, %d) = #%06X", g.creditRow - 1, x, y, ax, ay,
                                  f.pixels[size_t(ay * f.width + ax)] & 0xFFFFFF);
                    where = buf;
                }
            }
        }
    }
    EXPECT_TRUE(run.traced("credits end at row 126"));
    EXPECT_GT(looks, 1500);
    EXPECT_GT(wordPixels, 100000) << "the roll showed hardly any words";
    EXPECT_GE(worst, kLegible) << "worst at " << where;
}

INSTANTIATE_TEST_SUITE_P(Fonts, StaffRollContrast, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? std::string("BitmapFont") : std::string("SystemGothic"); });
