// The tunes of "midi/": Standard MIDI files (format 1, 480 ticks a quarter)
// for General MIDI. Each looping tune is a chord progression with a melody
// built from a motif, a bass line, an accompaniment and, where it fits,
// drums on channel 10; it ends on the bar line where the game restarts it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "asset_list.h"
#include "formats/smf.h"
#include "tools/assetgen/assetgen.h"

namespace ag {
namespace {

constexpr int kQ = 480;  // ticks a quarter note
constexpr int kE = kQ / 2;

using Ev = vm::SmfEvent;  // note-offs (order 0) before note-ons (order 1) at the same tick

struct Track {
    int channel = 0;
    double velocityScale = 1;  // the part of the song's level its volume cannot take
    std::vector<Ev> evs;
    void note(int64_t at, int64_t dur, int pitch, int vel) {
        if (dur <= 0 || pitch < 0 || pitch > 127) return;
        vel = std::clamp(int(std::lround(vel * velocityScale)), 1, 127);
        evs.push_back({uint64_t(at), 1, {uint8_t(0x90 | channel), uint8_t(pitch), uint8_t(vel)}});
        evs.push_back({uint64_t(at + dur), 0, {uint8_t(0x80 | channel), uint8_t(pitch), 0}});
    }
    void cc(int64_t at, int c, int v) { evs.push_back({uint64_t(at), 0, {uint8_t(0xB0 | channel), uint8_t(c), uint8_t(v)}}); }
    void program(int64_t at, int p) { evs.push_back({uint64_t(at), 0, {uint8_t(0xC0 | channel), uint8_t(p)}}); }
};

class Song {
public:
    // levelDb: the song's own level, on every track. A General MIDI synthesizer
    // attenuates by 40 log10(v / 127) dB for both the volume controller and the
    // velocity, so the level scales both by 10^(dB / 40); what a volume cannot
    // take above 127 goes into the track's velocities.
    Song(double bpm, int num, int den, double levelDb)
        : bpm_(bpm), num_(num), den_(den), scale_(std::pow(10.0, levelDb / 40)) {}
    Track& track(int channel, int program, int volume, int pan, int reverb = 50) {
        tracks_.push_back({});
        Track& t = tracks_.back();
        t.channel = channel;
        if (channel != 9) t.program(0, program);
        const double want = volume * scale_;
        const int cc = std::clamp(int(std::lround(want)), 1, 127);
        t.velocityScale = std::max(1.0, want / cc);
        t.cc(0, 7, cc);
        t.cc(0, 10, pan);
        t.cc(0, 91, reverb);
        return t;
    }
    void tempoAt(int64_t tick, double bpm) { tempos_.push_back({tick, bpm}); }
    void write(const std::string& path, int64_t endTick) {
        std::vector<Ev> meta;
        std::string name = "Valmerio";
        std::vector<uint8_t> nm{0xFF, 0x03, uint8_t(name.size())};
        nm.insert(nm.end(), name.begin(), name.end());
        meta.push_back({0, 0, nm});
        int dd = den_ == 8 ? 3 : 2;
        meta.push_back({0, 0, {0xFF, 0x58, 4, uint8_t(num_), uint8_t(dd), 24, 8}});
        std::vector<std::pair<int64_t, double>> tempos = tempos_;
        tempos.insert(tempos.begin(), {0, bpm_});
        for (auto& [tick, bpm] : tempos) {
            uint32_t us = uint32_t(std::lround(60000000.0 / bpm));
            meta.push_back({uint64_t(tick), 0, {0xFF, 0x51, 3, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)}});
        }
        std::vector<std::string> bodies{vm::smfTrack(meta, uint64_t(endTick))};
        for (Track& t : tracks_) bodies.push_back(vm::smfTrack(t.evs, uint64_t(endTick)));
        const std::string out = vm::smfFile(1, kQ, bodies);
        std::ofstream f(path, std::ios::binary);
        f << out;
        if (!f) throw std::runtime_error("cannot write " + path);
    }

private:
    double bpm_;
    int num_, den_;
    double scale_;  // on every track's volume, and beyond 127 on its velocities
    std::deque<Track> tracks_;  // stable references for callers
    std::vector<std::pair<int64_t, double>> tempos_;
};

// ---- harmony ----

struct Key {
    int root;            // MIDI note of the tonic (octave 4 region)
    std::vector<int> scale;
    int pitch(int degree) const {  // degree 0 = tonic, may be any integer
        int oct = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
        int idx = degree - oct * 7;
        return root + 12 * oct + scale[size_t(idx)];
    }
};
const std::vector<int> kMajor{0, 2, 4, 5, 7, 9, 11};
const std::vector<int> kMinor{0, 2, 3, 5, 7, 8, 10};

struct Chord {
    int deg = 0;        // 0-based scale degree of the root
    bool raise3 = false;  // major chord on a minor key's fifth
    bool seventh = false;
    std::vector<int> pitches(const Key& k, int octave) const {  // root position, around octave
        std::vector<int> p;
        int base = k.pitch(deg) + 12 * octave;
        p.push_back(base);
        int third = k.pitch(deg + 2) + 12 * octave + (raise3 ? 1 : 0);
        p.push_back(third);
        p.push_back(k.pitch(deg + 4) + 12 * octave);
        if (seventh) p.push_back(k.pitch(deg + 6) + 12 * octave);
        return p;
    }
    bool isChordTone(int degMod) const {
        int d = ((degMod - deg) % 7 + 7) % 7;
        return d == 0 || d == 2 || d == 4 || (seventh && d == 6);
    }
};

// "1 6 4 5+ 2/7": scale degrees from 1, "+" a raised third, "7" suffix a seventh
std::vector<Chord> progression(const std::string& s) {
    std::vector<Chord> out;
    std::istringstream in(s);
    std::string tok;
    while (in >> tok) {
        Chord c;
        c.deg = tok[0] - '1';
        c.raise3 = tok.find('+') != std::string::npos;
        c.seventh = tok.find('7', 1) != std::string::npos;
        out.push_back(c);
    }
    return out;
}

// ---- melody from a motif ----

struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed * 2654435761u + 1) {}
    uint32_t next() {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        return s;
    }
    int range(int a, int b) { return a + int(next() % uint32_t(b - a + 1)); }
};

struct Note {
    int64_t at, dur;
    int pitch, vel;
};

std::vector<int> durations(const std::string& s) {  // sixteenths
    std::vector<int> d;
    std::istringstream in(s);
    int v;
    while (in >> v) d.push_back(v);
    return d;
}

// A melody over the progression: bars in phrases of four with an arch
// (up toward the middle, home at the end); bars 1 and 3 of a phrase share a
// motif of steps and leaps, bar 2 answers it, bar 4 is a cadence on a long
// chord tone, the tonic at the very end.
std::vector<Note> melody(const Key& key, const std::vector<Chord>& prog, int barTicks, const std::string& rhythmA,
                         const std::string& rhythmB, const std::string& cadence, int centre, uint32_t seed, int vel) {
    Rng rng(seed);
    std::vector<Note> out;
    std::vector<int> rA = durations(rhythmA), rB = durations(rhythmB), rC = durations(cadence);
    const int steps[] = {1, -1, 2, -2, 1, -1, 3, -3, 2, -1, 4, -2};
    auto motif = [&] {
        std::vector<int> m;
        for (int i = 0; i < 12; ++i) m.push_back(steps[rng.range(0, 11)]);
        return m;
    };
    std::vector<int> motifA = motif(), motifB = motif(), motifC = motif();
    const int arch[2][4] = {{0, 2, 3, 1}, {2, 4, 2, 0}};
    int deg = centre;
    int64_t t = 0;
    for (size_t bar = 0; bar < prog.size(); ++bar) {
        const Chord& ch = prog[bar];
        int inPhrase = int(bar % 4);
        int phrase = int((bar / 4) % 2);
        bool lastBar = bar + 1 == prog.size();
        const std::vector<int>& r = inPhrase == 3 ? rC : (inPhrase == 1 ? rB : rA);
        const std::vector<int>& m = inPhrase == 1 ? motifB : (phrase == 0 ? motifA : motifC);
        int target = centre + arch[phrase][inPhrase];
        int64_t pos = t;
        int noteNo = 0;
        size_t lastNote = 0;  // the cadence falls on the bar's last sounding note
        for (size_t i = 0; i < r.size(); ++i)
            if (r[i] > 0) lastNote = i;
        for (size_t i = 0; i < r.size(); ++i) {
            int dur = r[i];
            if (dur < 0) {  // a rest
                pos += int64_t(-dur) * kQ / 4;
                continue;
            }
            bool strong = (pos - t) % (barTicks / 2) == 0;
            bool cadenceNote = inPhrase == 3 && i == lastNote;
            if (noteNo == 0) {
                // the chord tone nearest the line, drawn toward the phrase's arch
                int best = deg, bestCost = 1000;
                for (int d = deg - 5; d <= deg + 5; ++d)
                    if (ch.isChordTone(d) && d != deg) {
                        int cost = std::abs(d - deg) * 2 + std::abs(d - target) * 3;
                        if (cost < bestCost) best = d, bestCost = cost;
                    }
                deg = best;
            } else {
                int step = m[size_t(noteNo) % m.size()];
                if (deg + step > centre + 7 || deg + step < centre - 5) step = -step;
                deg += step;
                if (strong || dur >= 6) {
                    int dir = step >= 0 ? 1 : -1;
                    while (!ch.isChordTone(deg)) deg += dir;
                }
            }
            if (cadenceNote) {
                if (lastBar) {
                    int tonic = centre - ((centre % 7) + 7) % 7;
                    deg = std::abs(tonic - deg) <= std::abs(tonic + 7 - deg) ? tonic : tonic + 7;
                }
                while (!ch.isChordTone(deg)) --deg;
            }
            int p = key.pitch(deg);
            if (ch.raise3 && ((deg - ch.deg - 2) % 7 + 7) % 7 == 0) ++p;
            int v = vel + (strong ? 8 : 0) + rng.range(-4, 4);
            out.push_back({pos, int64_t(dur) * kQ / 4 - 12, p, v});
            pos += int64_t(dur) * kQ / 4;
            ++noteNo;
        }
        t += barTicks;
    }
    return out;
}

enum class Bass { Whole, RootFifth, Walking, OomPah, Pulse, Waltz, Ostinato };
enum class Acc { Pad, Arpeggio, Block, Waltz, Offbeat, None };
enum class Drums { None, Soft, Pop, Comic, Tribal, Waltz, March };

void bassLine(Track& t, const Key& k, const std::vector<Chord>& prog, int barTicks, int beats, Bass style, int vel) {
    for (size_t bar = 0; bar < prog.size(); ++bar) {
        int64_t t0 = int64_t(bar) * barTicks;
        int root = k.pitch(prog[bar].deg) - 24;
        while (root > 50) root -= 12;
        while (root < 33) root += 12;
        int fifth = root + 7;
        int beat = barTicks / beats;
        switch (style) {
            case Bass::Whole: t.note(t0, barTicks - 10, root, vel); break;
            case Bass::RootFifth:
                t.note(t0, barTicks / 2 - 10, root, vel);
                t.note(t0 + barTicks / 2, barTicks / 2 - 10, fifth - 12 >= 28 ? fifth - 12 : fifth, vel - 8);
                break;
            case Bass::Walking: {
                int next = k.pitch(prog[(bar + 1) % prog.size()].deg) - 24;
                while (next > 50) next -= 12;
                while (next < 33) next += 12;
                int steps[4] = {root, root + (k.pitch(prog[bar].deg + 2) - k.pitch(prog[bar].deg)), fifth,
                                next + (next > root ? -1 : 1)};
                for (int b = 0; b < beats && b < 4; ++b) t.note(t0 + b * beat, beat - 20, steps[b], vel - (b ? 10 : 0));
                break;
            }
            case Bass::OomPah:
                for (int b = 0; b < beats; b += 2) t.note(t0 + b * beat, beat - 40, b % 4 == 0 ? root : fifth - 12, vel);
                break;
            case Bass::Pulse:
                for (int e = 0; e < beats * 2; ++e) t.note(t0 + e * beat / 2, beat / 2 - 30, root, vel - (e % 2) * 12);
                break;
            case Bass::Waltz: t.note(t0, beat * 2, root, vel); t.note(t0 + 2 * beat, beat - 20, fifth - 12, vel - 15); break;
            case Bass::Ostinato: {
                int pat[8] = {0, 0, 12, 0, 1, 0, 7, 6};
                for (int e = 0; e < 8; ++e)
                    t.note(t0 + e * barTicks / 8, barTicks / 8 - 50, root + pat[e], vel - (e % 2) * 10);
                break;
            }
        }
    }
}

void accompaniment(Track& t, const Key& k, const std::vector<Chord>& prog, int barTicks, int beats, Acc style,
                   int vel, int octave) {
    for (size_t bar = 0; bar < prog.size(); ++bar) {
        int64_t t0 = int64_t(bar) * barTicks;
        std::vector<int> p = prog[bar].pitches(k, octave);
        // keep the voicing in one region: fold notes above G5 down
        for (int& n : p)
            while (n > 72 + 12 * octave) n -= 12;
        std::sort(p.begin(), p.end());
        int beat = barTicks / beats;
        switch (style) {
            case Acc::Pad:
                for (int n : p) t.note(t0, barTicks - 5, n, vel);
                break;
            case Acc::Arpeggio: {
                std::vector<int> seq{p[0], p[1], p[2], p[0] + 12, p[2], p[1], p[2], p[1] + 12};
                int steps = beats * 2;
                for (int e = 0; e < steps; ++e) t.note(t0 + e * beat / 2, beat, seq[size_t(e) % seq.size()], vel - (e % 2) * 8);
                break;
            }
            case Acc::Block:
                for (int b = 0; b < beats; ++b)
                    for (int n : p) t.note(t0 + b * beat, beat - 60, n, vel - (b % 2) * 10);
                break;
            case Acc::Waltz:
                for (int b = 1; b < beats; ++b)
                    for (int n : p) t.note(t0 + b * beat, beat - 80, n, vel);
                break;
            case Acc::Offbeat:
                for (int b = 0; b < beats; ++b)
                    for (int n : p) t.note(t0 + b * beat + beat / 2, beat / 2 - 40, n, vel);
                break;
            case Acc::None: break;
        }
    }
}

void drums(Track& t, size_t bars, int barTicks, int beats, Drums style, int vel) {
    int beat = barTicks / beats;
    for (size_t bar = 0; bar < bars; ++bar) {
        int64_t t0 = int64_t(bar) * barTicks;
        bool fill = bar % 8 == 7;
        switch (style) {
            case Drums::None: break;
            case Drums::Soft:
                for (int b = 0; b < beats; ++b) {
                    if (b % 2 == 0) t.note(t0 + b * beat, 60, 36, vel - 10);
                    else t.note(t0 + b * beat, 60, 37, vel - 20);
                    t.note(t0 + b * beat, 60, 42, vel - 30);
                    t.note(t0 + b * beat + beat / 2, 60, 42, vel - 40);
                }
                if (bar % 8 == 0) t.note(t0, 200, 49, vel - 25);
                break;
            case Drums::Pop:
                for (int b = 0; b < beats; ++b) {
                    t.note(t0 + b * beat, 60, b % 2 ? 38 : 36, vel);
                    t.note(t0 + b * beat, 60, 42, vel - 25);
                    t.note(t0 + b * beat + beat / 2, 60, 42, vel - 35);
                }
                if (fill)
                    for (int s = 0; s < 4; ++s) t.note(t0 + 3 * beat + s * beat / 4, 40, 45 - s * 2, vel);
                if (bar % 8 == 0) t.note(t0, 200, 49, vel - 10);
                break;
            case Drums::Comic:
                for (int b = 0; b < beats; ++b) {
                    t.note(t0 + b * beat, 60, b % 2 ? 38 : 36, vel - (b % 2 ? 10 : 0));
                    t.note(t0 + b * beat + beat / 2, 40, 76 + (b % 2), vel - 20);  // wood blocks
                }
                if (fill) {
                    t.note(t0 + 3 * beat, 60, 75, vel);
                    t.note(t0 + 3 * beat + beat / 2, 60, 75, vel);
                }
                break;
            case Drums::Tribal:
                for (int e = 0; e < beats * 2; ++e) {
                    int note = e == 0 ? 41 : (e % 4 == 2 ? 45 : (e % 2 ? 43 : 41));
                    if (e == 0 || e == 3 || e == 4 || e == 6 || (fill && e > 4)) t.note(t0 + e * beat / 2, 60, note, vel - (e ? 12 : 0));
                }
                if (bar % 4 == 0) t.note(t0, 120, 36, vel);
                break;
            case Drums::Waltz:
                t.note(t0, 60, 36, vel - 10);
                t.note(t0 + beat, 60, 42, vel - 30);
                t.note(t0 + 2 * beat, 60, 42, vel - 30);
                break;
            case Drums::March:
                for (int b = 0; b < beats; ++b) {
                    t.note(t0 + b * beat, 60, b == 0 ? 36 : 38, vel - (b ? 15 : 0));
                    if (b == 3) t.note(t0 + b * beat + beat / 2, 40, 38, vel - 25);
                }
                if (bar % 4 == 0) t.note(t0, 300, 49, vel - 20);
                break;
        }
    }
}

struct TuneSpec {
    std::string file;
    double bpm;
    int beats;          // quarter beats a bar (3 or 4)
    Key key;
    std::string prog;   // one chord a bar, a whole form
    int repeats;        // times the form is played
    // melody
    int melodyProgram, melodyVolume, melodyCentre;
    std::string rhythmA, rhythmB, cadence;
    int secondProgram;  // the melody's instrument on the repeat (-1 the same)
    // band
    int bassProgram;
    Bass bass;
    int accProgram;
    Acc acc;
    int accOctave;
    int padProgram;  // -1 none
    Drums drum;
    uint32_t seed;
};

// Each tune's own level in dB (see Song), set so that every tune plays at
// about -23 dBFS RMS through the game's synthesizer with the soundfont the
// game installs: measured with render_tune --levels, kept by the sound level
// checks. The arrangements differ (a xylophone and a tuba against an organ
// and strings), so the figures do too.
double tuneLevelDb(const std::string& file) {
    static const std::map<std::string, double> levels = {
        {"title.dsm", 0.2},  {"menu.dsm", 0.3},       {"Captiives.dsm", 1.1}, {"staff.dsm", -2.2},
        {"sorry.dsm", 0.6},  {"Gabriels_theme.dsm", -5.0}, {"Devastated.dsm", -3.2}, {"Gobrine.dsm", 2.1},
        {"Morning.dsm", 1.0}, {"Alone.dsm", 2.0},     {"exercises.dsm", 6.1}, {"fin.dsm", -4.5},
        {"fin2.dsm", -3.7},
    };
    const auto it = levels.find(file);
    if (it == levels.end()) throw std::runtime_error("no level for midi/" + file);
    return it->second;
}

void writeTune(const Paths& paths, const TuneSpec& s) {
    Song song(s.bpm, s.beats, 4, tuneLevelDb(s.file));
    int barTicks = s.beats * kQ;
    std::vector<Chord> form = progression(s.prog), prog;
    for (int r = 0; r < s.repeats; ++r) prog.insert(prog.end(), form.begin(), form.end());
    std::vector<Note> mel = melody(s.key, form, barTicks, s.rhythmA, s.rhythmB, s.cadence, s.melodyCentre, s.seed, 98);
    Track& lead = song.track(0, s.melodyProgram, s.melodyVolume, 64, 60);
    int64_t formTicks = int64_t(form.size()) * barTicks;
    for (int r = 0; r < s.repeats; ++r) {
        int64_t off = r * formTicks;
        if (r > 0 && s.secondProgram >= 0) lead.program(off, r % 2 ? s.secondProgram : s.melodyProgram);
        for (const Note& n : mel) lead.note(off + n.at, n.dur, n.pitch + (r % 2 && s.secondProgram < 0 ? 12 : 0), n.vel);
    }
    Track& bass = song.track(1, s.bassProgram, 96, 60, 30);
    bassLine(bass, s.key, prog, barTicks, s.beats, s.bass, 88);
    Track& acc = song.track(2, s.accProgram, 78, 76, 60);
    accompaniment(acc, s.key, prog, barTicks, s.beats, s.acc, 66, s.accOctave);
    if (s.padProgram >= 0) {
        Track& pad = song.track(3, s.padProgram, 62, 40, 80);
        accompaniment(pad, s.key, prog, barTicks, s.beats, Acc::Pad, 54, 0);
    }
    if (s.drum != Drums::None) {
        Track& dr = song.track(9, 0, 80, 64, 40);
        drums(dr, prog.size(), barTicks, s.beats, s.drum, 84);
    }
    song.write(paths.game + "/midi/" + s.file, int64_t(prog.size()) * barTicks);
}

// notes written out: "E5:2 r:1 ..." durations in sixteenths
std::vector<Note> written(const std::string& s, int vel, int64_t start = 0) {
    static const std::map<char, int> base{{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    std::vector<Note> out;
    std::istringstream in(s);
    std::string tok;
    int64_t t = start;
    while (in >> tok) {
        size_t colon = tok.find(':');
        int dur = std::stoi(tok.substr(colon + 1));
        int64_t ticks = int64_t(dur) * kQ / 4;
        if (tok[0] != 'r') {
            int p = base.at(tok[0]);
            size_t i = 1;
            if (tok[i] == '#') ++p, ++i;
            else if (tok[i] == 'b') --p, ++i;
            int oct = tok[i] - '0';
            out.push_back({t, ticks - 10, 12 * (oct + 1) + p, vel});
        }
        t += ticks;
    }
    return out;
}

// "Morning Mood" from Grieg's Peer Gynt (public domain), its opening phrase
// on the flute and then the oboe, in E major, 6/8.
void morning(const Paths& paths) {
    // The tempo counts eighths (168 a minute: a dotted quarter at 56), so one
    // "quarter" of ticks is one eighth of the 6/8 bar.
    Song song(168, 6, 8, tuneLevelDb("Morning.dsm"));
    const int64_t barTicks = 6 * kQ;
    const std::string phrase =
        "B5:4 G#5:4 F#5:4 E5:4 F#5:4 G#5:4 "
        "B5:4 G#5:4 F#5:4 E5:4 F#5:4 G#5:4 "
        "B5:4 G#5:4 B5:4 C#6:4 G#5:4 C#6:4 "
        "B5:4 G#5:4 F#5:4 E5:12 ";
    // sixteenth units of 4 = one eighth of the bar (the tempo is in eighths)
    std::vector<Note> flute = written(phrase + phrase, 84);
    // second half: the answer a step higher and back home
    const std::string answer =
        "C#6:4 A5:4 G#5:4 F#5:4 G#5:4 A5:4 "
        "C#6:4 A5:4 G#5:4 F#5:4 G#5:4 A5:4 "
        "C#6:4 A5:4 C#6:4 D#6:4 A5:4 D#6:4 "
        "C#6:4 B5:4 A5:4 G#5:4 F#5:4 E5:4 "
        "G#5:4 E5:4 D#5:4 C#5:4 D#5:4 E5:4 "
        "G#5:4 E5:4 D#5:4 C#5:4 D#5:4 E5:4 "
        "F#5:4 D#5:4 B4:4 E5:12 r:24 ";
    std::vector<Note> oboe = written(answer, 80, int64_t(8) * barTicks);
    const int64_t formBars = 8 + 8;  // phrase twice, then the answer (7 bars + 1 rest bar)
    Track& fl = song.track(0, 73, 100, 58, 70);
    Track& ob = song.track(1, 68, 96, 70, 70);
    Track& harp = song.track(2, 46, 76, 80, 70);
    Track& str = song.track(3, 48, 70, 44, 90);
    Track& bass = song.track(4, 42, 80, 60, 60);
    const Key E{64, kMajor};
    // harmony a bar: I I I I(to V) ... mostly tonic pedal as in the original's opening
    std::vector<Chord> prog = progression("1 1 1 5 1 1 1 5 6 6 6 5 1 4 5 1");
    int reps = 2;
    for (int r = 0; r < reps; ++r) {
        int64_t off = r * formBars * barTicks;
        for (const Note& n : flute) (r == 0 ? fl : ob).note(off + n.at, n.dur, n.pitch, n.vel);
        for (const Note& n : oboe) (r == 0 ? ob : fl).note(off + n.at, n.dur, n.pitch, n.vel);
        for (size_t b = 0; b < prog.size(); ++b) {
            int64_t t0 = off + int64_t(b) * barTicks;
            std::vector<int> p = prog[b].pitches(E, -1);
            std::vector<int> arp{p[0], p[1], p[2], p[0] + 12, p[2], p[1]};
            for (int e = 0; e < 6; ++e) harp.note(t0 + e * kQ, kQ * 2, arp[size_t(e)], 58 - (e % 3) * 6);
            for (int n : p) str.note(t0, barTicks - 10, n, 48);
            bass.note(t0, barTicks - 10, p[0] - 12, 70);
        }
    }
    song.write(paths.game + "/midi/Morning.dsm", int64_t(reps) * formBars * barTicks);
}

// fin: a bright brass fanfare, about eleven seconds
void fin(const Paths& paths) {
    Song song(100, 4, 4, tuneLevelDb("fin.dsm"));
    Track& tp = song.track(0, 56, 110, 56, 60);
    Track& hn = song.track(1, 60, 96, 72, 60);
    Track& str = song.track(2, 48, 84, 40, 80);
    Track& tb = song.track(3, 57, 90, 84, 60);
    Track& timp = song.track(4, 47, 100, 64, 50);
    Track& dr = song.track(9, 0, 90, 64, 50);
    for (const Note& n : written("G4:2 G4:2 G4:2 C5:10 A4:2 A4:2 A4:2 D5:10 B4:2 C5:2 D5:2 E5:4 F5:2 D5:2 G5:4 E5:4 C5:2 D5:2 C5:16 r:4", 110)) tp.note(n.at, n.dur, n.pitch, n.vel);
    for (const Note& n : written("E4:16 F4:16 G4:8 A4:4 B4:4 G4:8 G4:16 r:4", 86)) hn.note(n.at, n.dur, n.pitch, n.vel);
    for (const Note& n : written("C3:16 F3:16 G3:16 G3:8 C3:16 r:4", 90)) tb.note(n.at, n.dur, n.pitch, n.vel);
    const int chords[5][4] = {{48, 60, 64, 67}, {53, 60, 65, 69}, {55, 62, 67, 71}, {55, 65, 67, 71}, {48, 60, 64, 72}};
    const int64_t at[5] = {0, 4 * kQ, 8 * kQ, 10 * kQ, 12 * kQ};
    const int64_t len[5] = {4 * kQ, 4 * kQ, 2 * kQ, 2 * kQ, 5 * kQ};
    for (int c = 0; c < 5; ++c)
        for (int n : chords[c]) str.note(at[c], len[c] - 20, n, 70);
    for (int k = 0; k < 16; ++k) timp.note(12 * kQ - 2 * kQ + k * kQ / 8, kQ / 8, 43, 60 + k * 3);
    timp.note(12 * kQ, 2 * kQ, 36, 110);
    dr.note(0, kQ, 49, 100);
    dr.note(12 * kQ, 4 * kQ, 49, 110);
    dr.note(12 * kQ, kQ, 36, 110);
    song.write(paths.game + "/midi/fin.dsm", 18 * kQ);  // 18 beats at 100: 10.8 s
}

// fin2: the director's close, gentle horn and strings, about twelve seconds
void fin2(const Paths& paths) {
    Song s2(84, 4, 4, tuneLevelDb("fin2.dsm"));
    Track& horn = s2.track(0, 60, 104, 60, 70);
    Track& st = s2.track(1, 48, 84, 44, 90);
    Track& hp = s2.track(2, 46, 80, 84, 70);
    Track& cb = s2.track(3, 42, 84, 60, 60);
    for (const Note& n : written("F4:4 Bb4:6 C5:2 D5:8 Eb5:4 D5:4 C5:6 Bb4:2 A4:4 C5:4 Bb4:16 r:4", 96)) horn.note(n.at, n.dur, n.pitch, n.vel);
    const int c2[4][3] = {{58, 62, 65}, {63, 67, 70}, {60, 65, 69}, {58, 62, 70}};
    for (int c = 0; c < 4; ++c)
        for (int n : c2[c]) st.note(int64_t(c) * 4 * kQ, c == 3 ? 7 * kQ : 4 * kQ - 20, n - 12, 62);
    for (int c = 0; c < 4; ++c) {
        cb.note(int64_t(c) * 4 * kQ, c == 3 ? 7 * kQ : 4 * kQ - 20, c2[c][0] - 24, 76);
        for (int e = 0; e < 8; ++e) hp.note(int64_t(c) * 4 * kQ + e * kE, kQ, c2[c][e % 3] + (e >= 3 ? 12 : 0), 54);
    }
    s2.write(paths.game + "/midi/fin2.dsm", 18 * kQ);  // 18 beats at 84: 12.9 s
}

}  // namespace

void makeMusic(const Paths& paths) {
    const Key D{62, kMajor}, F{65, kMajor}, Dm{62, kMinor}, G{67, kMajor}, C{60, kMajor}, Bb{58, kMajor},
        Am{57, kMinor}, Em{64, kMinor}, A{57, kMajor}, Cm{60, kMinor};
    (void)Am;
    const std::vector<TuneSpec> tunes = {
        // title: grand, brass over strings and timpani-like march drums
        {"title.dsm", 92, 4, D, "1 5 6 4 1 5 4 5 6 3 4 1 2 5 1 1", 2, 61, 110, 7, "8 4 4", "4 4 4 4", "4 4 8", 56,
         32, Bass::RootFifth, 48, Acc::Block, 0, 52, Drums::March, 11},
        // menu: calm, electric piano arpeggios and a flute
        {"menu.dsm", 80, 4, F, "1 6 4 5 1 6 2 5 4 5 3 6 2 5 1 1", 2, 73, 92, 7, "4 2 2 4 4", "6 2 8", "4 12", 11,
         33, Bass::Whole, 4, Acc::Arpeggio, 0, 89, Drums::None, 12},
        // Captiives: a mysterious library, celesta and clarinet in 3/4
        {"Captiives.dsm", 84, 3, Dm, "1 6 4 5+ 1 6 2 5+ 4 1 6 5+ 4 2 5+ 1", 2, 71, 96, 7, "4 2 2 4", "8 4", "12", 8, 32,
         Bass::Waltz, 46, Acc::Arpeggio, 0, 49, Drums::None, 13},
        // staff: warm credits, oboe and guitar, soft drums
        {"staff.dsm", 88, 4, G, "1 5 6 3 4 1 2 5 1 5 6 3 4 5 1 1", 2, 68, 98, 7, "4 4 2 2 4", "6 2 4 4", "4 12", 73,
         33, Bass::RootFifth, 24, Acc::Arpeggio, 0, 48, Drums::Soft, 14},
        // sorry: comic and apologetic, bassoon over pizzicato and tuba
        {"sorry.dsm", 112, 4, C, "1 4 5 1 6 2 5 1 4 3 2 5 1 4 5 1", 2, 70, 104, 5, "2 2 2 2 4 -4", "2 2 2 2 8", "4 4 8", 71,
         58, Bass::OomPah, 45, Acc::Offbeat, 0, -1, Drums::Comic, 15},
        // Gabriels_theme: the dignified director, horn with organ and strings
        {"Gabriels_theme.dsm", 76, 4, Bb, "1 4 1 5 6 4 2 5 1 3 4 1 2 5 1 1", 2, 60, 104, 7, "6 2 4 4", "4 4 8", "4 12",
         42, 42, Bass::Whole, 19, Acc::Pad, -1, 48, Drums::None, 16},
        // Devastated: sad and tense, cello over piano and a low pulse
        {"Devastated.dsm", 66, 4, Cm, "1 6 4 5+ 1 7 6 5+ 4 1 6 5+ 4 6 5+ 1", 2, 42, 104, 4, "8 4 4", "6 2 8", "16", 40, 43,
         Bass::Pulse, 0, Acc::Arpeggio, -1, 49, Drums::None, 17},
        // Gobrine: the menacing goblin, brass stabs, low ostinato, toms
        {"Gobrine.dsm", 120, 4, Em, "1 1 2 1 1 1 6 5+ 1 1 2 1 6 6 5+ 1", 2, 57, 110, 0, "4 2 2 -4 4", "2 2 2 2 8", "8 -8",
         61, 58, Bass::Ostinato, 48, Acc::Offbeat, -1, -1, Drums::Tribal, 18},
        // Alone: wistful, music box and soft piano
        {"Alone.dsm", 84, 4, A, "6 4 1 5 6 4 2 5 4 5 3 6 2 4 5 1", 2, 10, 96, 7, "4 4 4 4", "6 2 8", "4 12", 73, 32,
         Bass::Whole, 0, Acc::Arpeggio, 0, 49, Drums::None, 19},
        // exercises: bouncy and comic, xylophone and tuba, "one, two, three, four"
        {"exercises.dsm", 132, 4, G, "1 5 1 5 4 1 2 5 1 5 6 3 4 5 1 1", 2, 13, 100, 7, "2 2 2 2 2 2 4", "4 4 4 -4", "4 4 4 -4",
         45, 58, Bass::OomPah, 0, Acc::Offbeat, 0, -1, Drums::Comic, 20},
    };
    // The tunes of the asset list, each by its arrangement or its own piece.
    const std::map<std::string, void (*)(const Paths&)> pieces = {
        {"midi/Morning.dsm", morning}, {"midi/fin.dsm", fin}, {"midi/fin2.dsm", fin2}};
    size_t arranged = 0;
    for (const Asset& a : kAssets) {
        if (a.kind != AssetKind::Tune && a.kind != AssetKind::Ending) continue;
        const std::string path(a.path);
        const auto spec = std::find_if(tunes.begin(), tunes.end(), [&](const TuneSpec& t) { return "midi/" + t.file == path; });
        if (spec != tunes.end()) {
            writeTune(paths, *spec);
            ++arranged;
        } else if (const auto piece = pieces.find(path); piece != pieces.end()) {
            piece->second(paths);
        } else {
            throw std::runtime_error("no arrangement for " + path + " of the asset list");
        }
    }
    if (arranged != tunes.size()) throw std::runtime_error("an arrangement for a tune the asset list does not name");
}

}  // namespace ag
