// Placeholder bodies until this subsystem lands.
#include "shell/game.h"

namespace vm {

void Game::Soundpl(int) {}
void Game::voicepl(int) {}
void Game::Soundst() {}

}  // namespace vm
