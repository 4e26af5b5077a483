// The kinds of file failure: one table for the name the trace shows and the
// words a message gives.
#include <iterator>

#include "platform/services.h"

namespace vm {

namespace {
struct Names {
    FileError kind;
    const char* name;
    const char* text;
};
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

}  // namespace vm
