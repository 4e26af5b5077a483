// The collection: a 2 x 3 grid of episodes in the normal or the costume
// view, and the three screen switches around it.
#include "shell/game.h"

namespace vm {

namespace {

constexpr int kCellWidth = 160, kCellHeight = 120;

// The scene an available cell starts: item number 1..3, view 0 or 1.
// 0 for an item this volume has no scene for.
int sceneOfItem(int item, int view) {
    if (item < 1 || item > 3) return 0;
    // Each episode's costume version is the scene after it.
    return scene::Anthology1 + 2 * (item - 1) + (view == 1 ? 1 : 0);
}

}  // namespace

void Game::コレクション前() {
    collectionExit = 0;
    コレクション画面出現();
    selectScreen = screen::Collection;
    アイテム一覧();  // the highlight goes on the first cell
    総合(tick::Selecting);
}

void Game::コレクション画面出現() {
    コレクション画面読み込み();
    if (costumeView == 1) Garrary_menu2.show();
    else Garrary_menu1.show();
    Choice1.show();
    for (Surface& cell : Thumbnail) cell.show();
}

void Game::コレクション画面読み込み() {
    for (Surface& cell : Thumbnail) cell.clear();
    Garrary_menu1.clear();
    Garrary_menu2.clear();
    Choice1.clear();
    // Read from disk on every opening.
    loadPicture(Garrary_menu1, "charact\\gararry1.dsg");
    loadPicture(Garrary_menu2, "charact\\gararry2.dsg");
    loadPicture(Choice1, "charact\\Choice.dsg");
    コレクション項目書き換え();
}

void Game::コレクション項目書き換え() {
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) itemNumbers[r][c] = 6 * collectionPage + 1 + 3 * r + c;
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            thumbnails[r][c]->clear();
            const int y = (kCellHeight - 32) / 2;
            std::u32string text;
            int x = 0;
            if (comingSoonFlags[r][c][collectionPage][costumeView] == -1) {
                text = U"Ｃ2近日公開！";
                x = (kCellWidth - 160) / 2;  // five glyphs fill the cell
            } else {
                // The number with a blank where a sign would go.
                for (char ch : " " + std::to_string(itemNumbers[r][c])) text.push_back(char32_t(ch));
                x = (kCellWidth - 32 * int(text.size())) / 2;
            }
            Fprces(x, y, text, 30 + 3 * r + c);
        }
    }
}

void Game::コレクション画面消去() {
    for (Surface& cell : Thumbnail) cell.hide();
    Garrary_menu1.hide();
    Garrary_menu2.hide();
    Choice1.hide();
}

void Game::コレクション選択カーソル() {
    if (collectionRow < 0 || collectionRow > 1 || collectionColumn < 0 || collectionColumn > 2) return;
    Surface& cell = *thumbnails[collectionRow][collectionColumn];
    cell.penMix = PenMix::Not;
    cell.fillBox(0, 0, kCellWidth - 1, kCellHeight - 1, Rgb{0, 0, 0});
    cell.penMix = PenMix::MaskPen;
}

// ---- key handlers: the buzzer at every edge ----

void Game::コレクション選択上() { moveCursor(collectionRow, -1, 0, true, &Game::コレクション選択カーソル); }

void Game::コレクション選択下() { moveCursor(collectionRow, +1, 1, true, &Game::コレクション選択カーソル); }

void Game::コレクション選択左() { moveCursor(collectionColumn, -1, 0, true, &Game::コレクション選択カーソル); }

void Game::コレクション選択右() { moveCursor(collectionColumn, +1, 2, true, &Game::コレクション選択カーソル); }

void Game::コレクション選択決定() {
    trace("select collection decide " + std::to_string(collectionRow) + " " + std::to_string(collectionColumn));
    keyCode = key::None;
    コレクション画面消去();
    collectionExit = 1;
    Soundpl(0);
    evttr2(sw::OutOfCollection);
}

void Game::コレクション選択取消() {
    trace("select collection cancel");
    keyCode = key::None;
    コレクション画面消去();
    collectionExit = 2;
    Soundpl(0);
    evttr2(sw::OutOfCollection);
}

// ---- switches ----

// Switch 5: into the collection.
void Game::コレクション画面前切り替え() {
    switch (stepNo) {
    case 1:
        openBackground("midi\\Captiives.dsm", "graphic\\background\\Library.dsj", 2);
        break;
    case 2:
        画面エフェクト処理();
        break;
    case 3:
        総合(tick::Nothing);
        コレクション前();
        break;
    default:
        break;
    }
}

// Switch 6: out of the collection.
void Game::コレクション画面後切り替え() {
    closeThen([this] {
        if (collectionExit == 1) evttr2(sw::ChosenScene);
        else if (collectionExit == 2) evttr2(sw::IntoMenu);
    });
}

// Switch 7: the scene of the chosen cell.
void Game::イベント_ギャラリー() {
    総合(tick::Nothing);
    if (stepNo != 1) return;
    const int r = collectionRow, c = collectionColumn;
    const int chosen = comingSoonFlags[r][c][collectionPage][costumeView] == -1
                           ? scene::ComingSoon
                           : sceneOfItem(itemNumbers[r][c], costumeView);
    // An available cell without a scene of this volume would leave the game
    // with nothing to run; it shows the coming-soon scene instead.
    evttr(chosen != 0 ? chosen : scene::ComingSoon);
}

}  // namespace vm
