// The browser edition's entry points. The page (site/page.js) fetches the
// game folder, hands it over file by file, starts the game on the player's
// first gesture, then calls `vm_pump` when the driver asks to be pumped and
// `vm_frame` on the animation frame after the game made a new one.
// Everything runs on the page's one thread, as the window's messages did.
#include <emscripten.h>
#include <wasm_simd128.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/web/web_audio.h"
#include "backends/web/web_files.h"
#include "backends/web/web_fonts.h"
#include "backends/web/web_picture.h"
#include "driver/driver.h"
#include "formats/fnv1a.h"
#include "formats/utf8.h"
#include "graphics/compose.h"

namespace vm {
namespace {

EM_JS(int, vmjs_store, (const char* name, const uint8_t* data, int size), {
    return Module.page.storage.put(UTF8ToString(name), HEAPU8.slice(data, data + size)) ? 1 : 0;
});
EM_JS(void, vmjs_erase, (const char* name), { Module.page.storage.erase(UTF8ToString(name)); });
EM_JS(void, vmjs_trace, (const char* line), { Module.page.trace(UTF8ToString(line)); });
EM_JS(void, vmjs_warn, (const char* line), { Module.page.warn(UTF8ToString(line)); });
EM_JS(void, vmjs_offer_download, (const char* name, const uint8_t* data, int size), {
    Module.page.download.add(UTF8ToString(name), HEAPU8.slice(data, data + size));
});
EM_JS(void, vmjs_clock, (double ms), { Module.page.clock(ms); });
EM_JS(void, vmjs_downloads_done, (), { Module.page.download.done(); });

class PageHost : public Host {
public:
    void trace(const std::string& line) override { vmjs_trace(line.c_str()); }
    void warn(const std::string& line) override { vmjs_warn(line.c_str()); }
};

// Tests move the game on the page's virtual clock: the page's time is
// each firing's while its handler runs.
class VirtualClock : public DriverObserver {
public:
    bool on = false;
    void firing(bool, uint64_t at, int) override {
        if (on) vmjs_clock(double(at));
    }
};

// While files the game may need next are still on their way (the rest of
// the game folder, the glyph atlas), an input that could lead past the
// screens the first part of the folder holds waits for them: it is held
// until they arrive, and dropped when the game has moved on to another
// screen meanwhile (a key on the rights screen does not skip the title
// later). A selection screen takes its keys at once: the only one there is
// before the rest arrives is the settings screen of a first start, whose
// answers lead to the opening, which the first part holds.
class HeldInputs {
public:
    using Input = std::function<void(uint64_t now)>;
    bool pending = false;
    // True when `input` was taken to be given later.
    bool hold(const Game& g, Input input) {
        if (!pending || g.tickMode == tick::Selecting) return false;
        if (inputs_.empty()) screen_ = screenOf(g);
        inputs_.push_back(std::move(input));
        return true;
    }
    // The files arrived: what was held goes to the game now, if it still
    // shows the screen the inputs were made on.
    void release(const Game& g, uint64_t now) {
        pending = false;
        std::vector<Input> held;
        held.swap(inputs_);
        if (screenOf(g) != screen_) return;
        for (auto& input : held) input(now);
    }

private:
    static std::array<int, 4> screenOf(const Game& g) { return {g.tickMode, g.eventNo, g.switchNo, g.selectScreen}; }
    std::vector<Input> inputs_;
    std::array<int, 4> screen_{};
};

struct WebGame {
    WebFileSystem files{[](const std::string& name, const Bytes& data) {
                            return vmjs_store(name.c_str(), data.data(), int(data.size())) != 0;
                        },
                        [](const std::string& name) { vmjs_erase(name.c_str()); }};
    WebPictureDecoder pictures;
    AtlasFontRasterizer fonts;
    WebMusicDevice music;
    WebWavePlayer waves;
    PageHost host;
    std::unique_ptr<Driver> driver;
    VirtualClock virtualClock;
    HeldInputs held;
    std::string error, text;
    uint64_t wordsTold = 0;  // the driver's count of word changes when the page last heard
    std::vector<uint32_t> rgba;  // the frame as the canvas takes it
    bool running = false;

    // What a fatal error leaves: the message, and no more ticks.
    template <class F>
    void guarded(F&& f) {
        if (!running) return;
        try {
            f();
        } catch (const FatalError& e) {
            error = e.what();
            running = false;
        } catch (const std::exception& e) {
            error = std::string("unexpected failure: ") + e.what();
            running = false;
        }
        if (running && !driver->running()) running = false;
    }

    void offerDownloads() {
        auto copies = files.takeDownloads();
        if (copies.empty()) return;
        for (const auto& [name, data] : copies) vmjs_offer_download(name.c_str(), data.data(), int(data.size()));
        vmjs_downloads_done();
    }
};

WebGame& web() {
    static WebGame w;
    return w;
}

// 0x00RRGGBB words (bytes B, G, R, 0 in memory) into R, G, B, 255 bytes,
// four pixels per vector operation.
void toCanvasBytes(uint32_t* px, size_t n) {
    const v128_t alpha = wasm_i32x4_splat(int32_t(0xFF000000u));
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const v128_t v = wasm_v128_load(px + i);
        wasm_v128_store(px + i, wasm_v128_or(wasm_i8x16_shuffle(v, v, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15), alpha));
    }
    for (; i < n; ++i) {
        const uint32_t p = px[i];
        px[i] = 0xFF000000u | (p & 0x0000FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
    }
}

Bytes bytesOf(const uint8_t* data, int size) { return Bytes(data, data + size); }

}  // namespace
}  // namespace vm

using vm::web;

extern "C" {

EMSCRIPTEN_KEEPALIVE void vm_add_asset(const char* path, const uint8_t* data, int size) {
    web().files.addAsset(path, vm::bytesOf(data, size));
}

EMSCRIPTEN_KEEPALIVE void vm_add_player_file(const char* name, const uint8_t* data, int size) {
    web().files.addPlayerFile(name, vm::bytesOf(data, size));
}

EMSCRIPTEN_KEEPALIVE int vm_set_glyphs(const uint8_t* data, int size) {
    return web().fonts.load(vm::bytesOf(data, size)) ? 1 : 0;
}

// 1 when the game started; 0 with the reason in vm_error().
EMSCRIPTEN_KEEPALIVE int vm_start(double nowMs) {
    auto& w = web();
    w.driver = std::make_unique<vm::Driver>(vm::Services{w.files, w.pictures, w.fonts, w.music, w.waves, w.host},
                                            vm::Driver::Clock::Live);
    w.driver->addObserver(&w.virtualClock);
    w.running = true;
    w.guarded([&] { w.driver->start(uint64_t(nowMs)); });
    return w.running ? 1 : 0;
}

// Fires each timer that is due once (missed firings are not made up, as
// in the desktop window), and gives the time of the next wake-up: -1 when
// the game has ended, Infinity when nothing but an input or a tune's end
// (the page wakes at it) can move the game.
EMSCRIPTEN_KEEPALIVE double vm_pump(double nowMs) {
    auto& w = web();
    uint64_t next = vm::Driver::kIdle;
    w.guarded([&] {
        next = w.driver->pump(uint64_t(nowMs));
        w.offerDownloads();
    });
    if (!w.running) return -1;
    return next == vm::Driver::kIdle ? INFINITY : double(next);
}

// What the page should do after a pump, in one answer: 1, a new frame to
// draw; 2, the bonus pictures are wanted (an episode was seen); 4, the
// words the picture shows changed (vm_words); 8, the game draws its texts
// in a system font beyond the settings screen (the whole glyph atlas is wanted).
EMSCRIPTEN_KEEPALIVE int vm_news() {
    auto& w = web();
    if (!w.driver) return 0;
    const uint64_t words = w.driver->wordsChanges();
    const bool wordsNew = words != w.wordsTold;
    w.wordsTold = words;
    // The settings screen draws in a system face too, with the few
    // characters of its own that the page's first glyph file holds.
    const vm::Game& g = w.driver->game();
    const bool systemFont = g.fontChoice != 0 && !g.ConfigrationS.visible;
    return (w.driver->frameChanged() ? 1 : 0) | (w.driver->bonusPicturesWanted() ? 2 : 0) | (wordsNew ? 4 : 0) |
           (systemFont ? 8 : 0);
}

// The words the picture shows now, as UTF-8 lines (the message, then "▶ "
// and the choice under the cursor), for the page's live region.
EMSCRIPTEN_KEEPALIVE const char* vm_words() {
    auto& w = web();
    w.text = w.driver ? vm::utf8(w.driver->words()) : "";
    return w.text.c_str();
}

// Tests: a virtual clock, every firing at its own deadline up to `ms`, as
// a headless run moves; gives the next deadline, or -1 when the game ended.
EMSCRIPTEN_KEEPALIVE double vm_advance_to(double ms) {
    auto& w = web();
    w.guarded([&] {
        w.virtualClock.on = true;
        w.driver->advanceTo(uint64_t(ms));
        w.virtualClock.on = false;
        w.offerDownloads();
    });
    if (!w.running) return -1;
    return double(w.driver->timers().nextDeadline());
}

// 1 while files the game may need next are on their way: inputs that could
// lead past what is here wait (HeldInputs); 0 when they arrived: what was
// held goes to the game at `nowMs`.
EMSCRIPTEN_KEEPALIVE void vm_files_pending(int pending, double nowMs) {
    auto& w = web();
    if (pending) {
        w.held.pending = true;
        return;
    }
    if (!w.driver) {
        w.held.pending = false;
        return;
    }
    w.guarded([&] { w.held.release(w.driver->game(), uint64_t(nowMs)); });
}

EMSCRIPTEN_KEEPALIVE void vm_key(int down, int vk, double nowMs) {
    auto& w = web();
    w.guarded([&] {
        auto input = [&w, down, vk](uint64_t now) {
            if (down) w.driver->keyDown(vk, now);
            else w.driver->keyUp(vk, now);
        };
        if (!w.held.hold(w.driver->game(), input)) input(uint64_t(nowMs));
    });
}

// What a game controller holds now: bits 1 up, 2 down, 4 left, 8 right,
// 16 the south button, 32 the east one; the left stick from -1 to 1.
EMSCRIPTEN_KEEPALIVE void vm_pad(int pad, int buttons, double stickX, double stickY, double nowMs) {
    auto& w = web();
    w.guarded([&] {
        vm::PadReading r;
        r.up = buttons & 1, r.down = buttons & 2, r.left = buttons & 4, r.right = buttons & 8;
        r.south = buttons & 16, r.east = buttons & 32;
        r.stickX = float(stickX), r.stickY = float(stickY);
        auto input = [&w, pad, r](uint64_t now) { w.driver->pad(pad, r, now); };
        if (!w.held.hold(w.driver->game(), input)) input(uint64_t(nowMs));
    });
}

EMSCRIPTEN_KEEPALIVE void vm_pad_gone(int pad, double nowMs) {
    auto& w = web();
    w.guarded([&] { w.driver->padGone(pad, uint64_t(nowMs)); });
}

// A click or tap at a point of the picture (secondary: a right click or a
// two-finger tap), once, on the press: the game lets its key go itself.
EMSCRIPTEN_KEEPALIVE void vm_pointer(int x, int y, int secondary, double nowMs) {
    auto& w = web();
    w.guarded([&] {
        auto input = [&w, x, y, secondary](uint64_t now) {
            w.driver->pointer(x, y, secondary ? vm::PointerButton::Secondary : vm::PointerButton::Primary, now);
        };
        if (!w.held.hold(w.driver->game(), input)) input(uint64_t(nowMs));
    });
}

// The newest frame as RGBA bytes when it changed since the last call, else null.
EMSCRIPTEN_KEEPALIVE const uint8_t* vm_frame(int force) {
    auto& w = web();
    if (!w.driver) return nullptr;
    if (!force && !w.driver->frameChanged()) return nullptr;
    // Composed straight into the canvas's buffer, then turned in place into
    // the bytes the canvas takes.
    w.rgba.resize(size_t(vm::kClientWidth) * vm::kClientHeight);
    uint32_t* px = w.rgba.data();
    w.driver->composeInto(px, size_t(vm::kClientWidth));
    vm::toCanvasBytes(px, w.rgba.size());
    return reinterpret_cast<const uint8_t*>(w.rgba.data());
}

// FNV-1a over the frame's 0x00RRGGBB pixels, as the golden frames are hashed.
EMSCRIPTEN_KEEPALIVE const char* vm_frame_hash() {
    auto& w = web();
    if (!w.driver) return "";
    vm::Frame f;
    vm::composeFrame(w.driver->game(), f);
    w.text = vm::hex16(vm::fnv1aPixels(f.pixels));
    return w.text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* vm_state() {
    auto& w = web();
    w.text = w.driver ? w.driver->game().stateJson() : "{}";
    return w.text.c_str();
}

// The choice of the selection screen under a point, -1 for none (tests).
EMSCRIPTEN_KEEPALIVE int vm_choice_at(int x, int y) { return web().driver ? web().driver->game().choiceAt(x, y) : -1; }

// When the main timer fires next (benchmarks time that firing alone).
EMSCRIPTEN_KEEPALIVE double vm_next_total() { return web().driver ? double(web().driver->timers().nextTotal) : 0; }

EMSCRIPTEN_KEEPALIVE double vm_total_ticks() { return web().driver ? double(web().driver->mainTicks()) : 0; }

EMSCRIPTEN_KEEPALIVE const char* vm_error() { return web().error.c_str(); }

EMSCRIPTEN_KEEPALIVE void vm_close() {
    auto& w = web();
    w.guarded([&] { w.driver->close(w.driver->now()); });
    w.running = false;
}

}  // extern "C"
