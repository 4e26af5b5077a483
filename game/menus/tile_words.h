// The words on the menu tiles' pictures ("charact\mode.dsg" and
// "charact\submode.dsg"), in the tiles' order: the asset generator draws
// them (on two lines where a tile has a second), and the game says them to
// a reader beside the picture.
#pragma once
#include <string>

namespace vm {

struct TileWords {
    const char32_t* line1;
    const char32_t* line2;  // empty: one line
    std::u32string said() const { return std::u32string(line1) + line2; }
};

inline constexpr TileWords kMenuTileWords[4] = {
    {U"コレクション", U""}, {U"コスプレ版", U"コレクション"}, {U"サブメニュー", U""}, {U"スタッフ", U"クレジット"}};
inline constexpr TileWords kSubmenuTileWords[3] = {{U"ごあいさつ", U""}, {U"画像生成講座", U""}, {U"おまけ画像", U"コピー"}};

}  // namespace vm
