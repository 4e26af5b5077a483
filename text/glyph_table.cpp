// Placeholder bodies until this subsystem lands.
#include "shell/game.h"

namespace vm {

void Game::readGlyphTable() {}

}  // namespace vm
