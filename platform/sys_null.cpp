// A window system that exists only in memory: it records calls and replays scripted messages.
#include "platform/sys_null.h"

#include <cstdio>
#include <cstring>

// Tests fill the arrays with messages, box answers and names of failing steps, then run code
// against the Sys functions, which use up messages and answers in order and add lines to one text
// log. All of it is file-level state, so a script carries over into the next test until
// NullSysReset. Both SysDispatchMessage and SysShowWindow call the stored window procedure
// directly.
static SysWindowProc nullProc;
static SysMessage queue[256];
// Reading does not free a slot: both indexes only grow until the reset, so 256 limits a whole
// script, and messages past it are dropped silently.
static int queueHead, queueTail;
static SysAnswer answers[16];
static int answerHead, answerTail;
static char failingSteps[256];
static char callLog[16384];
static bool quitPosted;
static int quitCode;

static void Log(const char* entry) {
    const size_t used = strlen(callLog);
    snprintf(callLog + used, sizeof callLog - used, "%s\n", entry);
}

static bool Fails(const char* step) {
    char key[64];
    // The bars make whole names match: with "unregister" failing, the list holds "|unregister|",
    // where "|register|" is not found though plain "register" would be.
    snprintf(key, sizeof key, "|%s|", step);
    return strstr(failingSteps, key) != nullptr;
}

static bool Step(const char* step) {
    // Logged before the check, so a failing step still shows in the log.
    Log(step);
    return !Fails(step);
}

void NullSysReset() {
    nullProc = nullptr;
    queueHead = queueTail = answerHead = answerTail = 0;
    failingSteps[0] = '\0';
    callLog[0] = '\0';
    quitPosted = false;
    quitCode = 0;
}

void NullSysQueueMessage(uint32_t kind, uint32_t param, int32_t extra) {
    if (queueTail < 256)
        queue[queueTail++] = SysMessage{kind, param, extra};
}

// A queue entry of this kind stands for one poll that finds nothing.
static const uint32_t emptyPoll = 0xFFFFFFFFu;

void NullSysUseWindowProc(SysWindowProc proc) {
    nullProc = proc;
}

void NullSysQueueEmptyPoll() {
    NullSysQueueMessage(emptyPoll, 0, 0);
}

void NullSysFail(const char* step) {
    const size_t used = strlen(failingSteps);
    // Names add up and keep failing until the reset: "mode" then "window" gives "|mode||window|".
    snprintf(failingSteps + used, sizeof failingSteps - used, "|%s|", step);
}

void NullSysQueueAnswer(SysAnswer answer) {
    if (answerTail < 16)
        answers[answerTail++] = answer;
}

const char* NullSysLog() {
    return callLog;
}

SysAnswer SysShowMessageBox(const char* text, const char* caption, int style) {
    char entry[512];
    snprintf(entry, sizeof entry, "box:%s:%s", caption, text);
    Log(entry);
    fprintf(stderr, "%s: %s\n", caption, text);
    if (answerHead < answerTail)
        return answers[answerHead++];
    // The low four bits hold the buttons, the icon sits above them: 0x24 & 0x0F is 4, so Yes.
    return (style & 0x0F) == SYS_MB_YESNO ? SYS_ID_YES : SYS_ID_OK;
}

bool SysRegisterWindowClass(SysWindowProc proc) {
    nullProc = proc;
    return Step("register");
}
bool SysUnregisterWindowClass() {
    return Step("unregister");
}
bool SysChangeDisplayMode(int, int, int) {
    return Step("mode");
}
void SysRestoreDisplayMode() {
    Log("restore");
}
void SysShowPointer(bool show) {
    Log(show ? "pointer-on" : "pointer-off");
}
void SysGetScreenSize(int* width, int* height) {
    *width = 1024;
    *height = 768;
}
SysCreateResult SysCreateWindow(const char*, int, int, int, int, int, int, bool) {
    Log("window");
    if (Fails("window"))
        return SYS_CREATE_NO_WINDOW;
    // This failure has no log line of its own; the log shows just "window".
    if (Fails("pixelformat"))
        return SYS_CREATE_NO_PIXELFORMAT;
    return SYS_CREATE_OK;
}
bool SysDestroyWindow() {
    return Step("destroy");
}
bool SysCreateContext() {
    return Step("context");
}
bool SysMakeCurrent(bool current) {
    return Step(current ? "current" : "release");
}
bool SysDeleteContext() {
    return Step("delete");
}
void SysShowWindow() {
    Log("show");
    if (nullProc) {
        // Width in the low half, height in the high: 0x02580320.
        nullProc(SYS_MSG_SIZE, 0, 800 | (600 << 16));
        nullProc(SYS_MSG_ACTIVATE, 1, 0);
    }
}
void SysSwapBuffers() {
    Log("swap");
}
bool SysPeekMessage(SysMessage* message) {
    if (queueHead < queueTail) {
        if (queue[queueHead].kind == emptyPoll) {
            // The marker is used up here, and message stays unwritten.
            ++queueHead;
            return false;
        }
        *message = queue[queueHead++];
        return true;
    }
    // A posted quit waits until the scripted messages are used up, and clearing the flag delivers
    // it once.
    if (quitPosted) {
        quitPosted = false;
        *message = SysMessage{SYS_MSG_QUIT, static_cast<uint32_t>(quitCode), 0};
        return true;
    }
    // A script that ran dry ends the loop with a code no test expects, instead of spinning.
    *message = SysMessage{SYS_MSG_QUIT, nullSysScriptEnded, 0};
    return true;
}
int32_t SysDispatchMessage(const SysMessage* message) {
    return nullProc ? nullProc(message->kind, message->param, message->extra) : 0;
}
void SysPostQuitMessage(int exitCode) {
    Log("post-quit");
    quitPosted = true;
    quitCode = exitCode;
}
void SysSetTimer() {
    Log("timer");
}
int32_t SysDefaultWindowProc(uint32_t, uint32_t, int32_t) {
    Log("default");
    return 0;
}
