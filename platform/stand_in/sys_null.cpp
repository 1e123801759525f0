// A window system that exists only in memory: it records calls and replays scripted messages.
#include "platform/stand_in/sys_null.h"

#include "platform/sys_common.h"

#include <cstdio>
#include <cstring>

// The stand-in's state: the scripted messages and answers, the failing steps and the calls made;
// NullSysReset puts it back as it starts.
static struct {
    SysWindowProc nullProc;
    SysMessage queue[256];
    int queueHead, queueTail;
    SysAnswer answers[16];
    int answerHead, answerTail;
    char failingSteps[256];
    char callLog[16384];
    bool quitPosted;
    int quitCode;
    bool emptyWhenDry; // a script that ran dry finds the queue empty instead of the quit message
    int dueFrames[16]; // what the next waits for due frames answer, then 1
    int dueHead, dueTail;
} stand;

static void Log(const char* entry) {
    const size_t used = strlen(stand.callLog);
    snprintf(stand.callLog + used, sizeof stand.callLog - used, "%s\n", entry);
}

static bool Fails(const char* step) {
    char key[64];
    snprintf(key, sizeof key, "|%s|", step);
    return strstr(stand.failingSteps, key) != nullptr;
}

static bool Step(const char* step) {
    Log(step);
    return !Fails(step);
}

void NullSysReset() {
    stand = {};
}

void NullSysQueueMessage(uint32_t kind, uint32_t param, int32_t extra) {
    if (stand.queueTail < 256)
        stand.queue[stand.queueTail++] = SysMessage{kind, param, extra};
}

// A queue entry of this kind stands for one poll that finds nothing.
static const uint32_t emptyPoll = 0xFFFFFFFFu;

void NullSysUseWindowProc(SysWindowProc proc) {
    stand.nullProc = proc;
}

void NullSysQueueEmptyPoll() {
    NullSysQueueMessage(emptyPoll, 0, 0);
}

void NullSysFail(const char* step) {
    const size_t used = strlen(stand.failingSteps);
    snprintf(stand.failingSteps + used, sizeof stand.failingSteps - used, "|%s|", step);
}

void NullSysQueueAnswer(SysAnswer answer) {
    if (stand.answerTail < 16)
        stand.answers[stand.answerTail++] = answer;
}

const char* NullSysLog() {
    return stand.callLog;
}

SysAnswer SysShowMessageBox(const char* text, const char* caption, int style) {
    char entry[512];
    snprintf(entry, sizeof entry, "box:%s:%s", caption, text);
    Log(entry);
    const SysAnswer unscripted = SysTellUnshownBox(text, caption, style);
    return stand.answerHead < stand.answerTail ? stand.answers[stand.answerHead++] : unscripted;
}

bool SysRegisterWindowClass(SysWindowProc proc) {
    stand.nullProc = proc;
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
        return sysCreateNoWindow;
    if (Fails("pixelformat"))
        return sysCreateNoPixelFormat;
    return sysCreateOk;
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
    SysTellShown(stand.nullProc, 800, 600);
}
void SysSwapBuffers() {
    Log("swap");
}
int SysWaitForDueFrames() {
    return stand.dueHead < stand.dueTail ? stand.dueFrames[stand.dueHead++] : 1;
}
void NullSysEmptyWhenDry() {
    stand.emptyWhenDry = true;
}
void NullSysQueueDueFrames(int count) {
    if (stand.dueTail < 16)
        stand.dueFrames[stand.dueTail++] = count;
}
void SysWaitMessage() {
    Log("wait");
}
bool SysPeekMessage(SysMessage* message) {
    if (stand.queueHead < stand.queueTail) {
        if (stand.queue[stand.queueHead].kind == emptyPoll) {
            ++stand.queueHead;
            return false;
        }
        *message = stand.queue[stand.queueHead++];
        return true;
    }
    if (stand.quitPosted) {
        stand.quitPosted = false;
        *message = SysMessage{SYS_MSG_QUIT, static_cast<uint32_t>(stand.quitCode), 0};
        return true;
    }
    if (stand.emptyWhenDry)
        return false;
    // A script that ran dry ends the loop with a code no test expects, instead of spinning.
    *message = SysMessage{SYS_MSG_QUIT, nullSysScriptEnded, 0};
    return true;
}
int32_t SysDispatchMessage(const SysMessage* message) {
    return stand.nullProc ? stand.nullProc(message->kind, message->param, message->extra) : 0;
}
void SysPostQuitMessage(int exitCode) {
    Log("post-quit");
    stand.quitPosted = true;
    stand.quitCode = exitCode;
}
void SysSetTimer() {
    Log("timer");
}
int32_t SysDefaultWindowProc(uint32_t, uint32_t, int32_t) {
    Log("default");
    return 0;
}
