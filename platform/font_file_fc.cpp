// The face file through fontconfig.
#include "platform/font_file.h"

#include <cstdio>
#include <cstring>

#include <fontconfig/fontconfig.h>

// Asks fontconfig for the family, falling back to any monospaced face; outline fonts only.
bool FindFontFile(const char* familyName, char* file, size_t size, int* index) {
    if (!FcInit())
        return false;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(familyName));
    if (!pattern)
        return false;
    // Appended after the requested name, so it ranks behind it: "Courier New" gives the list
    // Courier New, monospace.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects the configuration's rules and the defaults to be applied to the pattern
    // first.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* path = nullptr;
    FcBool outline = FcFalse, scalable = FcFalse;
    // The match is only the nearest font, so outline and scalable are tested again on the result.
    // The strict comparison leaves room for the terminator: a size of 64 takes at most 63
    // characters.
    bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
                 FcPatternGetBool(match, FC_OUTLINE, 0, &outline) == FcResultMatch &&
                 FcPatternGetBool(match, FC_SCALABLE, 0, &scalable) == FcResultMatch && outline &&
                 scalable && std::strlen(reinterpret_cast<const char*>(path)) < size;
    if (found) {
        std::snprintf(file, size, "%s", reinterpret_cast<const char*>(path));
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch)
            *index = 0;
    }
    // The path belongs to the match, so this must follow the copy.
    FcPatternDestroy(match);
    return found;
}
