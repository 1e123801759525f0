// The data folder on Linux: the working directory, the program's own folder, the installed root.
#include "platform/data_root.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#ifndef FROSTLUME_DATA_ROOT
#define FROSTLUME_DATA_ROOT "/usr/local/share/frostlume"
#endif

static bool rootChosen;
static bool rootIsWorkingDirectory = true;
static char fixedRoot[PATH_MAX]; // the program's folder or the installed root

static bool HasDataFolder(const char* root) {
    char folder[PATH_MAX];
    const int length = snprintf(folder, sizeof folder, "%s/data", root);
    struct stat info;
    return length > 0 && length < static_cast<int>(sizeof folder) && stat(folder, &info) == 0 &&
           S_ISDIR(info.st_mode);
}

// The folder of the running program; false when the kernel cannot say.
static bool ProgramFolder(char* folder, size_t size) {
    const ssize_t length = readlink("/proc/self/exe", folder, size - 1);
    if (length <= 0 || static_cast<size_t>(length) >= size - 1)
        return false;
    folder[length] = '\0';
    char* slash = strrchr(folder, '/');
    if (!slash)
        return false;
    *(slash == folder ? slash + 1 : slash) = '\0';
    return true;
}

void FindDataRoot() {
    if (rootChosen)
        return;
    rootChosen = true;
    struct stat info;
    if (stat("data", &info) == 0 && S_ISDIR(info.st_mode))
        return;
    char folder[PATH_MAX] = "?";
    if (ProgramFolder(folder, sizeof folder) && HasDataFolder(folder)) {
        strcpy(fixedRoot, folder);
        rootIsWorkingDirectory = false;
    } else if (HasDataFolder(FROSTLUME_DATA_ROOT) &&
               strlen(FROSTLUME_DATA_ROOT) < sizeof fixedRoot) {
        strcpy(fixedRoot, FROSTLUME_DATA_ROOT);
        rootIsWorkingDirectory = false;
    } else {
        char here[PATH_MAX];
        fprintf(stderr,
                "frostlume: no data folder in the working directory (%s), next to the program "
                "(%s) or in %s\n",
                getcwd(here, sizeof here) ? here : ".", folder, FROSTLUME_DATA_ROOT);
    }
}

bool MakeDataPath(const char* name, char* path, size_t size) {
    FindDataRoot();
    char here[PATH_MAX];
    const char* root = rootIsWorkingDirectory ? getcwd(here, sizeof here) : fixedRoot;
    int length = root ? snprintf(path, size, "%s/%s", root, name) : -1;
    // No absolute path: the working directory is deeper than PATH_MAX, or the joined name is.
    if (rootIsWorkingDirectory && (length < 0 || static_cast<size_t>(length) >= size))
        length = snprintf(path, size, "%s", name);
    if (length < 0 || static_cast<size_t>(length) >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}
