// render_snowflake <out.ppm>: the snowflake alone, face on, sphere-mapped with data/6.jpg, on
// black (run from the build directory with DISPLAY set; makes the picture in docs/).
#include "assets/picture_loader.h"
#include "assets/textures.h"
#include "scene/clock.h"
#include "scene/snowflake.h"
#include "tests/gl_window.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2 || !OpenTestWindow())
        return 1;
    if (!LoadPictureTexture("data/6.jpg", &textureSlot[6]))
        textureSlot[6] = MakeTestTexture(150, 190, 255);
    BuildSnowflakeList();
    demoClock = 0.0f; // no turn: the front faces the camera
    StartTestFrame();
    DrawSnowflake();
    std::vector<uint8_t> frame(800 * 600 * 3);
    ReadTestFrame(frame.data());
    // The flake spans about 480 pixels; keep a 520 x 520 square around the centre.
    const int size = 520, left = 400 - size / 2, bottom = 300 - size / 2;
    FILE* out = std::fopen(argv[1], "wb");
    if (!out)
        return 1;
    std::fprintf(out, "P6\n%d %d\n255\n", size, size);
    for (int y = bottom + size - 1; y >= bottom; --y)
        std::fwrite(&frame[(y * 800 + left) * 3], 3, size, out);
    return std::fclose(out) == 0 ? 0 : 1;
}
