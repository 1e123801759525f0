/*
 * Turns the command line into a CaptureOptions in one getopt_long pass. Defaults are stored first,
 * then options overwrite their own fields, so the last of a repeated option wins. The first bad
 * argument ends the pass with a message in error, and help or version returns as soon as it is
 * met, leaving later arguments unread. Rules that span several arguments wait until the loop is
 * over. getopt keeps its position in globals, so two threads must not parse at once.
 */
#include "app/capture_options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>

static const int fpsHighest = 240;
static const double secondsLongest = 24.0 * 3600.0;

static const char usage[] =
    "Usage: frostlume-capture OUTPUT [options]\n"
    "Films the Frostlume demo, with its music, into the video file OUTPUT; needs no display.\n"
    "The container follows the extension: .mp4 (H.264 + AAC), .mkv (H.264 + Opus),\n"
    ".webm (VP9 + Opus).\n"
    "\n"
    "  --fps N        frames per second, the demo's pace (default 60, at most 240)\n"
    "  --seconds S    length of the video (default: one loop of the music)\n"
    "  --seed N       seed of the logo's tremble, 0 to 4294967295 (default: the clock,\n"
    "                 as the demo does; the seed used is printed)\n"
    "  --size WxH     frame size, 4:3 with even sides (default 800x600, e.g. 1600x1200)\n"
    "  --crf N        quality, lower is better (default 18 for H.264, 24 for VP9)\n"
    "  --lossless     bit-exact RGB frames: FFV1 + FLAC in .mkv, lossless H.264 in .mp4,\n"
    "                 lossless VP9 in .webm\n"
    "  -y, --overwrite  replace OUTPUT if it exists\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n"
    "\n"
    "Ctrl-C stops early and still finishes a playable file with the frames made so far.\n"
    "Exit status: 0 done, 1 failed or stopped early, 2 bad usage.\n";

const char* CaptureUsage() {
    return usage;
}

// A whole decimal number from lowest to highest; false for anything else.
static bool ReadInteger(const char* text, long long lowest, long long highest, long long* value) {
    char* end = nullptr;
    // strtoll reports overflow through errno but never clears it, so a stale error from earlier
    // would reject a good number.
    errno = 0;
    const long long read = strtoll(text, &end, 10);
    // An unmoved end means no digits were found, and a character left at end means trailing text,
    // as in "60fps". value stays untouched on failure.
    if (errno || end == text || *end != '\0' || read < lowest || read > highest)
        return false;
    *value = read;
    return true;
}

// Accepts two positive numbers joined by x or X, with nothing after them. %n stores how many
// characters were read and does not count in sscanf's result, so "800x600" gives 2 with consumed
// at 7, where the string ends; "800x600p" stops at the p and fails.
static bool ReadSize(const char* text, int* width, int* height) {
    int consumed = 0;
    if (sscanf(text, "%d%*[xX]%d%n", width, height, &consumed) != 2 || text[consumed] != '\0')
        return false;
    return *width > 0 && *height > 0;
}

CaptureRequest ReadCaptureOptions(int argc, char** argv, CaptureOptions* options, char* error,
                                  size_t errorSize) {
    *options = CaptureOptions{nullptr, 60, 0.0, false, 0, 800, 600, -1, false, false};
    // Numbering from 256 keeps the long-only options clear of every character getopt_long can
    // return, such as 'y', 'h', ':' and '?'.
    enum {
        optionFps = 256,
        optionSeconds,
        optionSeed,
        optionSize,
        optionCrf,
        optionLossless,
        optionVersion
    };
    static const option longOptions[] = {
        {"fps", required_argument, nullptr, optionFps},
        {"seconds", required_argument, nullptr, optionSeconds},
        {"seed", required_argument, nullptr, optionSeed},
        {"size", required_argument, nullptr, optionSize},
        {"crf", required_argument, nullptr, optionCrf},
        {"lossless", no_argument, nullptr, optionLossless},
        {"overwrite", no_argument, nullptr, 'y'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, optionVersion},
        {nullptr, 0, nullptr, 0},
    };
    // Silences getopt's own stderr lines; the caller gets the text through error instead.
    opterr = 0;
    // getopt's index outlives a call, so it is put back to the first argument for a repeated
    // parse.
    optind = 1;
    int found;
    long long value = 0;
    // The leading colon makes a missing value come back as ':' rather than '?', which gives it a
    // message of its own.
    while ((found = getopt_long(argc, argv, ":yh", longOptions, nullptr)) != -1) {
        switch (found) {
        case optionFps:
            if (!ReadInteger(optarg, 1, fpsHighest, &value)) {
                snprintf(error, errorSize, "--fps %s: give a whole number from 1 to %d", optarg,
                         fpsHighest);
                return CAPTURE_BAD_USAGE;
            }
            options->fps = static_cast<int>(value);
            break;
        case optionSeconds: {
            char* end = nullptr;
            const double seconds = strtod(optarg, &end);
            // Written as a negated comparison so that "nan", which strtod accepts, is refused too:
            // no comparison with it is true. "inf" falls to the upper limit.
            if (end == optarg || *end != '\0' || !(seconds > 0.0) || seconds > secondsLongest) {
                snprintf(error, errorSize, "--seconds %s: give a length above 0, at most %.0f",
                         optarg, secondsLongest);
                return CAPTURE_BAD_USAGE;
            }
            options->seconds = seconds;
            break;
        }
        case optionSeed:
            if (!ReadInteger(optarg, 0, UINT32_MAX, &value)) {
                snprintf(error, errorSize, "--seed %s: give a whole number from 0 to %u", optarg,
                         UINT32_MAX);
                return CAPTURE_BAD_USAGE;
            }
            // 0 is a valid seed, so a separate flag has to tell a given seed from none.
            options->hasSeed = true;
            options->seed = static_cast<uint32_t>(value);
            break;
        case optionSize:
            // The ratio is compared by cross-multiplying, without rounding: 800 * 3 and 600 * 4
            // are both 2400. The ratio alone would let 4x3 through, whose height is odd. ReadSize
            // writes straight into options, so a refused size can remain there after bad usage.
            if (!ReadSize(optarg, &options->width, &options->height) ||
                options->width * 3 != options->height * 4 || options->width % 2 ||
                options->height % 2) {
                snprintf(error, errorSize,
                         "--size %s: give a 4:3 size with even sides, as 800x600 or 1600x1200",
                         optarg);
                return CAPTURE_BAD_USAGE;
            }
            break;
        case optionCrf:
            // The lower limit of 0 keeps -1 free to mean that no quality was given, which the
            // check against lossless relies on.
            if (!ReadInteger(optarg, 0, 63, &value)) {
                snprintf(error, errorSize, "--crf %s: give a whole number (0 is best)", optarg);
                return CAPTURE_BAD_USAGE;
            }
            options->crf = static_cast<int>(value);
            break;
        case optionLossless:
            options->lossless = true;
            break;
        case 'y':
            options->overwrite = true;
            break;
        case 'h':
            return CAPTURE_HELP;
        case optionVersion:
            return CAPTURE_VERSION;
        case ':':
            snprintf(error, errorSize, "%s needs a value", argv[optind - 1]);
            return CAPTURE_BAD_USAGE;
        default:
            snprintf(error, errorSize, "unknown option %s (see --help)", argv[optind - 1]);
            return CAPTURE_BAD_USAGE;
        }
    }
    // Once the loop ends, optind is the index of the first argument that is not an option.
    if (optind >= argc) {
        snprintf(error, errorSize, "no output file given (see --help)");
        return CAPTURE_BAD_USAGE;
    }
    if (optind + 1 < argc) {
        snprintf(error, errorSize, "one output file only, not also %s", argv[optind + 1]);
        return CAPTURE_BAD_USAGE;
    }
    // Points into argv rather than at a copy, so argv must outlive options.
    options->output = argv[optind];
    // Tested after the loop so that the two options are caught in either order.
    if (options->lossless && options->crf >= 0) {
        snprintf(error, errorSize, "--crf and --lossless exclude each other");
        return CAPTURE_BAD_USAGE;
    }
    return CAPTURE_RUN;
}
