// The game window: one object that owns every surface, table, flag and
// counter of the game. Its procedures keep the names the game was written
// with and are spread over the folders of their subsystems.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/keys.h"
#include "platform/services.h"
#include "graphics/surface.h"
#include "shell/pointer.h"
#include "shell/vocabulary.h"

namespace vm {

struct FontSettingsRead;  // data/settings_files.h

// A failure no procedure traps (a missing picture, tune or glyph file):
// the backend shows the text and ends the program; nothing is written.
struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Game {
public:
    explicit Game(Services svc);
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    Services svc;

    // ---- events the backend delivers (shell/) ----
    void startup();                 // the window's load event
    void shutdown();                // the window's close event
    void repaint();                 // copies Buffer1 to the window
    void onTotalTick();             // tick handler of the main timer
    void onMidiwTick();             // tick handler of the music watch timer
    void onKeyDown(int virtualKey);
    void onKeyUp(int virtualKey);
    // A click or tap at (x, y) of the 731 x 544 picture (shell/pointer.cpp).
    // The backend calls it once per click, on the press; the game itself
    // lets the key go again after the next tick of the main timer.
    void onPointer(int x, int y, PointerButton button);
    // A tick of the main timer would do nothing: a selection screen with no
    // key to take and no click's keys to feed. A backend that can sleep
    // until the next key need not wake for such ticks.
    bool mainTimerIdle() const;

    // Timers as the backend must run them: intervals as the game set them.
    int totalInterval = 100;
    bool timersEnabled = true;
    static constexpr int kMidiwInterval = 1;

    // Every visible child panel, in the fixed z-order they are drawn in.
    std::vector<Surface*> panelsInZOrder();
    std::vector<Surface*> allSurfaces();
    // Bumped by every write to any surface of the set: a presenter composes
    // a new frame only when it has moved.
    uint64_t surfaceChanges = 0;
    std::string stateJson();        // the state dump of headless runs (shell/state_dump.cpp)
    // What the picture shows in words, for a reader beside it (a screen
    // reader): the message window's text, then the choice under the cursor
    // of a selection screen (shell/shown_words.cpp). Not in the state dump.
    std::u32string shownWords() const;
    void trace(const std::string& line) { svc.host.trace(line); }

    // ---- surfaces ----
    Surface Form1, Buffer1, buffer2, sprite, efect;
    Surface msgbx, Msgbx2, Msgbx4, ConfigrationS, Menu_W;
    std::array<Surface, 4> Mode_W;
    std::array<Surface, 3> SubMode_W;
    Surface Garrary_menu1, Garrary_menu2, Choice1;
    std::array<Surface, 6> Thumbnail;
    Surface fontst, FTS, Mode_M, Menu_M, Submenu_M, P_Button, Chr_synth, Dummy_m;

    std::array<Surface*, 37> surfaces{};
    std::array<Surface*, 4> modeWindows{};
    std::array<Surface*, 3> subModeWindows{};
    Surface* thumbnails[2][3]{};
    std::array<Rgb, 8> palette{};
    std::array<int, 3> creditsInterval{}, effectInterval{}, effectSpeed{};
    int viewWidth = 0, viewHeight = 0;

    // ---- tick modes, keys, dispatch (their values: shell/vocabulary.h) ----
    int tickMode = tick::Nothing;
    int keyCode = key::None;
    int keyAnswer = 0;
    int eventNo = 0, switchNo = 0, stepNo = 1, returnStep = 0;

    void 総合(int mode);
    void kwtt();
    void evttr(int n);
    void evttr2(int n);
    void シナリオ処理();
    void シナリオ処理2();
    void シナリオ雑用前(int n);
    void シナリオ復帰();

    // ---- text (text/) ----
    std::vector<char32_t> glyphChars;       // up to 5001 entries, 0 = empty
    int glyphRows = 0, glyphColumns = 0;
    std::unordered_map<char32_t, int> glyphIndex;  // first entry of each character
    char32_t quoteMark = U'\u201D';
    void readGlyphTable();                  // "font\word_t."
    void Fprces(int x, int y, const std::u32string& text, int slot);
    void Message(int column, int row, int noMark);
    void メッセージウインドゥ出現();
    void メッセージウインドゥ消去();
    void Meser();
    void シナリオ進行ボタン(int slot);

    // ---- pictures and effects (graphics/) ----
    int effectKind = 0;
    float effectSize = 0.0f;
    void loadPicture(Surface& s, const std::string& gamePath);  // fatal when missing or damaged
    void grpl(const std::string& path);
    void grpl2(const std::string& path);
    void 背景転送();
    void 画面描き換え();
    void キャラクター立ち絵出現(const std::string& portrait, const std::string& mask, int16_t x, int keep);
    // A new background behind the open effect, the step with which scenes
    // and screen switches bring up their picture: a named tune replaces the
    // music (looping), the picture goes into buffer2, the open effect is set
    // up, and `next` (the effect's own step) runs on the next tick.
    void openBackground(const char* tune, const std::string& picture, int next);
    // The steps that close the picture before the next owner: step `first`
    // sets up the close effect, the next runs it until it is over, the one
    // after ends the scene or switch and calls `next`, which starts what
    // comes after.
    void closeThen(const std::function<void()>& next, int first = 1);
    void 画面エフェクト初期(int kind);
    void 画面エフェクト処理();
    void 画面エフェクト処理2();
    void settleEffect();
    void settleEffectWindow();
    void paintEffectWindow(uint32_t* pixels, size_t pitch, int w, int h);
    struct EffectRect { int x1, y1, x2, y2; };  // both corners included
    static EffectRect effectRect(float size);

    // ---- sound (sound/) ----
    int musicPlaying = 0;
    int musicLoop = 0;
    std::string currentTune;                // for the trace and the state dump
    std::vector<std::string> toldUnplayable;  // tunes and waves the player was told cannot be played
    std::vector<std::string> soundFiles = std::vector<std::string>(10000);
    std::vector<std::string> voiceFiles = std::vector<std::string>(11);
    void Midiplay(const std::string& path, int loop);
    void midistop();
    void Soundpl(int n);
    void voicepl(int n);
    void Soundst();

    // ---- scenes (scenes/) ----
    int waitCount = 0;
    int greetingSeen = 0, episodeSeen = 0;
    void イベント_著作権();
    void イベント_タイトル();
    void イベント_ガブリエル施設長の挨拶();
    void イベント_ガブリエル施設長のAI画像生成講座();
    void イベント_近日公開();
    void イベント_ネタバレ防止();
    void イベント_アンソロジー1();
    void イベント_アンソロジー1_コスプレ();
    void イベント_アンソロジー2();
    void イベント_アンソロジー2_コスプレ();
    void イベント_アンソロジー3();
    void イベント_アンソロジー3_コスプレ();

    // ---- selection screens (menus/) ----
    int selectScreen = 0;
    int menuCursor = 0, submenuCursor = 0, settingsCursor = 0, settingsPage = 0;
    int costumeView = 0, fromMainMenu = 0, keepMenuBackdrop = 0;
    void 選択中();
    void アイテム一覧();
    // The move shared by every selection screen: stop at the limit (the
    // collection buzzes there), else the select sound, erase, move, draw.
    void moveCursor(int& cursor, int step, int limit, bool buzzAtLimit, void (Game::*drawCursor)());
    void メニュー選択カーソル();
    void サブメニュー選択カーソル();
    void 設定カーソル();
    void メニュー前();
    void サブメニュー前();
    void メニュー画面出現(int entry);
    void メニュー画面消去();
    void サブメニュー画面出現(int entry);
    void サブメニュー画面消去();
    void メニュー選択左();
    void メニュー選択右();
    void メニュー選択決定();
    void サブメニュー選択左();
    void サブメニュー選択右();
    void サブメニュー選択決定();
    void メインメニュー復帰();
    void メニュー画面前切り替え();
    void メニュー画面後切り替え();
    void サブメニュー画面前切り替え();
    void サブメニュー画面後切り替え();
    // keepHandEdits: the corrections and the drive of "fontcfg.txt" stay as read.
    void 設定前(bool keepHandEdits = false);
    void 設定上();
    void 設定下();
    void 設定決定();

    // ---- collection (collection/) ----
    int collectionRow = 0, collectionColumn = 0, collectionPage = 0, collectionExit = 0;
    int itemNumbers[2][3]{};
    // comingSoonFlags[row][column][page][view]: -1 coming soon, 0 available
    int comingSoonFlags[2][3][100][2]{};
    void コレクション前();
    void コレクション画面出現();
    void コレクション画面読み込み();
    void コレクション項目書き換え();
    void コレクション画面消去();
    void コレクション選択上();
    void コレクション選択下();
    void コレクション選択左();
    void コレクション選択右();
    void コレクション選択決定();
    void コレクション選択取消();
    void コレクション選択カーソル();
    void コレクション画面前切り替え();
    void コレクション画面後切り替え();
    void イベント_ギャラリー();

    // ---- data and settings files (data/) ----
    // scenarioText[row][column], 301 rows x 15 columns
    std::vector<std::array<std::u32string, 15>> scenarioText =
        std::vector<std::array<std::u32string, 15>>(301);
    int volumeNo = 0;
    int cpuClass = 0;
    int fontChoice = 0, fontOffsetX = 0, fontOffsetY = 0;
    std::u32string bonusDrive;
    std::u32string numberText;
    void メインデータ展開();
    void シナリオデータ();
    void ガブリエルシナリオ();
    void 近日公開設定();
    void 設定ファイル書き込み();
    bool フォント設定読み込み();     // false when the read fails (start-up falls back)
    void フォント設定書き込み();
    bool readProgressFile();         // start-up read of "D_System."; false on failure
    // "fontcfg.txt" read for a start-over; false when it does not read well.
    bool keepHandEditedFontSettings();
    // The player is told once that a tune or a wave sound cannot be played, and why.
    void tellUnplayableOnce(const std::string& gamePath, const std::string& why);
    // One line for the player on why start-up falls back to the settings screen.
    void warnSettingsFallback(const std::string& file, int line, const std::string& why);
    // One line for each value of "fontcfg.txt" out of its range, and the
    // default used instead (withFont: the font's too, else the corrections').
    void warnReplacedFontValues(const FontSettingsRead& r, bool withFont);
    std::u32string 数値TOデータ(int v);                            // two-character code of v
    bool データTO数値(const std::u32string& line, int& out);      // false: the 16-bit decode overflowed
    void 数字変換(int n);                                         // decimal digits into numberText

    // ---- bonus copy (bonus/) ----
    void イベント_ブロマイドコピー();
    void 本ソフトからの対象();
    void おまけファイルコピー(const std::u32string& source, const std::u32string& target);
    std::unique_ptr<BonusFolder> bonusFolder;  // the place of the run in progress

    // ---- credits (credits/) ----
    std::array<std::u32string, 201> creditLines{};
    int creditRow = 0, scrollStep = 0, creditWritePos = 0;
    void クレジット変換(const std::u32string& line, int code);
    void クレジットデータ();
    void スタッフ前切り替え();
    void スタッフ表示初期();
    void スタッフ表示中();
    void scrollTick();
    void settleScroll();
    void settleScrollWindow();
    void paintScrollWindow(uint32_t* pixels, size_t pitch, int w, int h);
    int pendingScroll = 0;  // scroll ticks the surfaces do not show yet
    // The layer is raised for a row to be drawn into its bottom, and the
    // mask and Buffer1 hold their rows there: their rows above are still to
    // be made from the layer (which the row leaves as it is there).
    bool scrollRowsAboveOwed = false;
    // Where each row of the layer has ink (first and last pixel but one),
    // worked out again when the layer changed: a frame of the roll is the
    // background but there.
    struct LayerInk {
        uint64_t version = ~0ull;
        int width = -1;
        std::vector<std::pair<int, int>> spans;
    } layerInk_;
    void findLayerInk(int width);
    void scrollBeforeRow();
    void scrollRaiseLayer(int k);
    void scrollLayRows(int from, int to);
    void スタッフ後切り替え();

    // The choice of the current selection screen under (x, y): the main-menu
    // or submenu tile, the collection cell (3 x row + column) or the settings
    // row, counted as the screen's cursor counts; -1 on none of them, or when
    // no selection screen takes the keys.
    int choiceAt(int x, int y) const;

private:
    void buildSurfaces();
    // Keys as the key events give them; a pointer's keys go through these too.
    void pressKey(int vk);
    void releaseKey(int vk);
    // A click's keys, pressed one per tick of the main timer: each is held
    // until the tick after its press has run, then let go and the next pressed.
    std::vector<int> pointerKeys_;
    int pointerHeld_ = 0;
    void pointerAfterTick();
    // What the roll and the effects owe their surfaces. Asked for the window
    // alone (a frame to show), they make just its picture, or paint it
    // straight into the frame being composed; anything else makes all of it.
    struct OwedWork : DeferredWork {
        using Paint = void (Game::*)(uint32_t*, size_t, int, int);
        OwedWork(Game& game, void (Game::*all)(), void (Game::*window)(), Paint paint)
            : g(game), all_(all), window_(window), paint_(paint) {}
        void settle(const Surface& which) override { (g.*(&which == &g.Form1 ? window_ : all_))(); }
        bool paint(const Surface& which, uint32_t* px, size_t pitch, int w, int h) override {
            if (&which != &g.Form1) return false;
            (g.*paint_)(px, pitch, w, h);
            return true;
        }
        Game& g;
        void (Game::*all_)();
        void (Game::*window_)();
        Paint paint_;
    };
    OwedWork rollWork_{*this, &Game::settleScroll, &Game::settleScrollWindow, &Game::paintScrollWindow};
    OwedWork effectWork_{*this, &Game::settleEffect, &Game::settleEffectWindow, &Game::paintEffectWindow};
    struct EffectFrame {
        bool due = false;
        float size = 0.0f;
        bool rectangle = false;
    } effectFrame_;
};

}  // namespace vm
