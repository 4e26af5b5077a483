// The length of a Standard MIDI file through its tempo map.
#include <gtest/gtest.h>

#include <optional>

#include "formats/smf.h"
#include "tests/support/smf_writer.h"

using namespace vm;
using namespace vmtest;

namespace {

// A meta event with three data bytes, highest first: the microseconds a quarter note takes. 500000
// is 07 A1 20.
std::string tempo(uint32_t us) {
    std::string t;
    smfBytes(t, {0xFF, 0x51, 0x03, int(us >> 16) & 0xFF, int(us >> 8) & 0xFF, int(us) & 0xFF});
    return t;
}
// The length is explicit because the last byte is zero; without it the string would end after FF
// 2F, which is just how one case below makes a damaged end marker.
std::string eot() { return std::string("\xFF\x2F\x00", 3); }
// Puts the delta time, in ticks since the event before it in the same track, in front of an
// event's bytes.
std::string ev(uint32_t delta, const std::string& body) {
    std::string s;
    smfVarLen(s, delta);
    return s + body;
}
std::string note(int status, int key, int vel) {
    std::string s;
    smfBytes(s, {status, key, vel});
    return s;
}

// No value in `seconds` means that the file must be refused, which is not the same as a length of
// 0.0.
struct Case {
    const char* name;
    std::string bytes;
    std::optional<double> seconds;
};

}  // namespace

TEST(SmfLength, TempoMapsAndTrackShapes) {
    // Bytes 12 and 13 are the header's division. A set top bit in the first selects time code,
    // where ticks have a fixed length whatever the tempo: 2000 ticks at 1000 a second are 2.0 s.
    std::string smpte = smfFile(0, {ev(0, note(0x90, 60, 100)) + ev(2000, note(0x80, 60, 0)) + ev(0, eot())});
    smpte[12] = char(0xE7);  // -25 frames a second
    smpte[13] = 40;          // 40 ticks a frame: 1000 ticks a second
    std::string sysexAndAlien = smfFile(0, {ev(0, std::string("\xF0\x05\x7E\x7F\x09\x01\xF7", 7)) +
                                            ev(480, note(0x90, 60, 100)) + ev(480, note(0x80, 60, 0)) + ev(0, eot())});
    // The header chunk ends at byte 14, so the foreign chunk lands between it and the track. The
    // literal is split before "abc" because those letters would otherwise be read as more hex
    // digits of \x03.
    sysexAndAlien.insert(14, std::string("XFIH\x00\x00\x00\x03" "abc", 11));
    // Lengths follow from 480 ticks a quarter note and 500000 microseconds until a tempo event
    // says otherwise. The tempo in a later track gives 480 ticks at 0.5 s plus 480 at 1 s, 1.5 s
    // in all; reading each track with its own tempo would give 1.0 for the first.
    const Case cases[] = {
        {"one note, 120 bpm", makeSmf({{0, 1000, 60}}), 1.0},
        {"end of track after a rest", makeSmf({{0, 200, 60}}, 1500), 1.5},
        {"tempo change halfway",
         smfFile(0, {ev(0, tempo(500000)) + ev(0, note(0x90, 60, 100)) + ev(480, tempo(250000)) +
                     ev(480, note(0x80, 60, 0)) + ev(0, eot())}),
         0.75},
        {"format 1: tempo track and a longer note track",
         smfFile(1, {ev(0, tempo(1000000)) + ev(0, eot()),
                     ev(0, note(0x90, 60, 100)) + ev(960, note(0x80, 60, 0)) + ev(0, eot())}),
         2.0},
        {"a tempo event in a later track governs every track",
         smfFile(1, {ev(0, note(0x90, 60, 100)) + ev(960, note(0x80, 60, 0)) + ev(0, eot()),
                     ev(480, tempo(1000000)) + ev(0, eot())}),
         0.5 + 1.0},
        {"running status", smfFile(0, {ev(0, note(0x90, 60, 100)) + ev(240, std::string("\x3C\x00", 2)) +
                                       ev(240, std::string("\x3E\x40", 2)) + ev(0, eot())}),
         0.5},
        {"sysex and a chunk of another kind", sysexAndAlien, 1.0},
        {"a track without its end marker", smfFile(0, {ev(0, note(0x90, 60, 100)) + ev(480, note(0x80, 60, 0))}), 0.5},
        {"time code timing", smpte, 2.0},
        {"empty track", smfFile(0, {ev(0, eot())}), 0.0},
        {"not a MIDI file", "RIFF\x10\x00\x00\x00WAVEfmt ", std::nullopt},
        {"nothing", "", std::nullopt},
        {"header cut short", smfFile(0, {ev(0, eot())}).substr(0, 12), std::nullopt},
        {"track chunk longer than the file", smfFile(0, {ev(0, eot())}).substr(0, 24), std::nullopt},
        {"end of track without its length (cut at the last byte)",
         smfFile(0, {ev(0, note(0x90, 60, 100)) + ev(480, note(0x80, 60, 0)) + ev(0, "\xFF\x2F")}), std::nullopt},
        {"running status with nothing to run on", smfFile(0, {ev(0, std::string("\x3C\x40", 2)) + ev(0, eot())}),
         std::nullopt},
        {"delta of five bytes", smfFile(0, {std::string("\x81\x81\x81\x81\x01", 5) + note(0x90, 60, 100) + ev(0, eot())}),
         std::nullopt},
        {"fewer tracks than declared", [] { std::string f = smfFile(0, {ev(0, eot())}); f[11] = 2; return f; }(),
         std::nullopt},
        {"no tracks", smfFile(0, {}), std::nullopt},
        {"division 0", smfFile(0, {ev(0, eot())}, 0), std::nullopt},
        {"format 3", [] { std::string f = smfFile(0, {ev(0, eot())}); f[9] = 3; return f; }(), std::nullopt},
        {"meta event longer than its track", smfFile(0, {ev(0, "\xFF\x01\x30" "abc")}), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = smfLengthSeconds(toBytes(c.bytes));
        // Has to stop the test on a mismatch, as the comparison below reads both optionals.
        ASSERT_EQ(got.has_value(), c.seconds.has_value()) << c.name;
        if (got) {
            EXPECT_NEAR(*got, *c.seconds, 1e-9) << c.name;
        }
    }
}

TEST(SmfLength, SummaryOfAFormat1File) {
    // The first track ends at tick 0, so the last tick must come from the second: 1920 ticks at 96
    // a quarter are 20 quarters of 0.6 s, 12 s.
    const auto s = smfSummary(toBytes(smfFile(1, {ev(0, tempo(600000)) + ev(0, eot()),
                                                  ev(0, note(0x90, 60, 100)) + ev(1920, note(0x80, 60, 0)) + ev(0, eot())},
                                              96)));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->format, 1);
    EXPECT_EQ(s->tracks, 2);
    EXPECT_EQ(s->division, 96);
    EXPECT_FALSE(s->smpte);
    EXPECT_EQ(s->lastTick, 1920u);
    EXPECT_EQ(s->tempoChanges, 1);
    EXPECT_NEAR(s->seconds, 1920.0 / 96 * 0.6, 1e-9);
}

// Any prefix or single-byte damage of a file is read without running past
// its end (the sanitizer build watches the reads).
TEST(SmfLength, DamagedFilesAreReadSafely) {
    // Holds a tempo, running status and a sysex event, so the damage below reaches each of those
    // reading paths.
    const std::string good = smfFile(1, {ev(0, tempo(400000)) + ev(0, eot()),
                                         ev(0, note(0x90, 60, 100)) + ev(100, std::string("\x3E\x40", 2)) +
                                             ev(0, std::string("\xF0\x03\x01\x02\xF7", 5)) + ev(380, note(0x80, 60, 0)) +
                                             ev(0, eot())});
    ASSERT_TRUE(smfLengthSeconds(toBytes(good)));
    // Stops short of the full size: each proper prefix, the empty one included, lacks part of the
    // header or of a declared track and must be refused.
    for (size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(smfLengthSeconds(toBytes(good.substr(0, n)))) << "prefix " << n;
        // The top bit separates status from data bytes and continues a variable-length number, so
        // the values lie at both ends of each half.
        for (int v : {0x00, 0x7F, 0x80, 0xFF}) {
            // A fresh copy keeps the damage to one byte. Its result is not checked, since a
            // changed velocity, for one, still leaves a readable file.
            std::string bad = good;
            bad[n] = char(v);
            (void)smfLengthSeconds(toBytes(bad));
        }
    }
}
