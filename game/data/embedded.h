// The data files built into the executable (data/*.tsv), by file name.
#pragma once
#include <string_view>

namespace vm {
std::string_view embeddedData(std::string_view name);  // empty when unknown
}
