// The two settings files: "D_System." (speed class and progress flags in a
// two-character code) and "fontcfg.txt" (font settings and bonus drive, a
// labelled Shift-JIS text meant to be edited by hand).
//
// Both are written through the file system's atomic write: the new text
// goes to a temporary file beside the old one and is renamed over it, so a
// crash or a full disk in the middle of a write never loses the old file.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "formats/sjis.h"
#include "shell/game.h"
#include "formats/utf8.h"

namespace vm {

namespace {

const std::string kProgressFile = "D_System.";
const std::string kFontFile = "fontcfg.txt";

// The code the game's character functions give a character: its byte in
// code page 932, or its two bytes read as one signed 16-bit number (always
// negative, as lead bytes are 0x81 and above).
std::optional<int> characterCode(char32_t c) {
    const auto bytes = sjisEncode(std::u32string_view(&c, 1));
    if (!bytes || bytes->empty() || bytes->size() > 2) return std::nullopt;
    if (bytes->size() == 1) return int(uint8_t((*bytes)[0]));
    return int(int16_t(uint16_t((uint8_t((*bytes)[0]) << 8) | uint8_t((*bytes)[1]))));
}

// The single-byte character of a code 0..255 ("?" when the byte is a lead
// byte or outside the byte range: values the game never stores).
char32_t characterOfCode(int code) {
    if (code < 0 || code > 255) return U'?';
    const char b = char(code);
    const auto text = sjisDecode(std::string_view(&b, 1));
    return text && text->size() == 1 ? (*text)[0] : U'?';
}

// 16-bit signed arithmetic with the overflow check of the game's integers.
bool fits16(long v) { return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max(); }

// A number line of "fontcfg.txt": a blank or the minus sign, the digits, a blank.
std::u32string numberLine(int n) {
    const long long v = n;
    return (v < 0 ? U"-" : U" ") + utf32(std::to_string(v < 0 ? -v : v)) + U" ";
}

// A number item: the decimal reading, then the largest integer not above
// it. A value that does not fit the game's integers fails the read.
bool readWhole(const std::u32string& item, int& out) {
    const double v = std::floor(readDecimal(item));
    if (!(v >= double(std::numeric_limits<int>::min()) && v <= double(std::numeric_limits<int>::max())))
        return false;
    out = int(v);
    return true;
}

Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// ---- the two-character number code ----

std::u32string Game::数値TOデータ(int v) {
    // v div 97 and v mod 97 truncate as the game's integer division does.
    const int first = v >= 97 ? 32 + v / 97 : 32;
    const int second = 32 + v % 97;
    return {characterOfCode(first), characterOfCode(second)};
}

bool Game::データTO数値(const std::u32string& line, int& out) {
    if (line.empty()) {  // both parts 0
        out = 0;
        return true;
    }
    // Only the first and the last character count; one character is both.
    const auto firstCode = characterCode(line.front());
    const auto lastCode = characterCode(line.back());
    if (!firstCode || !lastCode) return false;
    const long product = long(*firstCode) * 97;  // a double-byte first character overflows here
    if (!fits16(product)) return false;
    const long high = product - 3104;
    const long low = long(*lastCode) - 32;
    if (!fits16(high) || !fits16(low) || !fits16(high + low)) return false;
    out = int(high + low);
    return true;
}

void Game::数字変換(int n) {
    // Decimal with its sign character (blank or minus), then that first
    // character dropped.
    numberText = numberLine(n).substr(1);
    numberText.pop_back();
}

// ---- "D_System." ----

void Game::設定ファイル書き込み() {
    std::u32string text;
    for (int v : {cpuClass, greetingSeen, episodeSeen}) text += 数値TOデータ(v) + U"\r\n";
    const auto bytes = sjisEncode(text);
    if (!bytes) throw FatalError("Cannot write \"" + kProgressFile + "\": a value has no two-character code");
    const FileError err = svc.files.writeAtomic(kProgressFile, toBytes(*bytes));
    if (err != FileError::None) {
        trace(kProgressFile + " not written: " + fileErrorText(err));
        throw FatalError("Cannot write \"" + kProgressFile + "\" (" + svc.files.resolve(kProgressFile) +
                         "): " + fileErrorText(err));
    }
    trace("write " + kProgressFile);
}

bool Game::readProgressFile() {
    greetingSeen = 0;
    episodeSeen = 0;
    FileError err = FileError::None;
    const auto bytes = svc.files.read(kProgressFile, &err);
    if (!bytes) {
        trace("read " + kProgressFile + " failed: " + fileErrorText(err));
        return false;
    }
    SjisTextReader in(std::string(bytes->begin(), bytes->end()));
    int* const values[3] = {&cpuClass, &greetingSeen, &episodeSeen};
    for (int i = 0; i < 3; ++i) {
        const auto line = in.line();
        if (!line) {
            trace("read " + kProgressFile + " failed: line " + std::to_string(i + 1) + ": " + in.error());
            return false;
        }
        int v = 0;
        if (!データTO数値(*line, v)) {
            trace("read " + kProgressFile + " failed: line " + std::to_string(i + 1) + ": overflow");
            return false;
        }
        *values[i] = v;  // kept even when a later line fails
    }
    return true;
}

// ---- "fontcfg.txt" ----

bool Game::フォント設定読み込み() {
    FileError err = FileError::None;
    const auto bytes = svc.files.read(kFontFile, &err);
    if (!bytes) {
        trace("read " + kFontFile + " failed: " + fileErrorText(err));
        return false;
    }
    SjisTextReader in(std::string(bytes->begin(), bytes->end()));
    int itemNo = 0;
    auto fail = [&](const char* why) {
        trace("read " + kFontFile + " failed: item " + std::to_string(itemNo) + ": " + why);
        return false;
    };
    auto next = [&]() {
        ++itemNo;
        return in.item();
    };
    auto skip = [&]() { return next().has_value(); };
    auto number = [&](int& out) {
        const auto item = next();
        return item && readWhole(*item, out);
    };
    auto offset = [&](int& out) {
        int v = 0;
        if (!number(v)) return false;
        out = v < -10 || v > 10 ? 0 : v;
        return true;
    };

    if (!skip() || !skip()) return fail(in.error());
    if (!number(fontChoice)) return fail("not a number");
    if (!skip()) return fail(in.error());
    if (fontChoice == 1) fontst.font = FontFace::Gothic;  // the window's face
    if (!offset(fontOffsetX)) return fail("not a number");
    if (!skip()) return fail(in.error());
    if (!offset(fontOffsetY)) return fail("not a number");
    if (!skip()) return fail(in.error());
    auto drive = next();
    if (!drive) return fail(in.error());
    bonusDrive = *drive;  // taken as it stands, empty or not
    return true;
}

void Game::フォント設定書き込み() {
    数字変換(volumeNo);
    std::u32string text;
    auto put = [&](const std::u32string& line) { text += line + U"\r\n"; };
    put(U"「ヴァルメリオ」 第" + numberText + U"巻　　文字設定");
    put(U"フォント種類 0･ザルディオフォント　1･システム（ゴシック） 2･システム(明朝体)");
    if (fontChoice == 1) fontst.font = FontFace::Gothic;
    put(numberLine(fontChoice));
    put(U"オリジナルフォントＸズレ補正 -10～10");
    put(numberLine(fontOffsetX));
    put(U"オリジナルフォントＹズレ補正 -10～10");
    put(numberLine(fontOffsetY));
    put(U"おまけファイル生成ドライブ名（改行だけも可）");
    put(bonusDrive);
    put(U"");
    put(U"");
    put(U"(C) 2026 ヴァルメリオ制作チーム");
    const auto bytes = sjisEncode(text);
    if (!bytes) throw FatalError("Cannot write \"" + kFontFile + "\": the drive name has no Shift-JIS form");
    const FileError err = svc.files.writeAtomic(kFontFile, toBytes(*bytes));
    if (err != FileError::None) {
        trace(kFontFile + " not written: " + fileErrorText(err));
        throw FatalError("Cannot write \"" + kFontFile + "\" (" + svc.files.resolve(kFontFile) +
                         "): " + fileErrorText(err));
    }
    trace("write " + kFontFile);
}

}  // namespace vm
