// Real sound through SDL's disk audio driver: the mixed stream lands in a
// file, paced like a sound card, and is checked sample by sample. The
// positions the SDL devices report are frames of that same stream.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "backends/headless/headless_devices.h"
#include "platform/null_devices.h"
#include "backends/posix/posix_files.h"
#include "backends/sdl/sdl_audio.h"
#include "backends/desktop/sdl_picture.h"
#include "shell/game.h"
#include "formats/wav.h"
#include "tests/support/fixture.h"
#include "tests/support/smf_writer.h"

using namespace vm;
using namespace vmtest;

namespace {

struct QuietHost : Host {
    std::vector<std::string> lines;
    void trace(const std::string& l) override { lines.push_back(l); }
    void warn(const std::string&) override {}
};

// 44100 Hz 16-bit stereo, every sample the same value: its mark in the mix
// is a shift of the mean that the music (no steady part) cannot make.
std::string constantWave(int millis, int16_t value) {
    const std::vector<int16_t> pcm(size_t(44100 * millis / 1000) * 2, value);
    return wavFile(pcm, 44100, 2);
}

class AudioDisk : public ::testing::Test {
protected:
    void SetUp() override {
        out = dir.file("mix.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY");  // paced like a sound card
        audio = std::make_unique<SdlAudio>();
        const SdlAudioProbe p = audio->probe();
        if (!p.mixerOpen) GTEST_SKIP() << "SDL's disk audio driver is not available";
        if (p.soundfont.empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
        rate = p.rate;
        bufferFrames = p.bufferFrames;
        files = std::make_unique<PosixFileSystem>(dir.path());
        game = std::make_unique<Game>(Services{*files, pictures, fonts, audio->music(), audio->waves(), host});
    }
    void TearDown() override { audio.reset(); }

    // The window's message loop as far as the music is concerned: the
    // watch tick every 10 ms, until `done` or the time is up.
    void watch(int maxMillis, const std::function<bool()>& done = {}) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMillis);
        while (std::chrono::steady_clock::now() < until) {
            game->onMidiwTick();
            const int64_t s = audio->probe().tuneStartFrame;
            if (s >= 0 && (starts.empty() || starts.back() != s)) starts.push_back(s);
            if (done && done()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The left channel of the stream from the mixer's first callback on,
    // after the device is closed (SDL may write silence before it).
    std::vector<int16_t> left() {
        audio->close();
        std::ifstream f(out, std::ios::binary);
        std::vector<int16_t> all;
        int16_t frame[2];
        while (f.read(reinterpret_cast<char*>(frame), sizeof frame)) all.push_back(frame[0]);
        const uint64_t mixed = audio->probe().framesMixed;
        EXPECT_GE(all.size(), mixed);
        all.erase(all.begin(), all.begin() + std::ptrdiff_t(all.size() - std::min<uint64_t>(mixed, all.size())));
        return all;
    }
    int64_t ms(double millis) const { return int64_t(std::llround(millis * rate / 1000.0)); }

    TempGameDir dir{false};
    std::string out;
    std::unique_ptr<SdlAudio> audio;
    int rate = 44100;
    int bufferFrames = 0;
    std::unique_ptr<PosixFileSystem> files;
    SdlPictureDecoder pictures;
    NullFontRasterizer fonts;
    QuietHost host;
    std::unique_ptr<Game> game;
    std::vector<int64_t> starts;  // first frames of each run of the tune
};

double rms(const std::vector<int16_t>& s, int64_t from, int64_t to) {
    double sum = 0;
    for (int64_t i = from; i < to; ++i) sum += double(s[size_t(i)]) * s[size_t(i)];
    return std::sqrt(sum / double(to - from));
}
double mean(const std::vector<int16_t>& s, int64_t from, int64_t to) {
    double sum = 0;
    for (int64_t i = from; i < to; ++i) sum += s[size_t(i)];
    return sum / double(to - from);
}
// Strength of one frequency (Goertzel).
double power(const std::vector<int16_t>& s, int64_t from, int64_t to, double hz, int rate) {
    const double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w);
    double a = 0, b = 0;
    for (int64_t i = from; i < to; ++i) {
        const double n = s[size_t(i)] + c * a - b;
        b = a;
        a = n;
    }
    return a * a + b * b - c * a * b;
}

}  // namespace

TEST_F(AudioDisk, APlayOnceTuneSoundsAndIsReportedStoppedAtItsEnd) {
    dir.write("midi/fin.dsm", makeSmf({{0, 600, 69}}));  // A4 for 600 ms
    game->Midiplay("midi\\fin.dsm", 0);
    ASSERT_EQ(game->musicPlaying, -1);
    uint64_t noticedAt = 0;
    int64_t reportedAt = -1;
    watch(3000, [&] {
        if (game->musicPlaying != 0) return false;
        const SdlAudioProbe p = audio->probe();
        noticedAt = p.framesMixed;
        reportedAt = p.tuneEndFrame;
        return true;
    });
    ASSERT_EQ(game->musicPlaying, 0) << "not reported stopped within 3 s";
    ASSERT_EQ(starts.size(), 1u);
    const int64_t end = starts[0] + ms(600);
    // The device reports the end in the stream; the watch tick notices it
    // at its next poll (later when this machine is busy).
    RecordProperty("stopReportedMsAfterEnd", std::to_string(double(reportedAt - end) * 1000 / rate));
    RecordProperty("stopNoticedMsAfterEnd", std::to_string(double(int64_t(noticedAt) - end) * 1000 / rate));
    EXPECT_GE(reportedAt, end) << "reported before its end";
    EXPECT_LE(reportedAt, end + ms(50)) << "reported " << (reportedAt - end) * 1000 / rate << " ms after its end";
    EXPECT_GE(int64_t(noticedAt), reportedAt);
    const auto pcm = left();
    ASSERT_GE(int64_t(pcm.size()), end);
    if (starts[0] > 0) {
        EXPECT_LT(rms(pcm, 0, starts[0]), 50.0) << "sound before the tune";
    }
    EXPECT_GT(rms(pcm, starts[0] + ms(20), end), 300.0) << "the tune is silent";
    EXPECT_GT(power(pcm, starts[0] + ms(50), starts[0] + ms(550), 440, rate),
              10 * power(pcm, starts[0] + ms(50), starts[0] + ms(550), 880 * 1.5, rate));
}

TEST_F(AudioDisk, ALoopingTuneRestartsFromItsStart) {
    // A3 for the first half, A5 for the second, on an organ (no long tail):
    // after a restart A3 sounds again.
    dir.write("midi/menu.dsm", makeSmf({{0, 250, 57}, {250, 250, 81}}, -1, 500000, 16));
    game->Midiplay("midi\\menu.dsm", 1);
    watch(1300);
    game->midistop();
    ASSERT_GE(starts.size(), 2u);
    const int64_t s0 = starts[0], s1 = starts[1];
    RecordProperty("restartMsAfterEnd", std::to_string(double(s1 - s0 - ms(500)) * 1000 / rate));
    EXPECT_GE(s1 - s0, ms(500));
    // One watch tick and one mixer callback after the end; more on a busy machine.
    EXPECT_LE(s1 - s0, ms(600)) << "restarted " << (s1 - s0 - ms(500)) * 1000 / rate << " ms after the end";
    const auto pcm = left();
    ASSERT_GE(int64_t(pcm.size()), s1 + ms(250));
    auto low = [&](int64_t from) { return power(pcm, from + ms(80), from + ms(240), 220, rate); };
    auto high = [&](int64_t from) { return power(pcm, from + ms(80), from + ms(240), 880, rate); };
    EXPECT_GT(low(s0), 4 * high(s0)) << "first run, first half";
    EXPECT_GT(high(s0 + ms(250)), 4 * low(s0 + ms(250))) << "first run, second half";
    EXPECT_GT(low(s1), 4 * high(s1)) << "second run does not begin at the start of the tune";
}

TEST_F(AudioDisk, WaveSoundsMixOverTheMusicAndCutEachOtherOff) {
    dir.write("midi/staff.dsm", makeSmf({{0, 2500, 60}}, -1, 500000, 19));  // a held organ note
    dir.write("se/A.wav", constantWave(800, 6000));
    dir.write("se/B.wav", constantWave(200, -6000));
    game->soundFiles[0] = "A.wav";
    game->soundFiles[1] = "B.wav";
    game->Midiplay("midi\\staff.dsm", 1);
    watch(200);
    const uint64_t calledA = audio->probe().framesMixed;
    game->Soundpl(0);
    watch(300);
    const uint64_t calledB = audio->probe().framesMixed;
    game->Soundpl(1);  // cuts off A, some 500 ms before A would end
    watch(700);
    game->midistop();
    const auto pcm = left();
    ASSERT_EQ(starts.size(), 1u);

    // Mark every 10 ms window by its mean: A (+), B (-) or neither.
    const int64_t win = ms(10);
    std::string marks;
    for (int64_t at = starts[0]; at + win <= int64_t(pcm.size()); at += win) {
        const double m = mean(pcm, at, at + win);
        marks.push_back(m > 4000 ? 'A' : m < -4000 ? 'B' : '.');
    }
    const size_t a0 = marks.find('A'), b0 = marks.find('B');
    ASSERT_NE(a0, std::string::npos) << "the first wave sound is not in the mix";
    ASSERT_NE(b0, std::string::npos) << "the second wave sound is not in the mix";
    ASSERT_LT(a0, b0);
    const size_t aLen = marks.find_first_not_of('A', a0) - a0;
    const size_t bLen = marks.find_first_not_of('B', b0) - b0;
    EXPECT_LE(b0 - (a0 + aLen), 1u) << "a gap between the two sounds: " << marks;
    // A sounds from one call to the next (each starts with the next callback:
    // one that comes between reading the position and the call moves a start
    // by a whole buffer).
    const double buffer = double(bufferFrames) / double(win);
    EXPECT_NEAR(double(aLen), double(calledB - calledA) / double(win), buffer + 1.5) << marks;
    EXPECT_LT(aLen, 60u) << "not cut short: " << marks;
    EXPECT_NEAR(double(bLen), 20.0, 2.0) << marks;
    EXPECT_EQ(marks.find('A', b0), std::string::npos) << "the first sound came back: " << marks;

    // The music goes on under both: take the wave's level out and the organ remains.
    auto musicUnder = [&](size_t window) {
        const int64_t at = starts[0] + int64_t(window) * win;
        const double m = mean(pcm, at, at + win);
        double sum = 0;
        for (int64_t i = at; i < at + win; ++i) sum += (pcm[size_t(i)] - m) * (pcm[size_t(i)] - m);
        return std::sqrt(sum / double(win));
    };
    const double before = musicUnder(a0 > 5 ? a0 - 3 : 0);
    EXPECT_GT(before, 300.0) << "no music before the wave sounds";
    EXPECT_GT(musicUnder(a0 + aLen / 2), before / 3) << "music under the first sound";
    EXPECT_GT(musicUnder(b0 + bLen / 2), before / 3) << "music under the second sound";
    EXPECT_GT(musicUnder(b0 + bLen + 5), before / 3) << "music after the wave sounds";
}

// A damaged wave file plays nothing, and neither it nor a missing one
// keeps the next good sound from playing.
TEST_F(AudioDisk, ADamagedWavePlaysNothingAndTheNextGoodOneStillPlays) {
    const std::string good = constantWave(300, 6000);
    const Bytes garbage = {'R', 'I', 'F', 'F', 1, 2, 3}, headerOnly(good.begin(), good.begin() + 30),
                whole(good.begin(), good.end());
    audio->waves().play("se\\bad.wav", &garbage);
    watch(100);
    audio->waves().play("se\\short.wav", &headerOnly);
    watch(100);
    audio->waves().play("se\\missing.wav", nullptr);
    watch(100);
    const uint64_t calledGood = audio->probe().framesMixed;
    audio->waves().play("se\\good.wav", &whole);
    watch(500);
    const auto pcm = left();
    ASSERT_GT(int64_t(pcm.size()), int64_t(calledGood) + ms(400));
    EXPECT_LT(rms(pcm, 0, int64_t(calledGood)), 50.0) << "the damaged sounds made a sound";
    const int64_t win = ms(10);
    std::string marks;
    for (int64_t at = int64_t(calledGood); at + win <= int64_t(pcm.size()); at += win)
        marks.push_back(mean(pcm, at, at + win) > 4000 ? 'A' : '.');
    const size_t a0 = marks.find('A');
    ASSERT_NE(a0, std::string::npos) << "the good sound after the damaged ones did not play";
    EXPECT_LE(a0, 5u) << marks;  // with the next mixer callback or so
    EXPECT_NEAR(double(marks.find_first_not_of('A', a0) - a0), 30.0, 2.0) << marks;
}

TEST(AudioDiskNoDevice, TheGameRunsSilentAndSaysSoOnce) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    auto audio = std::make_unique<SdlAudio>();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(audio->probe().mixerOpen);
    EXPECT_NE(said.find("silent"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    TempGameDir dir(false);
    dir.write("midi/fin.dsm", makeSmf({{0, 100, 60}}));
    PosixFileSystem files(dir.path());
    SdlPictureDecoder pictures;
    NullFontRasterizer fonts;
    QuietHost host;
    Game g(Services{files, pictures, fonts, audio->music(), audio->waves(), host});
    g.Midiplay("midi\\fin.dsm", 0);
    EXPECT_EQ(g.musicPlaying, 0);  // a scene waiting for the fanfare goes on at once
    g.Soundpl(0);
    g.Soundst();
    audio.reset();
    unsetenv("SDL_AUDIODRIVER");
}
