// glyphgen OUTPUT: records the scene font's extruded glyphs, as the demo's own font code makes
// them with FreeType and the GLU tessellator, into the file a build without them loads instead
// (the browser's). The same bytes on every run.
#include "platform/report.h"
#include "scene/outline_font.h"

#include <cstdio>

int main(int argc, char** argv) {
    SetReportProgram("glyphgen");
    if (argc != 2) {
        std::fprintf(stderr, "usage: glyphgen OUTPUT\n");
        return 2;
    }
    return WriteSceneFontFile(argv[1]) ? 0 : 1;
}
