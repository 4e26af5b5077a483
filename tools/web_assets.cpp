// web_assets GAME_DIR SOURCE_DIR OUT_DIR: what the browser edition needs
// of the game folder and beside it, made by the desktop's own code so that
// both editions show and play the same:
//  - OUT_DIR/start.pack, rest.pack and bonus.pack: the game folder's files
//    (not the program or the player's files at its top) as packs
//    (formats/pack.h): the files of backends/web/start_files.txt, what the
//    first frames need; the bonus portraits, wanted after an episode; and
//    the others;
//  - OUT_DIR/glyphs_start.bin: the same for the characters the settings
//    screen draws before a font is chosen (the page's first frame);
//  - OUT_DIR/glyphs.bin: every character of the game's texts (and the
//    kana, Latin letters, digits and marks of the Japanese character set)
//    in both system faces, rasterised by the desktop's FreeType code;
//  - OUT_DIR/tunes/NAME.wav: every tune of midi/ rendered by the game's
//    synthesizer, with its release tail (the render the window plays, from
//    midi/rendered/, where it names the tune file; else rendered here), and
//    OUT_DIR/tunes.tsv: for each, the FNV-1a hash of the tune file (how the
//    page knows it), the file and the frames up to the tune's last tick
//    (where the game sees its end).
#include <fnmatch.h>


#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "backends/desktop/system_fonts.h"
#include "backends/synth/offline_synth.h"
#include "formats/fnv1a.h"
#include "formats/glyph_atlas.h"
#include "formats/pack.h"
#include "formats/tune_pcm.h"
#include "formats/utf8.h"
#include "formats/wav.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

// The characters the settings screen of a first start draws (in a system
// face) before the player has chosen a font: those of the selection
// screens' code, and ASCII.
std::set<char32_t> settingsCharacters(const fs::path& source) {
    std::set<char32_t> chars;
    for (const auto& e : fs::directory_iterator(source / "game" / "menus"))
        if (e.path().extension() == ".cpp")
            for (char32_t c : vm::utf32(readFile(e.path())))
                if (c >= 0x20) chars.insert(c);
    for (char32_t c = 0x20; c <= 0x7E; ++c) chars.insert(c);
    return chars;
}

int glyphFile(const std::set<char32_t>& chars, const fs::path& file);

int glyphs(const fs::path& texts, const fs::path& out) {
    if (int rc = glyphFile(settingsCharacters(texts), out / "glyphs_start.bin")) return rc;
    return glyphFile(charactersToDraw(texts), out / "glyphs.bin");
}

int glyphFile(const std::set<char32_t>& chars, const fs::path& path) {
    const std::vector<char32_t> codes(chars.begin(), chars.end());
    auto fonts = vm::makeSystemFontRasterizer();
    std::vector<vm::GlyphGreys> faces[2];
    for (vm::FontFace face : {vm::FontFace::Gothic, vm::FontFace::Mincho}) {
        for (char32_t c : codes) {
            std::vector<uint32_t> cell(vm::kGlyphCellBytes, 0);
            fonts->render(c, face, cell.data());
            vm::GlyphGreys& g = faces[face == vm::FontFace::Gothic ? 0 : 1].emplace_back();
            for (size_t i = 0; i < cell.size(); ++i) {
                const uint32_t p = cell[i];
                if ((p & 0xFF) * 0x010101u != p) {
                    std::fprintf(stderr, "web_assets: U+%04X is not drawn in greys\n", unsigned(c));
                    return 1;
                }
                g[i] = uint8_t(p & 0xFF);
            }
        }
    }
    std::string why;
    const auto file = vm::writeGlyphAtlas(codes, faces[0], faces[1], &why);
    if (!file) {
        std::fprintf(stderr, "web_assets: %s: %s\n", path.filename().c_str(), why.c_str());
        return 1;
    }
    std::ofstream(path, std::ios::binary) << *file;
    std::printf("web_assets: %s: %zu characters in both faces\n", path.filename().c_str(), chars.size());
    return 0;
}

// The patterns of the start list: one path a line, "*" any name.
std::vector<std::string> startPatterns(const fs::path& list) {
    std::vector<std::string> out;
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line);
    return out;
}

int packs(const fs::path& game, const fs::path& source, const fs::path& out) {
    const fs::path list = source / "backends/web/start_files.txt";
    const std::vector<std::string> first = startPatterns(list);
    if (first.empty()) {
        std::fprintf(stderr, "web_assets: %s names no file\n", list.c_str());
        return 1;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(game)) {
        const fs::path rel = e.path().lexically_relative(game);
        // The window's renders stay out: the page plays the same tunes as its own Opus files.
        if (e.is_regular_file() && rel.has_parent_path() && !rel.generic_string().starts_with("midi/rendered/"))
            files.push_back(rel);
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> paths, contents;
    for (const fs::path& rel : files) {
        paths.push_back(rel.generic_string());
        contents.push_back(readFile(game / rel));
        if (contents.back().size() != fs::file_size(game / rel)) {
            std::fprintf(stderr, "web_assets: cannot read %s\n", (game / rel).c_str());
            return 1;
        }
    }
    std::vector<vm::PackedFile> start, rest, bonus;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& p = paths[i];
        const bool named = std::any_of(first.begin(), first.end(), [&](const std::string& pattern) {
            return ::fnmatch(pattern.c_str(), p.c_str(), FNM_PATHNAME) == 0;
        });
        (p.starts_with("graphic/omake/") ? bonus : named ? start : rest)
            .push_back({p, std::span(reinterpret_cast<const uint8_t*>(contents[i].data()), contents[i].size())});
    }
    if (start.empty() || rest.empty() || bonus.empty()) {
        std::fprintf(stderr, "web_assets: %s holds no game folder (build the assets first)\n", game.c_str());
        return 1;
    }
    for (const auto& [name, pack] :
         {std::pair{"start.pack", &start}, std::pair{"rest.pack", &rest}, std::pair{"bonus.pack", &bonus}}) {
        std::string why;
        const auto bytes = vm::writePack(*pack, &why);
        if (!bytes) {
            std::fprintf(stderr, "web_assets: %s: %s\n", name, why.c_str());
            return 1;
        }
        std::ofstream(out / name, std::ios::binary) << *bytes;
    }
    std::printf("web_assets: %zu files of the game folder packed: %zu to start, %zu bonus portraits\n", files.size(),
                start.size(), bonus.size());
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
    if (int rc = packs(argv[1], argv[2], out)) return rc;
    if (int rc = glyphs(argv[2], out)) return rc;
    return tunes(argv[1], out);
}
