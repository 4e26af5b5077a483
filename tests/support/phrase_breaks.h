// Where a message's automatic wraps fall, as a Japanese editor reads them:
// the message laid out by the renderer's own layout pass, its glyphs read
// by MeCab (the `mecab` command with the IPA dictionary), and the rules a
// wrap must keep. Shared by the line-break test and tests/tools/propose_breaks.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "text/text_layout.h"

namespace vmtest {

// One word as MeCab reads it, over the glyphs [first, last) of a message.
struct Morpheme {
    std::u32string surface;
    std::string features;  // "助詞,格助詞,一般,…" as the dictionary gives them
    size_t first = 0, last = 0;
    std::string field(int n) const;  // field n of the features ("" past the end)
};

// A message as the message window shows it.
struct MessageLayout {
    std::u32string text;
    std::vector<vm::TextStep> glyphs;  // the glyphs only, in drawing order
    std::vector<bool> wrapped;         // glyph k opens a line by the automatic wrap
    std::vector<bool> afterHash;       // glyph k opens a line after a "#"
    std::vector<bool> blankBefore;     // a blank stands between glyph k - 1 and k
    std::u32string reading;            // what MeCab reads: one character per glyph (quote glyphs as “ ”), blanks as " "
};
MessageLayout layOutMessage(const std::u32string& text, char32_t quoteMark);

// The glyph-level rules, no dictionary needed: no wrap between two kanji or
// two katakana; no line that a wrap opened holding one character and its
// closing marks; no short fragment that a wrap opened and a "#" closes.
std::vector<std::string> glyphRuleProblems(const MessageLayout& m);

// MeCab's reading of many messages at once: one list of words per
// message, or nothing, with `why`, when MeCab or its IPA dictionary is
// missing or the reading does not line up with the glyphs.
std::optional<std::vector<std::vector<Morpheme>>> readWithMecab(const std::vector<MessageLayout>& messages,
                                                                std::string& why);

// A word that cannot start a phrase: a particle, an auxiliary verb, a
// suffix, a non-independent word, or a symbol other than an opening bracket.
bool dependentWord(const Morpheme& w);

// The phrase rules at every automatic wrap: it falls between two words, and
// the word after it can start a phrase.
std::vector<std::string> phraseRuleProblems(const MessageLayout& m, const std::vector<Morpheme>& words);

// Whether a line may start at glyph k (k > 0) by every rule above.
bool goodBreakBefore(const MessageLayout& m, const std::vector<Morpheme>& words, size_t k);

// The word holding glyph k.
const Morpheme* wordAt(const std::vector<Morpheme>& words, size_t k);

}  // namespace vmtest
