// The face file on Windows: Liberation Mono, shipped in the data folder beside the program, whose
// letters are cut exactly as on Linux (where fontconfig gives it for "Courier New"); without it
// the system's own Courier New.
#include "platform/desktop/font_file.h"

#include "platform/data_root.h"

#include <windows.h>

#include <cstdio>

static const char* const shippedFace = "data/LiberationMono-Regular.ttf";

static bool IsFile(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FindFontFile(const char*, char* file, size_t size, int* index) {
    *index = 0;
    if (MakeDataPath(shippedFace, file, size) && IsFile(file))
        return true;
    char fonts[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(fonts, sizeof fonts);
    if (length == 0 || length >= sizeof fonts)
        return false;
    const int written = snprintf(file, size, "%s\\Fonts\\cour.ttf", fonts);
    return written > 0 && static_cast<size_t>(written) < size && IsFile(file);
}
