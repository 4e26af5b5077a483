// The tick modes: one step of the current owner per firing of the main timer.
#include "shell/game.h"

namespace vm {

void Game::総合(int mode) {
    tickMode = mode;
    totalInterval = mode == tick::Credits ? creditsInterval[size_t(cpuClass)] : 50;
    trace("mode " + std::to_string(mode) + " interval " + std::to_string(totalInterval));
}

void Game::onTotalTick() {
    switch (tickMode) {  // read once; a step that changes it takes effect next tick
    case tick::Selecting: 選択中(); break;
    case tick::Scene: シナリオ処理(); break;
    case tick::Switch: シナリオ処理2(); break;
    case tick::Credits: スタッフ表示中(); break;
    default: break;
    }
    pointerAfterTick();
}

bool Game::mainTimerIdle() const { return tickMode == tick::Selecting && keyCode == key::None && pointerHeld_ == 0; }

}  // namespace vm
