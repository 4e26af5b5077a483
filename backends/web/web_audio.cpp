#include "backends/web/web_audio.h"

#include <emscripten.h>

#include "formats/fnv1a.h"

namespace vm {

// The page's side (site/audio.js): each returns at once; a tune still on its
// way plays when it arrives, and counts as playing until its end.
EM_JS(int, vmjs_music_open, (const char* hash), { return Module.page.music.open(UTF8ToString(hash)) ? 1 : 0; });
EM_JS(void, vmjs_music_will_loop, (int loop), { Module.page.music.willLoop(loop != 0); });
EM_JS(int, vmjs_music_play, (), { return Module.page.music.play() ? 1 : 0; });
EM_JS(int, vmjs_music_stopped, (), { return Module.page.music.stopped() ? 1 : 0; });
EM_JS(void, vmjs_music_seek_to_start, (), { Module.page.music.seekToStart(); });
EM_JS(void, vmjs_music_stop, (), { Module.page.music.stop(); });
EM_JS(void, vmjs_music_close, (), { Module.page.music.close(); });
EM_JS(void, vmjs_wave_play, (const char* path, const uint8_t* data, int size), {
    Module.page.waves.play(UTF8ToString(path), HEAPU8.slice(data, data + size));
});
EM_JS(void, vmjs_wave_stop, (), { Module.page.waves.stop(); });

bool WebMusicDevice::open(const Bytes& smf) { return vmjs_music_open(hex16(fnv1a(smf)).c_str()) != 0; }
void WebMusicDevice::willLoop(bool loop) { vmjs_music_will_loop(loop ? 1 : 0); }
bool WebMusicDevice::play() { return vmjs_music_play() != 0; }
bool WebMusicDevice::stopped() { return vmjs_music_stopped() != 0; }
void WebMusicDevice::seekToStart() { vmjs_music_seek_to_start(); }
void WebMusicDevice::stop() { vmjs_music_stop(); }
void WebMusicDevice::close() { vmjs_music_close(); }

void WebWavePlayer::play(const std::string& gamePath, const Bytes* data) {
    // A missing file plays nothing, but still cuts off the sound playing.
    if (!data) {
        vmjs_wave_stop();
        return;
    }
    vmjs_wave_play(gamePath.c_str(), data->data(), int(data->size()));
}
void WebWavePlayer::stop() { vmjs_wave_stop(); }

}  // namespace vm
