// The report channel on POSIX: the line is put together first and written with one call, so
// lines of two processes sharing stderr (the demo and its display guardian) never mix.
#include "platform/report.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <unistd.h>

static const char* programName = "frostlume";

void SetReportProgram(const char* name) {
    programName = name;
}

const char* ReportProgram() {
    return programName;
}

void Report(const char* format, ...) {
    char line[2 * PATH_MAX + 512];
    int length = snprintf(line, sizeof line, "%s: ", programName);
    va_list arguments;
    va_start(arguments, format);
    const int text = vsnprintf(line + length, sizeof line - length - 1, format, arguments);
    va_end(arguments);
    length = text < 0 ? length : std::min<int>(length + text, sizeof line - 2);
    line[length++] = '\n';
    const int savedErrno = errno; // callers often report errno's reason after this
    fflush(stderr);               // anything written through stdio before stays before
    for (int written = 0; written < length;) {
        const ssize_t result = write(STDERR_FILENO, line + written, length - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            break;
        written += static_cast<int>(result);
    }
    errno = savedErrno;
}
