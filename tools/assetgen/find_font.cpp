/*
 * Asks fontconfig for the face closest to a family and style, accepts it only when both names
 * match exactly, and returns its file path or throws.
 */
#include "tools/assetgen/find_font.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <stdexcept>

namespace ag {

std::string findFontFile(const std::string& family, const std::string& style, const char* package) {
    static std::mutex m;  // fontconfig's default configuration is shared
    std::lock_guard<std::mutex> lock(m);
    FcPattern* want = FcPatternCreate();
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(want, FC_STYLE, reinterpret_cast<const FcChar8*>(style.c_str()));
    // FcFontMatch needs both substitutions done first; the null config means the current one.
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcPattern* got = FcFontMatch(nullptr, want, &result);
    FcPatternDestroy(want);
    std::string file;
    if (got) {
        // fontconfig always answers with some face: take it only when it is
        // the family and style asked for.
        bool familyOk = false, styleOk = false;
        FcChar8* v = nullptr;
        // A face can list several names, such as one per language, so one exact, case-sensitive
        // match is enough.
        for (int i = 0; FcPatternGetString(got, FC_FAMILY, i, &v) == FcResultMatch; ++i)
            familyOk |= family == reinterpret_cast<const char*>(v);
        for (int i = 0; FcPatternGetString(got, FC_STYLE, i, &v) == FcResultMatch; ++i)
            styleOk |= style == reinterpret_cast<const char*>(v);
        if (familyOk && styleOk && FcPatternGetString(got, FC_FILE, 0, &v) == FcResultMatch)
            file = reinterpret_cast<const char*>(v);
        // v points into memory owned by got, so the path is copied out before this.
        FcPatternDestroy(got);
    }
    // Empty covers no match, a differing name and a pattern without a file.
    if (file.empty())
        throw std::runtime_error("the font " + family + " " + style + " is not installed (Debian package " + package + ")");
    return file;
}

}  // namespace ag
