// The step vocabulary of the scenes. A scene is called once per tick, looks
// at `stepNo` and runs the one step with that number; this helper lets the
// step tables be written the way they read:
//
//     SceneSteps s(*this);                      // traces "step EVENT STEP"
//     if (s.waits(4, 30)) return;               // 4, 6, ... 30: wait for a key
//     if (s.texts(5, 29, 0, 1)) return;         // 5, 7, ... 29: rows 1, 2, ...
//     switch (stepNo) { case 31: ... }          // the steps of their own
//
// Every action keeps the step rules of the game: `Message`, `grpl`, `grpl2`
// and the message-window hide add 1 to `stepNo` themselves, `kwtt` adds 1
// when it takes a key, the effect tick adds 1 on the tick after the effect;
// a step that calls several of them, or must go elsewhere, sets `stepNo`
// at its end and that assignment wins.
#pragma once
#include <initializer_list>
#include <string>

#include "shell/game.h"

namespace vm {

class SceneSteps {
public:
    explicit SceneSteps(Game& g) : g_(g) {
        g_.trace("step " + std::to_string(g_.eventNo) + " " + std::to_string(g_.stepNo));
    }

    int step() const { return g_.stepNo; }

    // Steps first, first + 2, ... last: wait for a key (`kwtt`).
    bool waits(int first, int last) {
        if (!every2(first, last)) return false;
        g_.kwtt();
        return true;
    }

    // Steps first, first + 2, ... last: show rows firstRow, firstRow + 1, ...
    // of `column`, each with the advance mark.
    bool texts(int first, int last, int column, int firstRow) {
        if (!every2(first, last)) return false;
        g_.Message(column, firstRow + (g_.stepNo - first) / 2, 0);
        return true;
    }

    // Steps first, first + 2, ...: show the listed rows of `column` in turn,
    // each with the advance mark.
    bool texts(int first, int column, std::initializer_list<int> rows) {
        const int last = first + 2 * (int(rows.size()) - 1);
        if (!every2(first, last)) return false;
        g_.Message(column, rows.begin()[(g_.stepNo - first) / 2], 0);
        return true;
    }

    // The first text of a scene in a freshly shown message window.
    void firstText(int column, int row, int next) {
        g_.メッセージウインドゥ出現();
        g_.Message(column, row, 0);
        g_.stepNo = next;
    }

    // The end caption over the ending music, which plays once.
    void endCaption(const char* fanfare, int column, int row, int next) {
        g_.midistop();
        g_.Midiplay(fanfare, 0);
        g_.Message(column, row, 1);
        g_.stepNo = next;
    }

    // Waits for a key or for the end of the music; the key is not taken, so
    // a key still held reaches the next screen.
    void keyOrMusicEnd(int next) {
        if (g_.keyCode == key::None && g_.musicPlaying != 0) return;
        g_.midistop();
        g_.stepNo = next;
    }

    // The first time only: set the flag and rewrite the progress file.
    void markProgress(int& flag) {
        if (flag != 0) return;
        flag = 1;
        g_.設定ファイル書き込み();
    }

private:
    bool every2(int first, int last) const {
        const int s = g_.stepNo;
        return s >= first && s <= last && (s - first) % 2 == 0;
    }

    Game& g_;
};

}  // namespace vm
