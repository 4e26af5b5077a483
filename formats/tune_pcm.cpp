/*
 * Compresses 16-bit stereo samples into blocks that can be decoded one at a time. encodeTunePcm
 * picks a channel pair for each block, and encodeChannel predicts each sample from those before it
 * and writes the residuals through a BitWriter. The output is a header, a table of block ends and
 * hashes, then the block data. TunePcm::open checks the header and the table's ends and keeps a
 * view of the data; decodeBlock then checks a block's hash, runs decodeChannel twice over one
 * BitReader and turns the pair back into left and right. Encoder and decoder must agree on every
 * field's order and width.
 */
#include "formats/tune_pcm.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "formats/fnv1a.h"

namespace vm {

namespace {

constexpr char kMagic[4] = {'V', 'M', 'T', 'P'};
constexpr uint32_t kVersion = 1;
constexpr int kPartition = 256;   // residuals sharing one Rice parameter
constexpr int kMaxOrder = 4;
constexpr int kWarmBits = 17;     // a first sample as it is (a side channel needs 17 bits)
constexpr uint32_t kEscape = 31;  // a partition of plain numbers instead of Rice codes
constexpr uint32_t kMaxQuotient = 1u << 24;

void putLe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint64_t getLe(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

// Interleaves the signs so that small residuals give small numbers: 0, -1, 1, -2 become 0, 1, 2,
// 3. Adding 1 before negating keeps the lowest int32_t from overflowing.
uint32_t zigzag(int32_t v) { return v >= 0 ? uint32_t(v) << 1 : (uint32_t(-(v + 1)) << 1) | 1u; }

// The fixed polynomial predictors of order 0 to 4.
int32_t predict(const int32_t* x, int i, int order) {
    // Reads x[i - order] to x[i - 1], so callers start at i = order. Order 2 continues a straight
    // line: after 10, 20, 30 it predicts 2 * 30 - 20 = 40.
    switch (order) {
    case 1: return x[i - 1];
    case 2: return 2 * x[i - 1] - x[i - 2];
    case 3: return 3 * x[i - 1] - 3 * x[i - 2] + x[i - 3];
    case 4: return 4 * x[i - 1] - 6 * x[i - 2] + 4 * x[i - 3] - x[i - 4];
    default: return 0;
    }
}

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void put(uint32_t v, int bits) {  // bits <= 32
        if (bits == 0) return;
        // Bits go out high end first: 5 in three bits, then 1 in five, make the byte 10100001. The
        // mask keeps stray high bits of v, such as a sign, from spoiling the bits still waiting.
        acc_ = (acc_ << bits) | (uint64_t(v) & ((uint64_t(1) << bits) - 1));
        n_ += bits;
        while (n_ >= 8) {
            n_ -= 8;
            out_.push_back(uint8_t(acc_ >> n_));
        }
    }
    void unary(uint32_t q) {  // q zeros, then a one
        // Long runs are split because put takes at most 32 bits: 30 becomes 24 zeros, then a 1
        // written in seven bits.
        for (; q >= 24; q -= 24) put(0, 24);
        put(1, int(q) + 1);
    }
    void flush() {
        // Fills the last byte with zeros. It must run before the block's end and hash are taken,
        // or up to seven bits would be missing.
        if (n_ > 0) out_.push_back(uint8_t(acc_ << (8 - n_)));
        acc_ = 0, n_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int n_ = 0;  // bits of acc_ not yet written, fewer than 8 between calls
};

// Reads the bits past the end as zeros, and says so.
class BitReader {
public:
    BitReader(const uint8_t* p, size_t n) : p_(p), end_(p + n) { refill(); }
    // Padding zeros count as used bits too, so reading beyond the real data shows here even though
    // get itself reports nothing.
    bool ok() const { return ok_ && used_ <= total_; }
    uint32_t get(int bits) {  // bits <= 32
        // Besides saving work, this avoids a shift by 64 below, which is undefined; decodeChannel
        // does ask for 0 bits when k is 0.
        if (bits == 0) return 0;
        if (avail_ < bits) refill();
        const uint32_t v = uint32_t(buf_ >> (64 - bits));
        buf_ <<= bits;
        avail_ -= bits;
        used_ += uint64_t(bits);
        return v;
    }
    uint32_t unary() {
        uint32_t q = 0;
        for (;;) {
            if (avail_ < 57) refill();
            if (buf_ != 0) {
                const int zeros = std::countl_zero(buf_);
                if (zeros < avail_) {
                    q += uint32_t(zeros);
                    buf_ <<= zeros + 1;
                    avail_ -= zeros + 1;
                    used_ += uint64_t(zeros + 1);
                    return q;
                }
            }
            q += uint32_t(avail_);
            used_ += uint64_t(avail_);
            buf_ = 0, avail_ = 0;
            // Refilling past the end yields only zeros, so without this test a run that has lost
            // its final one would keep the loop going for good.
            if (q > kMaxQuotient || used_ > total_) {
                ok_ = false;
                return 0;
            }
        }
    }

private:
    // Tops the buffer up to at least 57 bits (zeros past the end).
    void refill() {
        while (avail_ <= 56) {
            const uint64_t byte = p_ < end_ ? *p_++ : 0;
            // Unread bits sit at the top of buf_, and a new byte goes right below them: at bit 56
            // when the buffer is empty, at bit 0 when it holds 56.
            buf_ |= byte << (56 - avail_);
            avail_ += 8;
        }
    }
    const uint8_t* p_;
    const uint8_t* end_;
    uint64_t buf_ = 0;
    int avail_ = 0;
    uint64_t used_ = 0;
    // Taken from p_ and end_, so it must be declared after them. It is set before the
    // constructor's body calls refill, which moves p_.
    const uint64_t total_ = uint64_t(end_ - p_) * 8;
    bool ok_ = true;
};

// The bits of a partition of zigzagged residuals with Rice parameter k.
uint64_t riceBits(const uint32_t* u, size_t n, uint32_t k) {
    // Each number costs k low bits, a closing one, and u >> k zeros: 13 with k = 2 takes 2 + 1 + 3
    // = 6 bits.
    uint64_t bits = uint64_t(n) * (k + 1);
    for (size_t i = 0; i < n; ++i) bits += u[i] >> k;
    return bits;
}

void encodeChannel(BitWriter& w, const int32_t* x, int n) {
    // The predictor that leaves the smallest residuals.
    int order = 0;
    uint64_t best = UINT64_MAX;
    // The sum of absolute residuals stands in for the coded size. Keeping o below n leaves at
    // least one residual, and on a tie the lower order stays, with fewer first samples to store.
    for (int o = 0; o <= kMaxOrder && o < n; ++o) {
        uint64_t sum = 0;
        for (int i = o; i < n; ++i) sum += uint64_t(std::abs(int64_t(x[i]) - predict(x, i, o)));
        if (sum < best) best = sum, order = o;
    }
    w.put(uint32_t(order), 3);
    for (int i = 0; i < order; ++i) w.put(uint32_t(x[i]) & ((1u << kWarmBits) - 1), kWarmBits);
    std::vector<uint32_t> u(size_t(n), 0);
    for (int i = order; i < n; ++i) u[size_t(i)] = zigzag(x[i] - predict(x, i, order));
    for (int from = 0; from < n; from += kPartition) {
        const int a = std::max(from, order), b = std::min(n, from + kPartition);
        if (a >= b) {
            w.put(0, 5);
            continue;
        }
        const uint32_t* p = u.data() + a;
        const size_t m = size_t(b - a);
        uint32_t maxU = 0;
        uint64_t sum = 0;
        for (size_t i = 0; i < m; ++i) maxU = std::max(maxU, p[i]), sum += p[i];
        // Rice parameters around the mean's size, and plain numbers.
        const uint32_t guess = sum / m > 0 ? uint32_t(std::bit_width(sum / m)) : 0;
        uint32_t k = 0;
        uint64_t bits = UINT64_MAX;
        // A mean of 12 has four bits, so parameters 2 to 6 are tried. The limit of 30 keeps 31
        // free as the escape mark.
        for (uint32_t c = guess > 2 ? guess - 2 : 0; c <= std::min<uint32_t>(guess + 2, kEscape - 1); ++c)
            if (uint64_t cb = riceBits(p, m, c); cb < bits) bits = cb, k = c;
        const int width = std::max(1, int(std::bit_width(maxU)));
        // The 5 is the extra width field; the parameter field costs the same either way. For 256
        // zero residuals Rice codes take 256 bits against 261, so they stay.
        if (uint64_t(width) * m + 5 < bits) {
            w.put(kEscape, 5);
            w.put(uint32_t(width), 5);
            for (size_t i = 0; i < m; ++i) w.put(p[i], width);
            continue;
        }
        w.put(k, 5);
        for (size_t i = 0; i < m; ++i) {
            w.unary(p[i] >> k);
            if (k) w.put(p[i] & ((1u << k) - 1), int(k));
        }
    }
}

bool decodeChannel(BitReader& r, int32_t* x, int n) {
    const int order = int(r.get(3));
    if (order > kMaxOrder || order > n) return false;
    for (int i = 0; i < order; ++i) {
        const uint32_t v = r.get(kWarmBits);
        // Moves bit 16 up to the sign bit and back down, which extends the sign: 0x1FFFF becomes
        // -1.
        x[i] = int32_t(v << (32 - kWarmBits)) >> (32 - kWarmBits);
    }
    // Every sample of a channel fits in 17 bits; a damaged block that says
    // otherwise is refused at once (and its numbers never grow).
    auto put = [&](int i, uint32_t u) {
        // Undoes zigzag and adds the prediction: u = 3 gives 1 * -1 - 1 = -2, and u = 4 gives 2.
        const int64_t v = int64_t(u >> 1) * ((u & 1) ? -1 : 1) - int64_t(u & 1) + predict(x, i, order);
        if (v < -(1 << 16) || v >= (1 << 16)) return false;
        x[i] = int32_t(v);
        return true;
    };
    for (int from = 0; from < n && r.ok(); from += kPartition) {
        const int a = std::max(from, order), b = std::min(n, from + kPartition);
        const uint32_t k = r.get(5);
        // Happens when the order equals n: the first samples are the whole channel, and the
        // parameter just read has no residuals after it.
        if (a >= b) continue;
        if (k == kEscape) {
            const int width = int(r.get(5));
            if (width == 0) return false;
            for (int i = a; i < b; ++i)
                if (!put(i, r.get(width))) return false;
        } else {
            for (int i = a; i < b; ++i) {
                const uint32_t q = r.unary();
                // Refuses a quotient whose shift would lose high bits: with k = 30 the largest
                // allowed is 3.
                if (q > (UINT32_MAX >> k)) return false;
                if (!put(i, (q << k) | r.get(int(k)))) return false;
            }
        }
    }
    return r.ok();
}

}  // namespace

std::vector<uint8_t> encodeTunePcm(std::span<const int16_t> stereo, const TunePcmInfo& info) {
    // A frame is one left and one right sample; an odd sample at the end is left out. This count
    // is what the header stores, not info.frames.
    const uint64_t frames = stereo.size() / 2;
    const size_t blocks = size_t(frames / kTunePcmBlockFrames + (frames % kTunePcmBlockFrames != 0));
    std::vector<uint8_t> data;
    std::vector<uint32_t> ends, hashes;
    std::array<std::vector<int32_t>, 4> ch;  // L, R, M, S
    for (auto& c : ch) c.resize(kTunePcmBlockFrames);
    for (size_t b = 0; b < blocks; ++b) {
        const size_t from = b * kTunePcmBlockFrames;
        const int n = int(std::min<uint64_t>(kTunePcmBlockFrames, frames - from));
        for (int i = 0; i < n; ++i) {
            const int32_t l = stereo[2 * (from + size_t(i))], r = stereo[2 * (from + size_t(i)) + 1];
            // Halving the sum drops its lowest bit, but the difference has the same one, so
            // decodeBlock can restore it: 5 and 2 give M = 3 and S = 3.
            ch[0][size_t(i)] = l, ch[1][size_t(i)] = r, ch[2][size_t(i)] = (l + r) >> 1, ch[3][size_t(i)] = l - r;
        }
        // The pair with the smallest first differences: L/R, L/S, S/R or M/S.
        auto cost = [&](int c) {
            uint64_t s = 0;
            for (int i = 1; i < n; ++i) s += uint64_t(std::abs(ch[size_t(c)][size_t(i)] - ch[size_t(c)][size_t(i - 1)]));
            return s;
        };
        const uint64_t cl = cost(0), cr = cost(1), cm = cost(2), cs = cost(3);
        // The position here is the mode stored in the block; kPairs and the switch in decodeBlock
        // depend on the same order.
        const std::array<uint64_t, 4> modes = {cl + cr, cl + cs, cs + cr, cm + cs};
        const int mode = int(std::min_element(modes.begin(), modes.end()) - modes.begin());
        static constexpr int kPairs[4][2] = {{0, 1}, {0, 3}, {3, 1}, {2, 3}};
        const size_t start = data.size();
        {
            BitWriter w(data);
            w.put(uint32_t(mode), 2);
            for (int c : kPairs[mode]) encodeChannel(w, ch[size_t(c)].data(), n);
            w.flush();
        }
        ends.push_back(uint32_t(data.size()));
        hashes.push_back(uint32_t(fnv1a(std::span(data).subspan(start))));
    }
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    putLe(out, kVersion, 4);
    putLe(out, uint32_t(info.rate), 4);
    putLe(out, frames, 8);
    putLe(out, info.tuneFrames, 8);
    putLe(out, info.sourceHash, 8);
    putLe(out, info.sourceSize, 8);
    // 44 so far; the block count completes the header.
    putLe(out, blocks, 4);
    for (size_t b = 0; b < blocks; ++b) {
        putLe(out, ends[b], 4);
        putLe(out, hashes[b], 4);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::optional<TunePcmInfo> readTunePcmInfo(std::span<const uint8_t> h) {
    if (h.size() < kTunePcmHeaderBytes || std::memcmp(h.data(), kMagic, 4) != 0 || getLe(h.data() + 4, 4) != kVersion)
        return std::nullopt;
    TunePcmInfo info;
    info.rate = int(getLe(h.data() + 8, 4));
    info.frames = getLe(h.data() + 12, 8);
    info.tuneFrames = getLe(h.data() + 20, 8);
    info.sourceHash = getLe(h.data() + 28, 8);
    info.sourceSize = getLe(h.data() + 36, 8);
    // A stored rate above the int range turns negative in the conversion and is refused here as
    // well.
    if (info.rate <= 0 || info.tuneFrames > info.frames) return std::nullopt;
    return info;
}

std::optional<TunePcm> TunePcm::open(std::span<const uint8_t> file, std::string* why) {
    auto fail = [&](const char* reason) -> std::optional<TunePcm> {
        if (why) *why = reason;
        return std::nullopt;
    };
    const auto info = readTunePcmInfo(file);
    if (!info) return fail("not a rendered tune");
    const uint64_t blocks = getLe(file.data() + 44, 4);
    if (blocks != info->frames / kTunePcmBlockFrames + (info->frames % kTunePcmBlockFrames != 0))
        return fail("a rendered tune whose blocks do not add up to its length");
    const size_t table = kTunePcmHeaderBytes;
    // Tested before the resizes below, so a false block count cannot claim more memory than the
    // file's own size accounts for.
    if ((file.size() - table) / 8 < blocks) return fail("a rendered tune cut short");
    TunePcm t;
    t.info_ = *info;
    // A view, not a copy: the file's bytes must outlive the TunePcm.
    t.data_ = file.subspan(table + size_t(blocks) * 8);
    t.ends_.resize(size_t(blocks));
    t.hashes_.resize(size_t(blocks));
    uint32_t last = 0;
    for (size_t b = 0; b < blocks; ++b) {
        t.ends_[b] = uint32_t(getLe(file.data() + table + 8 * b, 4));
        t.hashes_[b] = uint32_t(getLe(file.data() + table + 8 * b + 4, 4));
        // Ends that never fall and stay within the data let decodeBlock subtract neighbours and
        // take the subspan without further checks. The hashes are left for decodeBlock to compare.
        if (t.ends_[b] < last || t.ends_[b] > t.data_.size()) return fail("a rendered tune cut short");
        last = t.ends_[b];
    }
    return t;
}

int TunePcm::blockFrames(size_t i) const {
    const uint64_t from = uint64_t(i) * kTunePcmBlockFrames;
    return from >= info_.frames ? 0 : int(std::min<uint64_t>(kTunePcmBlockFrames, info_.frames - from));
}

bool TunePcm::decodeBlock(size_t i, int16_t* out) const {
    const int n = blockFrames(i);
    // An index past the last block leaves out untouched, whereas a damaged block fills its frames
    // with silence; both return false.
    if (i >= ends_.size() || n <= 0) return false;
    const uint32_t from = i == 0 ? 0 : ends_[i - 1];
    const auto bytes = data_.subspan(from, ends_[i] - from);
    std::array<int32_t, kTunePcmBlockFrames> a, b;
    bool ok = uint32_t(fnv1a(bytes)) == hashes_[i];
    int mode = 0;
    if (ok) {
        BitReader r(bytes.data(), bytes.size());
        mode = int(r.get(2));
        ok = decodeChannel(r, a.data(), n) && decodeChannel(r, b.data(), n);
    }
    if (!ok) {
        std::memset(out, 0, size_t(n) * 4);
        return false;
    }
    for (int k = 0; k < n; ++k) {
        int32_t l = a[size_t(k)], r = b[size_t(k)];
        switch (mode) {
        case 1: r = l - r; break;           // L, S
        case 2: l = a[size_t(k)] + r; break;  // S, R
        case 3: {                            // M, S
            // Puts back the bit that halving dropped: M = 3 and S = 3 give 3 * 2 | 1 = 7, then (7
            // + 3) >> 1 = 5 and (7 - 3) >> 1 = 2.
            const int32_t s = b[size_t(k)], m = (a[size_t(k)] * 2) | (s & 1);
            l = (m + s) >> 1;
            r = (m - s) >> 1;
            break;
        }
        default: break;
        }
        out[2 * k] = int16_t(std::clamp(l, -32768, 32767));
        out[2 * k + 1] = int16_t(std::clamp(r, -32768, 32767));
    }
    return true;
}

}  // namespace vm
