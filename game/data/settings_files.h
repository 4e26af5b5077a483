// The two settings files read from their bytes, without a game: start-up
// and the fuzzers call the same functions, and the game applies what they
// give.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/sjis.h"

namespace vm {

// The two-character number code of "D_System.": false when the 16-bit
// arithmetic of the decode overflows (a double-byte first character).
bool decodeTwoCharacterNumber(const std::u32string& line, int& out);

// "D_System.": the speed class, greetingSeen and episodeSeen, in file order.
struct ProgressRead {
    std::array<int, 3> values{};
    int count = 0;            // values read before a failure (3: the whole file)
    int line = 0;             // the line that failed
    std::string why;          // "end of file", "not Shift-JIS", "overflow"
    bool ok() const { return count == 3; }
};
ProgressRead readProgressBytes(std::span<const uint8_t> bytes);

// A value of "fontcfg.txt" out of its range, replaced by its default.
struct FontValueReplaced {
    int line;                 // where it stood
    const char* what;         // "font", "X correction", "Y correction"
    int value, used;
};

// "fontcfg.txt": nine items, one a line, the labels only skipped.
struct FontSettingsRead {
    int items = 0;            // items read before a failure (9: the whole file)
    int fontChoice = 0;       // item 3, when items >= 3; 1 when out of 0..2
    int fontOffsetX = 0;      // item 5, 0 when out of -10..10
    int fontOffsetY = 0;      // item 7, likewise
    std::vector<FontValueReplaced> replaced;  // the values out of range, in file order
    std::u32string bonusDrive;  // item 9
    TextCoding coding = TextCoding::ShiftJis;
    int line = 0;             // the line of the item that failed
    std::string why;          // why it failed, in words
    bool ok() const { return items == 9; }
    // The item that failed reads a number (the trace says "not a number").
    bool failedOnNumber() const { return items == 2 || items == 4 || items == 6; }
};
FontSettingsRead readFontSettingsBytes(std::span<const uint8_t> bytes);

}  // namespace vm
