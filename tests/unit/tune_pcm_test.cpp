// Rendered tunes kept without loss: every sample comes back as it was, at
// every block boundary and at full scale, and a damaged file is refused or
// decodes to silence, never to noise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "formats/tune_pcm.h"

namespace {

using Signal = std::function<std::pair<int16_t, int16_t>(size_t frame)>;

// Samples are interleaved, left then right, so the result holds twice `frames` values. The signal
// is called once a frame in rising order, which a generator with its own state depends on.
std::vector<int16_t> make(size_t frames, const Signal& f) {
    std::vector<int16_t> s;
    s.reserve(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const auto [l, r] = f(i);
        s.push_back(l), s.push_back(r);
    }
    return s;
}

// decodeBlock gets a bare pointer, so each buffer is sized from that block's own frame count, two
// samples a frame; the blocks are then joined in order.
std::vector<int16_t> decodeAll(const vm::TunePcm& t) {
    std::vector<int16_t> out;
    for (size_t b = 0; b < t.blocks(); ++b) {
        std::vector<int16_t> block(size_t(t.blockFrames(b)) * 2);
        EXPECT_TRUE(t.decodeBlock(b, block.data())) << "block " << b;
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// Advances the caller's state modulo 2^32 and returns it. The noise case uses the upper 16 bits,
// since the low bits of such a generator repeat after short periods.
uint32_t lcg(uint32_t& s) { return s = s * 1664525u + 1013904223u; }

}  // namespace

TEST(TunePcm, EverySampleComesBackAsItWas) {
    uint32_t seed = 7;
    // The sizes fall on and around block edges, down to no frames at all. With opposite channels
    // at full scale, left minus right reaches 32767 + 32768 = 65535, more than 16 bits can hold.
    struct Case {
        const char* what;
        size_t frames;
        Signal f;
    } cases[] = {
        {"silence, one block and a bit", vm::kTunePcmBlockFrames + 1, [](size_t) { return std::pair<int16_t, int16_t>{0, 0}; }},
        {"a chord, left and right apart", 3 * vm::kTunePcmBlockFrames + 100,
         [](size_t i) {
             // The two left tones add up to at most 13000, so the conversion to int16_t cannot
             // overflow.
             const double t = double(i) / 22050;
             return std::pair{int16_t(9000 * std::sin(2 * M_PI * 220 * t) + 4000 * std::sin(2 * M_PI * 330 * t)),
                              int16_t(7000 * std::sin(2 * M_PI * 277 * t))};
         }},
        {"full scale, the channels opposite (the largest side)", 5000,
         [](size_t i) { return i % 2 ? std::pair<int16_t, int16_t>{32767, -32768} : std::pair<int16_t, int16_t>{-32768, 32767}; }},
        {"noise at full scale (no predictor helps)", 9000,
         [&](size_t) { return std::pair{int16_t(lcg(seed) >> 16), int16_t(lcg(seed) >> 16)}; }},
        {"a step from quiet to loud inside a partition", 4200,
         [](size_t i) { return i < 3000 ? std::pair<int16_t, int16_t>{1, -1} : std::pair<int16_t, int16_t>{30000, -30000}; }},
        {"fewer frames than a predictor's first samples", 2, [](size_t i) { return std::pair{int16_t(i * 1000), int16_t(-3)}; }},
        {"no frames", 0, [](size_t) { return std::pair<int16_t, int16_t>{0, 0}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pcm = make(c.frames, c.f);
        // In order: rate, all frames, frames to the tune's last tick, and hash and size of the
        // source. The third may not exceed the second, or the file would be refused on opening.
        const vm::TunePcmInfo info{22050, c.frames, c.frames / 2, 0x1234567890abcdefull, 4321};
        const auto file = vm::encodeTunePcm(pcm, info);
        // The header must be readable from its own bytes alone, without any block. The minimum is
        // there because first() must not be asked for more than the file holds.
        const auto head = vm::readTunePcmInfo(std::span(file).first(std::min(file.size(), vm::kTunePcmHeaderBytes)));
        ASSERT_TRUE(head);
        EXPECT_EQ(head->rate, 22050);
        EXPECT_EQ(head->frames, c.frames);
        EXPECT_EQ(head->tuneFrames, c.frames / 2);
        EXPECT_EQ(head->sourceHash, info.sourceHash);
        EXPECT_EQ(head->sourceSize, 4321u);
        std::string why;
        const auto t = vm::TunePcm::open(file, &why);
        ASSERT_TRUE(t) << why;
        EXPECT_EQ(decodeAll(*t), pcm);
    }
}

TEST(TunePcm, ASmoothTuneTakesAboutHalfItsSize) {
    // The envelope falls to about 0.22 over each half second and then jumps back to 1, like struck
    // notes, so the signal is smooth except at the strikes.
    const auto pcm = make(22050 * 5, [](size_t i) {
        const double t = double(i) / 22050, env = std::exp(-3 * std::fmod(t, 0.5));
        return std::pair{int16_t(6000 * env * std::sin(2 * M_PI * 440 * t)), int16_t(5000 * env * std::sin(2 * M_PI * 554 * t))};
    });
    const auto file = vm::encodeTunePcm(pcm, {22050, pcm.size() / 2, pcm.size() / 2, 1, 1});
    // Samples take two bytes each: 5 s of stereo are 441000 bytes, and the file must stay below
    // 220500.
    EXPECT_LT(file.size(), pcm.size() * 2 / 2);
}

// A block whose bytes changed decodes to silence and says so; a header or
// block table that does not fit its file is refused before any block.
TEST(TunePcm, DamageIsRefusedOrSilent) {
    const auto pcm = make(3 * vm::kTunePcmBlockFrames, [](size_t i) {
        return std::pair{int16_t(8000 * std::sin(double(i) / 9)), int16_t(8000 * std::cos(double(i) / 13))};
    });
    const auto file = vm::encodeTunePcm(pcm, {22050, pcm.size() / 2, 1000, 5, 6});
    {
        auto bad = file;
        // XOR with a nonzero value is certain to change the byte. Header and block table stay
        // intact, so opening still succeeds and the damage shows only when block 2 is decoded.
        bad[bad.size() - 100] ^= 0x10;  // inside the last block
        const auto t = vm::TunePcm::open(bad);
        ASSERT_TRUE(t);
        // Filled with 7 beforehand, so zeros afterwards prove that decodeBlock wrote the silence
        // itself.
        std::vector<int16_t> out(size_t(t->blockFrames(2)) * 2, 7);
        EXPECT_FALSE(t->decodeBlock(2, out.data()));
        EXPECT_EQ(out, std::vector<int16_t>(out.size(), 0));
        // One bad block must not spoil the others. The buffer can be used again because all three
        // blocks are full and of equal length.
        EXPECT_TRUE(t->decodeBlock(0, out.data()));
    }
    // Each case changes only the length or a single byte, and each must be refused by open(),
    // before a block is decoded. Byte 44 claims nine blocks where the frames fill three.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> harm;
    } cases[] = {
        {"cut inside its blocks", [](auto& b) { b.resize(b.size() - 10); }},
        {"cut inside its block table", [](auto& b) { b.resize(60); }},
        {"cut inside its header", [](auto& b) { b.resize(20); }},
        {"another magic", [](auto& b) { b[0] = 'X'; }},
        {"a block count that does not fit its length", [](auto& b) { b[44] = 9; }},
        {"more frames to the last tick than in all", [](auto& b) { b[27] = 0x7f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Harm is done to a fresh copy, so one case's damage cannot be the reason the next is
        // refused.
        auto bad = file;
        c.harm(bad);
        EXPECT_FALSE(vm::TunePcm::open(bad));
    }
}
