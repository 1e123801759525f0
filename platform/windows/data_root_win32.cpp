// The data folder on Windows: the working directory, else the program's own folder
// (GetModuleFileNameW). Paths are handed on in the ANSI code page the C library opens files in;
// a folder whose name that code page cannot spell is named by its short (8.3) form.
#include "platform/data_root.h"
#include "platform/report.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

static const size_t rootSize = 4096;
static bool rootChosen;
static bool rootIsWorkingDirectory = true;
static char fixedRoot[rootSize]; // the program's folder

// Writes a wide path in the ANSI code page; false when it does not fit.
static bool ToAnsi(const wchar_t* wide, char* path, size_t size) {
    BOOL lossy = FALSE;
    int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, path,
                                     static_cast<int>(size), nullptr, &lossy);
    if (length > 0 && !lossy)
        return true;
    wchar_t shortPath[rootSize];
    const DWORD shortLength = GetShortPathNameW(wide, shortPath, rootSize);
    if (shortLength == 0 || shortLength >= rootSize)
        return false;
    length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, shortPath, -1, path,
                                 static_cast<int>(size), nullptr, &lossy);
    return length > 0 && !lossy;
}

static bool WorkingDirectory(char* path, size_t size) {
    wchar_t wide[rootSize];
    const DWORD length = GetCurrentDirectoryW(rootSize, wide);
    return length > 0 && length < rootSize && ToAnsi(wide, path, size);
}

static bool HasDataFolder(const char* root) {
    char folder[rootSize];
    const int length = snprintf(folder, sizeof folder, "%s\\data", root);
    if (length <= 0 || length >= static_cast<int>(sizeof folder))
        return false;
    const DWORD attributes = GetFileAttributesA(folder);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The folder of the running program; false when it cannot be found.
static bool ProgramFolder(char* folder, size_t size) {
    wchar_t wide[rootSize];
    const DWORD length = GetModuleFileNameW(nullptr, wide, rootSize);
    if (length == 0 || length >= rootSize)
        return false;
    wchar_t* slash = wcsrchr(wide, L'\\');
    if (!slash)
        return false;
    *slash = L'\0';
    return ToAnsi(wide, folder, size);
}

void FindDataRoot() {
    if (rootChosen)
        return;
    rootChosen = true;
    if (HasDataFolder("."))
        return;
    char folder[rootSize] = "?";
    if (ProgramFolder(folder, sizeof folder) && HasDataFolder(folder)) {
        strcpy(fixedRoot, folder);
        rootIsWorkingDirectory = false;
        return;
    }
    char here[rootSize];
    Report("no data folder in the working directory (%s) or next to the program (%s)",
           WorkingDirectory(here, sizeof here) ? here : ".", folder);
}

bool MakeDataPath(const char* name, char* path, size_t size) {
    FindDataRoot();
    char here[rootSize];
    const char* root =
        rootIsWorkingDirectory ? (WorkingDirectory(here, sizeof here) ? here : nullptr) : fixedRoot;
    int length = root ? snprintf(path, size, "%s/%s", root, name) : -1;
    if (rootIsWorkingDirectory && (length < 0 || static_cast<size_t>(length) >= size))
        length = snprintf(path, size, "%s", name);
    if (length < 0 || static_cast<size_t>(length) >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}
