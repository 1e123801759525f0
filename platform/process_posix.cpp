// The process on POSIX.
#include "platform/process.h"

#include "platform/report.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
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

void StartProcess(const char* programName) {
    SetReportProgram(programName);
    OpenStandardDescriptors();
    struct sigaction brokenPipe = {};
    brokenPipe.sa_handler = IgnoreBrokenPipe;
    sigemptyset(&brokenPipe.sa_mask);
    brokenPipe.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &brokenPipe, nullptr);
}
