// Draws frame N of the demo for a fixed calendar seed into a real window and writes it as a
// binary PPM, top row first: the same program on every host, so that two hosts' frames can be
// compared byte for byte. Usage: frame_dump SEED N OUT.ppm (the data folder as the demo finds it).
#include "app/loading.h"
#include "app/view.h"
#include "platform/calendar.h"
#include "platform/data_root.h"
#include "platform/process.h"
#include "scene/frame.h"
#include "tests/gl_window.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    StartProcess("frame_dump");
    if (argc != 4) {
        fprintf(stderr, "usage: frame_dump SEED N OUT.ppm\n");
        return 2;
    }
    FindDataRoot();
    FixCalendarSeconds(static_cast<uint32_t>(strtoul(argv[1], nullptr, 10)));
    const long frames = strtol(argv[2], nullptr, 10);
    if (!OpenTestWindow()) {
        fprintf(stderr, "frame_dump: no window\n");
        return 1;
    }
    LoadDemoScene();
    for (long frame = 1; frame <= frames; ++frame)
        RenderFrame();
    std::vector<uint8_t> rgb(static_cast<size_t>(screenWidth) * screenHeight * 3);
    ReadTestFrame(rgb.data());
    FILE* out = fopen(argv[3], "wb");
    if (!out)
        return 1;
    fprintf(out, "P6\n%d %d\n255\n", screenWidth, screenHeight);
    const size_t row = static_cast<size_t>(screenWidth) * 3;
    for (int y = screenHeight - 1; y >= 0; --y)
        fwrite(rgb.data() + row * y, 1, row, out);
    return fclose(out) == 0 ? 0 : 1;
}
