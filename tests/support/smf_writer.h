// Small Standard MIDI files made on the spot for the sound tests.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/smf.h"
#include "platform/services.h"

namespace vmtest {

struct MidiNote {
    int startMs = 0;
    int lengthMs = 0;
    int key = 60;
    int velocity = 100;
};

inline void smfVarLen(std::string& s, uint32_t v) { vm::smfPutVarLen(s, v); }
inline void smfBytes(std::string& s, std::initializer_list<int> bytes) {
    for (int b : bytes) s.push_back(char(b));
}
// A whole file around hand-made track bodies.
inline std::string smfFile(int format, const std::vector<std::string>& tracks, int division = 480) {
    return vm::smfFile(format, division, tracks);
}

// Format 0: one tempo event, one program change, the notes on channel 0,
// the end of the track at endMs (or at the last note off).
inline std::string makeSmf(const std::vector<MidiNote>& notes, int endMs = -1, uint32_t usPerQuarter = 500000,
                           int program = 0, int division = 480) {
    auto ticks = [&](int ms) { return uint64_t(ms) * 1000u * uint64_t(division) / usPerQuarter; };
    std::vector<vm::SmfEvent> evs;
    evs.push_back({0, 0, {0xFF, 0x51, 0x03, uint8_t(usPerQuarter >> 16), uint8_t(usPerQuarter >> 8), uint8_t(usPerQuarter)}});
    evs.push_back({0, 0, {0xC0, uint8_t(program)}});
    uint64_t last = 0;
    for (const MidiNote& n : notes) {
        evs.push_back({ticks(n.startMs + n.lengthMs), 2, {0x80, uint8_t(n.key), 64}});
        evs.push_back({ticks(n.startMs), 3, {0x90, uint8_t(n.key), uint8_t(n.velocity)}});
        last = std::max(last, ticks(n.startMs + n.lengthMs));
    }
    return vm::smfFile(0, division, {vm::smfTrack(evs, std::max(last, endMs >= 0 ? ticks(endMs) : 0))});
}

inline vm::Bytes toBytes(const std::string& s) { return vm::Bytes(s.begin(), s.end()); }

}  // namespace vmtest
