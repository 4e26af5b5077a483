#include "tools/assetgen/assetgen.h"
namespace ag {
void makeBackgrounds(const Paths&) {}
void makeEvents(const Paths&) {}
}
