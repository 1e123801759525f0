// The one channel of warning and failure lines: each goes to stderr as one line that starts with
// the running program's name ("frostlume: cannot load ...").
#pragma once

// Names the program every later line starts with; each program's main calls it once, first.
// Until then the lines start with "frostlume".
void SetReportProgram(const char* name);
// The name set by SetReportProgram.
const char* ReportProgram();
// Writes "NAME: " and the formatted text as one line in one write; a closed or broken stderr
// loses the line and nothing else.
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
