// The anthology: three episodes, each in a normal version (texts in column 1)
// and a costume version (column 2). Every episode ends with the end caption
// over "midi\fin.dsm", closes the picture, marks an episode as seen (the
// progress file is rewritten the first time only) and goes back to the
// collection screen, telling it which view to open.
#include <functional>

#include "scenes/steps.h"

namespace vm {

namespace {

constexpr const char* kFanfare = "midi\\fin.dsm";
constexpr const char* kCaptive1 = "graphic\\event\\captive1.dsj";
constexpr const char* kCaptive2 = "graphic\\event\\captive2.dsj";
constexpr const char* kCaptive3 = "graphic\\event\\captive3.dsj";
constexpr const char* kGoblin = "graphic\\event\\gobline1.dsj";
constexpr const char* kGoblinTune = "midi\\Gobrine.dsm";
constexpr const char* kMorning = "midi\\Morning.dsm";

// The last step of every episode.
void backToCollection(Game& g, SceneSteps& s, int costume) {
    g.総合(tick::Nothing);
    s.markProgress(g.episodeSeen);
    g.costumeView = costume;
    g.evttr2(sw::IntoCollection);
}

// The first texts of episodes 2 and 3, over a black picture area and in
// silence: the first picture opens only after they have been read.
void blankOpening(Game& g, int row) {
    g.midistop();
    g.grpl2("");
    g.メッセージウインドゥ出現();
    g.Message(1, row, 0);
    g.stepNo = 4;
}

// A change of background in six steps from `first`: wait for the key, hide
// the message window and close the picture, open the new picture with its
// tune (nullptr: the music goes on), then `back`, a return or a jump.
bool backgroundChange(Game& g, int first, const char* tune, const char* picture, const std::function<void()>& back) {
    switch (g.stepNo - first) {
    case 0: g.kwtt(); return true;
    case 1: g.メッセージウインドゥ消去(); return true;
    case 2: g.画面エフェクト処理(); return true;
    case 3: g.openBackground(tune, picture, first + 4); return true;
    case 4: g.画面エフェクト処理(); return true;
    case 5: back(); return true;
    default: return false;
    }
}

// The costume versions: one picture, five texts of column 2 from firstRow,
// the end caption in row 5.
void costumeEpisode(Game& g, const char* tune, const char* picture, int firstRow) {
    SceneSteps s(g);
    if (s.waits(4, 12)) return;
    if (s.texts(5, 11, 2, firstRow + 1)) return;
    switch (g.stepNo) {
    case 1: g.openBackground(tune, picture, 2); break;
    case 2: g.画面エフェクト処理(); break;
    case 3: s.firstText(2, firstRow, 4); break;
    case 13: s.endCaption(kFanfare, 2, 5, 14); break;
    case 14: s.keyOrMusicEnd(15); break;
    case 15: g.メッセージウインドゥ消去(); break;
    case 16: g.画面エフェクト処理(); break;
    case 17: backToCollection(g, s, 1); break;
    default: break;
    }
}

}  // namespace

// Episode 1 (scene 7): rows 0 to 19 over one picture; its opening is a side
// sequence entered from step 1.
void Game::イベント_アンソロジー1() {
    SceneSteps s(*this);
    if (s.waits(3, 41)) return;
    if (s.texts(4, 40, 1, 1)) return;
    switch (stepNo) {
    case 1: シナリオ雑用前(100); break;
    case 100: openBackground("midi\\Devastated.dsm", kCaptive1, 101); break;
    case 101: 画面エフェクト処理(); break;
    case 102: シナリオ復帰(); break;
    case 2: s.firstText(1, 0, 3); break;
    case 42: s.endCaption(kFanfare, 1, 20, 43); break;
    case 43: s.keyOrMusicEnd(44); break;
    case 44: メッセージウインドゥ消去(); break;
    case 45: 画面エフェクト処理(); break;
    case 46: backToCollection(*this, s, 0); break;
    default: break;
    }
}

void Game::イベント_アンソロジー1_コスプレ() {
    costumeEpisode(*this, "midi\\Alone.dsm", "graphic\\event\\captive1_costume.dsj", 0);
}

// Episode 2 (scene 9): rows 21 to 62. Two texts on a black screen, then the
// goblin picture with its tune, then the second picture with the tune going
// on; the last two texts are read without music. Its side sequences are
// entered and left by plain jumps.
void Game::イベント_アンソロジー2() {
    SceneSteps s(*this);
    if (s.texts(7, 29, 1, 23)) return;
    if (s.waits(8, 28)) return;
    if (s.texts(31, 81, 1, 35)) return;
    if (s.waits(32, 82)) return;
    if (backgroundChange(*this, 110, nullptr, kCaptive2, [this] { stepNo = 31; })) return;  // the goblin tune goes on
    switch (stepNo) {
    case 1: blankOpening(*this, 21); break;
    case 4: kwtt(); break;
    case 5: Message(1, 22, 0); break;
    case 6: stepNo = 100; break;
    case 100: kwtt(); break;
    case 101:  // the black screen needs no close: the open set-up replaces it
        メッセージウインドゥ消去();
        Midiplay(kGoblinTune, 1);
        grpl(kGoblin);
        画面エフェクト初期(1);
        stepNo = 102;
        break;
    case 102: 画面エフェクト処理(); break;
    case 103: stepNo = 7; break;
    case 30: stepNo = 110; break;
    case 83:
        midistop();
        Message(1, 61, 0);
        break;
    case 84: kwtt(); break;
    case 85: Message(1, 62, 0); break;
    case 86: kwtt(); break;
    case 87:  // the music was stopped at step 83
        Midiplay(kFanfare, 0);
        Message(1, 20, 1);
        stepNo = 88;
        break;
    case 88: s.keyOrMusicEnd(89); break;
    case 89: メッセージウインドゥ消去(); break;
    case 90: 画面エフェクト処理(); break;
    case 91: backToCollection(*this, s, 0); break;
    default: break;
    }
}

void Game::イベント_アンソロジー2_コスプレ() {
    costumeEpisode(*this, "midi\\exercises.dsm", "graphic\\event\\captive2_costume.dsj", 6);
}

// Episode 3 (scene 11): rows 63 to 77. Two texts on a black screen, then
// four changes of background in side sequences (the third picture, the
// goblin picture, the third picture again, black) with their tunes; row 77
// is read on the black picture with the morning tune still playing.
void Game::イベント_アンソロジー3() {
    SceneSteps s(*this);
    if (s.texts(9, 23, 1, 66)) return;
    if (s.waits(10, 22)) return;
    if (s.texts(25, 29, 1, 74)) return;
    if (s.waits(26, 28)) return;
    if (backgroundChange(*this, 110, kGoblinTune, kGoblin, [this] { シナリオ復帰(); })) return;
    if (backgroundChange(*this, 120, kMorning, kCaptive3, [this] { シナリオ復帰(); })) return;
    switch (stepNo) {
    case 1: blankOpening(*this, 63); break;
    case 4: kwtt(); break;
    case 5: Message(1, 64, 0); break;
    case 6: シナリオ雑用前(100); break;
    case 100: kwtt(); break;
    case 101:  // the black screen needs no close: the open set-up replaces it
        メッセージウインドゥ消去();
        Midiplay(kMorning, 1);
        grpl(kCaptive3);
        画面エフェクト初期(1);
        stepNo = 102;
        break;
    case 102: 画面エフェクト処理(); break;
    case 103: シナリオ復帰(); break;
    case 7: Message(1, 65, 0); break;
    case 8: シナリオ雑用前(110); break;
    case 24: シナリオ雑用前(120); break;
    case 30: シナリオ雑用前(130); break;
    case 130: kwtt(); break;
    case 131: メッセージウインドゥ消去(); break;
    case 132: 画面エフェクト処理(); break;
    case 133:  // black, and the morning tune goes on
        grpl2("");
        シナリオ復帰();
        break;
    case 31: Message(1, 77, 0); break;
    case 32: kwtt(); break;
    case 33: s.endCaption(kFanfare, 1, 20, 34); break;
    case 34: s.keyOrMusicEnd(35); break;
    case 35: メッセージウインドゥ消去(); break;
    case 36: 画面エフェクト処理(); break;
    case 37: backToCollection(*this, s, 0); break;
    default: break;
    }
}

// The third costume item is the second one's scene in every step, picture,
// tune and text (the collection offers it as coming soon).
void Game::イベント_アンソロジー3_コスプレ() {
    costumeEpisode(*this, "midi\\exercises.dsm", "graphic\\event\\captive2_costume.dsj", 6);
}

}  // namespace vm
