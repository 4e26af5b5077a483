// Which characters the game draws through its bitmap font: the texts of the
// data files (scenario.tsv: COLUMN<TAB>ROW<TAB>TEXT, credits.tsv:
// CODE<TAB>LINE) and the interface strings (ui_strings.txt, one a line),
// with the renderer's control codes taken out. Header-only, so the asset
// generator and the asset tests agree on the set.
#pragma once
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace drawn {

inline std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int n;
        if (c < 0x80) cp = c, n = 1;
        else if ((c >> 5) == 6) cp = c & 0x1F, n = 2;
        else if ((c >> 4) == 14) cp = c & 0x0F, n = 3;
        else cp = c & 0x07, n = 4;
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += size_t(n);
    }
    return out;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Content lines of a data file: comments (";" first) and blank lines left
// out, a byte-order mark and CR taken off.
inline std::vector<std::string> contentLines(std::string bytes) {
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    std::vector<std::string> out;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        out.push_back(line);
    }
    return out;
}

// The field after the n-th tab (n = 0: the whole line).
inline std::string field(const std::string& line, int n) {
    size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        pos = line.find('\t', pos);
        if (pos == std::string::npos) return "";
        ++pos;
    }
    return line.substr(pos);
}

// The characters a text puts on the screen: everything except the codes
// (Ｃ/ｃ + 1, Ｓ/ｓ/Ｖ/ｖ + 4, Ｑ/ｑ, "#", spaces) and "*".
inline void addDrawn(const std::u32string& text, std::set<char32_t>& out) {
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c == U'Ｃ' || c == U'ｃ') ++i;
        else if (c == U'Ｓ' || c == U'ｓ' || c == U'Ｖ' || c == U'ｖ') i += 4;
        else if (c == U'Ｑ' || c == U'ｑ' || c == U'#' || c == U' ' || c == U'　' || c == U'*') continue;
        else if (c == U'\t' || c == U'\r' || c == U'\n') continue;
        else out.insert(c);
    }
}

struct Sources {
    std::string scenario, credits, ui;  // paths
};

// Every drawn character of the three files; the texts themselves in `texts`.
inline std::set<char32_t> drawnCharacters(const Sources& src, std::vector<std::u32string>* texts = nullptr) {
    std::set<char32_t> out;
    auto take = [&](const std::string& path, int fieldNo) {
        for (const std::string& line : contentLines(readFile(path))) {
            std::u32string t = decodeUtf8(field(line, fieldNo));
            if (texts) texts->push_back(t);
            addDrawn(t, out);
        }
    };
    take(src.scenario, 2);
    take(src.credits, 1);
    take(src.ui, 0);
    return out;
}

}  // namespace drawn
