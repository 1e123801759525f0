// The process in the browser: the page is its own sandbox; only the program's name is set.
#include "platform/process.h"

#include "platform/report.h"

void StartProcess(const char* programName) {
    SetReportProgram(programName);
}
