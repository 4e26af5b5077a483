// Placeholder bodies until this subsystem lands.
#include "shell/game.h"

namespace vm {

void Game::メインデータ展開() {}
void Game::シナリオデータ() {}
void Game::ガブリエルシナリオ() {}
void Game::近日公開設定() {}

}  // namespace vm
