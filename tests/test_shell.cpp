// The shell's logic against the scripted window system: window procedure, main loop,
// creation and teardown order, the demo's life on a host, and the random source.
#include "app/demo.h"
#include "app/loading.h"
#include "app/loading_testing.h"
#include "app/main_loop.h"
#include "app/main_loop_testing.h"
#include "app/window.h"
#include "assets/picture_loader_testing.h"
#include "assets/textures.h"
#include "assets/music.h"
#include "platform/stand_in/sys_null.h"
#include "scene/clock.h"
#include "scene/random.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Each test starts from a scripted system with an empty log, the real window procedure attached
// and the shell's globals restored. demoClock is not restored, so tests on it compare with a value
// read just before.
struct ShellTest : ::testing::Test {
    void SetUp() override {
        NullSysReset();
        NullSysUseWindowProc(DemoWindowProc);
        shellInput = shellInputAtStart;
        isFullscreen = true;
    }
    // The log from the first occurrence of an entry on.
    static std::string Log() { return NullSysLog(); }
    // Looks for each entry followed by a newline, searching onwards from the previous match; other
    // entries may lie between. Only the end of a line is anchored, so "register" would also match
    // the tail of "unregister".
    static bool LogHasInOrder(std::initializer_list<const char*> entries) {
        const std::string log = Log();
        size_t at = 0;
        for (const char* entry : entries) {
            at = log.find(std::string(entry) + "\n", at);
            if (at == std::string::npos)
                return false;
            // Stepping past the start of the match makes a repeated entry need its own occurrence:
            // in "timer\ntimer\n" the first is found at 0 and the second, searched from 1, at 6. A
            // single "timer\n" fails.
            ++at;
        }
        return true;
    }
};

TEST(RandomSource, StartsFromSeedOneAndReseeds) {
    // Nothing here seeds the generator first, so 130 pins its initial state, and the same 130
    // after SeedRandom(1) shows that state equals seed 1. An earlier draw in the same process
    // would shift these values.
    EXPECT_EQ(NextRandom(), 130);
    EXPECT_EQ(NextRandom(), 10982);
    EXPECT_EQ(NextRandom(), 1090);
    SeedRandom(1);
    EXPECT_EQ(NextRandom(), 130);
    // Results never leave 0..32767, whatever the seed.
    SeedRandom(0xFFFFFFFFu);
    for (int i = 0; i < 10000; ++i) {
        const int value = NextRandom();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
    }
}

TEST_F(ShellTest, WindowProcedureKeepsKeysActivationAndRefusals) {
    EXPECT_EQ(DemoWindowProc(SYS_MSG_KEYDOWN, 'A', 0), 0);
    EXPECT_TRUE(shellInput.keyDown['A']);
    EXPECT_EQ(DemoWindowProc(SYS_MSG_KEYUP, 'A', 0), 0);
    EXPECT_FALSE(shellInput.keyDown['A']);
    // Codes past the table are ignored rather than written out of bounds.
    EXPECT_EQ(DemoWindowProc(SYS_MSG_KEYDOWN, 300, 0), 0);
    // Keys pressed with Alt are system keys: default handling, nothing recorded.
    DemoWindowProc(SYS_MSG_SYSKEYDOWN, 'B', 0);
    EXPECT_FALSE(shellInput.keyDown['B']);

    // The two calls differ only in the high word, where Win32 keeps the minimised flag. The low
    // word is 0 in both, and the second call must still make the window active.
    DemoWindowProc(SYS_MSG_ACTIVATE, 1u << 16, 0);
    EXPECT_FALSE(shellInput.isActive);
    DemoWindowProc(SYS_MSG_ACTIVATE, 0, 0);
    EXPECT_TRUE(shellInput.isActive);
    EXPECT_TRUE(LogHasInOrder({"timer", "timer"}));

    NullSysReset();
    struct Command {
        uint32_t param;
        bool refused;
    };
    // The near misses pin an exact comparison: adding 1 to the screen saver command, or setting
    // bit 1 in the monitor one, is enough to send it to default handling.
    const Command commands[] = {{SYS_CMD_SCREENSAVE, true},
                                {SYS_CMD_MONITORPOWER, true},
                                {SYS_CMD_SCREENSAVE + 1, false},
                                {SYS_CMD_MONITORPOWER | 2, false},
                                {0xF020, false}};
    for (const Command& command : commands) {
        NullSysReset();
        DemoWindowProc(SYS_MSG_SYSCOMMAND, command.param, 0);
        // A refused command leaves no "default" entry, so both sides are true for a refusal and
        // both false for a command passed on. The reset above keeps an earlier command's entry
        // from counting.
        EXPECT_EQ(Log().find("default") == std::string::npos, command.refused)
            << std::hex << command.param;
    }
}

TEST_F(ShellTest, TimerTickDrawsAndPresentsEvenWhenMinimised) {
    shellInput.isActive = false;
    const float before = demoClock;
    DemoWindowProc(SYS_MSG_TIMER, 1, 0);
    // The tick must move the clock although isActive is false, unlike an idle pass of the main
    // loop, which leaves it alone while inactive.
    EXPECT_NE(demoClock, before);
    EXPECT_EQ(Log(), "swap\n");
}

// Where the window system's pace has more than one frame due, the pass steps all but the last
// without drawing and draws the last: the scene moves on by all of them, one frame is presented.
TEST_F(ShellTest, FramesDueTogetherAreSteppedAndTheLastIsDrawn) {
    struct Case {
        bool byTimer;
        int due;
    };
    for (const Case& c : {Case{false, 3}, Case{true, 2}, Case{false, 1}}) {
        SCOPED_TRACE(c.due);
        NullSysReset();
        NullSysUseWindowProc(DemoWindowProc);
        float expected = demoClock;
        for (int i = 0; i < c.due; ++i)
            expected = static_cast<float>(static_cast<double>(expected) + 0.1);
        NullSysQueueDueFrames(c.due);
        if (c.byTimer) {
            DemoWindowProc(SYS_MSG_TIMER, 1, 0);
        } else {
            NullSysQueueEmptyPoll();
            NullSysQueueMessage(SYS_MSG_KEYDOWN, 27, 0);
            EXPECT_EQ(RunMainLoop(), 27u);
        }
        EXPECT_EQ(demoClock, expected);
        EXPECT_EQ(Log(), "swap\n");
    }
}

TEST_F(ShellTest, EscapeEndsTheLoopInThePassThatDispatchedIt) {
    // The empty poll gives the loop one idle pass, which accounts for the single swap expected
    // below.
    NullSysQueueEmptyPoll();
    NullSysQueueMessage(SYS_MSG_KEYDOWN, 27, 0);
    NullSysQueueMessage(SYS_MSG_KEYDOWN, 'A', 0); // never reached
    EXPECT_EQ(RunMainLoop(), 27u);
    // The entry must be false once the loop has returned, though no key-up was queued.
    EXPECT_FALSE(shellInput.keyDown[27]);
    EXPECT_FALSE(shellInput.keyDown['A']);
    EXPECT_EQ(Log(), "swap\n"); // one idle frame, none after the key
}

TEST_F(ShellTest, CloseRequestEndsTheLoopWithExitCodeZero) {
    // An ordinary key must not end the loop, so the exit code 0 comes from the close request
    // behind it.
    NullSysQueueMessage(SYS_MSG_KEYDOWN, 'A', 0);
    NullSysQueueMessage(SYS_MSG_CLOSE, 0, 0);
    EXPECT_EQ(RunMainLoop(), 0u);
    EXPECT_TRUE(LogHasInOrder({"post-quit"}));
}

// Minimised, an empty queue is waited on: nothing drawn, nothing presented, no spinning.
TEST_F(ShellTest, InactiveLoopWaitsWithoutDrawingOrPresenting) {
    shellInput.isActive = false;
    const float before = demoClock;
    NullSysQueueEmptyPoll();
    NullSysQueueEmptyPoll();
    NullSysQueueMessage(SYS_MSG_KEYDOWN, 27, 0);
    EXPECT_EQ(RunMainLoop(), 27u);
    EXPECT_EQ(demoClock, before);
    EXPECT_EQ(Log(), "wait\nwait\n");
}

TEST_F(ShellTest, RefusedFullscreenFallsBackOrCloses) {
    // Failures and the viewer's answer are scripted before the call, because creation runs to its
    // end without returning to the test.
    NullSysFail("mode");
    NullSysQueueAnswer(SYS_ID_NO);
    EXPECT_FALSE(CreateDemoWindow("Frostlume !!!", 800, 600, 32, true));
    EXPECT_TRUE(LogHasInOrder({"register", "mode",
                               "box:GL:The requested fullscreen mode is not supported by\nyour "
                               "video card. Use windowed mode instead?",
                               "box:ERROR:Program will now close."}));
    EXPECT_EQ(Log().find("unregister"), std::string::npos); // no teardown
    // The newlines on both sides matter: the question's own text contains "windowed", so a bare
    // search for "window" would find it.
    EXPECT_EQ(Log().find("\nwindow\n"), std::string::npos);

    // Yes goes on windowed, with the pointer left alone; the failing context ends it here.
    NullSysReset();
    NullSysFail("mode");
    NullSysFail("context");
    NullSysQueueAnswer(SYS_ID_YES);
    EXPECT_FALSE(CreateDemoWindow("Frostlume !!!", 800, 600, 32, true));
    // Creation returns false after either answer, so the return value cannot tell them apart. This
    // flag was true in SetUp and requested as true, so false shows that Yes switched to windowed
    // mode.
    EXPECT_FALSE(isFullscreen);
    EXPECT_EQ(Log().find("pointer-off"), std::string::npos);
    EXPECT_EQ(Log().find("restore"), std::string::npos);
}

TEST_F(ShellTest, CreationFailuresTearDownFirstThenTell) {
    struct Case {
        const char* step;
        const char* box;
        bool hadWindow;
        bool hadContext;
    };
    // The flags tell which teardown entries a failure must leave: "destroy" for hadWindow,
    // "delete" for hadContext. Only a failure at "current" comes late enough to need both.
    const Case cases[] = {
        {"window", "box:ERROR:Window Creation Error.", false, false},
        {"pixelformat", "box:ERROR:Can't find a suitable pixelformat.", false, false},
        {"context", "box:ERROR:Can't create a GL rendering context.", true, false},
        {"current", "box:ERROR:Can't activate the GL rendering context.", true, true},
    };
    for (const Case& c : cases) {
        for (bool fullscreen : {false, true}) {
            NullSysReset();
            NullSysFail(c.step);
            EXPECT_FALSE(CreateDemoWindow("Frostlume !!!", 800, 600, 32, fullscreen)) << c.step;
            const std::string log = Log();
            // In fullscreen the desktop mode and pointer are back before the viewer reads it.
            if (fullscreen) {
                EXPECT_TRUE(LogHasInOrder(
                    {"pointer-off", "window", "restore", "pointer-on", "unregister", c.box}))
                    << c.step << "\n"
                    << log;
            }
            EXPECT_TRUE(LogHasInOrder({"unregister", c.box})) << c.step << "\n" << log;
            // Comparing with the flag checks absence as well as presence, so teardown must not log
            // a destroy or delete for something the case says it never had.
            EXPECT_EQ(log.find("destroy") != std::string::npos, c.hadWindow) << c.step;
            EXPECT_EQ(log.find("delete") != std::string::npos, c.hadContext) << c.step;
            EXPECT_EQ(log.find("box:SHUTDOWN"), std::string::npos) << c.step;
            // The sound system is never started, so teardown leaves it alone.
            EXPECT_FALSE(soundStarted);
        }
    }
}

TEST_F(ShellTest, ClassRegistrationFailureTellsWithoutTeardown) {
    NullSysFail("register");
    EXPECT_FALSE(CreateDemoWindow("Frostlume !!!", 800, 600, 32, false));
    // Comparing the whole log also rules out an unregister call or any later creation step.
    EXPECT_EQ(Log(), "register\nbox:ERROR:Failed To Register The Window Class.\n");
}

TEST_F(ShellTest, TeardownReportsEachFailureAndGoesOn) {
    NullSysFail("delete");
    NullSysFail("destroy");
    NullSysFail("unregister");
    NullSysFail("context"); // stop creation right after the window exists
    CreateDemoWindow("Frostlume !!!", 800, 600, 32, false);
    // Each report must directly concern the step before it and not stop the next one; the creation
    // error comes last, after teardown has finished.
    EXPECT_TRUE(LogHasInOrder({"destroy", "box:SHUTDOWN ERROR:Could not release hWnd.",
                               "unregister", "box:SHUTDOWN ERROR:Could not unregister class.",
                               "box:ERROR:Can't create a GL rendering context."}))
        << Log();

    NullSysReset();
    NullSysFail("release");
    NullSysFail("delete");
    // Failing one step later than above leaves a context in existence, so that release and delete
    // are reached and can fail in turn.
    NullSysFail("current");
    CreateDemoWindow("Frostlume !!!", 800, 600, 32, false);
    EXPECT_TRUE(LogHasInOrder({"release", "box:SHUTDOWN ERROR:Release of DC and RC failed.",
                               "delete", "box:SHUTDOWN ERROR:Release rendering context failed.",
                               "destroy", "unregister"}))
        << Log();
}

// The loading presents its six bar frames and leaves the window's context as it found it: made
// current once, never released.
TEST_F(ShellTest, LoadingPresentsItsBarFramesOnTheWindowsContext) {
    // No GL here: the pictures are decoded, but no texture is built (each slot costs its box).
    FailTextureUploadsForTest(true);
    SetTextureFailureHook([](int, const char*, const char*) {});
    NullSysReset();
    NullSysUseWindowProc(DemoWindowProc);
    NullSysEmptyWhenDry(); // a slow loading answers the window, which has nothing to say
    ASSERT_TRUE(OpenDemoSurface("Frostlume !!!", 800, 600, 32, false));
    LoadDemoScene();
    const std::string log = Log();
    EXPECT_TRUE(LogHasInOrder({"show", "swap"})) << log;
    // Whole lines: the bar's frames, and the window's context made current once, never released.
    auto lines = [&log](const char* entry) {
        size_t count = 0;
        for (size_t at = 0;
             (at = log.find(std::string("\n") + entry + "\n", at)) != std::string::npos; ++at)
            ++count;
        return count;
    };
    EXPECT_EQ(lines("swap"), 6u) << log;
    EXPECT_EQ(lines("current"), 1u) << log;
    EXPECT_EQ(lines("release"), 0u) << log;
    UnloadDemoScene();
    DestroyDemoWindow();
    SetTextureFailureHook(nullptr);
    FailTextureUploadsForTest(false);
}

// A host whose every step is its own and logged, each step going on or ending the life.
std::string hostSteps;
int HostStep(const char* name, int status) {
    hostSteps += name;
    hostSteps += ' ';
    return status;
}
int StartEnds() {
    return HostStep("start", 2);
}
int StartGoesOn() {
    return HostStep("start", demoGoesOn);
}
int WorkEnds() {
    return HostStep("work", 1);
}
int WorkGoesOn() {
    return HostStep("work", demoGoesOn);
}
bool SurfaceFails() {
    HostStep("surface", 0);
    return false;
}
bool SurfaceComesUp() {
    HostStep("surface", 0);
    return OpenDemoSurface(demoTitle, 800, 600, 32, false);
}
int Loaded() {
    return HostStep("loaded", demoGoesOn);
}
int RunEnds() {
    return HostStep("run", 27);
}
void Release() {
    HostStep("release", 0);
}

// However the life ends, the host's release runs and the surface is torn down, except after a
// surface that could not be brought up (it has released itself): nothing after the step that
// ended it runs. Without work of its own the host asks the question, whose No means a window.
TEST_F(ShellTest, DemoLifeRunsTheHostsStepsAndReleasesWhatCameUp) {
    struct Case {
        const char* name;
        int (*start)();
        int (*work)();
        bool (*surface)();
        int status;
        const char* steps;
        bool tornDown; // DestroyDemoWindow ran: the class is unregistered
    };
    const Case cases[] = {
        {"the start ends it", StartEnds, WorkGoesOn, SurfaceComesUp, 2, "start release ", true},
        {"the work ends it", StartGoesOn, WorkEnds, SurfaceComesUp, 1, "start work release ", true},
        {"no surface", StartGoesOn, WorkGoesOn, SurfaceFails, 1, "start work surface release ",
         false},
        {"the question, then no surface", StartGoesOn, nullptr, SurfaceFails, 1,
         "start surface release ", false},
        {"the whole life", StartGoesOn, WorkGoesOn, SurfaceComesUp, 27,
         "start work surface loaded run release ", true},
    };
    // No GL here: the pictures are decoded, but no texture is built (each slot costs its box).
    FailTextureUploadsForTest(true);
    SetTextureFailureHook([](int, const char*, const char*) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NullSysReset();
        NullSysEmptyWhenDry(); // the loading answers the window, which has nothing to say
        NullSysQueueAnswer(SYS_ID_NO);
        isFullscreen = true;
        hostSteps.clear();
        const DemoHost host = {
            .programName = "frostlume",
            .start = c.start,
            .whilePreparing = c.work,
            .openSurface = c.surface,
            .loaded = Loaded,
            .run = RunEnds,
            .release = Release,
        };
        EXPECT_EQ(RunDemo(host), c.status);
        EXPECT_EQ(hostSteps, c.steps);
        const std::string log = Log();
        const bool asked = log.find("box:FullScreen?:Fullscreen?\n") != std::string::npos;
        EXPECT_EQ(asked, c.work == nullptr) << log;
        if (asked) {
            EXPECT_FALSE(isFullscreen);
        }
        EXPECT_EQ(log.find("unregister\n") != std::string::npos, c.tornDown) << log;
        if (c.status == 27) {
            EXPECT_TRUE(LogHasInOrder({"show", "swap", "destroy", "unregister"})) << log;
        }
    }
    SetTextureFailureHook(nullptr);
    FailTextureUploadsForTest(false);
}

} // namespace
