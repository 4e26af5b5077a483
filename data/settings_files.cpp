// Placeholder bodies until this subsystem lands.
#include "shell/game.h"

namespace vm {

void Game::設定ファイル書き込み() {}
bool Game::フォント設定読み込み() { return false; }
void Game::フォント設定書き込み() {}
bool Game::readProgressFile() { return false; }

}  // namespace vm
