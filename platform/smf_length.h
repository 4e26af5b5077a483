// How long a Standard MIDI file plays: its last tick and the time that tick
// is reached through the file's tempo map. Used by the headless music device
// (tunes end after their real length), the SDL music device (it refuses what
// its sequencer could not play) and the asset checks.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/services.h"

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
std::optional<SmfSummary> smfSummary(const Bytes& data);
std::optional<double> smfLengthSeconds(const Bytes& data);

}  // namespace vm
