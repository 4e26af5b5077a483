// Placeholder bodies until this subsystem lands.
#include "shell/game.h"

namespace vm {

void Game::イベント_著作権() {}
void Game::イベント_タイトル() {}

}  // namespace vm
