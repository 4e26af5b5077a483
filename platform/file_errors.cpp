// The kinds of file failure: one table for the name the trace shows and the
// words a message gives.
#include <iterator>
#include <string>

#include "platform/services.h"

namespace vm {

namespace {
struct Names {
    FileError kind;
    const char* name;
    const char* text;
};
// Other has to stay the last row, because names() falls back on that row for a kind it does not
// find; the order of the rest is free. A new kind without a row here would be shown as "Other" and
// "file error".
constexpr Names kNames[] = {
    {FileError::None, "ok", "no error"},
    {FileError::NotFound, "NotFound", "file not found"},
    {FileError::PathNotFound, "PathNotFound", "path not found"},
    {FileError::NotReady, "NotReady", "device not ready"},
    {FileError::AccessDenied, "AccessDenied", "permission denied"},
    {FileError::ReadOnlyFile, "ReadOnlyFile", "read-only file"},
    {FileError::DiskFull, "DiskFull", "disk full"},
    {FileError::BadName, "BadName", "bad file name"},
    {FileError::IoError, "IoError", "input/output error"},
    {FileError::IsFolder, "IsFolder", "a folder, not a file"},
    {FileError::IsPipe, "IsPipe", "a pipe, not a file"},
    {FileError::IsDevice, "IsDevice", "a device, not a file"},
    {FileError::TooLarge, "TooLarge", "too large"},
    {FileError::InUse, "InUse", "another game runs on this folder"},
    {FileError::LinkLoop, "LinkLoop", "a link that points to itself"},
    {FileError::Other, "Other", "file error"},
};
const Names& names(FileError e) {
    for (const Names& n : kNames)
        if (n.kind == e) return n;
    return kNames[std::size(kNames) - 1];
}
}  // namespace

const char* fileErrorText(FileError e) { return names(e).text; }
const char* fileErrorName(FileError e) { return names(e).name; }

std::string tracedPath(const std::string& path) {
    // A leading quotation mark forces quoting, so that a result starting with one is always the
    // escaped form.
    bool plain = path.empty() || path[0] != '"';
    // Read as unsigned, bytes from 0x80 up, as in UTF-8 names, count as plain; as negative chars
    // they would fail the test.
    for (unsigned char c : path) plain = plain && c >= 0x20 && c != 0x7F;
    if (plain) return path;
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : path) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                // Always two digits: 0x1B gives 1 from its high half and b from its low half, so
                // \x1b.
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

}  // namespace vm
