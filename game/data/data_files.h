// Reading the game's text data files ("scenario.tsv"), which the build
// embeds into the program. Kept apart from the fill so that a damaged file
// can be tried without a window.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vm {

// One line of a data file that holds content: comments (";" first) and
// blank lines are left out, a UTF-8 byte-order mark and CR line ends are
// taken off. number counts from 1 over all lines of the file.
struct DataLine {
    int number = 0;
    std::string_view text;
};
std::vector<DataLine> dataLines(std::string_view bytes);

// "scenario.tsv line 12: what is wrong" as a FatalError.
[[noreturn]] void dataFileError(std::string_view fileName, int line, const std::string& what);

// Cells of "scenario.tsv" by (column, row key). Row keys are the row number
// in decimal, or for the composed rows of column 0 the piece names "50.A",
// "50.B", "54.A", "56.A" and "58.A".
using ScenarioCells = std::map<std::pair<int, std::string>, std::u32string>;

// Parses the file; every malformed line (wrong field count, unknown column
// or row, empty text, bad UTF-8, a cell given twice) throws FatalError
// naming the file and the line.
ScenarioCells parseScenarioFile(std::string_view fileName, std::string_view bytes);

// The text of one cell; FatalError naming the file when it is missing.
const std::u32string& scenarioCell(const ScenarioCells& cells, std::string_view fileName, int column,
                                   const std::string& rowKey);

}  // namespace vm
