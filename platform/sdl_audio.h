// What the SDL audio devices are doing, for the real-sound checks and the
// audio benchmark: positions are frames of the mixed output stream since
// the device opened (a disk-audio file holds exactly these frames).
#pragma once
#include <cstdint>
#include <string>

namespace vm {

struct SdlAudioProbe {
    bool mixerOpen = false;     // an audio device is open
    std::string soundfont;      // the soundfont the synthesizer plays, empty: music is silent
    int rate = 0;               // frames a second of the output stream
    uint64_t framesMixed = 0;   // frames handed to the device so far
    int64_t tuneStartFrame = -1;  // first frame of the tune's current run (-1: not started)
};
SdlAudioProbe sdlAudioProbe();

}  // namespace vm
