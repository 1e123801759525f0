// What the glyph service tells tests and benches about itself.
#pragma once

// The file of the open face, or "" when none is open.
const char* GlyphFaceFile();
