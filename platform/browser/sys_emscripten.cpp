// The window system in the browser: the page's canvas (#canvas) with a WebGL 1 context drawn
// through the GL layer, the page's keys and visibility as messages, modal boxes as the page's own
// dialog (#box), fullscreen through the Fullscreen API with the canvas scaled, its aspect kept.
// Every wait (a box's answer, the next animation frame at a buffer swap, the switch to fullscreen)
// suspends the program with Asyncify and lets the page run, so the demo's blocking loop and its
// loading sequence run here as they are. The scene goes at 60 frames a second of the time the
// page is shown, whatever the display's rate (frame_pace.h); while the page is hidden the frames
// and the music stop, and both go on together when it is shown again.
#include "platform/sys.h"
#include "platform/sys_common.h"
#include "platform/browser/sys_emscripten.h"

#include "platform/browser/frame_pace.h"
#include "platform/gl1.h"
#include "platform/sound.h"

#include <cstring>
#include <emscripten.h>
#include <emscripten/html5.h>

// The window system's state on the program's side (the page's is Module.frostlumeHost).
static struct {
    SysWindowProc windowProc;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context;
    bool layerStarted;
    int canvasWidth, canvasHeight;
    FramePace pace;
} sys = {nullptr, 0, false, 800, 600, framePaceAtStart};

// The page's side: the message queue the listeners fill, the frame timer, the box, the sound
// context a box's answer starts (an answer is the gesture the browser asks for before sound).
// The time the page has been shown counts from its start and stands still while it is hidden;
// hiding it also suspends the sound context, and showing it again resumes what hiding suspended.
// globalThis.frostlumeTest, when a test sets it before the page loads, asks for frame k's pixels
// (readFrame: frame k is then drawn, never only stepped), each frame drawn to its end before it
// is timed (finishFrames), or a frame per animation frame, unpaced (unpaced); the scene's frames
// (frame: those run, stepped or drawn) count from SysWebCountFrames on, and the drawn ones' times
// are kept for the bench.
EM_JS(void, PageStart, (int audioRate), {
    const host = {
        queue : [],
        timerArmed : false,
        lastTick : 0,
        boxOpen : false,
        counting : false,
        frame : 0,
        resumedAt : 0,
        swapTimes : [],
        workTimes : [],
        listening : false,
        leaving : false,
        wasFullscreen : false,
        touchedLast : false,
        noteTimer : 0,
        lastingNote : "",
        soundAskedAt : -1,
        newFrame : false,
        hiddenMs : 0,
        hiddenAt : document.hidden ? performance.now() : -1,
        soundHeld : false,
    };
    Module.frostlumeHost = host;
    host.shownMs = function() {
        const now = performance.now();
        return now - host.hiddenMs - (host.hiddenAt >= 0 ? now - host.hiddenAt : 0);
    };
    document.addEventListener(
        'visibilitychange', function() {
            const audio = Module.frostlumeAudio;
            if (document.hidden && host.hiddenAt < 0) {
                host.hiddenAt = performance.now();
                if (audio && audio.state == 'running') {
                    host.soundHeld = true;
                    audio.suspend().catch(function(){});
                }
            } else if (!document.hidden && host.hiddenAt >= 0) {
                host.hiddenMs += performance.now() - host.hiddenAt;
                host.hiddenAt = -1;
                if (host.soundHeld && audio && audio.state != 'closed')
                    audio.resume().catch(function(){});
                host.soundHeld = false;
            }
        });
    // The program ends by unwinding with an ExitStatus out of a wait it was resumed from, which
    // would leave that wait's promise rejected and unhandled (Firefox reports it as an uncaught
    // exception whatever the page does with the event): the ending is caught here, any other
    // failure goes on to the page.
    Asyncify.handleAsync = function(startAsync) {
        return Asyncify.handleSleep(function(wakeUp) {
            startAsync().then(wakeUp).catch(function(failure) {
                if (!(failure instanceof ExitStatus))
                    throw failure;
            });
        });
    };
    host.onKey = function(event) {
        if (host.boxOpen || event.defaultPrevented)
            return;
        const code = event.keyCode;
        if (!(code > 0 && code < 256))
            return;
        host.queue.push([ event.type, code, event.altKey ? 1 : 0 ]);
        if (code == 27 || code == 32 || (code >= 37 && code <= 40))
            event.preventDefault();
    };
    host.onVisibility = function() {
        host.queue.push([ 'visibilitychange', document.hidden ? 1 : 0, 0 ]);
    };
    // The page's "End": Escape pressed and released.
    host.endDemo = function() {
        host.queue.push([ 'keydown', 27, 0 ], [ 'keyup', 27, 0 ]);
    };
    // A line on the page (#note) that goes away after a few seconds, or with lasting, one that
    // stays until it is set again ('' takes it away); a passing line shows over a lasting one,
    // which comes back after it.
    host.showNote = function(text, lasting) {
        const note = document.getElementById('note');
        if (!note)
            return;
        if (lasting) {
            host.lastingNote = text;
            if (host.noteTimer)
                return;
        } else {
            clearTimeout(host.noteTimer);
            host.noteTimer = setTimeout(
                function() {
                    host.noteTimer = 0;
                    note.textContent = host.lastingNote;
                    note.hidden = !host.lastingNote;
                },
                4000);
        }
        note.textContent = text;
        note.hidden = !text;
    };
    // The Fullscreen API, plain or prefixed (WebKit before 16.4 has only the prefixed one).
    host.fullscreenElement = function() {
        return document.fullscreenElement || document.webkitFullscreenElement || null;
    };
    // Puts the canvas into fullscreen (within 5 seconds) and keeps Escape for the demo where the
    // browser lets a page keep it (holding it still leaves); true when it is fullscreen, false
    // with a note on the page when the browser has no fullscreen or refuses it.
    host.enterFullscreen = async function() {
        const canvas = document.getElementById('canvas');
        const request = canvas && (canvas.requestFullscreen || canvas.webkitRequestFullscreen);
        if (request) {
            // The prefixed request returns nothing: its change or error event tells the answer.
            const answered =
                canvas.requestFullscreen
                    ? request.call(canvas, {navigationUI : 'hide'})
                    : new Promise(function(resolve, reject) {
                          document.addEventListener('webkitfullscreenchange', resolve,
                                                    {once : true});
                          document.addEventListener('webkitfullscreenerror', reject, {once : true});
                          request.call(canvas);
                      });
            // A refusal that comes after the wait is nobody's failure.
            Promise.resolve(answered).catch(function(){});
            try {
                await Promise.race([
                    answered, new Promise(function(resolve, reject) { setTimeout(reject, 5000); })
                ]);
            } catch (refused) {
            }
        }
        if (host.fullscreenElement() != canvas) {
            host.showNote('Fullscreen is not available here');
            return false;
        }
        if (navigator.keyboard && navigator.keyboard.lock)
            navigator.keyboard.lock(['Escape']).catch(function(){});
        return true;
    };
    host.leaveFullscreen = function() {
        if (navigator.keyboard && navigator.keyboard.unlock)
            navigator.keyboard.unlock();
        if (!host.fullscreenElement())
            return;
        host.leaving = true;
        if (document.exitFullscreen)
            document.exitFullscreen().catch(function(){});
        else if (document.webkitExitFullscreen)
            document.webkitExitFullscreen();
    };
    // Whether the viewer's last input was a touch, rather than a key, a mouse or a pen (the
    // dialog's answer among them).
    window.addEventListener(
        'pointerdown', function(event) { host.touchedLast = event.pointerType == 'touch'; }, true);
    window.addEventListener(
        'keydown', function() { host.touchedLast = false; }, true);
    // Fullscreen left the browser's way: by a gesture on a touch screen, or because the page lost
    // the focus or went out of sight, the demo plays on in the page; otherwise a key left it,
    // Escape that the browser took for itself (Firefox passes on neither its press nor its
    // release), and the demo ends as Escape ends it.
    host.onFullscreenChange = function() {
        const canvas = document.getElementById('canvas');
        const fullscreen = !!host.fullscreenElement();
        // Engines with both APIs send both events: the first one counts.
        if (fullscreen == host.wasFullscreen)
            return;
        host.wasFullscreen = fullscreen;
        if (fullscreen)
            return;
        const byKey = !host.leaving && !host.touchedLast && !document.hidden && document.hasFocus();
        host.leaving = false;
        if (byKey)
            host.endDemo();
        if (canvas && !canvas.hidden)
            canvas.focus();
    };
    // Whether the browser lets the input event start sound: where it says (userActivation), its
    // word; elsewhere the HTML rule, by which every key but Escape, a click and a touch may.
    host.isGesture = function(event) {
        if (navigator.userActivation)
            return navigator.userActivation.isActive;
        return !!event && event.type != 'cancel' && event.key != 'Escape';
    };
    // Starts the sound context at audioRate, or resumes it, on an answer's input event (the
    // sound system's start calls it too, with none, when no answer came first), and notes when
    // a gesture asked for sound (soundAskedAt); no context when the browser has no Web Audio
    // (the sound system's start then fails and says so).
    host.startAudio = function(event) {
        if (event && host.isGesture(event))
            host.soundAskedAt = performance.now();
        if (!Module.frostlumeAudio) {
            try {
                const Context = globalThis.AudioContext || globalThis.webkitAudioContext;
                Module.frostlumeAudio = new Context({sampleRate : audioRate});
            } catch (failure) {
                Module.frostlumeAudio = null;
                return;
            }
        }
        if (Module.frostlumeAudio.state == 'suspended' && !host.soundHeld)
            Module.frostlumeAudio.resume().catch(function(){});
    };
});

EM_JS(void, PageListen, (int listen), {
    const host = Module.frostlumeHost;
    if (!!listen == host.listening)
        return;
    host.listening = !!listen;
    const change = listen ? 'addEventListener' : 'removeEventListener';
    window[change]('keydown', host.onKey);
    window[change]('keyup', host.onKey);
    document[change]('visibilitychange', host.onVisibility);
    document[change]('fullscreenchange', host.onFullscreenChange);
    document[change]('webkitfullscreenchange', host.onFullscreenChange);
});

// Takes the next event in the page's own terms, as TranslatePageEvent reads it: the queued ones
// first, then a tick when 10 ms have passed since the last one (ticks coalesce: never more than
// one waits). 0 when there is none.
EM_JS(int, PageTakeEvent, (char* name, int nameSize, uint32_t* value, uint32_t* flag), {
    const host = Module.frostlumeHost;
    let event = host.queue.shift();
    if (!event && host.timerArmed) {
        const now = performance.now();
        if (now - host.lastTick >= 10) {
            host.lastTick = now;
            event = [ 'tick', 0, 0 ];
        }
    }
    if (!event)
        return 0;
    stringToUTF8(event[0], name, nameSize);
    HEAPU32[value >> 2] = event[1];
    HEAPU32[flag >> 2] = event[2];
    return 1;
});

// Queues an event of the program's own behind those the page queued.
EM_JS(void, PagePost, (const char* name, uint32_t value), {
    Module.frostlumeHost.queue.push([ UTF8ToString(name), value, 0 ]);
});

EM_JS(void, PageArmTimer, (), {
    const host = Module.frostlumeHost;
    host.timerArmed = true;
    host.lastTick = performance.now();
});

// Shows the page's dialog with the caption, the text and Yes/No or OK, and waits for the answer:
// Return or a click on Yes (OK) gives 6 (1), Escape or No gives 7 (1 for an OK box). Every answer
// starts the sound context: it is the gesture the browser asks for. -1 without a dialog.
EM_ASYNC_JS(int, PageAsk,
            (const char* textPointer, const char* captionPointer, int yesNo, int icon), {
                const box = document.getElementById('box');
                if (!box || !box.showModal)
                    return -1;
                const text = UTF8ToString(textPointer);
                const caption = UTF8ToString(captionPointer);
                const host = Module.frostlumeHost;
                const buttons = box.querySelector('.buttons');
                box.querySelector('.caption').textContent = caption;
                box.querySelector('.text').textContent = text;
                box.dataset.icon = [ 'none', 'error', 'question', 'warning', 'information' ][icon];
                buttons.textContent = "";
                const labels = yesNo ? [ [ 'Yes', 6 ], [ 'No', 7 ] ] : [[ 'OK', 1 ]];
                const escapeAnswer = yesNo ? 7 : 1;
                const answer = await new Promise(function(resolve) {
                    let done = false;
                    function finish(value, event) {
                        if (event) {
                            event.preventDefault();
                            event.stopPropagation();
                        }
                        if (done)
                            return;
                        done = true;
                        box.removeEventListener('keydown', onKey, true);
                        box.removeEventListener('cancel', onCancel);
                        host.startAudio(event);
                        box.close();
                        resolve(value);
                    }
                    function onKey(event) {
                        if (event.key == 'Enter')
                            finish(labels[0][1], event);
                        else if (event.key == 'Escape')
                            finish(escapeAnswer, event);
                    }
                    function onCancel(event) {
                        finish(escapeAnswer, event);
                    }
                    labels.forEach(function(pair) {
                        const button = document.createElement('button');
                        button.textContent = pair[0];
                        button.addEventListener(
                            'click', function(event) { finish(pair[1], event); });
                        buttons.appendChild(button);
                    });
                    box.addEventListener('keydown', onKey, true);
                    box.addEventListener('cancel', onCancel);
                    host.boxOpen = true;
                    box.showModal();
                    buttons.firstChild.focus();
                });
                host.boxOpen = false;
                return answer;
            });

// Puts the canvas into fullscreen and waits for the page's answer: 1 when it is fullscreen, 0
// (and a note on the page) when the browser refused or has no fullscreen.
EM_ASYNC_JS(int, PageEnterFullscreen, (),
            { return await Module.frostlumeHost.enterFullscreen() ? 1 : 0; });

EM_JS(void, PageLeaveFullscreen, (), { Module.frostlumeHost.leaveFullscreen(); });

// The pointer is hidden over the canvas while it is fullscreen (the page's style).
EM_JS(void, PageShowPointer, (int show), {
    const canvas = document.getElementById('canvas');
    if (canvas)
        canvas.dataset.pointer = show ? 'shown' : 'hidden';
});

EM_JS(int, PageShowCanvas, (const char* title, int width, int height, int show), {
    const canvas = document.getElementById('canvas');
    if (!canvas)
        return 0;
    if (show) {
        document.title = UTF8ToString(title);
        canvas.width = width;
        canvas.height = height;
    }
    canvas.hidden = !show;
    if (show)
        canvas.focus();
    return 1;
});

EM_JS(void, PageScreenSize, (int* width, int* height), {
    HEAP32[width >> 2] = screen.width;
    HEAP32[height >> 2] = screen.height;
});

// Presents the frame: the page runs until its next animation frame. A counted frame is timed, and
// read back first when a test asked for it.
EM_ASYNC_JS(void, PagePresent, (), {
    const host = Module.frostlumeHost;
    const test = globalThis.frostlumeTest;
    if (host.counting && host.newFrame) {
        host.newFrame = false;
        const now = performance.now();
        if (host.workTimes.length < 100000) {
            host.workTimes.push(now - host.resumedAt);
            host.swapTimes.push(now);
        }
        if (test && test.finishFrames) // a bench: each frame drawn to its end before the next
            GLctx.readPixels(0, 0, 1, 1, GLctx.RGBA, GLctx.UNSIGNED_BYTE, new Uint8Array(4));
        if (test && test.readFrame == host.frame) {
            const pixels = new Uint8Array(800 * 600 * 4);
            GLctx.readPixels(0, 0, 800, 600, GLctx.RGBA, GLctx.UNSIGNED_BYTE, pixels);
            test.pixels = pixels;
        }
        host.frame++;
    }
    await new Promise(function(resolve) { requestAnimationFrame(resolve); });
    host.resumedAt = performance.now();
});

// Waits for the page's next animation frame, showing nothing new.
EM_ASYNC_JS(void, PageWaitForAnimationFrame, (), {
    await new Promise(function(resolve) { requestAnimationFrame(resolve); });
    Module.frostlumeHost.resumedAt = performance.now();
});

// The time the page has been shown, in milliseconds.
EM_JS(double, PageShownMs, (), { return Module.frostlumeHost.shownMs(); });

// What a test asks of the pace: -1 for a frame per animation frame (unpaced), else the most
// frames the next shown frame may run so that frame readFrame is drawn (0 for no limit).
EM_JS(int, PageFrameLimit, (), {
    const host = Module.frostlumeHost;
    const test = globalThis.frostlumeTest;
    if (!test)
        return 0;
    if (test.unpaced)
        return -1;
    return typeof test.readFrame == 'number' && test.readFrame >= host.frame
               ? test.readFrame - host.frame + 1
               : 0;
});

// Counts the frames about to run: all but the last now (they are stepped), the last when it is
// presented.
EM_JS(void, PageFramesRun, (int count), {
    const host = Module.frostlumeHost;
    if (!host.counting)
        return;
    host.frame += count - 1;
    host.newFrame = true;
});

EM_JS(void, PageCountFrames, (), {
    Module.frostlumeHost.counting = true;
    Module.frostlumeHost.resumedAt = performance.now();
});

void SysWebStart() {
    PageStart(soundMixingRate);
}

void SysWebCountFrames() {
    PageCountFrames();
}

SysAnswer SysShowMessageBox(const char* text, const char* caption, int style) {
    const int icon = (style & 0xF0) >> 4;
    const int answer = PageAsk(text, caption, SysBoxAsksYesNo(style), icon);
    return answer < 0 ? SysTellUnshownBox(text, caption, style) : static_cast<SysAnswer>(answer);
}

bool SysRegisterWindowClass(SysWindowProc proc) {
    sys.windowProc = proc;
    PageListen(1);
    return true;
}

bool SysUnregisterWindowClass() {
    PageListen(0);
    sys.windowProc = nullptr;
    return true;
}

// The canvas keeps its 800 x 600 pixels and the page scales it to the screen, its aspect kept:
// fullscreen is a switch the browser either makes or refuses. Refused, the page says so and the
// demo plays in the page as it does after the browser's own way out of fullscreen, so the
// desktop's question about the video card is never asked here.
bool SysChangeDisplayMode(int, int, int) {
    PageEnterFullscreen();
    return true;
}

void SysRestoreDisplayMode() {
    PageLeaveFullscreen();
}

void SysShowPointer(bool show) {
    PageShowPointer(show);
}

void SysGetScreenSize(int* width, int* height) {
    PageScreenSize(width, height);
}

SysCreateResult SysCreateWindow(const char* title, int, int, int width, int height, int, int,
                                bool) {
    sys.canvasWidth = width;
    sys.canvasHeight = height;
    return PageShowCanvas(title, width, height, 1) ? sysCreateOk : sysCreateNoWindow;
}

bool SysDestroyWindow() {
    PageShowCanvas("", 0, 0, 0);
    return true;
}

// WebGL 1 with a depth buffer, no alpha (the page shows the frame as it is, never what lies under
// the canvas), no antialiasing, and the layer started in it.
bool SysCreateContext() {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = false;
    attributes.depth = true;
    attributes.stencil = false;
    attributes.antialias = false;
    attributes.premultipliedAlpha = false;
    attributes.preserveDrawingBuffer = false;
    attributes.majorVersion = 1;
    attributes.minorVersion = 0;
    sys.context = emscripten_webgl_create_context("#canvas", &attributes);
    if (sys.context <= 0)
        return false;
    if (emscripten_webgl_make_context_current(sys.context) != EMSCRIPTEN_RESULT_SUCCESS ||
        !StartGlLayer()) {
        emscripten_webgl_destroy_context(sys.context);
        sys.context = 0;
        return false;
    }
    sys.layerStarted = true;
    return true;
}

bool SysMakeCurrent(bool current) {
    if (!current && sys.layerStarted) {
        StopGlLayer();
        sys.layerStarted = false;
    }
    return emscripten_webgl_make_context_current(current ? sys.context : 0) ==
           EMSCRIPTEN_RESULT_SUCCESS;
}

bool SysDeleteContext() {
    const bool deleted = emscripten_webgl_destroy_context(sys.context) == EMSCRIPTEN_RESULT_SUCCESS;
    sys.context = 0;
    return deleted;
}

void SysShowWindow() {
    // As on the desktop, showing the window tells its procedure its size and activation.
    SysTellShown(sys.windowProc, sys.canvasWidth, sys.canvasHeight);
}

void SysSwapBuffers() {
    glFlush(); // the layer hands over what it still holds before the frame goes
    PagePresent();
}

// Animation frames that come before the next frame is due show nothing new; the frames due
// beyond framePaceMostAtOnce are forgiven (frame_pace.h).
int SysWaitForDueFrames() {
    const int limit = PageFrameLimit();
    int due = 1;
    if (limit >= 0) {
        const int most = limit > 0 && limit < framePaceMostAtOnce ? limit : framePaceMostAtOnce;
        while ((due = TakeDueFrames(&sys.pace, PageShownMs(), most)) == 0)
            PageWaitForAnimationFrame();
    }
    PageFramesRun(due);
    return due;
}

// The page's events as the window procedure's messages, all of them here: a key pressed or
// released (with Alt held, the system's keys, as on the desktop) with its key code, the page hidden
// (as a window minimised: inactive, minimised) or shown again, the timer's tick, and the quit
// posted with its exit code.
static SysMessage TranslatePageEvent(const char* name, uint32_t value, uint32_t flag) {
    const bool alt = flag != 0;
    if (strcmp(name, "keydown") == 0)
        return {alt ? SYS_MSG_SYSKEYDOWN : SYS_MSG_KEYDOWN, value, 0};
    if (strcmp(name, "keyup") == 0)
        return {alt ? SYS_MSG_SYSKEYUP : SYS_MSG_KEYUP, value, 0};
    if (strcmp(name, "visibilitychange") == 0)
        return {SYS_MSG_ACTIVATE, value ? 1u << 16 : 1u, 0};
    if (strcmp(name, "tick") == 0)
        return {SYS_MSG_TIMER, 1, 0};
    if (strcmp(name, "quit") == 0)
        return {SYS_MSG_QUIT, value, 0};
    return {SYS_MSG_OTHER, 0, 0};
}

bool SysPeekMessage(SysMessage* message) {
    char name[32];
    uint32_t value = 0, flag = 0;
    if (!PageTakeEvent(name, sizeof name, &value, &flag))
        return false;
    *message = TranslatePageEvent(name, value, flag);
    return true;
}

void SysWaitMessage() {
    PagePresent(); // the page's next animation frame, which a hidden page's browser slows down
}

int32_t SysDispatchMessage(const SysMessage* message) {
    return sys.windowProc ? sys.windowProc(message->kind, message->param, message->extra) : 0;
}

void SysPostQuitMessage(int exitCode) {
    PagePost("quit", static_cast<uint32_t>(exitCode));
}

void SysSetTimer() {
    PageArmTimer();
}

int32_t SysDefaultWindowProc(uint32_t, uint32_t, int32_t) {
    return 0;
}
