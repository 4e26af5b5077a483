// web_names OUT.js: the game's numbers by name for the browser edition's
// scripts (the page and its tests), written from the game's own lists so
// that the page never carries a copy of them:
//     var valmerioNames = {picture: {width, height}, vk: {Enter: 13, ...},
//                          key: {...}, tick: {...}, ..., fields: {keyCode: "key", ...}}
// `fields` names the group of values of each field of the state dump.
#include <cstdio>
#include <fstream>
#include <span>
#include <sstream>
#include <string>

#include "platform/keys.h"
#include "platform/picture.h"
#include "shell/vocabulary.h"

namespace {

void group(std::ostream& o, const char* name, std::span<const vm::Named> names) {
    o << "  " << name << ": Object.freeze({";
    const char* sep = "";
    for (const vm::Named& n : names) {
        o << sep << n.name << ": " << n.value;
        sep = ", ";
    }
    o << "}),\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: web_names OUT.js\n");
        return 2;
    }
    std::ostringstream o;
    o << "// The game's numbers by name, written by tools/web_names.cpp from the game's\n"
         "// own lists (platform/keys.h, platform/picture.h, game/shell/vocabulary.h).\n"
         "'use strict';\n"
         "var valmerioNames = Object.freeze({\n"
      << "  picture: Object.freeze({width: " << vm::kClientWidth << ", height: " << vm::kClientHeight << "}),\n";
    group(o, "vk", vm::vk::kNames);
    for (const vm::NamedField& f : vm::kNamedFields) group(o, f.group, f.names);
    o << "  fields: Object.freeze({";
    const char* sep = "";
    for (const vm::NamedField& f : vm::kNamedFields) {
        o << sep << f.field << ": \"" << f.group << '"';
        sep = ", ";
    }
    o << "}),\n});\n";
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << o.str();
    if (!out.flush()) {
        std::fprintf(stderr, "web_names: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
