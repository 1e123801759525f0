// picturegen <data dir>: writes the demo's eight pictures, 1.jpg to 8.jpg, into the data folder.
#include <cstdio>
#include <string>

#include "tools/picturegen/backdrop.h"
#include "tools/picturegen/canvas.h"
#include "tools/picturegen/envmaps.h"
#include "tools/picturegen/flakes.h"
#include "tools/picturegen/logo.h"

// Joins folder and number into the file name, so "data" and 3 give data/3.jpg. A failed write is
// reported here with its path, so main only has to return.
static bool Save(const Canvas& canvas, const std::string& dir, int number, int quality,
                 bool sharp) {
    std::string path = dir + "/" + std::to_string(number) + ".jpg";
    if (SaveCanvas(canvas, path.c_str(), quality, sharp))
        return true;
    std::fprintf(stderr, "picturegen: cannot write %s\n", path.c_str());
    return false;
}

int main(int argc, char** argv) {
    // argc counts the program name too, so exactly one argument passes. Bad usage exits with 2, a
    // picture that fails with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: picturegen <data dir>\n");
        return 2;
    }
    std::string dir = argv[1];

    Canvas backdrop = MakeCanvas(1024, 1024);
    PaintBackdrop(backdrop);
    if (!Save(backdrop, dir, 1, 90, false))
        return 1;

    Canvas flake = MakeCanvas(128, 128);
    PaintCrystalFlake(flake);
    if (!Save(flake, dir, 2, 92, false))
        return 1;
    // A new canvas replaces the crystal, so the star is not painted over it.
    flake = MakeCanvas(128, 128);
    PaintStarFlake(flake);
    if (!Save(flake, dir, 3, 92, false))
        return 1;
    flake = MakeCanvas(128, 128);
    PaintPlateFlake(flake);
    if (!Save(flake, dir, 4, 92, false))
        return 1;

    Canvas environment = MakeCanvas(256, 256);
    PaintChromeEnvironment(environment);
    if (!Save(environment, dir, 5, 92, false))
        return 1;
    environment = MakeCanvas(256, 256);
    PaintSnowflakeEnvironment(environment);
    if (!Save(environment, dir, 6, 92, false))
        return 1;

    Canvas colour = MakeCanvas(256, 256);
    Canvas mask = MakeCanvas(256, 256);
    // PaintLogo prints its own message on failure; pictures 1 to 6 are already written by then.
    if (!PaintLogo(colour, mask))
        return 1;
    // If 7 cannot be written, 8 is not tried.
    if (!Save(colour, dir, 7, 97, true) || !Save(mask, dir, 8, 97, true))
        return 1;
    return 0;
}
