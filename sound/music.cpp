// Placeholder bodies until this subsystem lands.
#include "shell/game.h"

namespace vm {

void Game::Midiplay(const std::string&, int) {}
void Game::midistop() {}
void Game::onMidiwTick() {}

}  // namespace vm
