// The tick modes: one step of the current owner per firing of the main timer.
#include "shell/game.h"

namespace vm {

void Game::総合(int mode) {
    tickMode = mode;
    totalInterval = mode == 7 ? creditsInterval[size_t(cpuClass)] : 50;
    trace("mode " + std::to_string(mode) + " interval " + std::to_string(totalInterval));
}

void Game::onTotalTick() {
    switch (tickMode) {  // read once; a step that changes it takes effect next tick
    case 3: 選択中(); break;
    case 4: シナリオ処理(); break;
    case 6: シナリオ処理2(); break;
    case 7: スタッフ表示中(); break;
    default: break;
    }
    pointerAfterTick();
}

bool Game::mainTimerIdle() const { return tickMode == 3 && keyCode == 0 && pointerHeld_ == 0; }

}  // namespace vm
