// The tables the game fills once at start-up: sound files, scenario texts,
// availability of the collection's entries (the credits are filled in
// credits/credit_table.cpp). The texts themselves live in data/scenario.tsv,
// which the build embeds into the program.
#include <string>

#include "data/data_files.h"
#include "data/embedded.h"
#include "shell/game.h"
#include "formats/utf8.h"

namespace vm {

namespace {

constexpr std::string_view kScenarioFile = "scenario.tsv";

// Rows filled in each column, and the column-0 rows that are composed from
// pieces at fill time rather than stored whole.
constexpr int kRowsFilled[3] = {64, 78, 11};

// Must agree with isPieceKey and with the assembly in ガブリエルシナリオ. A row added here alone would be
// refused by the parser both as a plain row and by its piece names, so the fill would stop on a
// missing cell.
bool composedRow(int row) { return row == 50 || row == 54 || row == 56 || row == 58; }

bool isPieceKey(const std::string& key) {
    return key == "50.A" || key == "50.B" || key == "54.A" || key == "56.A" || key == "58.A";
}

// Takes plain decimals from 0 to 999, with no sign or blank. out is written only on success, and
// the three-character limit keeps v far from overflow.
bool parseSmallNumber(std::string_view s, int& out) {
    if (s.empty() || s.size() > 3) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    // Cells are keyed by the row's text, not its value, so "07" and "7" would otherwise become two
    // cells and slip past the duplicate check.
    if (s.size() > 1 && s[0] == '0') return false;  // one spelling per row
    out = v;
    return true;
}

ScenarioCells scenarioFromBuild() {
    const std::string_view bytes = embeddedData(kScenarioFile);
    // An unknown name gives an empty view. Without this stop it would parse into an empty map and
    // only show up later as a missing cell.
    if (bytes.empty()) throw FatalError("scenario.tsv is not built into the program");
    return parseScenarioFile(kScenarioFile, bytes);
}

}  // namespace

// The returned lines are views into bytes, so that buffer must outlive them.
std::vector<DataLine> dataLines(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::vector<DataLine> out;
    int number = 0;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        // A last line without a newline gives npos: substr then takes the rest, and removing
        // everything left ends the loop.
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        // Counted before blank lines and comments are skipped, so an error names the line an
        // editor shows.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Past this test the line has at least one character, so line[0] is valid. A semicolon
        // after leading blanks does not make a comment.
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;  // blank
        if (line[0] == ';') continue;                                            // comment
        out.push_back({number, line});
    }
    return out;
}

void dataFileError(std::string_view fileName, int line, const std::string& what) {
    throw FatalError(std::string(fileName) + " line " + std::to_string(line) + ": " + what);
}

// Stops at the first bad line. Rows that are absent are not noticed here; scenarioCell reports
// them when the fill asks for them.
ScenarioCells parseScenarioFile(std::string_view fileName, std::string_view bytes) {
    ScenarioCells cells;
    std::map<std::pair<int, std::string>, int> seenAt;
    for (const DataLine& l : dataLines(bytes)) {
        const size_t tab1 = l.text.find('\t');
        // With no first tab, tab2 becomes npos as well, so one test covers both cases. Tabs after
        // the second stay part of the text.
        const size_t tab2 = tab1 == std::string_view::npos ? tab1 : l.text.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos)
            dataFileError(fileName, l.number, "expected COLUMN<TAB>ROW<TAB>TEXT");
        const std::string_view colField = l.text.substr(0, tab1);
        const std::string rowKey(l.text.substr(tab1 + 1, tab2 - tab1 - 1));
        const std::string_view textField = l.text.substr(tab2 + 1);

        int column = -1;
        // Signs are refused by the parse, so past this check column is 0 to 2 and can index
        // kRowsFilled.
        if (!parseSmallNumber(colField, column) || column > 2)
            dataFileError(fileName, l.number, "column \"" + std::string(colField) + "\" is not 0, 1 or 2");

        int row = -1;
        // row stays -1 for a piece, which is harmless because the cell is stored under rowKey.
        if (column == 0 && isPieceKey(rowKey)) {
            // a piece of a composed row
        } else if (!parseSmallNumber(rowKey, row) || row >= kRowsFilled[column]) {
            dataFileError(fileName, l.number,
                          "row \"" + rowKey + "\" is not a row of column " + std::to_string(column) +
                              " (0.." + std::to_string(kRowsFilled[column] - 1) + ")");
        } else if (column == 0 && composedRow(row)) {
            dataFileError(fileName, l.number,
                          "row " + rowKey + " of column 0 is composed; give its pieces (" + rowKey + ".A" +
                              (row == 50 ? ", 50.B" : "") + ")");
        }

        if (textField.empty()) dataFileError(fileName, l.number, "the text is empty");
        if (!isValidUtf8(textField)) dataFileError(fileName, l.number, "the text is not UTF-8");

        const auto key = std::make_pair(column, rowKey);
        if (auto it = seenAt.find(key); it != seenAt.end())
            dataFileError(fileName, l.number,
                          "column " + std::to_string(column) + " row " + rowKey + " was already given on line " +
                              std::to_string(it->second));
        seenAt[key] = l.number;
        cells[key] = utf32(textField);
    }
    return cells;
}

// The reference points into cells, so the map must live as long as the result is used; passing a
// temporary map would leave it dangling.
const std::u32string& scenarioCell(const ScenarioCells& cells, std::string_view fileName, int column,
                                   const std::string& rowKey) {
    const auto it = cells.find({column, rowKey});
    if (it == cells.end())
        throw FatalError(std::string(fileName) + ": column " + std::to_string(column) + " row " + rowKey +
                         " is missing");
    return it->second;
}

void Game::メインデータ展開() {
    // 1. sound effects, by the number of the "Ｓ" code (folder "se\" is put in front by Soundpl)
    static const std::pair<int, const char*> kSounds[] = {
        {0, "Decision.wav"}, {1, "select.wav"},   {2, "Buzzer.wav"},  {3, "footsteps.wav"}, {4, "unlock.wav"},
        {5, "surprise.wav"}, {6, "failrue.wav"},  {7, "prison.wav"},  {8, "lock.wav"},      {9, "scare1.wav"},
        {10, "scare2.wav"},  {11, "scare3.wav"},  {99, "Title.wav"},
    };
    // Numbers 13 to 98 have no entry in the list and are not touched here.
    for (auto& [n, file] : kSounds) soundFiles[size_t(n)] = file;
    // no voices in this volume
    // 2. scenario texts; 3. availability; 4. credits
    シナリオデータ();
    近日公開設定();
    クレジットデータ();
}

// Fills column 0 through ガブリエルシナリオ, which parses the embedded file for itself, then columns 1 and
// 2 from a second parse. Rows past a column's count are left alone: column 2 gets rows 0 to 10
// only.
void Game::シナリオデータ() {
    ガブリエルシナリオ();
    const ScenarioCells cells = scenarioFromBuild();
    for (int column = 1; column <= 2; ++column)
        for (int row = 0; row < kRowsFilled[column]; ++row)
            scenarioText[size_t(row)][size_t(column)] = scenarioCell(cells, kScenarioFile, column, std::to_string(row));
}

void Game::ガブリエルシナリオ() {
    const ScenarioCells cells = scenarioFromBuild();
    // The stated return type keeps this a reference into cells; a deduced one would copy the text
    // at each call.
    auto cell = [&](const std::string& key) -> const std::u32string& {
        return scenarioCell(cells, kScenarioFile, 0, key);
    };
    for (int row = 0; row < kRowsFilled[0]; ++row) {
        std::u32string& text = scenarioText[size_t(row)][0];
        // Tested before composedRow, which is also true for 50. This row ends in a second piece
        // from the file, while 54, 56 and 58 end in a fixed code: row 54 is "54.A", the quote
        // mark, then "Ｃ7，".
        if (row == 50) {
            // the word between two closing quotes: "…#Ｃ5" ” "word＠…"
            text = cell("50.A") + quoteMark + cell("50.B");
        } else if (composedRow(row)) {
            // "…Ｃ3＠phrase" ” "Ｃ7，"
            text = cell(std::to_string(row) + ".A") + quoteMark + U"Ｃ7，";
        } else {
            text = cell(std::to_string(row));
        }
    }
}

void Game::近日公開設定() {
    // フォント設定書き込み prints this number in the heading of "fontcfg.txt", so it has to be set before
    // that file is written.
    volumeNo = 1;
    collectionPage = 0;
    // Everything is set to -1 first and the five entries below are then set to 0, so the order
    // matters. The indexes run row, column, page, view: [0][1][0][1] is row 0, column 1, page 0,
    // view 1.
    for (auto& row : comingSoonFlags)
        for (auto& column : row)
            for (auto& page : column)
                for (int& view : page) view = -1;
    // page 0, top row: the three episodes, and the costume versions of the first two
    comingSoonFlags[0][0][0][0] = 0;
    comingSoonFlags[0][1][0][0] = 0;
    comingSoonFlags[0][2][0][0] = 0;
    comingSoonFlags[0][0][0][1] = 0;
    comingSoonFlags[0][1][0][1] = 0;
}

}  // namespace vm
