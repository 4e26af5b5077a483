/*
 * Works out how long a Standard MIDI file plays, and builds such files from events. smfSummary
 * checks the header, walks the chunks and hands each track to readTrack, which steps through the
 * events with a Reader and adds to one tempo list and one last tick shared by the tracks. The
 * tempi are then sorted and summed into seconds. In the other direction smfTrack turns events into
 * a track body, and smfFile wraps finished bodies in chunks.
 */
#include "formats/smf.h"

#include <algorithm>
#include <vector>

namespace vm {

namespace {

// A cursor over bytes held elsewhere. Reading past the end gives 0 and clears ok, which stays
// cleared, so a caller may do several reads and test ok once afterwards.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;

    size_t left() const { return size_t(end - p); }
    uint8_t byte() {
        if (p >= end) {
            ok = false;
            return 0;
        }
        return *p++;
    }
    uint32_t be(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | byte();
        return v;
    }
    // A variable-length quantity: at most four bytes.
    uint32_t varLen() {
        // Seven bits a byte, high group first, the top bit meaning that more follow: 81 48 gives
        // (1 << 7) | 0x48 = 200. A fourth byte that still asks for more is a failure.
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t b = byte();
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) return v;
        }
        ok = false;
        return 0;
    }
    void skip(uint32_t n) {
        if (n > left()) {
            ok = false;
            p = end;
            return;
        }
        p += n;
    }
};

struct Tempo {
    uint64_t tick;
    uint32_t usPerQuarter;
    int order;  // later in the file wins at the same tick
};

// One track chunk's events; false when the track is damaged.
bool readTrack(Reader r, std::vector<Tempo>& tempi, uint64_t& lastTick) {
    uint64_t tick = 0;
    int running = -1;
    while (r.left() > 0) {
        tick += r.varLen();
        int status = r.byte();
        if (!r.ok) return false;
        if (status < 0x80) {
            if (running < 0) return false;
            --r.p;  // the byte was data of the running status
            status = running;
        }
        if (status == 0xFF) {
            const uint8_t type = r.byte();
            const uint32_t len = r.varLen();
            if (!r.ok || len > r.left()) return false;
            if (type == 0x51 && len == 3) {
                // Three big-endian bytes of microseconds a quarter note: 07 A1 20 is 500000. Zero
                // is passed over. The list is shared, so the order number goes on counting from
                // track to track.
                const uint32_t t = (uint32_t(r.p[0]) << 16) | (uint32_t(r.p[1]) << 8) | r.p[2];
                if (t > 0) tempi.push_back({tick, t, int(tempi.size())});
            }
            r.skip(len);
            // Meta and system exclusive events end running status: a data byte straight after one
            // fails the track.
            running = -1;
            lastTick = std::max(lastTick, tick);
            if (type == 0x2F) return true;  // end of track
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            const uint32_t len = r.varLen();
            if (!r.ok || len > r.left()) return false;
            r.skip(len);
            running = -1;
            lastTick = std::max(lastTick, tick);
            continue;
        }
        if (status >= 0xF0) return false;  // system common/real-time bytes do not belong in a file
        running = status;
        const int kind = status & 0xF0;
        const int dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        // Past the end byte() gives 0, which passes this test; the check of ok after the loop
        // catches the cut event.
        for (int i = 0; i < dataBytes; ++i)
            if (r.byte() & 0x80) return false;
        if (!r.ok) return false;
        lastTick = std::max(lastTick, tick);
    }
    return true;  // a track without its end marker ends with its chunk
}

}  // namespace

std::optional<SmfSummary> smfSummary(std::span<const uint8_t> data) {
    Reader r{data.data(), data.data() + data.size()};
    if (data.size() < 14 || r.be(4) != 0x4D546864 /* MThd */) return std::nullopt;
    const uint32_t headerLen = r.be(4);
    if (headerLen < 6 || headerLen > r.left()) return std::nullopt;
    SmfSummary s;
    s.format = int(r.be(2));
    const int declared = int(r.be(2));
    const uint32_t division = r.be(2);
    r.skip(headerLen - 6);
    if (s.format > 2 || declared == 0 || division == 0) return std::nullopt;
    // With the top bit set, the high byte is a negated frame rate and the low byte the ticks a
    // frame: 0xE728 means 25 frames of 40 ticks, 1000 ticks a second.
    if (division & 0x8000) {
        s.smpte = true;
        s.smpteFps = -int(int8_t(uint8_t(division >> 8)));
        s.division = int(division & 0xFF);
        if (s.smpteFps <= 0 || s.division == 0) return std::nullopt;
    } else {
        s.division = int(division);
    }

    std::vector<Tempo> tempi;
    while (s.tracks < declared) {
        if (r.left() < 8) return std::nullopt;  // fewer tracks than the header declares
        const uint32_t id = r.be(4);
        const uint32_t len = r.be(4);
        if (len > r.left()) return std::nullopt;
        // The track gets its own cursor, bounded by its chunk. The next chunk is found by the
        // length, however early readTrack stops.
        Reader chunk{r.p, r.p + len};
        r.skip(len);
        if (id != 0x4D54726B /* MTrk */) continue;  // chunks of other kinds are skipped
        if (!readTrack(chunk, tempi, s.lastTick)) return std::nullopt;
        ++s.tracks;
    }

    if (s.smpte) {
        s.seconds = double(s.lastTick) / (double(s.smpteFps) * double(s.division));
        return s;
    }
    // Tempi were gathered track by track; the sum below needs them in tick order, or the unsigned
    // t.tick - at would wrap.
    std::stable_sort(tempi.begin(), tempi.end(), [](const Tempo& a, const Tempo& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    s.tempoChanges = int(tempi.size());
    double us = 0.0;
    uint64_t at = 0;
    uint32_t tempo = 500000;  // 120 quarters a minute until the first tempo event
    for (const Tempo& t : tempi) {
        if (t.tick >= s.lastTick) break;
        // Each stretch counts at the tempo in force before the change: at 480 ticks a quarter, 960
        // ticks at 500000 and 960 more at 250000 make 1000000 + 500000 microseconds, 1.5 seconds.
        us += double(t.tick - at) * double(tempo) / double(s.division);
        at = t.tick;
        tempo = t.usPerQuarter;
    }
    us += double(s.lastTick - at) * double(tempo) / double(s.division);
    s.seconds = us / 1e6;
    return s;
}

std::optional<double> smfLengthSeconds(std::span<const uint8_t> data) {
    auto s = smfSummary(data);
    if (!s) return std::nullopt;
    return s->seconds;
}

}  // namespace vm

namespace vm {

void smfPutVarLen(std::string& out, uint64_t v) {
    // Ten groups of seven bits hold 64 bits. The low group is stored first, without the
    // continuation bit, and written last: 200 is stored as 48 81 and goes out as 81 48.
    uint8_t buf[10];
    int n = 0;
    buf[n++] = v & 0x7F;
    while (v >>= 7) buf[n++] = uint8_t(0x80 | (v & 0x7F));
    while (n) out.push_back(char(buf[--n]));
}

std::string smfTrack(std::vector<SmfEvent> events, uint64_t endTick) {
    // Clamping before the sort keeps every tick at or below endTick, so the closing delta endTick
    // - last cannot wrap.
    for (SmfEvent& e : events) e.tick = std::min(e.tick, endTick);
    std::stable_sort(events.begin(), events.end(), [](const SmfEvent& a, const SmfEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::string out;
    uint64_t last = 0;
    for (const SmfEvent& e : events) {
        smfPutVarLen(out, e.tick - last);
        last = e.tick;
        out.append(e.bytes.begin(), e.bytes.end());
    }
    smfPutVarLen(out, endTick - last);
    out += std::string("\xFF\x2F\x00", 3);
    return out;
}

std::string smfFile(int format, int division, const std::vector<std::string>& tracks) {
    auto chunk = [](std::string& o, const char* id, const std::string& body) {
        o += id;
        const uint32_t n = uint32_t(body.size());
        for (int k = 3; k >= 0; --k) o.push_back(char((n >> (8 * k)) & 0xFF));
        o += body;
    };
    const uint16_t count = uint16_t(tracks.size());
    const std::string header = {char(format >> 8), char(format & 0xFF), char(count >> 8), char(count & 0xFF),
                                char((division >> 8) & 0xFF), char(division & 0xFF)};
    std::string out;
    chunk(out, "MThd", header);
    for (const std::string& t : tracks) chunk(out, "MTrk", t);
    return out;
}

}  // namespace vm
