// Standard MIDI files. Reading: how long a file plays, its last tick and
// the time that tick is reached through the file's tempo map, used by the
// headless music device (tunes end after their real length), the SDL music
// device (it refuses what its sequencer could not play) and the asset
// checks. Writing: tracks of events and the file around them.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vm {

struct SmfSummary {
    int format = 0;              // 0, 1 or 2
    int tracks = 0;              // track chunks read
    int division = 0;            // ticks a quarter note, or ticks a frame with smpte
    bool smpte = false;          // time code timing (frames a second in smpteFps)
    int smpteFps = 0;
    uint64_t lastTick = 0;       // tick of the last event of the longest track
    double seconds = 0.0;        // time of lastTick
    int tempoChanges = 0;
};

// nullopt when the bytes are not a well-formed Standard MIDI file with at
// least one track (wrong header, truncated chunk, an event running past its
// track, running status with nothing to run on, a division of 0).
std::optional<SmfSummary> smfSummary(std::span<const uint8_t> data);
std::optional<double> smfLengthSeconds(std::span<const uint8_t> data);

// Writing: the asset generator's tunes and the tests' small files.
struct SmfEvent {
    uint64_t tick = 0;
    int order = 0;                 // at the same tick, lower first (note-offs before note-ons)
    std::vector<uint8_t> bytes;    // status and data, or a whole meta event
};
void smfPutVarLen(std::string& out, uint64_t v);
// A track chunk's body: the events in time order (later ones moved back to
// endTick), then the end of the track at endTick.
std::string smfTrack(std::vector<SmfEvent> events, uint64_t endTick);
// A whole file around track bodies.
std::string smfFile(int format, int division, const std::vector<std::string>& tracks);

}  // namespace vm
