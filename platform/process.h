// The process a program runs in: what must hold before anything else starts.
#pragma once

// The first call of each program's main: names the program for the report channel (see
// report.h), opens /dev/null on each of the descriptors 0-2 that is closed, so that no file or
// connection opened later becomes one of them and receives what libraries write to stdout or
// stderr, and makes a write to a closed pipe fail with EPIPE instead of ending the program
// (`frostlume 2>&1 | head -n1`). Programs started from this one get SIGPIPE's usual action back.
// Where no session bus is named or found, none is started for the program (it leaves no bus
// daemon behind): DBUS_SESSION_BUS_ADDRESS names one that is refused at once. An exception that
// no one catches ends the program with one line saying what it was, and status 1. In a limited
// address space the threads share the allocator's arenas.
void StartProcess(const char* programName);

// Whether threads may run while the program forks a process without exec (the window system's
// boxes, its display guardian): not in a sanitised build, whose allocator (GCC's AddressSanitizer)
// is not safe across fork: a child forked while another thread holds its lock waits for ever.
// Where they may not, the music and the scene are decoded and prepared on the window's thread,
// and no thread runs while the question is asked.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool threadsBesideForks = false;
#else
inline constexpr bool threadsBesideForks = true;
#endif
