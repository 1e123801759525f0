/* Preloaded into the demo: the connections to the X server whose numbers are listed in
 * $DROP_X_CONNECTIONS (comma-separated, counted from 1 over the demo and every process it forks,
 * in the file $DROP_X_COUNT) fail as the ones a busy server drops during their setup do; every
 * other connection is made as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

/* This connection's number: one more byte in the count file for each connection made. */
static long CountConnection(void) {
    const char* file = getenv("DROP_X_COUNT");
    if (!file || !*file)
        return 0;
    const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    struct stat counted;
    const long number = write(fd, "x", 1) == 1 && fstat(fd, &counted) == 0 ? counted.st_size : 0;
    close(fd);
    return number;
}

static int Dropped(long number) {
    const char* list = getenv("DROP_X_CONNECTIONS");
    char wanted[32];
    snprintf(wanted, sizeof wanted, ",%ld,", number);
    char padded[256];
    snprintf(padded, sizeof padded, ",%s,", list ? list : "");
    return number > 0 && strstr(padded, wanted) != NULL;
}

xcb_connection_t* xcb_connect(const char* name, int* screen) {
    static xcb_connection_t* (*real)(const char*, int*);
    static xcb_connection_t* (*toFd)(int, xcb_auth_info_t*);
    if (!real) {
        real = (xcb_connection_t * (*)(const char*, int*)) dlsym(RTLD_NEXT, "xcb_connect");
        toFd =
            (xcb_connection_t * (*)(int, xcb_auth_info_t*)) dlsym(RTLD_NEXT, "xcb_connect_to_fd");
    }
    if (Dropped(CountConnection()))
        return toFd(-1, NULL); /* xcb's connection in its error state */
    return real(name, screen);
}
