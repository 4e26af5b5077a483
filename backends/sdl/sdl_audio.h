// What the SDL audio devices are doing, for the real-sound checks and the
// audio benchmark: positions are frames of the output stream counted from
// the mixer's first callback. A disk-audio file holds these frames after
// whatever silence SDL wrote before the mixer started (its length less the
// count at close).
#pragma once
#include <cstdint>
#include <string>

namespace vm {

struct SdlAudioProbe {
    bool mixerOpen = false;     // an audio device is open
    std::string soundfont;      // the soundfont the synthesizer plays, empty: music is silent
    int rate = 0;               // frames a second of the output stream
    uint64_t framesMixed = 0;   // frames mixed so far; after closing, the total
    int64_t tuneStartFrame = -1;  // first frame of the tune's current run (-1: not started)
    int64_t tuneEndFrame = -1;    // frame at which the device last saw a tune reach its end
};
SdlAudioProbe sdlAudioProbe();

}  // namespace vm
