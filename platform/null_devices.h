// Devices for a game without sound, pictures or system fonts.
#pragma once
#include "platform/services.h"

namespace vm {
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
class NullPictureDecoder : public PictureDecoder {
public:
    std::optional<Image> decode(const Bytes&, std::string* why) override {
        if (why) *why = "no picture decoder";
        return std::nullopt;
    }
};
class NullFontRasterizer : public FontRasterizer {
public:
    void render(char32_t, FontFace, uint32_t*) override {}
};
}  // namespace vm
