// Screenshots: a frame written as a PNG file.
#pragma once
#include <string>

#include "platform/picture.h"

namespace vm {
// The PNG file of a frame (empty when it cannot be made).
std::string pngBytes(const Frame& f);
// false when the file cannot be written (then it is as it was).
bool writePng(const Frame& f, const std::string& path);
}  // namespace vm
