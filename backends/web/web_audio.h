// Music and wave sounds through the page's Web Audio graph. Each tune was
// rendered when the site was built by the desktop's synthesizer, with its
// settings and soundfont; the page knows it by the FNV-1a hash of the
// tune's bytes. Waves are the game's own files, played by the page.
#pragma once
#include <string>

#include "platform/services.h"

namespace vm {

class WebMusicDevice : public MusicDevice {
public:
    bool open(const Bytes& smf) override;
    bool play() override;
    void willLoop(bool loop) override;
    bool stopped() override;
    void seekToStart() override;
    void stop() override;
    void close() override;
};

class WebWavePlayer : public WavePlayer {
public:
    void play(const std::string& gamePath, const Bytes* data) override;
    void stop() override;
};

}  // namespace vm
