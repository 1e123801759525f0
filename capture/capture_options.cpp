/*
 * Turns the capture program's argv into a filled CaptureOptions, or into one line of error text.
 * getopt_long splits the arguments, and the strict readers above ReadCaptureOptions accept or
 * refuse each value as it arrives. Rules that join several options wait until the loop is over,
 * because options may come in any order. getopt's globals (optind, optarg, optopt) carry the
 * scan's state, so UnknownArgument only makes sense straight after getopt has refused something.
 */
#include "capture/capture_options.h"

#include "platform/offscreen/video.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

// The usage text repeats these limits as plain words, so a change here needs one there too.
static const int fpsHighest = 240;
static const double secondsLongest = 24.0 * 3600.0;

static const char usage[] =
    "Usage: frostlume-capture OUTPUT [options]\n"
    "Films the Frostlume demo, with its music, into the video file OUTPUT; needs no display.\n"
    "The container follows the extension: .mp4 (H.264 + AAC), .mkv (H.264 + Opus),\n"
    ".webm (VP9 + Opus).\n"
    "\n"
    "  --pace N       the demo's frames per second: how fast it moves (default 60, at most 240)\n"
    "  --fps N        the video's frames per second (default: the pace, at most 240); it never\n"
    "                 changes the demo's speed: below the pace frames are dropped, above it\n"
    "                 they are shown more than once; a rate that does not divide the pace moves\n"
    "                 unevenly (24 from 60 shows every 2nd, then every 3rd demo frame)\n"
    "  --seconds S    length of the video (default: one loop of the music, 73 s)\n"
    "  --seed N       seed of the logo's tremble, 0 to 4294967295 (default: the clock,\n"
    "                 as the demo does; the seed used is printed)\n"
    "  --size WxH     frame size, even sides (default 800x600); the 4:3 picture is drawn at\n"
    "                 the largest 4:3 size with even sides that fits, centred between black\n"
    "                 bars (1920x1080 draws 1440x1080); at most the renderer's limit, 4096x4096;\n"
    "                 for video sites give a 4:3 size such as 1440x1080: their players add the\n"
    "                 bars themselves\n"
    "  --crf N        constant quality, lower is better, whatever the size: 0 to 51 for H.264,\n"
    "                 0 to 63 for VP9 (default: 20 for H.264, 32 for VP9, held under the\n"
    "                 rate video sites ask for: 7.5 Mbit/s up to 1280x720 at 60 fps,\n"
    "                 12 Mbit/s at 1920x1080, more for larger sizes and rates)\n"
    "  --preset NAME  speed against size, ultrafast superfast veryfast faster fast medium\n"
    "                 slow slower veryslow (default faster; slower makes smaller files)\n"
    "  --lossless     bit-exact RGB frames and sound: FFV1 + FLAC, .mkv only; an intermediate\n"
    "                 for editing (200 to 500 Mbit/s) that browsers do not play\n"
    "  -y, --overwrite  replace OUTPUT if it exists\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n"
    "\n"
    "A whole loop takes a few minutes to film on a software renderer; --seconds 10 films a\n"
    "short one.\n"
    "While filming, the film grows beside OUTPUT as OUTPUT.partial.mkv (.partial.webm for\n"
    "a .webm), which plays and seeks at any moment, and becomes OUTPUT once finished (copied\n"
    "into MP4 for a .mp4). Ctrl-C (or another signal that ends a program) stops early and\n"
    "still finishes OUTPUT with the frames made so far; over an existing OUTPUT (-y) it\n"
    "finishes them as OUTPUT.stopped.mp4 (or .mkv, .webm) instead, OUTPUT left as it was.\n"
    "Killed outright (kill -9), or out of disk space, it leaves OUTPUT.partial.mkv, which\n"
    "plays; the next capture to OUTPUT keeps that as OUTPUT.cut-short.mkv and says so. A\n"
    "second capture to OUTPUT while one runs is refused.\n"
    "Exit status: 0 done, 1 failed or stopped early, 2 bad usage.\n";

const char* CaptureUsage() {
    return usage;
}

// Whether text is digits only, at least one, with an optional leading minus when signed and at
// most one point when fractional: no space, sign, hexadecimal or exponent.
static bool IsPlainDecimal(const char* text, bool signedAllowed, bool fractional) {
    // Only one minus is skipped: in "--5" the second one reaches the loop and fails as a
    // non-digit.
    if (signedAllowed && *text == '-')
        ++text;
    bool digit = false, point = false;
    for (; *text; ++text) {
        if (*text >= '0' && *text <= '9')
            digit = true;
        else if (*text == '.' && fractional && !point)
            point = true;
        else
            return false;
    }
    // Requiring a digit refuses "", "-" and ".", while "5." and ".5" pass when fractional.
    return digit;
}

// A whole decimal number from lowest to highest; false for anything else.
static bool ReadInteger(const char* text, long long lowest, long long highest, long long* value) {
    // A minus is let through only if the range goes below zero. This check also keeps out the
    // leading spaces and plus sign that strtoll would accept by itself.
    if (!IsPlainDecimal(text, lowest < 0, false))
        return false;
    char* end = nullptr;
    // strtoll reports overflow through errno and leaves it alone on success, so an old value has
    // to be cleared first.
    errno = 0;
    const long long read = strtoll(text, &end, 10);
    // On failure *value keeps what it had; it is written only after every test has passed.
    if (errno || end == text || *end != '\0' || read < lowest || read > highest)
        return false;
    *value = read;
    return true;
}

// WxH with whole, even, positive sides; false for anything else. The renderer's limit is
// checked once it is known.
static bool ReadSize(const char* text, int* width, int* height) {
    // The split is at the first x, so in "800x600x2" the height text is "600x2", which ReadInteger
    // refuses.
    const char* cross = strpbrk(text, "xX");
    if (!cross || cross == text)
        return false;
    char first[32];
    const size_t length = static_cast<size_t>(cross - text);
    // Leaves room for the terminator: at most 31 characters of width, leading zeros included.
    if (length >= sizeof first)
        return false;
    // ReadInteger demands that the whole string be a number, so the width needs its own terminated
    // copy.
    memcpy(first, text, length);
    first[length] = '\0';
    long long w = 0, h = 0;
    // Both sides are checked before either output is written, so a refused size leaves the
    // caller's width and height unchanged.
    if (!ReadInteger(first, 1, INT_MAX, &w) || !ReadInteger(cross + 1, 1, INT_MAX, &h) || w % 2 ||
        h % 2)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// The largest 4:3 picture with even sides within the frame: 4k x 3k with k even, so the bars on
// either side are equally wide (1920 x 1080: 1440 x 1080 and bars of 240). False when the frame
// is too small for one.
static bool FitPicture(int width, int height, int* pictureWidth, int* pictureHeight) {
    // k is the largest unit that fits both ways. For 100x100 it is min(25, 33) = 25, made even as
    // 24: a 96x72 picture with bars of 2 at the sides and 14 above and below.
    long long k = std::min(static_cast<long long>(width) / 4, static_cast<long long>(height) / 3);
    k -= k % 2;
    // k = 2 gives 8x6, the smallest size the --size message names.
    if (k < 2)
        return false;
    *pictureWidth = static_cast<int>(4 * k);
    *pictureHeight = static_cast<int>(3 * k);
    return true;
}

// The argument an unknown option came in: a short one may sit inside a cluster of letters
// ("-film.mp4" is -f -i -l ...), which getopt is still reading (optind at it) unless it was the
// cluster's last letter (optind past it); a long one is always behind optind.
static const char* UnknownArgument(int argc, char** argv) {
    // optopt must be tested before strchr, which would find the terminator if asked for 0 and so
    // match every argument.
    if (optopt && optind < argc && argv[optind][0] == '-' && argv[optind][1] != '-' &&
        strchr(argv[optind] + 1, optopt))
        return argv[optind];
    return argv[optind - 1];
}

// Resets *options to the defaults, scans the options, then checks the operand and the
// combinations. The defaults are listed by position, so they must follow the order of the struct's
// fields. Help and version return as soon as they are met: a bad option before them still wins,
// one after them is not looked at. After bad usage *options may be partly filled. output points
// into argv, which must therefore outlive it.
CaptureRequest ReadCaptureOptions(int argc, char** argv, CaptureOptions* options, char* error,
                                  size_t errorSize) {
    *options = CaptureOptions{nullptr, 60,  0,     0.0, false, 0,     800,  600,
                              800,     600, false, 0,   -1,    false, false};
    // Starting at 256 keeps these codes clear of the character codes getopt returns, such as 'y',
    // 'h', ':' and '?'.
    enum {
        optionPace = 256,
        optionFps,
        optionSeconds,
        optionSeed,
        optionSize,
        optionCrf,
        optionPreset,
        optionLossless,
        optionVersion
    };
    // --overwrite and --help return their short letters, so each pair shares one case below. The
    // all-zero entry ends the table.
    static const option longOptions[] = {
        {"pace", required_argument, nullptr, optionPace},
        {"fps", required_argument, nullptr, optionFps},
        {"seconds", required_argument, nullptr, optionSeconds},
        {"seed", required_argument, nullptr, optionSeed},
        {"size", required_argument, nullptr, optionSize},
        {"crf", required_argument, nullptr, optionCrf},
        {"preset", required_argument, nullptr, optionPreset},
        {"lossless", no_argument, nullptr, optionLossless},
        {"overwrite", no_argument, nullptr, 'y'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, optionVersion},
        {nullptr, 0, nullptr, 0},
    };
    // Silences getopt's own messages on stderr; the caller gets the text in error instead.
    opterr = 0;
    // Restarts the scan at the first argument, since optind keeps its value between calls.
    optind = 1;
    int found;
    long long value = 0;
    const char* secondsText = nullptr;
    // The leading colon makes a missing value come back as ':' instead of '?'. OUTPUT may stand
    // before the options because getopt_long moves operands behind them.
    while ((found = getopt_long(argc, argv, ":yh", longOptions, nullptr)) != -1) {
        switch (found) {
        case optionPace:
        case optionFps:
            // The lowest value of 1 keeps 0 free to mean "--fps not given" after the loop.
            if (!ReadInteger(optarg, 1, fpsHighest, &value)) {
                snprintf(error, errorSize, "%s %s: give a whole number from 1 to %d",
                         found == optionPace ? "--pace" : "--fps", optarg, fpsHighest);
                return captureBadUsage;
            }
            (found == optionPace ? options->pace : options->fps) = static_cast<int>(value);
            break;
        case optionSeconds: {
            char* end = nullptr;
            // If the text is not a plain decimal strtod is not called and end stays null, which
            // the next test takes as a refusal.
            const double seconds = IsPlainDecimal(optarg, false, true) ? strtod(optarg, &end) : 0.0;
            // Zero is refused because a length of 0 stands for one loop of the music in
            // CaptureOptions.
            if (!end || *end != '\0' || !(seconds > 0.0) || seconds > secondsLongest) {
                snprintf(error, errorSize,
                         "--seconds %s: give a decimal length above 0, at most %.0f", optarg,
                         secondsLongest);
                return captureBadUsage;
            }
            options->seconds = seconds;
            // Kept for the one-frame check after the loop, which quotes it and also uses it to
            // tell whether --seconds was given.
            secondsText = optarg;
            break;
        }
        case optionSeed:
            if (!ReadInteger(optarg, 0, UINT32_MAX, &value)) {
                snprintf(error, errorSize, "--seed %s: give a whole number from 0 to %u", optarg,
                         UINT32_MAX);
                return captureBadUsage;
            }
            // A flag of its own is needed because 0 is a valid seed.
            options->hasSeed = true;
            options->seed = static_cast<uint32_t>(value);
            break;
        case optionSize:
            if (!ReadSize(optarg, &options->width, &options->height)) {
                snprintf(error, errorSize,
                         "--size %s: give width x height in even pixels, as 800x600 or 1920x1080",
                         optarg);
                return captureBadUsage;
            }
            // Computed here so that the picture size always matches the frame; without --size both
            // stay at 800x600.
            if (!FitPicture(options->width, options->height, &options->pictureWidth,
                            &options->pictureHeight)) {
                snprintf(error, errorSize, "--size %s: give at least 8x6", optarg);
                return captureBadUsage;
            }
            break;
        case optionCrf:
            // Whether a whole number is in range depends on the codec, known from the container.
            if (!ReadInteger(optarg, INT_MIN, INT_MAX, &value)) {
                snprintf(error, errorSize,
                         "--crf %s: give a whole number, 0 to 51 for H.264 or 0 to 63 for VP9",
                         optarg);
                return captureBadUsage;
            }
            options->hasCrf = true;
            options->crf = static_cast<int>(value);
            break;
        case optionPreset:
            // Cleared on each use, so a bad name after an earlier good --preset is still refused.
            options->preset = -1;
            for (int i = 0; i < videoPresetCount; ++i)
                if (strcmp(optarg, videoPresets[i]) == 0)
                    options->preset = i;
            if (options->preset < 0) {
                // The names are written out here and in the usage text, so both must be kept in
                // step with videoPresets.
                snprintf(error, errorSize,
                         "--preset %s: give one of ultrafast, superfast, veryfast, faster, fast, "
                         "medium, slow, slower, veryslow",
                         optarg);
                return captureBadUsage;
            }
            break;
        case optionLossless:
            options->lossless = true;
            break;
        case 'y':
            options->overwrite = true;
            break;
        case 'h':
            return captureHelp;
        case optionVersion:
            return captureVersion;
        case ':':
            // Neither short option takes a value, so this is a long option standing last in argv,
            // just behind optind.
            snprintf(error, errorSize, "%s needs a value", argv[optind - 1]);
            return captureBadUsage;
        default: {
            // A film whose name starts with - would be read as options: say how to give it.
            const char* unknown = UnknownArgument(argc, argv);
            if (unknown[1] == '-')
                snprintf(error, errorSize, "unknown option %s (see --help)", unknown);
            else
                snprintf(error, errorSize,
                         "unknown option %s (see --help; a film named so is given as ./%s)",
                         unknown, unknown);
            return captureBadUsage;
        }
        }
    }
    // With the options read, optind is at the first operand.
    if (optind >= argc) {
        snprintf(error, errorSize, "no output file given (see --help)");
        return captureBadUsage;
    }
    if (optind + 1 < argc) {
        snprintf(error, errorSize, "one output file only, not also %s", argv[optind + 1]);
        return captureBadUsage;
    }
    options->output = argv[optind];
    const char* slash = strrchr(options->output, '/');
    const char* name = slash ? slash + 1 : options->output;
    const char* dot = strrchr(name, '.');
    // Refuses "films/", which has no name, and "films/.mp4", which is only an extension. A name
    // without a dot passes this test.
    if (*name == '\0' || dot == name) {
        snprintf(error, errorSize, "%s: give the film a name%s", options->output,
                 *name ? " before its extension" : "");
        return captureBadUsage;
    }
    // Checked after the loop so the order of the options does not matter; if all three are given,
    // --crf is the one named.
    if (options->lossless && (options->hasCrf || options->preset >= 0)) {
        snprintf(error, errorSize, "%s and --lossless exclude each other",
                 options->hasCrf ? "--crf" : "--preset");
        return captureBadUsage;
    }
    // The video rate can follow the pace only now that --pace is final: --pace 30 alone films at
    // 30 fps.
    if (options->fps == 0)
        options->fps = options->pace;
    // Needs the final fps. Without secondsText the length is 0, meaning one loop, and must not be
    // refused as too short.
    if (secondsText && options->seconds * options->fps < 1.0) {
        // Rounding up keeps the suggested length acceptable: at 30 fps 0.0333 would give 0.999
        // frames and be refused again, while 0.0334 gives 1.002.
        snprintf(error, errorSize,
                 "--seconds %s: shorter than one frame at %d fps (give at least %.4f)", secondsText,
                 options->fps, ceil(1e4 / options->fps) / 1e4); // rounded up
        return captureBadUsage;
    }
    return captureRun;
}
