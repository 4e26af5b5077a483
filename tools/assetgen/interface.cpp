#include "tools/assetgen/assetgen.h"
namespace ag {
void makeInterface(const Paths&) {}
void makePortraits(const Paths&) {}
void makeBonus(const Paths&) {}
}
