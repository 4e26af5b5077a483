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
    switch (vk) {
    case vk::Enter: keyCode = key::Enter; break;
    case vk::Left: keyCode = key::Left; break;
    case vk::Up: keyCode = key::Up; break;
    case vk::Right: keyCode = key::Right; break;
    case vk::Down: keyCode = key::Down; break;
    case vk::Shift: keyCode = key::Shift; break;
    default: keyCode = key::Other; break;
    }
}

void Game::releaseKey(int vk) {
    trace("key up " + std::to_string(vk));
    keyCode = key::None;
}

void Game::kwtt() {
    if (keyCode == key::None) return;
    keyAnswer = keyCode == key::Enter ? 1 : keyCode == key::Shift ? 2 : -1;
    keyCode = key::None;
    ++stepNo;
}

}  // namespace vm
