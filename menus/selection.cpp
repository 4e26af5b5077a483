// Placeholder bodies until this subsystem lands.
#include "shell/game.h"

namespace vm {

void Game::選択中() {}
void Game::アイテム一覧() {}
void Game::メニュー選択カーソル() {}
void Game::サブメニュー選択カーソル() {}
void Game::設定カーソル() {}

}  // namespace vm
