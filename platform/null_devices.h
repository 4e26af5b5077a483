// Devices for a game without sound or system fonts.
#pragma once
#include "platform/services.h"

namespace vm {
// Refuses each tune and reports itself stopped from the start, so to its caller no tune is ever
// running.
class NullMusicDevice : public MusicDevice {
public:
    bool open(const Bytes&) override { return false; }
    bool play() override { return false; }
    bool stopped() override { return true; }
    void seekToStart() override {}
    void stop() override {}
    void close() override {}
};
class NullWavePlayer : public WavePlayer {
public:
    void play(const std::string&, const Bytes*) override {}
    void stop() override {}
};
// Leaves the cell as it came, black by the interface's rule, so a character comes out blank.
class NullFontRasterizer : public FontRasterizer {
public:
    void render(char32_t, FontFace, uint32_t*) override {}
};
}  // namespace vm
