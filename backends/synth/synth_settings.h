// The settings of the game's synthesizer, for the audio device and the
// offline renderer alike.
#pragma once
#include <fluidsynth.h>

namespace vm {

// The synthesizer renders in blocks of this many frames and looks for the
// end of a tune after each.
constexpr int kTuneEndBlockFrames = 128;

// New settings at `rate` (the caller deletes them): gain, effects and the
// sample clock as the game plays its tunes.
fluid_settings_t* newGameSynthSettings(double rate);

}  // namespace vm
