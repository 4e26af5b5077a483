// Placeholder bodies until this subsystem lands.
#include "shell/game.h"

namespace vm {

void Game::イベント_ブロマイドコピー() {}
void Game::本ソフトからの対象() {}
void Game::おまけファイルコピー(const std::u32string&, const std::u32string&) {}

}  // namespace vm
