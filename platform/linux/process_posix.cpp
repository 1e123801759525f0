// The process on POSIX.
#include "platform/process.h"

#include "platform/report.h"

#include <cerrno>
#include <csignal>
#include <exception>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

static void OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open takes the lowest free descriptor, which is this one.
        const int opened = open("/dev/null", O_RDWR);
        if (opened != fd && opened >= 0)
            close(opened);
    }
}

// Caught rather than ignored: an ignored signal stays ignored across exec, a caught one does not.
static void IgnoreBrokenPipe(int) {}

// With no session bus named and none of the user's at XDG_RUNTIME_DIR/bus, D-Bus's library
// would start one from the display (dbus-launch --autolaunch) at SDL's first call for the screen
// saver or the input method: a bus daemon that stays in the program's process group, and outlives
// the display once that group is killed. The address named instead is refused at once, so those
// calls go without a bus.
static void StartNoSessionBus() {
    if (getenv("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime) {
        char path[4096];
        struct stat bus;
        snprintf(path, sizeof path, "%s/bus", runtime);
        if (stat(path, &bus) == 0 && S_ISSOCK(bus.st_mode) && bus.st_uid == getuid())
            return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 1);
}

// glibc's allocator gives each thread that allocates an arena of its own, each holding 64 MiB of
// address space, up to eight per core: the GL driver's threads alone reserved about 2 GiB on 15
// cores. Where the address space is limited, two arenas serve every thread, and the limit holds
// what the program uses (about 650 MiB where 1 GiB ran out inside the driver).
static const int arenasInLimitedSpace = 2;
static void ShareArenasWhenSpaceIsLimited() {
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        mallopt(M_ARENA_MAX, arenasInLimitedSpace);
}

// An exception no one catches (memory that ran out in a library's allocation, on any thread) ends
// the program with one line that says what it was and status 1, not an abort; the display
// guardian puts the desktop's mode back, as for any other end.
[[noreturn]] static void EndOnUncaughtException() {
    const char* what = "an unknown exception";
    try {
        if (const std::exception_ptr uncaught = std::current_exception())
            std::rethrow_exception(uncaught);
    } catch (const std::bad_alloc&) {
        what = "out of memory";
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
    }
    Report("stopped: %s", what);
    _exit(1);
}

void StartProcess(const char* programName) {
    SetReportProgram(programName);
    OpenStandardDescriptors();
    struct sigaction brokenPipe = {};
    brokenPipe.sa_handler = IgnoreBrokenPipe;
    sigemptyset(&brokenPipe.sa_mask);
    brokenPipe.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &brokenPipe, nullptr);
    StartNoSessionBus();
    ShareArenasWhenSpaceIsLimited();
    std::set_terminate(EndOnUncaughtException);
}
