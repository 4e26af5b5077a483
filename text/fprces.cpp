// Placeholder bodies until this subsystem lands.
#include "shell/game.h"

namespace vm {

void Game::Fprces(int, int, const std::u32string&, int) {}

}  // namespace vm
