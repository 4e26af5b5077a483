// The message window: one scenario text at a time, drawn whole, with the
// advance mark in its lower right corner.
#include "shell/game.h"

namespace vm {

void Game::Message(int column, int row, int noMark) {
    trace("message " + std::to_string(column) + " " + std::to_string(row));
    if (!msgbx.visible) メッセージウインドゥ出現();
    msgbx.clear();
    // An address outside the table shows an empty window rather than whatever lies beyond it.
    static const std::u32string kNoText;
    const bool inTable = row >= 0 && row < int(scenarioText.size()) && column >= 0 && column < 15;
    Fprces(0, 0, inTable ? scenarioText[size_t(row)][size_t(column)] : kNoText, 0);
    if (noMark == 0) シナリオ進行ボタン(0);
    ++stepNo;
}

void Game::メッセージウインドゥ出現() {
    msgbx.clear();
    msgbx.show();
}

void Game::メッセージウインドゥ消去() {
    Meser();
    msgbx.hide();
    画面エフェクト初期(2);
}

void Game::Meser() {
    msgbx.clear();
    Msgbx4.clear();  // the spare message surface of slot 2
    ++stepNo;
}

void Game::シナリオ進行ボタン(int slot) {
    if (slot < 0 || slot >= int(surfaces.size()) || !surfaces[size_t(slot)]) return;
    Surface& s = *surfaces[size_t(slot)];
    blt(s, s.width() - 32, s.height() - 32, 32, 32, P_Button, 0, 0, Rop::SrcCopy);
}

}  // namespace vm
