// Reading the staff roll data file ("credits.tsv"), which the build embeds
// into the program.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vm {

struct CreditEntry {
    int code = 0;           // spacing code of クレジット変換: -1, 0, 1, 2 or 3
    std::u32string line;    // the line as shown, blanks included
    int fileLine = 0;       // line number in the file, for messages
};

// Parses the file into its entries in roll order. A malformed line (no tab,
// a spacing code other than -1..3, bad UTF-8) throws FatalError naming the
// file and the line; so does a file without entries, one whose first entry
// does not start the table (code -1), and one that does not end with "*".
std::vector<CreditEntry> parseCreditsFile(std::string_view fileName, std::string_view bytes);

}  // namespace vm
