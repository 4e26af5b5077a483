// The two settings files: "D_System." (speed class and progress flags in a
// two-character code) and "fontcfg.txt" (font settings and bonus drive, a
// labelled Shift-JIS text meant to be edited by hand, so read as UTF-8 too
// when an editor saved it so).
//
// Both are written through the file system's atomic write: the new text
// goes to a temporary file beside the old one and is renamed over it, so a
// crash or a full disk in the middle of a write never loses the old file.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "data/settings_files.h"
#include "formats/sjis.h"
#include "formats/utf8.h"
#include "shell/game.h"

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

Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// ---- the two-character number code ----

std::u32string Game::数値TOデータ(int v) {
    // v div 97 and v mod 97 truncate as the game's integer division does.
    const int first = v >= 97 ? 32 + v / 97 : 32;
    const int second = 32 + v % 97;
    return {characterOfCode(first), characterOfCode(second)};
}

bool decodeTwoCharacterNumber(const std::u32string& line, int& out) {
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

bool Game::データTO数値(const std::u32string& line, int& out) { return decodeTwoCharacterNumber(line, out); }

void Game::数字変換(int n) {
    // Decimal with its sign character (blank or minus), then that first
    // character dropped.
    numberText = numberLine(n).substr(1);
    numberText.pop_back();
}

// ---- reading, from the bytes ----

ProgressRead readProgressBytes(std::span<const uint8_t> bytes) {
    ProgressRead r;
    SjisTextReader in(std::string(bytes.begin(), bytes.end()));
    for (int i = 0; i < 3; ++i) {
        const auto line = in.line();
        if (!line) {
            r.line = i + 1;
            r.why = in.error();
            return r;
        }
        int v = 0;
        if (!decodeTwoCharacterNumber(*line, v)) {
            r.line = i + 1;
            r.why = "overflow";
            return r;
        }
        r.values[size_t(i)] = v;
        r.count = i + 1;
    }
    return r;
}

FontSettingsRead readFontSettingsBytes(std::span<const uint8_t> bytes) {
    FontSettingsRead r;
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A player's editor may have saved it as UTF-8: read that as the same
    // characters, so a hand edit never costs the settings.
    r.coding = handEditedTextCoding(all);
    SjisTextReader in(std::string(r.coding == TextCoding::Utf8 ? withoutUtf8Bom(all) : all), r.coding);
    auto failed = [&](std::string why) {
        r.line = in.lineNo();
        r.why = std::move(why);
        return r;
    };
    // A label is only skipped: whatever bytes it holds, only the end of the
    // file fails it.
    auto label = [&]() -> bool {
        const bool ended = in.atEnd();
        in.item();
        if (ended) return false;
        ++r.items;
        return true;
    };
    // A number item: the decimal reading, then the largest integer not
    // above it. A value that does not fit the game's integers fails the read.
    auto number = [&](int& out) -> bool {
        const auto item = in.item();
        if (!item) return false;
        const double v = std::floor(readDecimal(*item));
        if (!(v >= double(std::numeric_limits<int>::min()) && v <= double(std::numeric_limits<int>::max()))) {
            r.why = "too large a number";
            return false;
        }
        out = int(v);
        ++r.items;
        return true;
    };
    auto reason = [&] { return r.why.empty() ? std::string(in.error()) : r.why; };
    // A value out of its range becomes its default: the font the settings
    // screen starts from (the system's gothic face), no correction.
    auto inRange = [&](int& v, int lo, int hi, int fallback, const char* what) {
        if (v >= lo && v <= hi) return;
        r.replaced.push_back({in.lineNo(), what, v, fallback});
        v = fallback;
    };

    if (!label() || !label()) return failed(reason());
    if (!number(r.fontChoice)) return failed(reason());
    inRange(r.fontChoice, 0, 2, 1, "font");
    if (!label()) return failed(reason());
    if (!number(r.fontOffsetX)) return failed(reason());
    inRange(r.fontOffsetX, -10, 10, 0, "X correction");
    if (!label()) return failed(reason());
    if (!number(r.fontOffsetY)) return failed(reason());
    inRange(r.fontOffsetY, -10, 10, 0, "Y correction");
    if (!label()) return failed(reason());
    const auto drive = in.item();
    if (!drive) return failed(reason());
    // The settings screen writes the drive back in Shift-JIS: a character
    // that code page lacks (possible only in a UTF-8 file) is refused here,
    // where the player can be told, not when the file is rewritten.
    if (!sjisEncode(*drive)) return failed("a character that Shift-JIS cannot hold");
    r.bonusDrive = *drive;  // taken as it stands, empty or not
    ++r.items;
    return r;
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

void Game::warnSettingsFallback(const std::string& file, int line, const std::string& why) {
    svc.host.warn("Cannot read \"" + file + "\" (" + svc.files.resolve(file) + ")" +
                  (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": " + why +
                  "; the settings screen opens");
}

bool Game::readProgressFile() {
    greetingSeen = 0;
    episodeSeen = 0;
    FileError err = FileError::None;
    const auto bytes = svc.files.read(kProgressFile, &err);
    if (!bytes) {
        trace("read " + kProgressFile + " failed: " + fileErrorText(err));
        // No progress file is a first start (or a player starting over).
        if (err != FileError::NotFound) warnSettingsFallback(kProgressFile, 0, fileErrorText(err));
        return false;
    }
    const ProgressRead r = readProgressBytes(*bytes);
    int* const values[3] = {&cpuClass, &greetingSeen, &episodeSeen};
    for (int i = 0; i < r.count; ++i) *values[i] = r.values[size_t(i)];  // kept even when a later line fails
    if (!r.ok()) {
        trace("read " + kProgressFile + " failed: line " + std::to_string(r.line) + ": " + r.why);
        warnSettingsFallback(kProgressFile, r.line, r.why == "overflow" ? "not a two-character number" : r.why);
        return false;
    }
    return true;
}

// ---- "fontcfg.txt" ----

void Game::warnReplacedFontValues(const FontSettingsRead& r, bool withFont) {
    for (const FontValueReplaced& v : r.replaced) {
        const bool font = std::string(v.what) == "font";
        if (font && !withFont) continue;
        svc.host.warn("\"" + kFontFile + "\" (" + svc.files.resolve(kFontFile) + "), line " + std::to_string(v.line) +
                      ": " + v.what + " " + std::to_string(v.value) + " is not " + (font ? "0, 1 or 2" : "-10 to 10") +
                      "; the game uses " + std::to_string(v.used) + (font ? " (the system's gothic face)" : " (none)"));
    }
}

bool Game::フォント設定読み込み() {
    FileError err = FileError::None;
    const auto bytes = svc.files.read(kFontFile, &err);
    if (!bytes) {
        trace("read " + kFontFile + " failed: " + fileErrorText(err));
        warnSettingsFallback(kFontFile, 0, fileErrorText(err));
        return false;
    }
    const FontSettingsRead r = readFontSettingsBytes(*bytes);
    warnReplacedFontValues(r, true);
    if (r.items >= 3) fontChoice = r.fontChoice;
    if (r.items >= 4 && fontChoice == 1) fontst.font = FontFace::Gothic;  // the window's face
    if (r.items >= 5) fontOffsetX = r.fontOffsetX;
    if (r.items >= 7) fontOffsetY = r.fontOffsetY;
    if (r.items >= 9) bonusDrive = r.bonusDrive;
    if (!r.ok()) {
        trace("read " + kFontFile + " failed: item " + std::to_string(r.items + 1) + ": " +
              (r.failedOnNumber() ? "not a number" : r.why));
        warnSettingsFallback(kFontFile, r.line, r.why);
        return false;
    }
    return true;
}

bool Game::keepHandEditedFontSettings() {
    FileError err = FileError::None;
    const auto bytes = svc.files.read(kFontFile, &err);
    if (!bytes) {
        // None on a first start: nothing to keep, nothing to say.
        if (err != FileError::NotFound) warnSettingsFallback(kFontFile, 0, fileErrorText(err));
        return false;
    }
    const FontSettingsRead r = readFontSettingsBytes(*bytes);
    if (!r.ok()) {
        warnSettingsFallback(kFontFile, r.line, r.why);
        return false;
    }
    warnReplacedFontValues(r, false);  // the font is asked for again
    fontOffsetX = r.fontOffsetX;
    fontOffsetY = r.fontOffsetY;
    bonusDrive = r.bonusDrive;
    trace("read " + kFontFile + " kept for the settings screen");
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
