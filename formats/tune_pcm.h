// A tune as the game's synthesizer rendered it: 16-bit stereo samples,
// kept without loss and in about half their size, in blocks that decode one
// at a time (a block is what the audio device plays in a tenth of a second
// or so). The file names the tune file it was rendered from by its FNV-1a
// hash and length, so that a render is only ever played for that file.
//
// Layout (little-endian): "VMTP", version, rate, frames, frames up to the
// tune's last tick, the tune file's hash and length, the block count, and
// for each block its end offset and FNV-1a (32 bits) of its bytes; then the
// blocks. A block: its stereo decorrelation, and for each of its two
// channels a fixed polynomial predictor (order 0 to 4, its first samples
// as they are) and the residuals in Rice codes, a parameter for every 256.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vm {

constexpr int kTunePcmBlockFrames = 4096;

struct TunePcmInfo {
    int rate = 0;
    uint64_t frames = 0;      // every frame, the release after the last tick included
    uint64_t tuneFrames = 0;  // frames up to the tune's last tick
    uint64_t sourceHash = 0;  // FNV-1a of the tune file it was rendered from
    uint64_t sourceSize = 0;  // and its length in bytes
};

// The file for interleaved stereo samples.
std::vector<uint8_t> encodeTunePcm(std::span<const int16_t> stereo, const TunePcmInfo& info);

// What a file's first bytes say about it (enough to choose a render for a
// tune without reading the rest); nullopt when they are not such a file.
constexpr size_t kTunePcmHeaderBytes = 48;
std::optional<TunePcmInfo> readTunePcmInfo(std::span<const uint8_t> head);

// A file read whole: its header and block table checked against its
// length. The bytes stay the caller's and must outlive it.
class TunePcm {
public:
    static std::optional<TunePcm> open(std::span<const uint8_t> file, std::string* why = nullptr);
    const TunePcmInfo& info() const { return info_; }
    size_t blocks() const { return ends_.size(); }
    // Frames in block `i` (the last may be shorter).
    int blockFrames(size_t i) const;
    // Decodes block `i` into `out` (2 * blockFrames(i) interleaved samples);
    // false when the block is damaged (then `out` holds silence).
    bool decodeBlock(size_t i, int16_t* out) const;

private:
    TunePcmInfo info_;
    std::span<const uint8_t> data_;  // the blocks
    std::vector<uint32_t> ends_, hashes_;
};

}  // namespace vm
