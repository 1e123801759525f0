// Controls of the scripted window-system stand-in used by tests.
#pragma once
#include "platform/sys.h"

// Forgets the script, the log and every failure.
void NullSysReset();
// Exit code of the quit message delivered once the scripted queue has run dry.
const uint32_t nullSysScriptEnded = 0xDEAD;

// Sets the procedure messages are dispatched to, as registering the window class does, unlogged.
void NullSysUseWindowProc(SysWindowProc proc);
// Appends a message to the queue SysPeekMessage takes from.
void NullSysQueueMessage(uint32_t kind, uint32_t param, int32_t extra);
// Makes one SysPeekMessage find the queue empty (the loop then draws a frame).
void NullSysQueueEmptyPoll();
// Makes one step fail: "register", "mode", "window", "pixelformat", "context", "current",
// "release", "delete", "destroy", "unregister".
void NullSysFail(const char* step);
// Makes a script that has run dry find the queue empty from now on instead of the quit message:
// for a loading, which answers the window while it waits and would end the process on that quit.
void NullSysEmptyWhenDry();
// Makes the next wait for due frames answer count (the waits after the scripted ones answer 1).
void NullSysQueueDueFrames(int count);
// Answers the next message box with this answer (boxes without a scripted answer get the default).
void NullSysQueueAnswer(SysAnswer answer);
// Every call made so far, one name per line ("box:caption:text" for message boxes).
const char* NullSysLog();
