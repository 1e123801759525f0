// The data folder on Linux: the working directory, the program's own folder, the installed root.
#include "platform/data_root.h"
#include "platform/report.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef FROSTLUME_DATA_ROOT
#define FROSTLUME_DATA_ROOT "/usr/local/share/frostlume"
#endif

// The data root, chosen once.
static struct {
    bool rootChosen;
    bool rootIsWorkingDirectory = true;
    char fixedRoot[PATH_MAX]; // the program's folder or the installed root
} dataRoot;

static bool HasDataFolder(const char* root) {
    char folder[PATH_MAX];
    const int length = snprintf(folder, sizeof folder, "%s/data", root);
    struct stat info;
    return length > 0 && length < static_cast<int>(sizeof folder) && stat(folder, &info) == 0 &&
           S_ISDIR(info.st_mode);
}

// The running program's own path, links resolved: what /proc/self/exe names, or without /proc
// (a container or chroot that has none mounted) the path it was started by, which the kernel
// hands every program (AT_EXECFN), made absolute against the working directory, which nothing
// has changed yet. False when neither can be had.
static bool ProgramPath(char* path, size_t size) {
    const ssize_t length = readlink("/proc/self/exe", path, size - 1);
    if (length > 0 && static_cast<size_t>(length) < size - 1) {
        path[length] = '\0';
        return true;
    }
    const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    char resolved[PATH_MAX];
    if (!started || !strchr(started, '/') || !realpath(started, resolved) ||
        strlen(resolved) >= size)
        return false;
    strcpy(path, resolved);
    return true;
}

// The folder of the running program; false when it cannot be found.
static bool ProgramFolder(char* folder, size_t size) {
    if (!ProgramPath(folder, size))
        return false;
    char* slash = strrchr(folder, '/');
    if (!slash)
        return false;
    *(slash == folder ? slash + 1 : slash) = '\0';
    return true;
}

void FindDataRoot() {
    if (dataRoot.rootChosen)
        return;
    dataRoot.rootChosen = true;
    struct stat info;
    if (stat("data", &info) == 0 && S_ISDIR(info.st_mode))
        return;
    char folder[PATH_MAX] = "?";
    if (ProgramFolder(folder, sizeof folder) && HasDataFolder(folder)) {
        strcpy(dataRoot.fixedRoot, folder);
        dataRoot.rootIsWorkingDirectory = false;
    } else if (HasDataFolder(FROSTLUME_DATA_ROOT) &&
               strlen(FROSTLUME_DATA_ROOT) < sizeof dataRoot.fixedRoot) {
        strcpy(dataRoot.fixedRoot, FROSTLUME_DATA_ROOT);
        dataRoot.rootIsWorkingDirectory = false;
    } else {
        char here[PATH_MAX];
        Report("no data folder in the working directory (%s), next to the program "
               "(%s) or in %s",
               getcwd(here, sizeof here) ? here : ".", folder, FROSTLUME_DATA_ROOT);
    }
}

bool MakeDataPath(const char* name, char* path, size_t size) {
    FindDataRoot();
    char here[PATH_MAX];
    const char* root =
        dataRoot.rootIsWorkingDirectory ? getcwd(here, sizeof here) : dataRoot.fixedRoot;
    int length = root ? snprintf(path, size, "%s/%s", root, name) : -1;
    // No absolute path: the working directory is deeper than PATH_MAX, or the joined name is.
    if (dataRoot.rootIsWorkingDirectory && (length < 0 || static_cast<size_t>(length) >= size))
        length = snprintf(path, size, "%s", name);
    if (length < 0 || static_cast<size_t>(length) >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}
