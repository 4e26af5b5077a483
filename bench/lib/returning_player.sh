# The settings files of a returning player (speed class 1, the greeting and
# an episode seen, the game's own font) written into a game folder, so that
# a start goes from the title to the main menu.
#   returning_player DIR
#   returning_copy SRC DEST   a copy of game folder SRC as DEST, with them
returning_player() {
  printf ' !\r\n !\r\n !\r\n' > "$1/D_System"
  printf '%s\r\n' "「ヴァルメリオ」 第1巻　　文字設定" "フォント種類 0･ザルディオフォント　1･システム（ゴシック） 2･システム(明朝体)" \
    " 0 " "オリジナルフォントＸズレ補正 -10～10" " 0 " "オリジナルフォントＹズレ補正 -10～10" " 0 " \
    "おまけファイル生成ドライブ名（改行だけも可）" "A" "" "" "(C) 2026 ヴァルメリオ制作チーム" \
    | iconv -f UTF-8 -t CP932 > "$1/fontcfg.txt"
}
returning_copy() {
  mkdir -p "$2"
  cp -r "$1"/. "$2"/
  returning_player "$2"
}
