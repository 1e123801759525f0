// Decodes JPEG files with the desktop's picture service and writes each one's pixels as they
// reach a texture (red, green, blue, alpha; bottom row first), so that another host's
// decoder can be compared with it byte for byte. Usage: picture_dump IN.jpg OUT.rgba ...
#include "platform/picture.h"
#include "platform/process.h"
#include "platform/report.h"

#include <cstdio>

int main(int argc, char** argv) {
    StartProcess("picture_dump");
    if (argc < 3 || argc % 2 != 1) {
        Report("usage: picture_dump IN.jpg OUT.rgba ...");
        return 2;
    }
    for (int i = 1; i < argc; i += 2) {
        PictureImage image;
        if (!DecodePictureFile(argv[i], &image)) {
            Report("%s: %s", argv[i], PictureFailureReason());
            return 1;
        }
        FILE* out = fopen(argv[i + 1], "wb");
        const size_t size = static_cast<size_t>(image.width) * image.height * 4;
        const bool written = out && fwrite(image.pixels, 1, size, out) == size;
        FreePicture(&image);
        if (!out || fclose(out) != 0 || !written) {
            Report("cannot write %s", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
