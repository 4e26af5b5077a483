// Pictures decoded through SDL_image, each kind (PNG, JPEG, BMP) by its own reader only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/services.h"

namespace vm {

class SdlPictureDecoder : public PictureDecoder {
public:
    std::optional<Image> decode(const Bytes& data, std::string* why) override;
};

// The game reads a picture's file every time it shows it (a background
// comes back with every visit to its screen); the same bytes decode to the
// same picture, so a picture decoded a second time is kept, up to
// `budgetBytes` of pixels (the one used longest ago making room), and
// handed out again for a file of exactly the same bytes. One decoded once
// is not copied: most never come back (the start-up's). What the game
// reads, and what it is told of a file it cannot decode, stay as they
// were: only the decoder's work is saved.
class KeptPictureDecoder : public PictureDecoder {
public:
    explicit KeptPictureDecoder(PictureDecoder& decoder, size_t budgetBytes = 12u << 20)
        : decoder_(decoder), budget_(budgetBytes) {}
    std::optional<Image> decode(const Bytes& data, std::string* why) override;
    size_t keptBytes() const { return keptBytes_; }

private:
    struct Kept {
        Bytes file;
        Image image;
        uint64_t lastUse = 0;
    };
    PictureDecoder& decoder_;
    size_t budget_;
    std::vector<std::pair<uint64_t, size_t>> seen_;  // files decoded once: their hash and length
    size_t keptBytes_ = 0;
    uint64_t uses_ = 0;
    std::vector<Kept> kept_;
};

}  // namespace vm
