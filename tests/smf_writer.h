// Small Standard MIDI files made on the spot for the sound tests.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/services.h"

namespace vmtest {

// Builds Standard MIDI files in memory, as strings of raw bytes. makeSmf turns notes timed in
// milliseconds into sorted on and off events, encodes them as one track and passes it to smfFile,
// which adds the header and chunk lengths. The small helpers append to the string they are given,
// so the order of calls is the order of bytes in the file.
struct MidiNote {
    int startMs = 0;
    int lengthMs = 0;
    int key = 60;
    int velocity = 100;
};

inline void smfPut32(std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
// Groups of seven bits are collected lowest first, then written in reverse, with the high bit set
// on all but the last byte: 480 becomes 83 60. Five bytes hold any 32-bit value.
inline void smfVarLen(std::string& s, uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while (v >>= 7) buf[n++] = uint8_t(0x80 | (v & 0x7F));
    while (n--) s.push_back(char(buf[n]));
}
inline void smfBytes(std::string& s, std::initializer_list<int> bytes) {
    for (int b : bytes) s.push_back(char(b));
}

// A whole file around the given track chunks.
inline std::string smfFile(int format, const std::vector<std::string>& tracks, int division = 480) {
    std::string f = "MThd";
    // Six bytes follow: format, track count and division, two each, high byte first.
    smfPut32(f, 6);
    smfBytes(f, {0, format, int(tracks.size()) >> 8, int(tracks.size()) & 0xFF, (division >> 8) & 0xFF, division & 0xFF});
    for (const std::string& t : tracks) {
        f += "MTrk";
        smfPut32(f, uint32_t(t.size()));
        f += t;
    }
    return f;
}

// Format 0: one tempo event, one program change, the notes on channel 0,
// the end of the track at endMs (or at the last note off).
inline std::string makeSmf(const std::vector<MidiNote>& notes, int endMs = -1, uint32_t usPerQuarter = 500000,
                           int program = 0, int division = 480) {
    // The product is taken in 64 bits, since at 480 ticks 32 would overflow after about nine
    // seconds. With the defaults, 1000 ms gives 960 ticks.
    auto ticks = [&](int ms) { return uint32_t(uint64_t(ms) * 1000u * uint32_t(division) / usPerQuarter); };
    struct Ev {
        uint32_t tick;
        // At equal ticks offs (0) sort before ons (1), so a repeated key is not cut off by the end
        // of its previous note.
        int order;
        int status, key, vel;
    };
    std::vector<Ev> evs;
    int last = 0;
    for (const MidiNote& n : notes) {
        evs.push_back({ticks(n.startMs + n.lengthMs), 0, 0x80, n.key, 64});
        evs.push_back({ticks(n.startMs), 1, 0x90, n.key, n.velocity});
        last = std::max(last, n.startMs + n.lengthMs);
    }
    std::stable_sort(evs.begin(), evs.end(), [](const Ev& a, const Ev& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::string t;
    smfVarLen(t, 0);
    smfBytes(t, {0xFF, 0x51, 0x03, int(usPerQuarter >> 16) & 0xFF, int(usPerQuarter >> 8) & 0xFF, int(usPerQuarter) & 0xFF});
    smfVarLen(t, 0);
    smfBytes(t, {0xC0, program});
    uint32_t at = 0;
    for (const Ev& e : evs) {
        smfVarLen(t, e.tick - at);
        at = e.tick;
        smfBytes(t, {e.status, e.key, e.vel});
    }
    // Never earlier than the last event, or the unsigned difference below would wrap.
    const uint32_t end = std::max(at, ticks(endMs >= 0 ? endMs : last));
    smfVarLen(t, end - at);
    smfBytes(t, {0xFF, 0x2F, 0x00});
    return smfFile(0, {t}, division);
}

inline vm::Bytes toBytes(const std::string& s) { return vm::Bytes(s.begin(), s.end()); }

}  // namespace vmtest
