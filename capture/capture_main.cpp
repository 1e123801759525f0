// frostlume-capture OUTPUT [options]: films the demo into a video file with its music, through an
// offscreen GL context that needs no display. The demo is drawn at its pace; each video frame
// shows the demo frame of its moment, and the music runs at real time against the video. The
// drawing, the read-back of earlier frames and the encoding overlap.
#include "capture/capture_options.h"
#include "capture/capture_readback.h"
#include "app/demo.h"
#include "app/window.h"
#include "assets/music.h"
#include "assets/textures.h"
#include "platform/calendar.h"
#include "platform/report.h"
#include "platform/sound.h"
#include "platform/sys.h"
#include "platform/offscreen/sys_egl.h"
#include "platform/offscreen/video.h"
#include "scene/frame.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#ifndef FROSTLUME_VERSION
#define FROSTLUME_VERSION "unknown"
#endif

static const char programName[] = "frostlume-capture";
static const int secondsWithoutMusic = 60;

static volatile sig_atomic_t stopSignal;
static struct {
    int count;
    char** values;
} arguments; // main's
static CaptureOptions options;
static uint32_t seed;
static bool pictureTold;   // the failed picture's box is said already
static bool surfaceComing; // the surface is being brought up: its failure is said as one line
static int16_t* music;     // the looping track, nullptr for silence
static size_t musicFrames; // its length in sample pairs
static int16_t frameSound[(soundMixingRate + 2) * 2]; // one video frame's sound, at most a second
static long long framesWritten;
static double progressShownAt;

static void StopOnSignal(int signalNumber) {
    stopSignal = signalNumber;
}

// Every signal that would end the capture outright from outside finishes the film instead: a
// closed terminal (SIGHUP), Ctrl-C, Ctrl-\, kill, timers and limits, the real-time signals.
// SIGPIPE no longer ends the program at all (StartProcess). What cannot be caught (SIGKILL) or
// comes from a fault leaves the film made so far under its partial name.
static void FinishOnSignals() {
    struct sigaction stop = {};
    stop.sa_handler = StopOnSignal;
    sigemptyset(&stop.sa_mask);
    const int stopping[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2, SIGALRM,
                            SIGPOLL, SIGVTALRM, SIGPROF, SIGSTKFLT, SIGPWR,  SIGXCPU};
    for (int signalNumber : stopping)
        sigaction(signalNumber, &stop, nullptr);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        sigaction(signalNumber, &stop, nullptr);
    // A file grown past the size limit is a failed write, which keeps the partial film.
    signal(SIGXFSZ, SIG_IGN);
}

// "SIGHUP", or "signal 40" for one without a name.
static const char* SignalName(int signalNumber) {
    static char name[32];
    const char* abbreviation = sigabbrev_np(signalNumber);
    if (abbreviation)
        snprintf(name, sizeof name, "SIG%s", abbreviation);
    else
        snprintf(name, sizeof name, "signal %d", signalNumber);
    return name;
}

// A picture that cannot be loaded is said once, naming its file; the scene draws on without it.
static void TellPictureFailure(int slot, const char* path, const char* reason) {
    Report("warning: %s: Failed to load data (%s: %s); its surfaces are drawn untextured",
           PictureFileName(slot), path, reason);
    pictureTold = true;
}

// Nobody answers boxes here: each becomes a line, but the box after a failed picture is said
// already, and a surface that cannot be brought up is said with the renderer's reason.
static void TellBox(const char* text, const char* caption) {
    if (!pictureTold && !surfaceComing)
        Report("%s: %s", caption, text);
    pictureTold = false;
}

static double NowSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// frames done of total, the rate, the filming time expected in all and the time left; only on a
// terminal, at most four times a second. The first line waits for a second of filming, so that
// its expected time is a fair estimate.
static void ShowProgress(long long done, long long total, double startedAt, bool last) {
    const double now = NowSeconds();
    if (!last && (now - startedAt < 1.0 || done == 0 || now - progressShownAt < 0.25))
        return;
    progressShownAt = now;
    const double rate = done / std::max(now - startedAt, 1e-6);
    const long long whole = rate > 0 ? llround(total / rate) : 0;
    const long long left = rate > 0 ? llround((total - done) / rate) : 0;
    fprintf(stderr, "\rframe %lld of %lld, %.1f fps, about %lld:%02lld in all, %lld:%02lld left   ",
            done, total, rate, whole / 60, whole % 60, left / 60, left % 60);
    if (last)
        fputc('\n', stderr);
}

// The music under video frame k: sample pairs k * rate / fps up to (k + 1) * rate / fps of the
// looping track at the mixing rate, silence without one.
static int SoundForFrame(long long frame) {
    const long long start = frame * soundMixingRate / options.fps;
    const int count = static_cast<int>((frame + 1) * soundMixingRate / options.fps - start);
    if (!music) {
        memset(frameSound, 0, static_cast<size_t>(count) * 4);
        return count;
    }
    size_t at = static_cast<size_t>(start) % musicFrames;
    for (int i = 0; i < count; ++i) {
        frameSound[2 * i] = music[2 * at];
        frameSound[2 * i + 1] = music[2 * at + 1];
        if (++at == musicFrames)
            at = 0;
    }
    return count;
}

static bool SubmitFrame(const uint8_t* pixels) {
    if (!pixels)
        return false;
    const int soundFrames = SoundForFrame(framesWritten);
    if (!WriteVideoFrame(pixels, frameSound, soundFrames))
        return false;
    ++framesWritten;
    return true;
}

// The demo frame video frame k shows: the one of the same moment, k * pace / fps.
static long long DemoFrameOf(long long frame) {
    return frame * options.pace / options.fps;
}

// Draws and writes the frames; false when writing failed. The demo frames between two video
// frames are stepped without being drawn, as the scene only moves forward; above the pace a demo
// frame is read again for each video frame that shows it.
static bool FilmFrames(long long total) {
    const bool showProgress = isatty(STDERR_FILENO);
    const double startedAt = NowSeconds();
    long long run = 0; // demo frames run so far; the last of them is on the surface
    for (long long frame = 0; frame < total && !stopSignal; ++frame) {
        const long long shown = DemoFrameOf(frame);
        for (; run < shown; ++run)
            StepFrame();
        if (run == shown) {
            RenderFrame();
            SysSwapBuffers();
            ++run;
        }
        const uint8_t* ready = ReadBackFrame();
        if (ready && !SubmitFrame(ready))
            return false;
        if (showProgress)
            ShowProgress(framesWritten, total, startedAt, false);
    }
    while (const uint8_t* ready = DrainFrameReadBack())
        if (!SubmitFrame(ready))
            return false;
    if (showProgress)
        ShowProgress(framesWritten, total, startedAt, true);
    return true;
}

static bool UsageProblem(const char* problem) {
    Report("%s", problem);
    return false;
}

// An existing output that cannot be replaced by a finished film, found before any filming.
static const char* Unreplaceable(const struct stat& existing) {
    if (S_ISDIR(existing.st_mode))
        return "is a folder (give the film a file name)";
    char folder[PATH_MAX];
    const char* slash = strrchr(options.output, '/');
    snprintf(folder, sizeof folder, "%.*s",
             slash ? static_cast<int>(slash - options.output) + 1 : 1,
             slash ? options.output : ".");
    struct stat parent;
    if (stat(folder, &parent) == 0 && parent.st_dev != existing.st_dev)
        return "is a mount point and cannot be replaced";
    return nullptr;
}

// What can be refused before any work: the container, the quality and an existing file.
static bool CheckOutput() {
    char line[PATH_MAX + 256];
    VideoFormatFacts container;
    if (!FindVideoFormat(options.output, options.lossless, &container)) {
        snprintf(line, sizeof line, "%s%s", container.known ? "--lossless: " : "", VideoError());
        return UsageProblem(line);
    }
    if (options.hasCrf &&
        (options.crf < container.crfLowest || options.crf > container.crfHighest)) {
        snprintf(line, sizeof line, "--crf %d: this codec takes %d to %d (default %d)", options.crf,
                 container.crfLowest, container.crfHighest, container.crfDefault);
        return UsageProblem(line);
    }
    struct stat existing;
    if (lstat(options.output, &existing) != 0)
        return true;
    if (!options.overwrite) {
        snprintf(line, sizeof line, "%s exists (use -y to replace it)", options.output);
        return UsageProblem(line);
    }
    if (const char* why = Unreplaceable(existing)) {
        snprintf(line, sizeof line, "%s %s", options.output, why);
        return UsageProblem(line);
    }
    return true;
}

// The frame size must fit the offscreen surface and the viewport.
static bool CheckSizeLimit(int widest, int highest) {
    if (options.width <= widest && options.height <= highest)
        return true;
    char line[128];
    snprintf(line, sizeof line, "--size %dx%d: larger than this renderer's limit of %dx%d",
             options.width, options.height, widest, highest);
    return UsageProblem(line);
}

static int Fail(const char* what, const char* reason) {
    Report("%s%s%s", what, reason ? ": " : "", reason ? reason : "");
    return 1;
}

// The film could not be finished: says why, and where the frames made so far are, if anywhere.
static int FailWithPartial(const char* why) {
    if (!*VideoLeftAt()) {
        if (framesWritten == 0)
            return Fail(why, nullptr);
        Report("%s; no frame of the film is left", why);
        return 1;
    }
    Report("%s; the %lld frames made so far (%.2f s) are in %s, which plays", why,
           VideoFramesLeft(), static_cast<double>(VideoFramesLeft()) / options.fps, VideoLeftAt());
    return 1;
}

// The options, and the output checked before any work; help and version end here with 0.
static int ReadCommandLine() {
    char problem[PATH_MAX + 256];
    switch (
        ReadCaptureOptions(arguments.count, arguments.values, &options, problem, sizeof problem)) {
    case captureHelp:
        fputs(CaptureUsage(), stdout);
        return 0;
    case captureVersion:
        printf("%s %s\n", programName, FROSTLUME_VERSION);
        return 0;
    case captureBadUsage:
        Report("%s", problem);
        return 2;
    case captureRun:
        break;
    }
    return CheckOutput() ? demoGoesOn : 2;
}

// The video frames to film: the length asked for, or one loop of the music.
static long long PlannedFrames() {
    const double seconds = options.seconds > 0.0 ? options.seconds
                           : music ? static_cast<double>(musicFrames) / soundMixingRate
                                   : secondsWithoutMusic;
    return std::max(1LL, llround(seconds * options.fps));
}

// The command line, then the offscreen GL's limits and the seed, before the demo's data folder is
// found and its preparation starts.
static int StartCapture() {
    const int status = ReadCommandLine();
    if (status != demoGoesOn)
        return status;
    FinishOnSignals();
    EglSysSetBoxHandler(TellBox);
    SetTextureFailureHook(TellPictureFailure);
    int widest = 0, highest = 0;
    if (!EglSysLargestSurface(&widest, &highest))
        return Fail("no offscreen OpenGL", EglSysFailure());
    if (!CheckSizeLimit(widest, highest))
        return 2;
    seed = options.hasSeed ? options.seed : static_cast<uint32_t>(time(nullptr));
    FixCalendarSeconds(seed);
    Report("seed %u (--seed %u films this again)", seed, seed);
    return demoGoesOn;
}

// While the pictures, the letters and the snowflake are prepared: the music decoded (the film's
// length follows it), then the video opened.
static int OpenFilm() {
    music = DecodeMusic(&musicFrames);
    if (!music)
        Report("warning: the music is missing or unreadable: the video's sound is silent");
    VideoSettings video = {
        options.width,  options.height,   options.fps,    options.hasCrf ? options.crf : -1,
        options.preset, options.lossless, PlannedFrames()};
    if (!OpenVideo(options.output, &video))
        return Fail(VideoError(), nullptr);
    if (options.fps > options.pace) {
        Report("--fps %d is above the pace of %d: some demo frames are shown more than once",
               options.fps, options.pace);
    }
    return demoGoesOn;
}

// The surface is the picture; the bars are added as its frames are read back.
static bool OpenPictureSurface() {
    surfaceComing = true;
    const bool surfaceUp =
        OpenDemoSurface(demoTitle, options.pictureWidth, options.pictureHeight, 32, false);
    surfaceComing = false;
    if (!surfaceUp)
        Fail("no offscreen OpenGL", EglSysFailure());
    return surfaceUp;
}

// The read-back ring, once the scene is loaded into the surface.
static int StartReadBack() {
    if (!StartFrameReadBack(options.width, options.height, options.pictureWidth,
                            options.pictureHeight))
        return Fail("no offscreen OpenGL", "the GL cannot read frames into pixel buffers");
    return demoGoesOn;
}

// Films the frames and finishes the film, saying how it ended.
static int Film() {
    const long long total = PlannedFrames();

    const double filmingStartedAt = NowSeconds();
    const bool filmed = FilmFrames(total);
    if (!filmed || framesWritten == 0) {
        AbandonVideo(!filmed); // a failed write keeps what it made
        if (!filmed)
            return FailWithPartial(VideoError());
        return Fail("stopped before the first frame", "nothing written");
    }
    // Stopped early, the film does not replace one that is there: it is finished beside it.
    struct stat existing;
    const bool aside = stopSignal && lstat(options.output, &existing) == 0;
    const bool closed = CloseVideo(options.overwrite, aside);
    const double filmingSeconds = NowSeconds() - filmingStartedAt;
    if (!closed)
        return FailWithPartial(VideoError());
    if (stopSignal) {
        Report("stopped by %s after %lld of %lld frames: %s is finished and playable (%.2f s)",
               SignalName(stopSignal), framesWritten, total, VideoLeftAt(),
               static_cast<double>(framesWritten) / options.fps);
        if (aside)
            Report("%s is left as it was", options.output);
        return 1;
    }
    const double videoSeconds = static_cast<double>(framesWritten) / options.fps;
    char picture[64] = "";
    if (options.pictureWidth != options.width || options.pictureHeight != options.height)
        snprintf(picture, sizeof picture, " (picture %dx%d between black bars)",
                 options.pictureWidth, options.pictureHeight);
    Report("wrote %s: %lld frames, %.2f s at %dx%d%s, %d fps, pace %d, seed %u; filmed in %.2f s, "
           "%.2fx real time",
           options.output, framesWritten, videoSeconds, options.width, options.height, picture,
           options.fps, options.pace, seed, filmingSeconds, videoSeconds / filmingSeconds);
    return 0;
}

// However the capture ended: releases what only the capture brought up, each step harmless
// where nothing was; the scene and the surface go after it, as every host's do.
static void EndCapture() {
    AbandonVideo(false); // nothing left to do once the film is closed or abandoned
    StopFrameReadBack();
    FreeMusic(music);
    music = nullptr;
}

static const DemoHost capture = {
    .programName = programName, // a closed stderr must not become the video file
    .start = StartCapture,
    .prefetchMusic = true, // the track decodes while the scene loads
    .prepareScene = true,
    .whilePreparing = OpenFilm,
    .openSurface = OpenPictureSurface,
    .loaded = StartReadBack,
    .run = Film,
    .release = EndCapture,
};

int main(int argc, char** argv) {
    arguments = {argc, argv};
    return RunDemo(capture);
}
