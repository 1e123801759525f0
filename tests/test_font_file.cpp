// The fontconfig lookup of face files: the demo's family with its monospaced stand-in, and a face
// named the way fontconfig names it (the logo generator's), which takes no stand-in.
#include "platform/desktop/font_file.h"
#include "platform/linux/font_file_fc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

std::string BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Whether FreeType reads the face as scalable, and as fixed-pitch.
void ReadFace(const char* file, int index, bool* scalable, bool* fixedPitch) {
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, file, index, &face), 0) << file;
    *scalable = FT_IS_SCALABLE(face);
    *fixedPitch = FT_IS_FIXED_WIDTH(face);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(FontFile, FindsTheFaceOrItsStandIn) {
    struct Case {
        bool named; // FindNamedFontFile, else FindFontFile
        const char* name;
        const char* file; // the face file expected, or nullptr for any
        bool fixedPitch;
    };
    const Case cases[] = {
        {false, "Courier New", "LiberationMono-Regular.ttf", true}, // fontconfig's metric alias
        {false, "No Such Family Anywhere", nullptr, true},          // the monospaced stand-in
        {true, "Liberation Serif:bold", "LiberationSerif-Bold.ttf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char file[4096] = "";
        int index = -1;
        ASSERT_TRUE(c.named ? FindNamedFontFile(c.name, file, sizeof file, &index)
                            : FindFontFile(c.name, file, sizeof file, &index));
        if (c.file) {
            EXPECT_EQ(BaseName(file), c.file);
        }
        EXPECT_GE(index, 0);
        bool scalable = false, fixedPitch = false;
        ReadFace(file, index, &scalable, &fixedPitch);
        EXPECT_TRUE(scalable);
        EXPECT_EQ(fixedPitch, c.fixedPitch);
    }
}

// A file name that does not fit the buffer is no answer at all, never a cut one.
TEST(FontFile, RefusesABufferTooShortForTheName) {
    char whole[4096];
    int index = 0;
    ASSERT_TRUE(FindFontFile("Courier New", whole, sizeof whole, &index));
    const size_t length = std::strlen(whole);
    for (bool named : {false, true}) {
        char file[4096];
        std::memset(file, 'x', sizeof file);
        EXPECT_FALSE(named ? FindNamedFontFile("Courier New", file, length, &index)
                           : FindFontFile("Courier New", file, length, &index));
        EXPECT_TRUE(named ? FindNamedFontFile("Courier New", file, length + 1, &index)
                          : FindFontFile("Courier New", file, length + 1, &index));
        EXPECT_STREQ(file, whole);
    }
}

} // namespace
