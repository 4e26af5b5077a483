// The generated tunes and wave sounds as a player hears them. Every tune is
// rendered through the game's own synthesizer path (backends/offline_synth,
// the one tools/render_tune uses) and plays at one level, clear of
// clipping; the wave sounds stand over that level by a few dB and at most
// 10, start and end at silence, and the three menu sounds match.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "asset_list.h"
#include "backends/synth/offline_synth.h"
#include "tests/support/fixture.h"

namespace {

// The level the asset generator gives every tune (dBFS RMS over a whole run).
constexpr double kTuneTargetDb = -23;
constexpr double kTuneToleranceDb = 1.5;

std::vector<uint8_t> gameFile(const std::string& rel) {
    std::ifstream in(vmtest::builtGameDir() + "/" + rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The soundfont install-deps installs, for which the tunes are levelled.
const vm::GmSoundfont* levelledSoundfont() {
    for (const vm::GmSoundfont& sf : vm::gmSoundfonts())
        if (sf.package && std::string(sf.package) == "timgm6mb-soundfont") return &sf;
    return nullptr;
}

class TuneLevel : public ::testing::TestWithParam<std::string> {};

// Every tune of the asset list.
std::vector<std::string> tunes() {
    std::vector<std::string> out;
    for (const ag::Asset& a : ag::kAssets)
        if (a.kind == ag::AssetKind::Tune || a.kind == ag::AssetKind::Ending) out.emplace_back(a.path);
    return out;
}

// A whole run of the tune, from its start to its last tick where the game
// restarts it, plus two seconds of release for the peak: a shorter piece
// misses the second time round (an octave up or another instrument), whose
// level differs by up to 2 dB. At 22050 Hz the synthesizer renders a
// tune some hundred times faster than it plays, and each tune is a test
// of its own, so the thirteen share the machine's cores.
TEST_P(TuneLevel, PlaysAtTheTargetLevelClearOfClipping) {
    const vm::GmSoundfont* sf = levelledSoundfont();
    ASSERT_NE(sf, nullptr);
    std::ifstream probe(sf->path);
    if (!probe) GTEST_SKIP() << sf->path << " is missing: install the package " << sf->package;
    const std::string rel = GetParam();
    const auto smf = gameFile(rel);
    ASSERT_FALSE(smf.empty()) << "missing " << rel;
    std::string why;
    const auto r = vm::renderTune(smf, sf->path, 2.0, 600, &why);
    ASSERT_TRUE(r) << why;
    ASSERT_FALSE(r->cutShort);
    const vm::Level tune = vm::level(std::span(r->pcm).first(r->tuneFrames * 2));
    const vm::Level whole = vm::level(r->pcm);
    RecordProperty("rmsDb", std::to_string(tune.rmsDb));
    RecordProperty("peakDb", std::to_string(whole.peakDb));
    EXPECT_NEAR(tune.rmsDb, kTuneTargetDb, kTuneToleranceDb) << rel << " with " << sf->path;
    EXPECT_LT(whole.peakDb, -1.0) << rel << " peaks too close to full scale";
    EXPECT_EQ(whole.clipped, 0u);
    if (const vm::GmSoundfont* played = vm::installedSoundfont(); played && played != sf)
        RecordProperty("note", std::string("the game plays ") + played->path + " on this machine");
}

INSTANTIATE_TEST_SUITE_P(Generated, TuneLevel, ::testing::ValuesIn(tunes()),
                         [](const auto& info) { return std::filesystem::path(info.param).stem().string(); });

struct Wave {
    std::vector<int16_t> s;  // mono
    double loudDb = 0;       // RMS of the loudest 400 ms
    double peakDb = 0;
};

std::map<std::string, Wave> generatedWaves() {
    std::map<std::string, Wave> out;
    for (const ag::Asset& a : ag::kAssets) {
        if (a.kind != ag::AssetKind::Sound) continue;
        const std::string name = std::filesystem::path(a.path).stem().string();
        const auto w = vm::readPcmWave(gameFile(std::string(a.path)));
        EXPECT_TRUE(w && w->channels == 1 && w->rate == vm::kGameAudioRate && !w->samples.empty()) << name;
        if (!w || w->samples.empty()) continue;
        Wave& v = out[name];
        v.s = w->samples;
        v.loudDb = vm::loudestWindowRmsDb(v.s, 1, w->rate, 0.4);
        v.peakDb = vm::level(v.s).peakDb;
    }
    return out;
}

}  // namespace

// Measured against the tunes' level as the test above holds it.
TEST(SoundLevels, EveryCueStandsOverTheMusicByAtMostTenDb) {
    for (const auto& [name, w] : generatedWaves()) {
        SCOPED_TRACE(name);
        EXPECT_LE(w.loudDb, kTuneTargetDb + 10);
        EXPECT_GE(w.loudDb, kTuneTargetDb + 3) << "lost under the music";
        EXPECT_LT(w.peakDb, -1.0);
    }
}

TEST(SoundLevels, EveryWaveStartsAndEndsAtSilence) {
    const size_t ms = vm::kGameAudioRate / 1000;
    for (const auto& [name, w] : generatedWaves()) {
        SCOPED_TRACE(name);
        ASSERT_GT(w.s.size(), 20 * ms);
        EXPECT_LE(std::abs(int(w.s.front())), 32);
        EXPECT_LE(std::abs(int(w.s.back())), 32);
        // no click: the first and the last millisecond are well under the peak
        const std::span all(w.s);
        EXPECT_LT(vm::level(all.first(ms)).rmsDb, w.peakDb - 12) << "starts with a step";
        EXPECT_LT(vm::level(all.last(ms)).rmsDb, w.peakDb - 12) << "ends with a step";
    }
}

TEST(SoundLevels, TheMenuSoundsMatchAndTheBuzzerIsNoHarsher) {
    auto waves = generatedWaves();
    ASSERT_TRUE(waves.count("select") && waves.count("Decision") && waves.count("Buzzer"));
    const Wave &sel = waves["select"], &dec = waves["Decision"], &buz = waves["Buzzer"];
    const double lo = std::min({sel.loudDb, dec.loudDb, buz.loudDb}), hi = std::max({sel.loudDb, dec.loudDb, buz.loudDb});
    EXPECT_LE(hi - lo, 4.0) << "select " << sel.loudDb << ", decision " << dec.loudDb << ", buzzer " << buz.loudDb;
    EXPECT_LE(buz.loudDb, std::max(sel.loudDb, dec.loudDb) + 0.5) << "the buzzer is the loudest of the three";
    // Brightness: the share of the energy above 2 kHz.
    auto bright = [](const Wave& w) { return vm::highBandShareDb(w.s, 1, vm::kGameAudioRate, 2000); };
    EXPECT_LE(bright(buz), std::min(bright(sel), bright(dec)));
}
