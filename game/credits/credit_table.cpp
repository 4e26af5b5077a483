// The staff roll's table: filled once at start-up from data/credits.tsv,
// which the build embeds into the program.
#include <string>

#include "credits/credit_table.h"
#include "data/data_files.h"
#include "data/embedded.h"
#include "formats/utf8.h"
#include "shell/game.h"
#include "formats/utf8.h"

namespace vm {

namespace {

constexpr std::string_view kCreditsFile = "credits.tsv";
constexpr int kLastRow = 200;

// How far the write position moves after a line is placed. The parser's range check and the
// filling of the table both use it, so the rows they reckon agree.
int rowsMoved(int code) {
    switch (code) {
        case -1: return 5;
        case 0: return 1;
        case 1: return 2;
        case 2: return 5;
        case 3: return 22;
        default: return 1;
    }
}

}  // namespace

std::vector<CreditEntry> parseCreditsFile(std::string_view fileName, std::string_view bytes) {
    std::vector<CreditEntry> entries;
    int lastLine = 0;
    for (const DataLine& l : dataLines(bytes)) {
        lastLine = l.number;
        const size_t tab = l.text.find('\t');
        if (tab == std::string_view::npos) dataFileError(fileName, l.number, "expected CODE<TAB>LINE");
        const std::string_view codeField = l.text.substr(0, tab);
        const std::string_view lineField = l.text.substr(tab + 1);
        int code;
        if (codeField == "-1") code = -1;
        else if (codeField.size() == 1 && codeField[0] >= '0' && codeField[0] <= '3') code = codeField[0] - '0';
        else dataFileError(fileName, l.number, "spacing code \"" + std::string(codeField) + "\" is not -1, 0, 1, 2 or 3");
        if (!isValidUtf8(lineField)) dataFileError(fileName, l.number, "the line is not UTF-8");
        // Code -1 is what sets the write position to row 0, so the table has to begin with it.
        if (entries.empty() && code != -1)
            dataFileError(fileName, l.number, "the first entry must start the table (code -1)");
        entries.push_back({code, utf32(lineField), l.number});
    }
    if (entries.empty()) throw FatalError(std::string(fileName) + ": no entries");
    if (entries.back().line != U"*")
        dataFileError(fileName, lastLine, "the roll must end with the line \"*\"");
    // the end marker must land inside the table
    int pos = 0;
    // Replays the positions the fill will use: codes -1, 3, 0 put their lines on rows 0, 5 and 27.
    // The test comes before the move, so the last entry's own spacing may run past the table.
    for (const CreditEntry& e : entries) {
        if (e.code == -1) pos = 0;
        if (pos > kLastRow)
            dataFileError(fileName, e.fileLine, "row " + std::to_string(pos) + " is past the end of the table (0.." +
                                                     std::to_string(kLastRow) + ")");
        pos += rowsMoved(e.code);
    }
    return entries;
}

// The code acts after the line is stored, except that -1 first returns to row 0. A line whose row
// is outside the table is dropped, yet the position still moves on.
void Game::クレジット変換(const std::u32string& line, int code) {
    if (code == -1) creditWritePos = 0;
    if (creditWritePos >= 0 && creditWritePos <= kLastRow) creditLines[size_t(creditWritePos)] = line;
    creditWritePos += rowsMoved(code);
}

void Game::クレジットデータ() {
    const std::string_view bytes = embeddedData(kCreditsFile);
    if (bytes.empty()) throw FatalError("credits.tsv is not built into the program");
    const std::vector<CreditEntry> entries = parseCreditsFile(kCreditsFile, bytes);
    // Rows that the spacing skips stay empty, and the roll shows them as blank lines. Parsing
    // comes first, so a bad file throws before the table is touched.
    creditLines.fill(std::u32string());
    for (const CreditEntry& e : entries) クレジット変換(e.line, e.code);
}

}  // namespace vm
