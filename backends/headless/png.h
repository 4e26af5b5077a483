// Screenshots: a frame written as a PNG file.
#pragma once
#include <string>

#include "graphics/compose.h"

namespace vm {
// false when the file cannot be written.
bool writePng(const Frame& f, const std::string& path);
}  // namespace vm
