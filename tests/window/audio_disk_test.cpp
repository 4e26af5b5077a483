// Real sound through SDL's disk audio driver: each stream (the music's, the
// wave sounds') lands in a file, paced like a sound card, and is checked
// sample by sample. The positions the SDL devices report are frames of
// those same streams.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include <SDL.h>

#include "backends/headless/headless_devices.h"
#include "platform/null_devices.h"
#include "backends/posix/posix_files.h"
#include "backends/sdl/sdl_audio.h"
#include "backends/desktop/sdl_picture.h"
#include "backends/synth/offline_synth.h"
#include "backends/synth/synth_settings.h"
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
        waveBufferFrames = p.waveBufferFrames;
        files = std::make_unique<PosixFileSystem>(dir.path());
        game = std::make_unique<Game>(Services{*files, pictures, fonts, audio->music(), audio->waves(), host});
    }
    void TearDown() override { audio.reset(); }

    // The window's message loop as far as the sound is concerned: the
    // watch tick every 10 ms and the audio's own events, until `done` or
    // the time is up.
    void watch(int maxMillis, const std::function<bool()>& done = {}) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMillis);
        while (std::chrono::steady_clock::now() < until) {
            for (SDL_Event ev; SDL_PollEvent(&ev);) audio->onEvent(ev.type);
            game->onMidiwTick();
            const int64_t s = audio->probe().tuneStartFrame;
            if (s >= 0 && (starts.empty() || starts.back() != s)) starts.push_back(s);
            if (done && done()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The left channel of the music stream from the mixer's first callback
    // on, after the devices are closed (SDL may write silence before it).
    std::vector<int16_t> left() {
        audio->close();
        return leftOf(out, audio->probe().framesMixed);
    }
    // The same of the wave stream, from its last opening.
    std::vector<int16_t> waveLeft() {
        audio->close();
        return leftOf(out + ".waves", audio->probe().waveFramesMixed);
    }
    static std::vector<int16_t> leftOf(const std::string& file, uint64_t mixed) {
        std::ifstream f(file, std::ios::binary);
        std::vector<int16_t> all;
        int16_t frame[2];
        while (f.read(reinterpret_cast<char*>(frame), sizeof frame)) all.push_back(frame[0]);
        EXPECT_GE(all.size(), mixed) << file;
        all.erase(all.begin(), all.begin() + std::ptrdiff_t(all.size() - std::min<uint64_t>(mixed, all.size())));
        return all;
    }
    int64_t ms(double millis) const { return int64_t(std::llround(millis * rate / 1000.0)); }

    TempGameDir dir{false};
    std::string out;
    std::unique_ptr<SdlAudio> audio;
    int rate = 44100;
    int waveBufferFrames = 0;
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
    EXPECT_GE(s1 - s0, ms(500));
    // The device restarts it itself, within the block its end falls in,
    // however late the watch notices.
    EXPECT_LE(s1 - s0, ms(500) + kTuneEndBlockFrames) << "restarted " << (s1 - s0 - ms(500)) * 1000 / rate << " ms after the end";
    const auto pcm = left();
    ASSERT_GE(int64_t(pcm.size()), s1 + ms(250));
    auto low = [&](int64_t from) { return power(pcm, from + ms(80), from + ms(240), 220, rate); };
    auto high = [&](int64_t from) { return power(pcm, from + ms(80), from + ms(240), 880, rate); };
    EXPECT_GT(low(s0), 4 * high(s0)) << "first run, first half";
    EXPECT_GT(high(s0 + ms(250)), 4 * low(s0 + ms(250))) << "first run, second half";
    EXPECT_GT(low(s1), 4 * high(s1)) << "second run does not begin at the start of the tune";
}

// Each 10 ms window of a stream marked by its mean: A (+), B (-) or neither.
std::string marksOf(const std::vector<int16_t>& pcm, int64_t from, int64_t win) {
    std::string marks;
    for (int64_t at = from; at + win <= int64_t(pcm.size()); at += win) {
        const double m = mean(pcm, at, at + win);
        marks.push_back(m > 4000 ? 'A' : m < -4000 ? 'B' : '.');
    }
    return marks;
}

TEST_F(AudioDisk, WaveSoundsPlayOverTheMusicAndCutEachOtherOff) {
    dir.write("midi/staff.dsm", makeSmf({{0, 2500, 60}}, -1, 500000, 19));  // a held organ note
    dir.write("se/A.wav", constantWave(800, 6000));
    dir.write("se/B.wav", constantWave(200, -6000));
    game->soundFiles[0] = "A.wav";
    game->soundFiles[1] = "B.wav";
    game->Midiplay("midi\\staff.dsm", 1);
    watch(200);
    EXPECT_FALSE(audio->probe().waveOpen) << "the wave stream opens at the first sound";
    game->Soundpl(0);
    const uint64_t calledA = audio->probe().waveFramesMixed;
    watch(300);
    const uint64_t calledB = audio->probe().waveFramesMixed;
    game->Soundpl(1);  // cuts off A, some 500 ms before A would end
    watch(700);
    EXPECT_TRUE(audio->probe().waveOpen) << "closed before it had been quiet a while";
    game->midistop();
    const auto waves = waveLeft();
    const auto music = left();
    ASSERT_EQ(starts.size(), 1u);

    const int64_t win = ms(10);
    const std::string marks = marksOf(waves, 0, win);
    const size_t a0 = marks.find('A'), b0 = marks.find('B');
    ASSERT_NE(a0, std::string::npos) << "the first wave sound did not play";
    ASSERT_NE(b0, std::string::npos) << "the second wave sound did not play";
    ASSERT_LT(a0, b0);
    // With the stream's first callbacks: prompt, as a key press wants.
    EXPECT_LE(double(a0), double(calledA + uint64_t(waveBufferFrames)) / double(win) + 1.5) << marks;
    const size_t aLen = marks.find_first_not_of('A', a0) - a0;
    const size_t bLen = marks.find_first_not_of('B', b0) - b0;
    EXPECT_LE(b0 - (a0 + aLen), 1u) << "a gap between the two sounds: " << marks;
    // A sounds from one call to the next (each starts with the next callback:
    // one that comes between reading the position and the call moves a start
    // by a whole buffer).
    const double buffer = double(waveBufferFrames) / double(win);
    EXPECT_NEAR(double(aLen), double(calledB - calledA) / double(win), buffer + 1.5) << marks;
    EXPECT_LT(aLen, 60u) << "not cut short: " << marks;
    EXPECT_NEAR(double(bLen), 20.0, 2.0) << marks;
    EXPECT_EQ(marks.find('A', b0), std::string::npos) << "the first sound came back: " << marks;

    // The music goes on on its own stream all the while, the organ steady.
    ASSERT_GE(int64_t(music.size()), starts[0] + ms(1100));
    for (int64_t at = starts[0] + ms(50); at + ms(100) <= starts[0] + ms(1100); at += ms(100))
        EXPECT_GT(rms(music, at, at + ms(100)), 300.0) << "the music at " << (at - starts[0]) * 1000 / rate << " ms";
    EXPECT_EQ(marksOf(music, starts[0], win).find_first_of("AB"), std::string::npos) << "a wave sound in the music's stream";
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
    EXPECT_FALSE(audio->probe().waveOpen) << "a sound that cannot play opened the wave stream";
    audio->waves().play("se\\good.wav", &whole);
    watch(500);
    const std::string marks = marksOf(waveLeft(), 0, ms(10));
    const size_t a0 = marks.find('A');
    ASSERT_NE(a0, std::string::npos) << "the good sound after the damaged ones did not play";
    EXPECT_LE(a0, 5u) << marks;  // with the stream's first callback or so
    EXPECT_NEAR(double(marks.find_first_not_of('A', a0) - a0), 30.0, 2.0) << marks;
}

// While no wave sound plays, its stream's thread does not wake: closed once
// quiet a while, and opened again by the next sound.
TEST_F(AudioDisk, TheWaveStreamClosesOnceQuietAndOpensAgainForTheNextSound) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    const std::string sound = constantWave(100, 6000);
    const Bytes bytes(sound.begin(), sound.end());
    audio->waves().play("se\\a.wav", &bytes);
    ASSERT_TRUE(audio->probe().waveOpen);
    watch(20000, [&] { return !audio->probe().waveOpen; });
    EXPECT_FALSE(audio->probe().waveOpen) << "still open 20 s after a short sound";
    audio->waves().play("se\\a.wav", &bytes);
    EXPECT_TRUE(audio->probe().waveOpen);
    watch(300);
    const std::string marks = marksOf(waveLeft(), 0, ms(10));
    EXPECT_NEAR(double(std::count(marks.begin(), marks.end(), 'A')), 10.0, 1.0) << "the sound after the reopening: " << marks;
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

namespace {

// One run of a looping tune through the disk driver, the watch polled
// every millisecond: the stream (stereo) and the frames the device gave.
struct LoopRun {
    bool open = false;
    bool rendered = false, synthLoaded = false;
    std::vector<int16_t> stereo;
    std::vector<int64_t> starts;
    int64_t firstEnd = -1;
};

LoopRun playLoops(TempGameDir& dir, const std::string& renders, const std::string& out, int runs) {
    LoopRun r;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");
    auto audio = std::make_unique<SdlAudio>(renders);
    if (!audio->probe().mixerOpen) return r;
    r.open = true;
    PosixFileSystem files(dir.path());
    SdlPictureDecoder pictures;
    NullFontRasterizer fonts;
    QuietHost host;
    Game game(Services{files, pictures, fonts, audio->music(), audio->waves(), host});
    game.Midiplay("midi\\menu.dsm", 1);
    r.rendered = audio->probe().rendered;
    r.synthLoaded = audio->probe().synthLoaded;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until && int(r.starts.size()) <= runs) {
        game.onMidiwTick();
        const SdlAudioProbe p = audio->probe();
        if (p.tuneStartFrame >= 0 && (r.starts.empty() || r.starts.back() != p.tuneStartFrame)) r.starts.push_back(p.tuneStartFrame);
        if (r.firstEnd < 0 && p.tuneEndFrame >= 0) r.firstEnd = p.tuneEndFrame;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    game.midistop();
    audio->close();
    std::ifstream f(out, std::ios::binary);
    std::vector<int16_t> all;
    for (int16_t v; f.read(reinterpret_cast<char*>(&v), sizeof v);) all.push_back(v);
    const uint64_t mixed = audio->probe().framesMixed;
    const size_t skip = all.size() - std::min<size_t>(size_t(mixed) * 2, all.size());
    r.stereo.assign(all.begin() + std::ptrdiff_t(skip), all.end());
    return r;
}

}  // namespace

// The same looping tune from its render and from the live synthesizer: the
// device finds its end on the same frame, restarts it on the same frame,
// and what it plays, the last note's release ringing over the restart
// included, is the same to within the synthesizer's dither.
TEST(AudioDiskRendered, ATuneFromItsRenderSoundsAsTheSynthesizerPlaysIt) {
    const GmSoundfont* sf = installedSoundfont();
    if (!sf) GTEST_SKIP() << "no General MIDI soundfont installed";
    TempGameDir dir(false);
    // A piano; its last note is let go at the tune's end and rings on.
    const std::string smf = makeSmf({{0, 300, 60}, {300, 400, 67, 110}}, 700, 500000, 0);
    dir.write("midi/menu.dsm", smf);
    std::string why;
    const auto file = renderTuneFile(std::span(reinterpret_cast<const uint8_t*>(smf.data()), smf.size()), sf->path, &why);
    ASSERT_TRUE(file) << why;
    dir.write("rendered/menu.vmt", std::string(file->begin(), file->end()));
    // The device restarts the tune itself on the frame it ends, however late
    // the watch notices: each run as long as the last.
    {
        const LoopRun live = playLoops(dir, "", dir.file("live.raw"), 2);
        if (!live.open) GTEST_SKIP() << "SDL's disk audio driver is not available";
        const LoopRun rendered = playLoops(dir, dir.file("rendered"), dir.file("rendered.raw"), 2);
        EXPECT_FALSE(live.rendered);
        EXPECT_TRUE(live.synthLoaded);
        EXPECT_TRUE(rendered.rendered);
        EXPECT_FALSE(rendered.synthLoaded) << "a tune with its render loads no synthesizer";
        ASSERT_GE(live.starts.size(), 3u);
        ASSERT_GE(rendered.starts.size(), 3u);
        // Where the watch sees the end: the same frame of the run.
        EXPECT_EQ(rendered.firstEnd - rendered.starts[0], live.firstEnd - live.starts[0]);
        const int64_t gapLive = live.starts[1] - live.starts[0], gapRendered = rendered.starts[1] - rendered.starts[0];
        EXPECT_EQ(gapLive, gapRendered);
        EXPECT_EQ(live.starts[2] - live.starts[1], gapLive);
        EXPECT_EQ(rendered.starts[2] - rendered.starts[1], gapRendered);
        EXPECT_EQ(live.firstEnd, live.starts[1]) << "restarted on the frame it ended";
        // Two runs from the first start, in frames of each stream.
        const int64_t l0 = live.starts[0], r0 = rendered.starts[0], n = 2 * gapLive;
        ASSERT_GE(int64_t(live.stereo.size()) / 2, l0 + n);
        ASSERT_GE(int64_t(rendered.stereo.size()) / 2, r0 + n);
        auto at = [](const LoopRun& run, int64_t from, int64_t i) { return double(run.stereo[size_t(2 * from + i)]); };
        // The first run, its end, and the release ringing over the restart
        // until the second run's own reverb builds up: the same samples (but
        // for the dither of summing two runs).
        const int64_t exact = gapLive + 22050 / 20;  // 50 ms
        int64_t worst = 0, worstAt = 0;
        for (int64_t i = 0; i < 2 * exact; ++i) {
            const int64_t d = int64_t(std::llabs(int64_t(at(live, l0, i) - at(rendered, r0, i))));
            if (d > worst) worst = d, worstAt = i / 2;
        }
        EXPECT_LE(worst, 3) << "frame " << worstAt << " of the run (the restart at " << gapLive << ")";
        // Later the one synthesizer's reverb, whose delays sway with the time
        // since it started, sways differently over the second run than the
        // render's did: the same sound, its samples some 35 dB apart.
        double sig = 0, diff = 0, ring = 0;
        for (int64_t i = 0; i < 2 * n; ++i) {
            const double a = at(live, l0, i), b = at(rendered, r0, i);
            sig += a * a;
            diff += (a - b) * (a - b);
        }
        // The release sounds between the end and the restart.
        const int64_t endAt = live.firstEnd - l0;
        for (int64_t i = 2 * endAt; i < 2 * gapLive; ++i) ring += at(live, l0, i) * at(live, l0, i);
        const double sigRms = std::sqrt(sig / double(2 * n)), diffRms = std::sqrt(diff / double(2 * n));
        RecordProperty("differenceDb", std::to_string(20 * std::log10(std::max(diffRms, 1e-9) / sigRms)));
        EXPECT_GT(sigRms, 300.0) << "the tune is silent";
        if (gapLive - endAt >= 64) {
            EXPECT_GT(std::sqrt(ring / double(2 * (gapLive - endAt))), 100.0) << "no release rings after the end";
        }
        EXPECT_LT(diffRms, sigRms / 30) << "live and rendered differ by " << 20 * std::log10(diffRms / sigRms) << " dB";
    }
}

// Which tunes play from a render: only the very file it was made from.
TEST(AudioDiskRendered, ATuneWithoutAMatchingRenderIsSynthesized) {
    const GmSoundfont* sf = installedSoundfont();
    if (!sf) GTEST_SKIP() << "no General MIDI soundfont installed";
    const std::string smf = makeSmf({{0, 300, 60}}, 300);
    std::string why;
    const auto file = renderTuneFile(std::span(reinterpret_cast<const uint8_t*>(smf.data()), smf.size()), sf->path, &why);
    ASSERT_TRUE(file) << why;
    std::string changed = smf;
    changed[changed.size() - 5] ^= 1;  // the same length, one byte apart (the note's velocity)
    struct Case {
        const char* what;
        std::string tune;
        bool withRender;
        std::function<void(std::string&)> harm;
        bool rendered;
    } cases[] = {
        {"its render", smf, true, {}, true},
        {"a player's own file under the same name", changed, true, {}, false},
        {"no render", smf, false, {}, false},
        {"a render cut short", smf, true, [](std::string& f) { f.resize(f.size() / 2); }, false},
        {"a render of another rate", smf, true, [](std::string& f) { f[8] = char(0x44); f[9] = char(0xAC); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempGameDir dir(false);
        dir.write("midi/menu.dsm", c.tune);
        std::string bytes(file->begin(), file->end());
        if (c.harm) c.harm(bytes);
        if (c.withRender) dir.write("rendered/menu.vmt", bytes);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", dir.file("out.raw").c_str(), 1);
        SdlAudio audio(dir.file("rendered"));
        if (!audio.probe().mixerOpen) GTEST_SKIP() << "SDL's disk audio driver is not available";
        EXPECT_FALSE(audio.probe().synthLoaded) << "nothing of the synthesizer before a tune needs it";
        PosixFileSystem files(dir.path());
        SdlPictureDecoder pictures;
        NullFontRasterizer fonts;
        QuietHost host;
        Game game(Services{files, pictures, fonts, audio.music(), audio.waves(), host});
        game.Midiplay("midi\\menu.dsm", 1);
        EXPECT_EQ(game.musicPlaying, -1);
        EXPECT_EQ(audio.probe().rendered, c.rendered);
        EXPECT_EQ(audio.probe().synthLoaded, !c.rendered);
        game.midistop();
    }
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
