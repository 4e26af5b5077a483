// The window object: its surfaces, start-up, shutdown and repaint.
#include "shell/game.h"

#include "formats/utf8.h"

namespace vm {

namespace {
constexpr Rgb kMenuText{0, 0, 0};  // the standard scheme's menu-text colour

void placePanel(Surface& s, int left, int top, int outerW, int outerH, Rgb bg = kMenuText) {
    s.left = left;
    s.top = top;
    s.background = bg;
    s.setOuterSize(outerW, outerH);
}
}  // namespace

Game::Game(Services services) : svc(services) {}

void Game::buildSurfaces() {
    auto off = [](Surface& s, const char* name, int w, int h) {
        s = Surface(name, SurfaceKind::Offscreen, w, h);
    };
    Form1 = Surface("Form1", SurfaceKind::Window, kClientWidth, kClientHeight);
    Form1.visible = true;
    for (Surface* s : {&Buffer1, &buffer2, &sprite, &efect}) *s = Surface("", SurfaceKind::Offscreen, 785, 587);
    Buffer1.name = "Buffer1"; buffer2.name = "buffer2"; sprite.name = "sprite"; efect.name = "efect";
    off(fontst, "fontst", 32, 32);
    fontst.font = FontFace::Mincho;
    for (auto [s, name] : {std::pair{&FTS, "FTS"}, {&Mode_M, "Mode_M"}, {&Menu_M, "Menu_M"},
                           {&Submenu_M, "Submenu_M"}, {&P_Button, "P_Button"}, {&Chr_synth, "Chr_synth"},
                           {&Dummy_m, "Dummy_m"}}) {
        off(*s, name, 0, 0);
        s->autoSize = true;
    }
    auto panel = [](Surface& s, std::string name) { s = Surface(std::move(name), SurfaceKind::Panel, 0, 0); };
    panel(msgbx, "msgbx"); panel(Msgbx2, "Msgbx2"); panel(Msgbx4, "Msgbx4");
    panel(ConfigrationS, "ConfigrationS"); panel(Menu_W, "Menu_W");
    panel(Garrary_menu1, "Garrary_menu1"); panel(Garrary_menu2, "Garrary_menu2"); panel(Choice1, "Choice1");
    for (int i = 0; i < 4; ++i) panel(Mode_W[size_t(i)], "Mode_W" + std::to_string(i + 1));
    for (int i = 0; i < 3; ++i) panel(SubMode_W[size_t(i)], "SubMode_W" + std::to_string(i + 1));
    for (int i = 0; i < 6; ++i) panel(Thumbnail[size_t(i)], "Thumbnail" + std::to_string(i + 1));
    Garrary_menu1.autoSize = Garrary_menu2.autoSize = Choice1.autoSize = true;
    for (Surface* s : allSurfaces()) s->countChangesIn(&surfaceChanges);
}

std::vector<Surface*> Game::allSurfaces() {
    std::vector<Surface*> all = {&Form1, &Buffer1, &buffer2, &sprite, &efect, &msgbx, &Msgbx2, &Msgbx4,
                                 &ConfigrationS, &Menu_W, &Garrary_menu1, &Garrary_menu2, &Choice1, &fontst,
                                 &FTS, &Mode_M, &Menu_M, &Submenu_M, &P_Button, &Chr_synth, &Dummy_m};
    for (auto& s : Mode_W) all.push_back(&s);
    for (auto& s : SubMode_W) all.push_back(&s);
    for (auto& s : Thumbnail) all.push_back(&s);
    return all;
}

void Game::startup() {
    // Whether another instance runs, and where the window opens, are the
    // backend's to settle before this.
    buildSurfaces();
    // The text palette.
    palette = {Rgb{64, 64, 64}, {0, 0, 255}, {255, 0, 0}, {255, 0, 255},
               {0, 255, 0},     {0, 255, 255}, {255, 255, 0}, {255, 255, 255}};
    // The start-up pictures.
    loadPicture(FTS, "font\\font.");
    loadPicture(Mode_M, "charact\\mode.dsg");
    loadPicture(Menu_M, "charact\\menu.dsg");
    loadPicture(P_Button, "charact\\button.dsg");
    loadPicture(Submenu_M, "charact\\submode.dsg");
    // The surface tables.
    surfaces.fill(&Dummy_m);
    surfaces[0] = &msgbx; surfaces[1] = &Msgbx2; surfaces[2] = &Msgbx4; surfaces[6] = &sprite;
    surfaces[7] = &Form1; surfaces[8] = &Buffer1; surfaces[12] = &buffer2; surfaces[13] = &efect;
    surfaces[22] = &ConfigrationS; surfaces[27] = &Chr_synth;
    for (int i = 0; i < 6; ++i) surfaces[size_t(30 + i)] = &Thumbnail[size_t(i)];
    for (int i = 0; i < 4; ++i) modeWindows[size_t(i)] = &Mode_W[size_t(i)];
    for (int i = 0; i < 3; ++i) subModeWindows[size_t(i)] = &SubMode_W[size_t(i)];
    // Positions and sizes.
    placePanel(msgbx, 8, 397, 712, 138);
    placePanel(Msgbx2, 8, 8, 712, 138);
    placePanel(Msgbx4, 112, 24, 612, 68);
    placePanel(ConfigrationS, 160, 216, 416, 100, Rgb{0, 0, 0});
    placePanel(Menu_W, 248, 16, 260, 100);
    const int modeLeft[4] = {40, 216, 384, 560};
    for (int i = 0; i < 4; ++i) placePanel(Mode_W[size_t(i)], modeLeft[i], 176, 132, 196);
    for (int i = 0; i < 3; ++i) placePanel(SubMode_W[size_t(i)], 127 + 176 * i, 176, 132, 196);
    placePanel(Garrary_menu1, 256, 32, 244, 68);
    placePanel(Garrary_menu2, 256, 32, 244, 68);
    placePanel(Choice1, 72, 448, 604, 52);
    const int thumbLeft[3] = {72, 288, 512};
    for (int i = 0; i < 6; ++i) placePanel(Thumbnail[size_t(i)], thumbLeft[i % 3], i < 3 ? 136 : 280, 164, 124);
    // The collection's thumbnails, row by row.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) thumbnails[r][c] = &Thumbnail[size_t(r * 3 + c)];
    // Where the bonus pictures go until the font settings say otherwise.
    bonusDrive.assign(1, U'A');
    // Pen mixes and persistent images.
    for (Surface* s : surfaces) { s->penMix = PenMix::MaskPen; s->persistent = true; }
    for (Surface* s : modeWindows) { s->penMix = PenMix::MaskPen; s->persistent = true; }
    for (Surface* s : subModeWindows) { s->penMix = PenMix::MaskPen; s->persistent = true; }
    Form1.persistent = false;
    efect.penMix = PenMix::CopyPen;
    // The closing quotation mark of the system faces, and the picture area.
    quoteMark = U'\u201D';
    viewWidth = 736;
    viewHeight = 544;
    // The glyph table.
    readGlyphTable();
    // The built-in data tables.
    メインデータ展開();
    // The speed classes' timing tables.
    creditsInterval = {15, 15, 30};
    effectInterval = {1, 1, 10};
    effectSpeed = {7, 7, 1};
    // Progress, until the progress file says otherwise.
    greetingSeen = 0;
    episodeSeen = 0;
    // Where the settings and progress are kept, told before anything is
    // asked: no place at all ends the game here.
    const DataFolderNotice folder = svc.files.settleDataFolder();
    if (!folder.fatal.empty()) throw FatalError(folder.fatal);
    for (const std::string& note : folder.notes) svc.host.warn(note);
    // A write of the settings cut short (the game killed, the power gone)
    // leaves its temporary file beside them, and nothing else removes it.
    for (const std::string& left : svc.files.removeLeftoverTemporaries()) trace("removed leftover " + tracedPath(left));
    // Settings and progress; any failure, or a speed class out of range,
    // opens the settings screen, which starts the rights screen once answered.
    const bool progressRead = readProgressFile();
    const bool fontRead = progressRead && フォント設定読み込み();
    bool ok = fontRead;
    if (ok && (cpuClass < 0 || cpuClass > 2)) {
        warnSettingsFallback("D_System.", 1, "speed class " + std::to_string(cpuClass) + ", not 0 to 2");
        ok = false;
    }
    if (ok) {
        trace("startup settings read");
        evttr(scene::Rights);
    } else {
        // Starting over (no progress file, or one that cannot be read) keeps
        // what the player set by hand in a font settings file that reads
        // well; a speed class out of range resets the corrections as ever.
        const bool keep = !progressRead && keepHandEditedFontSettings();
        trace("startup settings fallback");
        設定前(keep);
    }
}

void Game::shutdown() {
    midistop();
    Soundst();
    timersEnabled = false;
    trace("shutdown");
}

void Game::repaint() { blt(Form1, 0, 0, 800, 544, Buffer1, 0, 0, Rop::SrcCopy); }

std::vector<Surface*> Game::panelsInZOrder() {
    std::vector<Surface*> all = {&Menu_W};
    for (auto& s : Mode_W) all.push_back(&s);
    for (auto& s : SubMode_W) all.push_back(&s);
    all.push_back(&Garrary_menu1);
    all.push_back(&Garrary_menu2);
    for (auto& s : Thumbnail) all.push_back(&s);
    all.push_back(&Choice1);
    all.push_back(&ConfigrationS);
    all.push_back(&Msgbx4);
    all.push_back(&Msgbx2);
    all.push_back(&msgbx);
    std::vector<Surface*> shown;
    for (Surface* s : all)
        if (s->visible) shown.push_back(s);
    return shown;
}

}  // namespace vm
