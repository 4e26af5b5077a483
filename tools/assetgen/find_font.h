// The generator's faces, found through fontconfig by family and style.
#pragma once
#include <string>

namespace ag {
// The file of the installed face; throws, naming the Debian package, when
// the face is not installed.
std::string findFontFile(const std::string& family, const std::string& style, const char* package);
}  // namespace ag
