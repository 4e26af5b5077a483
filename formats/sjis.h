// Shift-JIS text as the game keeps it on disk: code page 932 (the Windows
// flavour of Shift-JIS) to and from UTF-32, and a reader that takes a
// text file line by line or item by item as the game's sequential reads do.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vm {

// Bytes in code page 932 to characters. Fails (nullopt) on any byte sequence
// the code page does not define: a lone lead byte, a bad trail byte, or a
// sequence without a mapping. Nothing is dropped or replaced silently.
std::optional<std::u32string> sjisDecode(std::string_view bytes);
// Characters to code page 932 bytes; nullopt when a character has no code.
std::optional<std::string> sjisEncode(std::u32string_view text);

// The usual decimal reading of a number: blanks (space, tab, line feed) are
// skipped wherever they stand, an optional sign, digits, an optional
// fraction and exponent; reading stops at the first character that cannot
// continue the number; nothing readable gives 0. A number too large for a
// double reads as infinite, so callers can refuse it.
double readDecimal(std::u32string_view text);

// How a text file's characters are coded. The game writes Shift-JIS; a
// file a player saved from a current editor is UTF-8.
enum class TextCoding { ShiftJis, Utf8 };

// The coding of a text file edited by hand, decided by its bytes: UTF-8
// when it starts with the byte-order mark, or when it is valid UTF-8 and
// not plain ASCII; Shift-JIS otherwise (the game's own files start with a
// Shift-JIS double-byte character, which is never valid UTF-8).
TextCoding handEditedTextCoding(std::string_view bytes);
// The bytes without a leading UTF-8 byte-order mark.
std::string_view withoutUtf8Bom(std::string_view bytes);

// A whole text file read front to back, in Shift-JIS unless told otherwise.
class SjisTextReader {
public:
    explicit SjisTextReader(std::string bytes, TextCoding coding = TextCoding::ShiftJis)
        : bytes_(std::move(bytes)), coding_(coding) {}

    // Why the last read failed: "end of file", "not Shift-JIS" or "not UTF-8".
    const char* error() const { return error_; }
    bool atEnd() const { return pos_ >= bytes_.size(); }
    // The line (from 1) on which the last read started, failed or not.
    int lineNo() const { return lastLine_; }

    // The next whole line, without its end (CR LF, CR or LF). nullopt at
    // the end of the file or when the line is not valid Shift-JIS.
    std::optional<std::u32string> line();
    // The next item: leading blanks skipped, then the text up to the first
    // comma or the end of the line (the comma or line end is consumed). A
    // blank line gives an empty item. nullopt when the file has ended or the
    // item is not valid Shift-JIS.
    std::optional<std::u32string> item();

private:
    std::optional<std::u32string> decodeRange(size_t from, size_t to);
    void skipLineEnd();

    std::string bytes_;
    TextCoding coding_;
    size_t pos_ = 0;
    int line_ = 1;      // line of pos_
    int lastLine_ = 0;
    const char* error_ = "";
};

}  // namespace vm
