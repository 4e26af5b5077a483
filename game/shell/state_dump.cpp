// The JSON state dump of headless runs: keys named as the game names its variables.
#include <sstream>

#include "shell/game.h"
#include "formats/utf8.h"

namespace vm {

namespace {
std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') { out += '\\'; out += c; }
        else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else out += c;
    }
    return out + "\"";
}
}  // namespace

std::string Game::stateJson() {
    std::ostringstream o;
    // Each entry ends in a comma, so another member must follow; visiblePanels closes the object
    // without one.
    auto num = [&](const char* k, long long v) { o << "  \"" << k << "\": " << v << ",\n"; };
    o << "{\n";
    // kNamedFields looks up tickMode, eventNo, switchNo, keyCode and selectScreen by these exact
    // spellings, so rename them in both places.
    num("tickMode", tickMode);
    num("totalInterval", totalInterval);
    num("eventNo", eventNo);
    num("switchNo", switchNo);
    num("stepNo", stepNo);
    num("returnStep", returnStep);
    num("keyCode", keyCode);
    num("keyAnswer", keyAnswer);
    num("cpuClass", cpuClass);
    num("greetingSeen", greetingSeen);
    num("episodeSeen", episodeSeen);
    num("fontChoice", fontChoice);
    num("fontOffsetX", fontOffsetX);
    num("fontOffsetY", fontOffsetY);
    o << "  \"bonusDrive\": " << jsonString(utf8(bonusDrive)) << ",\n";
    num("costumeView", costumeView);
    num("fromMainMenu", fromMainMenu);
    num("keepMenuBackdrop", keepMenuBackdrop);
    num("selectScreen", selectScreen);
    num("menuCursor", menuCursor);
    num("submenuCursor", submenuCursor);
    num("collectionRow", collectionRow);
    num("collectionColumn", collectionColumn);
    num("collectionExit", collectionExit);
    num("settingsCursor", settingsCursor);
    num("settingsPage", settingsPage);
    num("effectKind", effectKind);
    // Bypasses num, whose long long parameter would drop any fraction.
    o << "  \"effectSize\": " << effectSize << ",\n";
    num("musicPlaying", musicPlaying);
    num("musicLoop", musicLoop);
    o << "  \"tune\": " << jsonString(currentTune) << ",\n";
    num("waitCount", waitCount);
    num("creditRow", creditRow);
    num("scrollStep", scrollStep);
    o << "  \"visiblePanels\": [";
    // The separator goes before every name but the first, so no panels gives [].
    bool first = true;
    for (Surface* s : panelsInZOrder()) {
        o << (first ? "" : ", ") << jsonString(s->name);
        first = false;
    }
    o << "]\n}\n";
    return o.str();
}

}  // namespace vm
