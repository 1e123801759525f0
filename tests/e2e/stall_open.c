/* Preloaded into the demo: opening a file whose path ends in $STALL_FILE takes $STALL_SECONDS
 * (default 40), as on a hung or slow mount, and makes the file $STALL_MARK first, if named, so a
 * test knows the stall began; every other open goes straight through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void StallFor(const char* path) {
    const char* file = getenv("STALL_FILE");
    if (!file || !*file || !path)
        return;
    const size_t pathLength = strlen(path), fileLength = strlen(file);
    if (pathLength < fileLength || strcmp(path + pathLength - fileLength, file) != 0)
        return;
    const char* mark = getenv("STALL_MARK");
    if (mark && *mark)
        close(creat(mark, 0600));
    const char* seconds = getenv("STALL_SECONDS");
    struct timespec left = {seconds ? atoi(seconds) : 40, 0};
    while (nanosleep(&left, &left) != 0) {
    }
}

/* The mode argument is there only when a file may be made. */
static mode_t ModeOf(int flags, va_list rest) {
    return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(rest, mode_t) : 0;
}

int open(const char* path, int flags, ...) {
    static int (*real)(const char*, int, ...);
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = ModeOf(flags, rest);
    va_end(rest);
    if (!real)
        real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    StallFor(path);
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static int (*real)(const char*, int, ...);
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = ModeOf(flags, rest);
    va_end(rest);
    if (!real)
        real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
    StallFor(path);
    return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    static int (*real)(int, const char*, int, ...);
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = ModeOf(flags, rest);
    va_end(rest);
    if (!real)
        real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
    StallFor(path);
    return real(dir, path, flags, mode);
}
