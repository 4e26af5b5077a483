// Placeholder bodies until this subsystem lands.
#include "shell/game.h"

namespace vm {

// With empty bodies, these calls return at once and leave eventNo, stepNo and tickMode as they
// were, so no step advances from here.
void Game::コレクション前() {}
void Game::コレクション画面出現() {}
void Game::コレクション画面読み込み() {}
void Game::コレクション項目書き換え() {}
void Game::コレクション画面消去() {}
void Game::コレクション選択上() {}
void Game::コレクション選択下() {}
void Game::コレクション選択左() {}
void Game::コレクション選択右() {}
void Game::コレクション選択決定() {}
void Game::コレクション選択取消() {}
void Game::コレクション選択カーソル() {}
void Game::コレクション画面前切り替え() {}
void Game::コレクション画面後切り替え() {}
void Game::イベント_ギャラリー() {}

}  // namespace vm
