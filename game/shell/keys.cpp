// Keys only record a game key code; the next tick consumes it.
#include "shell/game.h"

namespace vm {

// A key of the keyboard or a pad takes over from a click whose keys are
// still being pressed: the player's newest input wins, as between keys.
void Game::onKeyDown(int vk) {
    pointerKeys_.clear();
    pointerHeld_ = 0;
    pressKey(vk);
}

void Game::onKeyUp(int vk) {
    pointerKeys_.clear();
    pointerHeld_ = 0;
    releaseKey(vk);
}

void Game::pressKey(int vk) {
    if (vk == 0) return;
    trace("key down " + std::to_string(vk));
    keyCode = 20;
    switch (vk) {
    case 13: keyCode = 5; break;
    case 37: keyCode = 7; break;
    case 38: keyCode = 2; break;
    case 39: keyCode = 8; break;
    case 40: keyCode = 4; break;
    case 16: keyCode = 6; break;
    default: break;
    }
}

void Game::releaseKey(int vk) {
    trace("key up " + std::to_string(vk));
    keyCode = 0;
}

void Game::kwtt() {
    if (keyCode == 0) return;
    keyAnswer = keyCode == 5 ? 1 : keyCode == 6 ? 2 : -1;
    keyCode = 0;
    ++stepNo;
}

}  // namespace vm
