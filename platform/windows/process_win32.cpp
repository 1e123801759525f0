// The process on Windows: nothing must hold before the program starts but its name.
#include "platform/process.h"

#include "platform/report.h"

void StartProcess(const char* programName) {
    SetReportProgram(programName);
}
