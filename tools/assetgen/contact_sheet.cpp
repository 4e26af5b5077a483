// One PNG with every generated picture of the game folder, labelled, and the
// director composed on his office the way the game does it (AND, then XOR).
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/assetgen/canvas.h"
#include "tools/assetgen/find_font.h"

namespace {

// Converting to RGB24 first lets the loop assume three bytes per pixel in red, green, blue order,
// whatever the file held. Alpha is set to 1, so transparency in the file is dropped. On failure it
// returns false before touching out, which keeps its old content.
bool load(const std::string& path, ag::Canvas& out) {
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) return false;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(s);
    if (!c) return false;
    out = ag::Canvas(c->w, c->h);
    for (int y = 0; y < c->h; ++y)
        for (int x = 0; x < c->w; ++x) {
            // Rows are stepped by pitch, since SDL may pad a row beyond w * 3 bytes.
            const uint8_t* p = static_cast<const uint8_t*>(c->pixels) + y * c->pitch + x * 3;
            size_t i = size_t(y) * c->w + x;
            out.r[i] = p[0] / 255.f, out.g[i] = p[1] / 255.f, out.b[i] = p[2] / 255.f, out.a[i] = 1;
        }
    SDL_FreeSurface(c);
    return true;
}

}  // namespace

// Returns 1 only if the sheet cannot be written; a picture that fails to load just leaves its cell
// empty.
int contactSheet(const std::string& game, const std::string& outPath) {
    // Names starting with an asterisk are composed in the loop below; the rest are paths relative
    // to the game folder. List order decides the cell.
    std::vector<std::string> files = {
        "graphic/event/author.dsg", "graphic/event/title.dsj", "graphic/background/Office.dsg",
        "graphic/background/menu.dsj", "graphic/background/Library.dsj", "graphic/background/Station.dsj",
        "graphic/event/captive1.dsj", "graphic/event/captive1_costume.dsj", "graphic/event/gobline1.dsj",
        "graphic/event/captive2.dsj", "graphic/event/captive2_costume.dsj", "graphic/event/captive3.dsj",
        "*office+portrait", "charact/Gabe_1.dsg", "charact/Gabe_1m.dsg", "charact/mode.dsg", "*mode negative",
        "charact/submode.dsg", "charact/menu.dsg", "charact/button.dsg", "charact/Choice.dsg", "charact/Choice2.dsg",
        "charact/gararry1.dsg", "charact/gararry2.dsg", "font/font"};
    for (int i = 1; i <= 18; ++i) files.push_back("graphic/omake/Captive" + std::to_string(i) + ".dsz");
    const int cellW = 368, cellH = 300, cols = 6;
    // Rounds up so a partly filled last row still gets space: 43 entries give (43 + 5) / 6 = 8
    // rows.
    int rows = int((files.size() + cols - 1) / cols);
    ag::Canvas sheet(cols * cellW, rows * cellH);
    sheet.fill(ag::rgb(40, 40, 48));
    ag::Font font(ag::findFontFile("M PLUS 1", "Medium", "fonts-mplus"));
    for (size_t k = 0; k < files.size(); ++k) {
        ag::Canvas pic(1, 1);
        std::string f = files[k];
        if (f == "*office+portrait") {
            ag::Canvas bg(1, 1), por(1, 1), mask(1, 1);
            if (!load(game + "/graphic/background/Office.dsg", bg) || !load(game + "/charact/Gabe_1.dsg", por) ||
                !load(game + "/charact/Gabe_1m.dsg", mask))
                continue;
            // Centres the mask across 736 pixels with its bottom edge at 544.
            int x0 = (736 - mask.w) / 2, y0 = 544 - mask.h;
            for (int y = 0; y < mask.h; ++y)
                for (int x = 0; x < mask.w; ++x) {
                    int X = x0 + x, Y = y0 + y;
                    if (X < 0 || Y < 0 || X >= bg.w || Y >= bg.h) continue;
                    // One index serves both mask and portrait, so the two must have the same
                    // dimensions.
                    size_t d = size_t(Y) * bg.w + X, s = size_t(y) * mask.w + x;
                    // Adding 0.5 before truncating brings each loaded value back to its exact
                    // byte, which the bitwise steps need.
                    auto to8 = [](float v) { return int(std::clamp(v * 255.f + 0.5f, 0.f, 255.f)); };
                    // A mask of 255 with portrait 0 keeps the background (200 stays 200); a mask
                    // of 0 gives the portrait's own value.
                    int r = (to8(bg.r[d]) & to8(mask.r[s])) ^ to8(por.r[s]);
                    int g = (to8(bg.g[d]) & to8(mask.g[s])) ^ to8(por.g[s]);
                    int b = (to8(bg.b[d]) & to8(mask.b[s])) ^ to8(por.b[s]);
                    bg.r[d] = r / 255.f, bg.g[d] = g / 255.f, bg.b[d] = b / 255.f;
                }
            pic = bg;
        } else if (f == "*mode negative") {
            if (!load(game + "/charact/mode.dsg", pic)) continue;
            pic.apply([](int, int, ag::Col& c) { c = ag::Col{1 - c.r, 1 - c.g, 1 - c.b}; });
        } else if (!load(game + "/" + f, pic)) {
            std::fprintf(stderr, "contact sheet: cannot read %s\n", f.c_str());
            continue;
        }
        // The cap of 1 prevents enlarging. A 704 x 260 picture gets min(1, 352/704, 260/260) = 0.5
        // and is drawn at 352 x 130.
        float scale = std::min({1.f, float(cellW - 16) / pic.w, float(cellH - 40) / pic.h});
        // At least one pixel each way, even for very thin pictures.
        int w = std::max(1, int(pic.w * scale)), h = std::max(1, int(pic.h * scale));
        ag::Canvas small = scale < 1 ? pic.scaled(w, h) : pic;
        int cx = int(k % cols) * cellW, cy = int(k / cols) * cellH;
        sheet.draw(small, cx + (cellW - w) / 2, cy + 8 + (cellH - 40 - h) / 2);
        ag::TextStyle st;
        st.px = 15;
        st.fill = ag::rgb(220, 220, 230);
        ag::drawText(sheet, font, ag::utf32(f), float(cx + cellW / 2), float(cy + cellH - 12), st, ag::Align::Centre);
    }
    if (!ag::savePng(sheet, outPath)) {
        std::fprintf(stderr, "contact sheet: cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("contact sheet: %s\n", outPath.c_str());
    return 0;
}
