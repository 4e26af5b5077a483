// The wave sounds of "se/": 16-bit PCM, mono, 22050 Hz, made from
// oscillators, noise and envelopes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

#include "formats/wav.h"
#include "tools/assetgen/assetgen.h"

namespace ag {
namespace {

constexpr int kRate = 22050;
constexpr double kTau = 6.283185307179586;
using Buf = std::vector<double>;

struct Noise {
    uint32_t s;
    explicit Noise(uint32_t seed) : s(seed) {}
    double next() {
        s = s * 1664525u + 1013904223u;
        return ((s >> 8) & 0xFFFF) / 32768.0 - 1.0;
    }
};

double smoothstepd(double e0, double e1, double x) {
    double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

Buf make(double seconds) { return Buf(size_t(seconds * kRate), 0.0); }
double t_(size_t i) { return double(i) / kRate; }

// exponential decay envelope with a short attack
double env(double t, double attack, double decay) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

struct OnePole {
    double a, z = 0;
    explicit OnePole(double cutoff) : a(1 - std::exp(-kTau * cutoff / kRate)) {}
    double lp(double x) { return z += a * (x - z); }
};

// resonant band-pass (biquad)
struct Band {
    double b0, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    Band(double f, double q) {
        double w = kTau * f / kRate, al = std::sin(w) / (2 * q), a0 = 1 + al;
        b0 = al / a0, b2 = -al / a0, a1 = -2 * std::cos(w) / a0, a2 = (1 - al) / a0;
    }
    double run(double x) {
        double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

void reverb(Buf& b, double mix, double room) {
    const int combs[4] = {1116, 1188, 1277, 1356};
    const int alls[2] = {556, 341};
    Buf wet(b.size(), 0.0);
    for (int c = 0; c < 4; ++c) {
        int d = combs[c] * kRate / 44100;
        std::vector<double> line(size_t(d), 0.0);
        size_t p = 0;
        double damp = 0;
        for (size_t i = 0; i < b.size(); ++i) {
            double out = line[p];
            damp = out * 0.7 + damp * 0.3;
            line[p] = b[i] + damp * room;
            p = (p + 1) % line.size();
            wet[i] += out * 0.25;
        }
    }
    for (int a = 0; a < 2; ++a) {
        int d = alls[a] * kRate / 44100;
        std::vector<double> line(size_t(d), 0.0);
        size_t p = 0;
        for (size_t i = 0; i < wet.size(); ++i) {
            double buf = line[p];
            double out = -wet[i] + buf;
            line[p] = wet[i] + buf * 0.5;
            p = (p + 1) % line.size();
            wet[i] = out;
        }
    }
    for (size_t i = 0; i < b.size(); ++i) b[i] = b[i] * (1 - mix) + wet[i] * mix;
}

// The tunes play at about -23 dBFS RMS (music.cpp). A wave sound is set by
// the RMS of its loudest 400 ms (over its length when it is shorter) in dB
// over the music, at most 10 dB above it. Its peaks stay under -3 dBFS, so
// that a peak of the sound over the music does not clip the mix: a knock or a
// click that would pass it is held down by a limiter.
constexpr double kMusicDb = -23;
constexpr double kPeakCeiling = 0.7;
constexpr double kFadeInSeconds = 0.003, kFadeOutSeconds = 0.01;

double loudest400msDb(const Buf& b) {
    const size_t window = std::clamp<size_t>(size_t(0.4 * kRate), 1, std::max<size_t>(b.size(), 1));
    double sum = 0, best = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        sum += b[i] * b[i];
        if (i >= window) sum -= b[i - window] * b[i - window];
        if (i + 1 >= window) best = std::max(best, sum);
    }
    return 10 * std::log10(std::max(best, 1e-18) / double(window));
}

// A look-ahead peak limiter: the gain falls smoothly over 1.5 ms before a
// sample that would pass the ceiling and recovers over some 40 ms after it,
// so a transient is lowered without being clipped into a harsher one.
void limit(Buf& b, double ceiling) {
    const size_t look = size_t(0.0015 * kRate);
    const size_t n = b.size();
    Buf need(n), held(n), g(n);
    for (size_t i = 0; i < n; ++i) need[i] = std::abs(b[i]) > ceiling ? ceiling / std::abs(b[i]) : 1.0;
    // the least gain needed within the next 2 * look samples, then averaged
    // over look: the average is already down to the need at the peak itself
    std::deque<size_t> mins;
    for (size_t i = n; i-- > 0;) {
        while (!mins.empty() && need[mins.back()] >= need[i]) mins.pop_back();
        mins.push_back(i);
        while (mins.front() > i + 2 * look) mins.pop_front();
        held[i] = need[mins.front()];
    }
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        sum += held[i];
        if (i >= look) sum -= held[i - look];
        g[i] = std::min(held[i], sum / double(std::min(i + 1, look)));
    }
    const double release = 1 - std::exp(-1.0 / (0.04 * kRate));
    double gain = 1;
    for (size_t i = 0; i < n; ++i) {
        gain = std::min(g[i], gain + (1 - gain) * release);
        b[i] *= gain;
    }
}

// Fades of a few milliseconds: every sound starts and ends at silence, with
// no click from a step to or from the first sample.
void fadeInOut(Buf& b) {
    const size_t in = std::min(b.size(), size_t(kFadeInSeconds * kRate));
    const size_t out = std::min(b.size(), size_t(kFadeOutSeconds * kRate));
    for (size_t i = 0; i < in; ++i) b[i] *= double(i) / double(in);
    for (size_t i = 0; i < out; ++i) b[b.size() - 1 - i] *= double(i) / double(out);
}

void writeWave(const std::string& path, Buf b, double overMusicDb) {
    fadeInOut(b);
    // limiting takes a little of the level; twice brings it back
    for (int pass = 0; pass < 3; ++pass) {
        const double gain = std::pow(10.0, (kMusicDb + overMusicDb - loudest400msDb(b)) / 20);
        for (double& v : b) v *= gain;
        limit(b, kPeakCeiling);
    }
    std::vector<int16_t> pcm(b.size());
    for (size_t i = 0; i < b.size(); ++i) pcm[i] = int16_t(std::lround(std::clamp(b[i], -1.0, 1.0) * 32767));
    std::ofstream f(path, std::ios::binary);
    f << vm::wavFile(pcm, kRate, 1);
    if (!f) throw std::runtime_error("cannot write " + path);
}

double bell(double t, double f) {
    return (std::sin(kTau * f * t) + 0.5 * std::sin(kTau * f * 2.76 * t) * std::exp(-t * 6) +
            0.25 * std::sin(kTau * f * 5.4 * t) * std::exp(-t * 12));
}

double saw(double phase) { return 2 * (phase - std::floor(phase + 0.5)); }

// metallic impact: a few inharmonic partials
double clank(double t, double base, double decay) {
    const double ratios[5] = {1, 2.32, 3.87, 5.13, 7.4};
    double s = 0;
    for (int k = 0; k < 5; ++k) s += std::sin(kTau * base * ratios[k] * t) * std::exp(-t / (decay / (1 + k * 0.6))) / (1 + k);
    return s;
}

Buf decision() {
    Buf b = make(0.45);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = t_(i);
        b[i] = bell(t, 1318.5) * env(t, 0.003, 0.12) * 0.6 + bell(t - 0.07, 1975.5) * env(t - 0.07, 0.003, 0.15);
    }
    reverb(b, 0.2, 0.6);
    return b;
}

Buf select() {
    Buf b = make(0.09);
    double ph = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = t_(i);
        ph += (1100 + 900 * t / 0.09) / kRate;
        b[i] = (std::sin(kTau * ph) + 0.2 * std::sin(2 * kTau * ph)) * env(t, 0.002, 0.025);
    }
    return b;
}

// A key that cannot act: two soft, low, falling notes, rounded like a
// wooden block, below the menu's bell and blip in pitch.
Buf buzzer() {
    Buf b = make(0.36);
    const double notes[2] = {196.0, 164.8};  // G3, E3
    const double starts[2] = {0, 0.13};
    const double harmonics[4] = {1, 0.45, 0.2, 0.08};
    for (size_t i = 0; i < b.size(); ++i) {
        double t = t_(i);
        double s = 0;
        for (int n = 0; n < 2; ++n) {
            double lt = t - starts[n];
            if (lt < 0) continue;
            double tone = 0;
            for (int h = 0; h < 4; ++h) tone += harmonics[h] * std::sin(kTau * notes[n] * (h + 1) * lt) * std::exp(-lt * 4 * h);
            s += tone * env(lt, 0.008, n ? 0.07 : 0.05);
        }
        b[i] = s;
    }
    OnePole lp(1500);
    for (double& v : b) v = lp.lp(v);
    return b;
}

Buf footsteps() {
    Buf b = make(1.6);
    Noise n(7);
    const double at[4] = {0.02, 0.4, 0.78, 1.16};
    for (int s = 0; s < 4; ++s) {
        OnePole lp(900 + 150 * s);
        double amp = 1.0 - 0.12 * s;
        for (size_t i = size_t(at[s] * kRate); i < b.size(); ++i) {
            double t = t_(i) - at[s];
            if (t > 0.3) break;
            double heel = std::sin(kTau * (75 - 40 * t) * t) * env(t, 0.002, 0.035);
            double scuff = lp.lp(n.next()) * env(t - 0.015, 0.005, 0.05) * 1.4;
            b[i] += (heel + scuff) * amp;
        }
    }
    reverb(b, 0.35, 0.78);  // a stone corridor
    return b;
}

Buf unlockSound() {
    Buf b = make(0.8);
    Noise n(11);
    Band scrape(3200, 3);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = t_(i);
        double s = 0;
        if (t < 0.18) s += scrape.run(n.next()) * (0.5 + 0.5 * std::sin(kTau * 40 * t)) * 0.8;
        s += clank(t - 0.3, 1850, 0.05) * (t > 0.3 ? 1 : 0) * 0.7;
        s += n.next() * env(t - 0.3, 0.0005, 0.006) * 0.8;
        s += clank(t - 0.46, 1320, 0.09) * (t > 0.46 ? 1 : 0);
        s += n.next() * env(t - 0.46, 0.0005, 0.008);
        b[i] = s;
    }
    reverb(b, 0.2, 0.6);
    return b;
}

Buf surprise() {
    Buf b = make(0.9);
    double ph = 0, ph2 = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = t_(i);
        double f = 320 * std::pow(4.0, std::min(t / 0.25, 1.0)) * (1 + 0.02 * std::sin(kTau * 7 * t));
        ph += f / kRate;
        ph2 += f * 1.5 / kRate;
        b[i] = (saw(ph) * 0.5 + saw(ph2) * 0.3 + std::sin(kTau * ph) * 0.4) * env(t, 0.01, 0.35);
    }
    OnePole lp(3500);
    for (double& v : b) v = lp.lp(v);
    reverb(b, 0.25, 0.6);
    return b;
}

Buf failure() {
    Buf b = make(1.7);
    const double notes[4] = {196.0, 185.0, 174.6, 164.8};
    const double starts[4] = {0, 0.3, 0.6, 0.9};
    double ph = 0, z = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = t_(i);
        int k = t < 0.3 ? 0 : t < 0.6 ? 1 : t < 0.9 ? 2 : 3;
        double lt = t - starts[k];
        double vib = k == 3 ? 1 + 0.025 * std::sin(kTau * 6 * lt) * std::min(1.0, lt * 3) : 1;
        ph += notes[k] * vib / kRate;
        double gate = k < 3 ? env(lt, 0.02, 0.5) * (lt < 0.26 ? 1 : 0.2) : env(lt, 0.02, 0.35);
        double wah = 400 + 1400 * std::sin(std::min(lt / 0.28, 1.0) * 3.14159);
        double a = 1 - std::exp(-kTau * wah / kRate);
        z += a * (saw(ph) - z);
        b[i] = z * gate;
    }
    reverb(b, 0.2, 0.5);
    return b;
}

Buf prisonDoor() {
    Buf b = make(2.2);
    Noise n(23);
    Band creak1(620, 8), creak2(1340, 10);
    double ph = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = t_(i);
        double s = 0;
        if (t < 1.15) {
            // a stick-slip creak of the hinges: a wobbling pulse train
            double f = 38 + 22 * std::sin(kTau * 0.9 * t) + 9 * std::sin(kTau * 5.3 * t);
            ph += f / kRate;
            double pulse = (ph - std::floor(ph)) < 0.08 ? 1 : 0;
            double e = smoothstepd(0, 0.15, t) * (1 - smoothstepd(0.95, 1.15, t));
            s += (creak1.run(pulse + n.next() * 0.1) * 2.2 + creak2.run(pulse) * 1.4) * e;
        }
        double ts = t - 1.2;
        if (ts >= 0) {
            s += std::sin(kTau * (55 - 15 * ts) * ts) * env(ts, 0.002, 0.25) * 1.6;
            s += n.next() * env(ts, 0.001, 0.05) * 1.2;
            s += clank(ts, 180, 0.5) * 0.9;
        }
        b[i] = s;
    }
    reverb(b, 0.4, 0.84);
    return b;
}

Buf lockSound() {
    Buf b = make(0.6);
    Noise n(31);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = t_(i);
        double s = std::sin(kTau * 90 * t) * env(t, 0.001, 0.05) * 1.2;
        s += n.next() * env(t, 0.0005, 0.015);
        s += clank(t, 640, 0.12) * 0.8;
        s += (n.next() * env(t - 0.16, 0.0005, 0.005) + clank(t - 0.16, 2100, 0.03) * 0.6) * (t > 0.16 ? 1 : 0);
        b[i] = s;
    }
    reverb(b, 0.3, 0.7);
    return b;
}

Buf scare1() {
    // a string stab on a cluster, with tremolo
    Buf b = make(1.6);
    const double fs[5] = {523.3, 554.4, 740.0, 784.0, 1108.7};
    double ph[5] = {0, 0.1, 0.2, 0.3, 0.4};
    for (size_t i = 0; i < b.size(); ++i) {
        double t = t_(i);
        double s = 0;
        for (int k = 0; k < 5; ++k) {
            ph[k] += fs[k] * (1 + 0.004 * std::sin(kTau * (5 + k) * t)) / kRate;
            s += saw(ph[k]);
        }
        double trem = 0.75 + 0.25 * std::sin(kTau * 14 * t);
        b[i] = s * env(t, 0.004, 0.5) * trem;
    }
    OnePole lp(4200);
    for (double& v : b) v = lp.lp(v);
    reverb(b, 0.35, 0.8);
    return b;
}

Buf scare2() {
    // a shriek in the distance
    Buf b = make(1.5);
    Noise n(41);
    double ph = 0;
    Band air(2400, 2);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = t_(i);
        double f = 1500 + 900 * smoothstepd(0, 0.25, t) - 500 * smoothstepd(0.5, 1.2, t);
        f *= 1 + 0.03 * std::sin(kTau * 11 * t);
        ph += f / kRate;
        double voice = std::sin(kTau * ph) + 0.4 * std::sin(2 * kTau * ph) + 0.2 * saw(ph * 3);
        b[i] = (voice * 0.8 + air.run(n.next()) * 2.5) * env(t, 0.03, 0.45);
        b[i] += std::sin(kTau * 60 * t) * env(t, 0.002, 0.2) * 0.6;
    }
    reverb(b, 0.45, 0.86);
    return b;
}

Buf scare3() {
    // a club on iron bars: a swell, then the hit and the ringing bars
    Buf b = make(1.6);
    Noise n(53);
    OnePole lp(700);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = t_(i);
        double s = lp.lp(n.next()) * smoothstepd(0, 0.3, t) * (t < 0.32 ? 1 : 0) * 0.8;
        double th = t - 0.32;
        if (th >= 0) {
            s += std::sin(kTau * (48 - 10 * th) * th) * env(th, 0.001, 0.3) * 1.5;
            s += n.next() * env(th, 0.0005, 0.03);
            s += clank(th, 410, 0.35) * 0.9 + clank(th, 587, 0.3) * 0.6;
        }
        b[i] = s;
    }
    reverb(b, 0.35, 0.82);
    return b;
}

Buf titleCall() {
    // a chime, then a choir "aah" on E major swelling and fading
    Buf b = make(3.1);
    const double chord[5] = {164.8, 207.7, 246.9, 329.6, 415.3};
    const double formants[3][2] = {{800, 1.0}, {1150, 0.5}, {2900, 0.2}};
    std::vector<Band> bands;
    for (int v = 0; v < 5; ++v)
        for (auto& fm : formants) bands.emplace_back(fm[0], 6);
    double ph[5][3] = {};
    for (size_t i = 0; i < b.size(); ++i) {
        double t = t_(i);
        double s = 0;
        double e = smoothstepd(0.05, 0.7, t) * (1 - smoothstepd(2.2, 3.05, t));
        for (int v = 0; v < 5; ++v) {
            double voice = 0;
            for (int d = 0; d < 3; ++d) {  // three singers a part, slightly apart
                double f = chord[v] * (1 + (d - 1) * 0.006) * (1 + 0.008 * std::sin(kTau * (5.1 + d * 0.4) * t + v));
                ph[v][d] += f / kRate;
                voice += saw(ph[v][d]);
            }
            double shaped = 0;
            for (int k = 0; k < 3; ++k) shaped += bands[size_t(v * 3 + k)].run(voice) * formants[k][1];
            s += shaped;
        }
        s *= e * 1.6;
        s += (bell(t, 1318.5) * env(t, 0.002, 0.5) + bell(t - 0.12, 1661.2) * env(t - 0.12, 0.002, 0.5) +
              bell(t - 0.24, 1975.5) * env(t - 0.24, 0.002, 0.8)) * 0.22;
        b[i] = s;
    }
    reverb(b, 0.35, 0.85);
    return b;
}

}  // namespace

void makeSounds(const Paths& paths) {
    const std::string dir = paths.game + "/se/";
    // dB over the music: the three menu sounds alike (the buzzer lower in
    // pitch, so softer to the ear), the scene cues above them; the lock's
    // clicks carry it at a lower figure.
    writeWave(dir + "Decision.wav", decision(), 7);
    writeWave(dir + "select.wav", select(), 7);
    writeWave(dir + "Buzzer.wav", buzzer(), 7);
    writeWave(dir + "footsteps.wav", footsteps(), 7);
    writeWave(dir + "unlock.wav", unlockSound(), 6);
    writeWave(dir + "surprise.wav", surprise(), 9);
    writeWave(dir + "failrue.wav", failure(), 9);
    writeWave(dir + "prison.wav", prisonDoor(), 9);
    writeWave(dir + "lock.wav", lockSound(), 6);
    writeWave(dir + "scare1.wav", scare1(), 9);
    writeWave(dir + "scare2.wav", scare2(), 9);
    writeWave(dir + "scare3.wav", scare3(), 9.5);
    writeWave(dir + "Title.wav", titleCall(), 9);
}

}  // namespace ag
