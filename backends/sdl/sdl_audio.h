// Real sound through SDL_mixer and FluidSynth, and what it is doing, for the real-sound checks and the
// audio benchmark: positions are frames of the music stream counted from
// the mixer's first callback, or of the wave stream from its last opening.
// A disk-audio file holds a stream's frames after whatever silence SDL wrote
// before its first callback (its length less the count at close); under
// SDL's disk driver the wave stream writes to the music's file name with
// ".waves" added (a device file such as /dev/null is shared).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/services.h"

namespace vm {

struct SdlAudioProbe {
    bool mixerOpen = false;     // an audio device is open
    std::string soundfont;      // the soundfont the synthesizer plays (loaded at the first tune
                                // without a render), empty: none, such tunes are silent
    bool synthLoaded = false;   // the synthesizer and its soundfont are loaded
    int renders = 0;            // renders of tunes found in the folder the device was given
    bool rendered = false;      // the open tune plays from its render
    int rate = 0;               // frames a second of the output stream
    int bufferFrames = 0;       // frames the music stream asks for at a time
    bool waveOpen = false;      // the wave sounds' stream is open (from its first sound until it is quiet)
    int waveBufferFrames = 0;   // frames the wave stream asks for at a time
    uint64_t waveFramesMixed = 0;  // frames of the wave stream since it was last opened
    uint64_t framesMixed = 0;   // frames mixed so far; after closing, the total
    int64_t tuneStartFrame = -1;  // first frame of the tune's current run (-1: not started)
    int64_t tuneEndFrame = -1;    // frame at which the device last saw a tune reach its end
};

// The real sound, opened at construction and closed at destruction (or by
// close(), after which the devices stay valid and silent). Without an audio
// device the devices are silent and one line on stderr says so.
//
// A tune plays from its render in `renderedTunes` (a folder of the files
// render_tune --game makes: the same synthesizer, settings and soundfont)
// when one names that very tune file; any other tune is synthesized live,
// the synthesizer and its soundfont loaded at the first such tune.
class SdlAudio {
public:
    explicit SdlAudio(const std::string& renderedTunes = {});
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    MusicDevice& music();
    WavePlayer& waves();
    void close();
    SdlAudioProbe probe() const;
    // The SDL event type pushed (from the audio thread) when a tune reaches
    // its end; 0 without audio.
    uint32_t tuneEndEvent() const;
    // The game thread's part of an SDL event of the audio's own (the wave
    // stream, quiet a while, is closed); any other event is left alone.
    void onEvent(uint32_t type);

private:
    struct Parts;
    std::unique_ptr<Parts> p_;
};

}  // namespace vm
