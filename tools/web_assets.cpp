// web_assets GAME_DIR SOURCE_DIR OUT_DIR: what the browser edition needs
// beside the game folder, made by the desktop's own code so that both
// editions show and play the same:
//  - OUT_DIR/glyphs.bin: every character of the game's texts (and the
//    kana, Latin letters, digits and marks of the Japanese character set)
//    in both system faces, rasterised by the desktop's FreeType code;
//  - OUT_DIR/tunes/NAME.wav: every tune of midi/ rendered by the game's
//    synthesizer, with its release tail (the render the window plays, from
//    midi/rendered/, where it names the tune file; else rendered here), and
//    OUT_DIR/tunes.tsv: for each, the FNV-1a hash of the tune file (how the
//    page knows it), the file and the frames up to the tune's last tick
//    (where the game sees its end).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "backends/desktop/system_fonts.h"
#include "backends/synth/offline_synth.h"
#include "formats/fnv1a.h"
#include "formats/tune_pcm.h"
#include "formats/utf8.h"
#include "formats/wav.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void putLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// The game's texts are its data files and the strings of its own code
// (the settings screen's, the credits'): every character in them, in every
// folder of the game.
std::set<char32_t> charactersToDraw(const fs::path& source) {
    std::set<char32_t> chars;
    for (const auto& e : fs::recursive_directory_iterator(source / "game")) {
        const auto ext = e.path().extension();
        if (ext == ".tsv" || ext == ".cpp" || ext == ".h")
            for (char32_t c : vm::utf32(readFile(e.path())))
                if (c >= 0x20) chars.insert(c);
    }
    auto range = [&](char32_t a, char32_t b) {
        for (char32_t c = a; c <= b; ++c) chars.insert(c);
    };
    range(0x20, 0x7E);      // ASCII
    range(0x3000, 0x303F);  // Japanese punctuation
    range(0x3041, 0x3096);  // hiragana
    range(0x30A1, 0x30FE);  // katakana
    range(0xFF01, 0xFF9F);  // full-width forms and half-width katakana
    range(0x2010, 0x2312);  // general punctuation, arrows, maths, box drawing
    range(0x2500, 0x257F);
    range(0x25A0, 0x266F);  // shapes and symbols
    return chars;
}

int glyphs(const fs::path& texts, const fs::path& out) {
    const std::set<char32_t> chars = charactersToDraw(texts);
    auto fonts = vm::makeSystemFontRasterizer();
    std::string file = "VMGL";
    putLe32(file, uint32_t(chars.size()));
    for (char32_t c : chars) putLe32(file, uint32_t(c));
    for (vm::FontFace face : {vm::FontFace::Gothic, vm::FontFace::Mincho}) {
        for (char32_t c : chars) {
            std::vector<uint32_t> cell(32 * 32, 0);
            fonts->render(c, face, cell.data());
            for (uint32_t p : cell) {
                if ((p & 0xFF) * 0x010101u != p) {
                    std::fprintf(stderr, "web_assets: U+%04X is not drawn in greys\n", unsigned(c));
                    return 1;
                }
                file.push_back(char(p & 0xFF));
            }
        }
    }
    std::ofstream(out / "glyphs.bin", std::ios::binary) << file;
    std::printf("web_assets: %zu characters in both faces\n", chars.size());
    return 0;
}

// The window's render of a tune, decoded, when it names this very file.
std::optional<vm::RenderedTune> windowsRender(const fs::path& game, const fs::path& tune, const std::string& smf) {
    const std::string bytes = readFile(game / "midi" / "rendered" / (tune.stem().string() + ".vmt"));
    const auto pcm = vm::TunePcm::open(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!pcm || pcm->info().rate != vm::kGameAudioRate || pcm->info().sourceSize != smf.size() ||
        pcm->info().sourceHash != vm::fnv1a(std::span(reinterpret_cast<const uint8_t*>(smf.data()), smf.size())))
        return std::nullopt;
    vm::RenderedTune r;
    r.tuneFrames = size_t(pcm->info().tuneFrames);
    r.pcm.resize(size_t(pcm->info().frames) * 2);
    for (size_t b = 0; b < pcm->blocks(); ++b)
        if (!pcm->decodeBlock(b, r.pcm.data() + b * vm::kTunePcmBlockFrames * 2)) return std::nullopt;
    return r;
}

int tunes(const fs::path& game, const fs::path& out) {
    const vm::GmSoundfont* sf = vm::installedSoundfont();
    fs::create_directories(out / "tunes");
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(game / "midi"))
        if (e.path().extension() == ".dsm") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::ofstream table(out / "tunes.tsv", std::ios::binary);
    table << "# hash\tfile\tframes to the last tick\trate\n";
    size_t fromWindow = 0;
    for (const fs::path& f : files) {
        const std::string smf = readFile(f);
        std::string why;
        auto r = windowsRender(game, f, smf);
        if (r) {
            ++fromWindow;
        } else if (!sf) {
            std::fprintf(stderr, "web_assets: no General MIDI soundfont (install timgm6mb-soundfont)\n");
            return 1;
        } else {
            r = vm::renderTune(std::span(reinterpret_cast<const uint8_t*>(smf.data()), smf.size()), sf->path,
                               vm::kRenderedTailSeconds, 600, &why);
        }
        if (!r) {
            std::fprintf(stderr, "web_assets: %s: %s\n", f.c_str(), why.c_str());
            return 1;
        }
        const std::string name = f.stem().string();
        std::ofstream(out / "tunes" / (name + ".wav"), std::ios::binary) << vm::wavFile(r->pcm, vm::kGameAudioRate, 2);
        table << vm::hex16(vm::fnv1a(std::span(reinterpret_cast<const uint8_t*>(smf.data()), smf.size()))) << '\t' << name << '\t' << r->tuneFrames << '\t' << vm::kGameAudioRate << '\n';
    }
    std::printf("web_assets: %zu tunes (%zu the window's renders, the rest rendered with %s)\n", files.size(), fromWindow,
                sf ? sf->path : "no soundfont");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: web_assets GAME_DIR SOURCE_DIR OUT_DIR\n");
        return 2;
    }
    const fs::path out = argv[3];
    fs::create_directories(out);
    if (int rc = glyphs(argv[2], out)) return rc;
    return tunes(argv[1], out);
}
