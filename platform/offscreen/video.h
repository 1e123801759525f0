// Writing a video file: RGB frames at a fixed rate with 16-bit stereo sound at the mixing rate
// (soundMixingRate), encoded on a thread of its own. The container and codecs follow the file
// name's extension.
#pragma once
#include <cstddef>
#include <cstdint>

struct VideoSettings {
    int width, height;       // even
    int fps;                 // frames per second
    int crf;                 // quality of the lossy codecs, lower is better; -1 for the default
    int preset;              // speed against size, an index into videoPresets; -1 for the default
    bool lossless;           // bit-exact RGB frames and sound instead
    long long plannedFrames; // the film's length, for the room its index needs
};

// The speeds a lossy codec can be asked for, fastest first, under x264's names.
extern const char* const videoPresets[];
extern const int videoPresetCount;

// One way of writing a video file, chosen by the file name's extension.
struct VideoFormat;
// What a caller may check of a container before any work.
struct VideoFormatFacts {
    bool known; // the extension names a container
    // The quality range of its lossy video codec, and the codec's default.
    int crfLowest, crfHighest, crfDefault;
};

// The format the extension of path writes, lossless or lossy, and the facts of its container;
// nullptr, with the line saying why in VideoError ("NAME: unknown container (use .mp4, .mkv or
// .webm)", or that the container has no lossless form that common players open), where there is
// none.
const VideoFormat* FindVideoFormat(const char* path, bool lossless, VideoFormatFacts* facts);
// Starts the film beside path and the encoders; false with the reason in VideoError. The film is
// made in one file beside path, "PATH.partial.mkv" ("PATH.partial.webm" for a WebM target; a
// shortened name with a hash of the whole one where that would be too long for the folder),
// which plays and seeks at every moment up to its last quarter of a second, with a duration and
// an index. It is unnamed until its header is written, so a process killed outright leaves
// nothing or a film that plays. What a run cut short left at that name is kept under a name of
// its own, "PATH.cut-short.mkv" (said on stderr); one that a live run is still making is refused.
bool OpenVideo(const char* path, const VideoSettings* settings);
// Queues one frame (BGRA rows, bottom row first, as GL reads them) with the sound that plays
// during it (soundFrames pairs of samples); waits while the encoder is behind. False once
// writing has failed.
bool WriteVideoFrame(const uint8_t* bgra, const int16_t* sound, int soundFrames);
// Ends the streams and puts the film in place: at path, replacing an existing file only when
// overwrite, or with aside under a free name beside it, "PATH.stopped.EXT", path left as it is.
// False with the reason in VideoError, the film left in its partial file when there is one.
bool CloseVideo(bool overwrite, bool aside);
// Stops the encoders; the film made so far stays in its partial file when keepPartial, cut at
// its last whole piece, otherwise it is removed. Harmless when nothing is open.
void AbandonVideo(bool keepPartial);
// Where the last film closed or abandoned is ("" where nothing of it is left), and how many
// frames there decode.
const char* VideoLeftAt();
long long VideoFramesLeft();
// One line saying why the last call failed.
const char* VideoError();
