// The face file through fontconfig.
#include "platform/desktop/font_file.h"
#include "platform/linux/font_file_fc.h"

#include <cstdio>
#include <cstring>

#include <fontconfig/fontconfig.h>

// Asks fontconfig for the name, falling back to the stand-in family when one is given; outline
// fonts only.
static bool MatchFontFile(const char* name, const char* standInFamily, char* file, size_t size,
                          int* index) {
    if (!FcInit())
        return false;
    // The name is parsed as a pattern, not taken literally: "Sans-12" asks for family Sans at size
    // 12.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (!pattern)
        return false;
    // Appended after the families in the name, so it ranks behind them: "Foo" becomes Foo, then
    // monospace.
    if (standInFamily)
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(standInFamily));
    // Only preferences to the matcher, which returns the nearest font it has; the match is
    // therefore checked again below.
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must precede FcFontMatch, which expects a completed pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* path = nullptr;
    FcBool outline = FcFalse, scalable = FcFalse;
    // A 10-character path needs size 11 for its terminator; a longer one fails instead of being
    // cut short, leaving file and index untouched.
    bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
                 FcPatternGetBool(match, FC_OUTLINE, 0, &outline) == FcResultMatch &&
                 FcPatternGetBool(match, FC_SCALABLE, 0, &scalable) == FcResultMatch && outline &&
                 scalable && std::strlen(reinterpret_cast<const char*>(path)) < size;
    if (found) {
        std::snprintf(file, size, "%s", reinterpret_cast<const char*>(path));
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch)
            *index = 0;
    }
    // path points into match, so it has to be copied out before this.
    FcPatternDestroy(match);
    return found;
}

bool FindFontFile(const char* familyName, char* file, size_t size, int* index) {
    return MatchFontFile(familyName, "monospace", file, size, index);
}

// Fontconfig's own substitutions still apply, so true does not prove that the named family was
// found.
bool FindNamedFontFile(const char* name, char* file, size_t size, int* index) {
    return MatchFontFile(name, nullptr, file, size, index);
}
