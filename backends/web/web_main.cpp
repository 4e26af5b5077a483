// The browser edition's entry points. The page (site/page.js) fetches the
// game folder, hands it over file by file, starts the game on the player's
// first gesture and then calls `vm_pump` whenever a timer is due and
// `vm_frame` on each animation frame. Everything runs on the page's one
// thread, as the window's messages did.
#include <emscripten.h>
#include <wasm_simd128.h>

#include <memory>
#include <string>

#include "backends/web/web_audio.h"
#include "backends/web/web_files.h"
#include "backends/web/web_fonts.h"
#include "backends/web/web_picture.h"
#include "graphics/compose.h"
#include "platform/timer_pump.h"
#include "shell/game.h"
#include "shell/pointer.h"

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

struct WebGame;

// The game's handlers as the timer pump sees them; `at` is the page's
// clock for the whole of one pump.
class PumpClient : public LiveTimerClient {
public:
    explicit PumpClient(WebGame& w) : w_(w) {}
    uint64_t at = 0;
    uint64_t totalTicks = 0;    // firings of the main timer, for tests
    bool virtualClock = false;  // tests: the page's time is each firing's
    bool timersOn() override;
    int totalInterval() override;
    void onMidiwTick(uint64_t) override;
    void onTotalTick(uint64_t) override;
    uint64_t now() override { return at; }
    bool watchWouldAct() override;

private:
    WebGame& w_;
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
    std::unique_ptr<Game> game;
    TimerSchedule timers;
    PumpClient pump{*this};
    std::string error, text;
    std::vector<uint32_t> rgba;  // the frame as the canvas takes it
    uint64_t presentedGen = ~0ull;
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
    }

    void offerDownloads() {
        auto copies = files.takeDownloads();
        if (copies.empty()) return;
        for (const auto& [name, data] : copies) vmjs_offer_download(name.c_str(), data.data(), int(data.size()));
        vmjs_downloads_done();
    }
};

bool PumpClient::timersOn() { return w_.running && w_.game->timersEnabled; }
int PumpClient::totalInterval() { return w_.game->totalInterval; }
void PumpClient::onMidiwTick(uint64_t t) {
    if (virtualClock) vmjs_clock(double(t));
    w_.game->onMidiwTick();
}
void PumpClient::onTotalTick(uint64_t t) {
    if (virtualClock) vmjs_clock(double(t));
    ++totalTicks;
    w_.game->onTotalTick();
}
bool PumpClient::watchWouldAct() { return w_.game->musicPlaying == -1 && w_.music.stopped(); }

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
    w.game = std::make_unique<vm::Game>(vm::Services{w.files, w.pictures, w.fonts, w.music, w.waves, w.host});
    w.running = true;
    w.guarded([&] {
        w.game->startup();
        w.timers.start(uint64_t(nowMs), w.game->totalInterval, vm::Game::kMidiwInterval);
        w.timers.noteInterval(uint64_t(nowMs), w.game->totalInterval);
    });
    return w.running ? 1 : 0;
}

// Fires each timer that is due once (missed firings are not made up, as
// in the desktop window), and gives the time of the next deadline, or -1
// when the game has ended. The music watch only acts once the tune it
// waits on has stopped: until then its deadline is not given, and the
// page wakes the pump at the tune's end instead.
EMSCRIPTEN_KEEPALIVE double vm_pump(double nowMs) {
    auto& w = web();
    uint64_t next = 0;
    w.guarded([&] {
        w.pump.at = uint64_t(nowMs);
        next = fireDueOnce(w.timers, w.pump);
        w.offerDownloads();
    });
    if (!w.running || !w.game->timersEnabled) return -1;
    // Nothing to do until a key, a click or a tune's end: the page sleeps
    // (it still looks now and then, and at once on any input).
    if (w.game->mainTimerIdle() && !w.pump.watchWouldAct()) return 1e15;
    return double(next);
}

// Tests: a virtual clock, every firing at its own deadline up to `ms`, as
// a headless run moves; gives the next deadline, or -1 when the game ended.
EMSCRIPTEN_KEEPALIVE double vm_advance_to(double ms) {
    auto& w = web();
    w.guarded([&] {
        w.pump.virtualClock = true;
        fireTimersUpTo(w.timers, uint64_t(ms), w.pump);
        w.pump.virtualClock = false;
        w.offerDownloads();
    });
    if (!w.running || !w.game->timersEnabled) return -1;
    return double(w.timers.nextDeadline());
}

EMSCRIPTEN_KEEPALIVE void vm_key(int down, int vk, double nowMs) {
    auto& w = web();
    w.guarded([&] {
        if (down) {
            w.game->onKeyDown(vk);
            w.timers.noteInterval(uint64_t(nowMs), w.game->totalInterval);
        } else {
            w.game->onKeyUp(vk);
        }
    });
}

// A click or tap at a point of the picture (secondary: a right click or a
// two-finger tap), once, on the press: the game lets its key go itself.
EMSCRIPTEN_KEEPALIVE void vm_pointer(int x, int y, int secondary, double nowMs) {
    auto& w = web();
    w.guarded([&] {
        w.game->onPointer(x, y, secondary ? vm::PointerButton::Secondary : vm::PointerButton::Primary);
        w.timers.noteInterval(uint64_t(nowMs), w.game->totalInterval);
    });
}

// The newest frame as RGBA bytes when it changed since the last call, else null.
EMSCRIPTEN_KEEPALIVE const uint8_t* vm_frame(int force) {
    auto& w = web();
    if (!w.game) return nullptr;
    if (!force && w.game->surfaceChanges == w.presentedGen) return nullptr;
    // Composed straight into the canvas's buffer, then turned in place into
    // the bytes the canvas takes.
    w.rgba.resize(size_t(vm::kClientWidth) * vm::kClientHeight);
    uint32_t* px = w.rgba.data();
    vm::composeFrame(*w.game, px, size_t(vm::kClientWidth));
    // After: making the frame may settle owed drawing, which counts as a change.
    w.presentedGen = w.game->surfaceChanges;
    vm::toCanvasBytes(px, w.rgba.size());
    return reinterpret_cast<const uint8_t*>(w.rgba.data());
}

// Whether there is a newer frame to show than the last one taken.
EMSCRIPTEN_KEEPALIVE int vm_frame_changed() {
    auto& w = web();
    return w.game && w.game->surfaceChanges != w.presentedGen ? 1 : 0;
}


// FNV-1a over the frame's 0x00RRGGBB pixels, as the golden frames are hashed.
EMSCRIPTEN_KEEPALIVE const char* vm_frame_hash() {
    auto& w = web();
    if (!w.game) return "";
    vm::Frame f;
    vm::composeFrame(*w.game, f);
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : f.pixels) {
        h ^= p;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    w.text = buf;
    return w.text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* vm_state() {
    auto& w = web();
    w.text = w.game ? w.game->stateJson() : "{}";
    return w.text.c_str();
}

// The choice of the selection screen under a point, -1 for none (tests).
EMSCRIPTEN_KEEPALIVE int vm_choice_at(int x, int y) { return web().game ? web().game->choiceAt(x, y) : -1; }

// When the main timer fires next (benchmarks time that firing alone).
EMSCRIPTEN_KEEPALIVE double vm_next_total() { return double(web().timers.nextTotal); }

EMSCRIPTEN_KEEPALIVE double vm_total_ticks() { return double(web().pump.totalTicks); }
// Whether the bonus portraits may be wanted: after an episode was seen.
EMSCRIPTEN_KEEPALIVE int vm_episode_seen() { return web().game && web().game->episodeSeen ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE const char* vm_error() { return web().error.c_str(); }

EMSCRIPTEN_KEEPALIVE void vm_close() {
    auto& w = web();
    w.guarded([&] { w.game->shutdown(); });
    w.running = false;
}

}  // extern "C"
