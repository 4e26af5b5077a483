// Placeholder bodies until this subsystem lands.
#include "shell/game.h"

namespace vm {

void Game::イベント_ガブリエル施設長の挨拶() {}
void Game::イベント_ガブリエル施設長のAI画像生成講座() {}
void Game::イベント_近日公開() {}
void Game::イベント_ネタバレ防止() {}

}  // namespace vm
