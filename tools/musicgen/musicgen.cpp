// Generates the demo's music loop: musicgen <out.mp3> writes the MP3 (VBR, with the LAME info
// tag that records encoder delay and padding so decoders play it gaplessly);
// musicgen --pcm <out.raw> writes the same loop as raw S16LE stereo instead, for tests.
#include "tools/musicgen/music_loop.h"
#include "tools/musicgen/score.h"
#include "tools/musicgen/synth.h"

#include <ebur128.h>
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include <xmmintrin.h>

static const int maxNotes = 4096;
static const uint32_t noiseSeed = 0x20262027u;
// The level players and video sites play music at: -14 LUFS integrated, and true peaks (between
// the samples too) at most -1 dBTP once encoded; the loop itself keeps a margin below that for
// the MP3's own overshoot.
static const double loudnessTarget = -14.0;
static const double truePeakCeiling = -1.6;
static const double limiterLookahead = 0.0015; // seconds: the gain is down before each peak
static const double limiterRelease = 0.08;     // seconds: and comes back up this slowly
static const int encodeFrames = 8192;
static const int wrapFrames = 1152; // one MP3 frame of lead-in and lead-out

static const int rampInFrames = 441;  // 10 ms from silence at the start of the loop
static const int rampOutFrames = 221; // 5 ms to silence at its end

static NoteEvent notes[maxNotes];

// Raised-cosine gain rising from 0 to 1 over frames n = 0 .. length - 1.
static float RampGain(int n, int length) {
    double s = std::sin(0.5 * M_PI * (n + 0.5) / length);
    return (float)(s * s);
}

// The loop rises from silence and falls back to it: the very first play starts without a jump,
// and at every seam the end's fall meets the start's rise smoothly.
static void RampLoopEnds(std::vector<float>& left, std::vector<float>& right) {
    const int frames = (int)left.size();
    for (int n = 0; n < rampInFrames; n++) {
        left[n] *= RampGain(n, rampInFrames);
        right[n] *= RampGain(n, rampInFrames);
    }
    for (int n = 0; n < rampOutFrames; n++) {
        left[frames - 1 - n] *= RampGain(n, rampOutFrames);
        right[frames - 1 - n] *= RampGain(n, rampOutFrames);
    }
}

// The integrated loudness of the loop played once (LUFS) and its true peak (linear, the
// larger channel's), as ITU-R BS.1770 measures them; false when the meter cannot start.
static bool MeasureLoudness(const std::vector<float>& left, const std::vector<float>& right,
                            double* loudness, double* truePeak) {
    ebur128_state* meter = ebur128_init(2, musicRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (!meter) {
        return false;
    }
    std::vector<float> frames(left.size() * 2);
    for (size_t i = 0; i < left.size(); i++) {
        frames[2 * i] = left[i];
        frames[2 * i + 1] = right[i];
    }
    double peaks[2] = {0.0, 0.0};
    bool ok = ebur128_add_frames_float(meter, frames.data(), left.size()) == EBUR128_SUCCESS &&
              ebur128_loudness_global(meter, loudness) == EBUR128_SUCCESS &&
              ebur128_true_peak(meter, 0, &peaks[0]) == EBUR128_SUCCESS &&
              ebur128_true_peak(meter, 1, &peaks[1]) == EBUR128_SUCCESS;
    *truePeak = std::fmax(peaks[0], peaks[1]);
    ebur128_destroy(&meter);
    return ok;
}

// Scales both channels by gain and holds their samples at most at ceiling with a look-ahead
// limiter: the gain each sample needs, the least of it over the look-ahead, let back up at the
// release rate, then averaged over the look-ahead so that it is already down at each peak.
static void ScaleAndLimit(const std::vector<float>& left, const std::vector<float>& right,
                          double gain, double ceiling, std::vector<float>& outLeft,
                          std::vector<float>& outRight) {
    const size_t frames = left.size();
    const size_t ahead = (size_t)std::lround(limiterLookahead * (double)musicRate);
    std::vector<double> need(frames), held(frames);
    for (size_t i = 0; i < frames; i++) {
        double level = gain * std::fmax(std::fabs(left[i]), std::fabs(right[i]));
        need[i] = level > ceiling ? ceiling / level : 1.0;
    }
    const double release = 1.0 - std::exp(-1.0 / (limiterRelease * (double)musicRate));
    double last = 1.0;
    for (size_t i = 0; i < frames; i++) {
        double least = 1.0;
        for (size_t k = i; k < std::min(frames, i + ahead); k++) {
            least = std::fmin(least, need[k]);
        }
        last = std::fmin(least, last + (1.0 - last) * release);
        held[i] = last;
    }
    double sum = (double)ahead; // over the last look-ahead of held gains, 1 before the start
    for (size_t i = 0; i < frames; i++) {
        sum += held[i] - (i >= ahead ? held[i - ahead] : 1.0);
        const double smooth = gain * sum / (double)ahead;
        outLeft[i] = (float)(left[i] * smooth);
        outRight[i] = (float)(right[i] * smooth);
    }
}

// Brings the loop to the target loudness with its true peak under the ceiling: the gain that
// reaches the loudness, the limiter's ceiling lowered until the true peak is under it, and again
// with the loudness the limiting left, until both hold. Returns the loudness before.
static bool NormaliseLoudness(std::vector<float>& left, std::vector<float>& right, double* before) {
    double loudness = 0.0, truePeak = 0.0;
    if (!MeasureLoudness(left, right, &loudness, &truePeak)) {
        return false;
    }
    *before = loudness;
    const double ceilingLevel = std::pow(10.0, truePeakCeiling / 20.0);
    double gain = std::pow(10.0, (loudnessTarget - loudness) / 20.0);
    double ceiling = ceilingLevel;
    std::vector<float> outLeft(left.size()), outRight(right.size());
    for (int round = 0; round < 20; round++) {
        ScaleAndLimit(left, right, gain, ceiling, outLeft, outRight);
        if (!MeasureLoudness(outLeft, outRight, &loudness, &truePeak)) {
            return false;
        }
        const bool peakHolds = truePeak <= ceilingLevel;
        const bool loudnessHolds = std::fabs(loudness - loudnessTarget) < 0.02;
        if (peakHolds && loudnessHolds) {
            left.swap(outLeft);
            right.swap(outRight);
            return true;
        }
        if (!peakHolds) {
            ceiling *= ceilingLevel / truePeak;
        }
        gain *= std::pow(10.0, (loudnessTarget - loudness) / 20.0);
    }
    return false;
}

static int16_t ToS16(float v) {
    float s = std::nearbyint(v * 32767.0f);
    return (int16_t)std::fmax(-32768.0f, std::fmin(32767.0f, s));
}

static bool WriteRaw(const char* path, const std::vector<float>& left,
                     const std::vector<float>& right) {
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        return false;
    }
    std::vector<int16_t> frames(left.size() * 2);
    for (size_t i = 0; i < left.size(); i++) {
        frames[2 * i] = ToS16(left[i]);
        frames[2 * i + 1] = ToS16(right[i]);
    }
    bool ok = std::fwrite(frames.data(), sizeof(int16_t), frames.size(), file) == frames.size();
    return std::fclose(file) == 0 && ok;
}

// CRC-16 (reflected polynomial 0x8005, start 0) as the LAME info tag uses it.
static uint16_t Crc16(const unsigned char* data, int size) {
    uint16_t crc = 0;
    for (int i = 0; i < size; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0xA001) : (uint16_t)(crc >> 1);
        }
    }
    return crc;
}

// Widens the encoder delay and padding recorded in the info tag frame by the wrapped lead-in
// and lead-out, so a gapless decoder drops them; false when the tag is not as expected.
static bool WidenTagTrim(unsigned char* frame, int size, int leadIn, int leadOut) {
    int lame = -1;
    for (int i = 0; i + 4 <= size && lame < 0; i++) {
        if (std::memcmp(frame + i, "LAME", 4) == 0) {
            lame = i;
        }
    }
    const int trimOffset = 21, crcOffset = 34; // offsets from the encoder name in the tag
    if (lame < 0 || lame + crcOffset + 2 > size) {
        return false;
    }
    if (Crc16(frame, lame + crcOffset) !=
        ((frame[lame + crcOffset] << 8) | frame[lame + crcOffset + 1])) {
        return false;
    }
    unsigned char* trim = frame + lame + trimOffset;
    int delay = (trim[0] << 4) | (trim[1] >> 4);
    int padding = ((trim[1] & 0x0F) << 8) | trim[2];
    delay += leadIn;
    padding += leadOut;
    if (delay > 0xFFF || padding > 0xFFF) {
        return false;
    }
    trim[0] = (unsigned char)(delay >> 4);
    trim[1] = (unsigned char)(((delay & 0x0F) << 4) | (padding >> 8));
    trim[2] = (unsigned char)(padding & 0xFF);
    uint16_t crc = Crc16(frame, lame + crcOffset);
    frame[lame + crcOffset] = (unsigned char)(crc >> 8);
    frame[lame + crcOffset + 1] = (unsigned char)(crc & 0xFF);
    return true;
}

// Encodes the loop with one MP3 frame of its end before it and one of its start after it, so
// the encoder sees the music run on across both file ends; the info tag then tells decoders to
// drop those frames again, and the decoded loop meets itself without the edge artefacts.
static bool WriteMp3(const char* path, const std::vector<float>& left,
                     const std::vector<float>& right) {
    const size_t loop = left.size(), wrap = wrapFrames;
    std::vector<float> wideLeft(loop + 2 * wrap), wideRight(loop + 2 * wrap);
    for (size_t i = 0; i < wideLeft.size(); i++) {
        size_t from = (i + loop - wrap) % loop;
        wideLeft[i] = left[from];
        wideRight[i] = right[from];
    }
    lame_global_flags* gf = lame_init();
    if (!gf) {
        return false;
    }
    lame_set_num_channels(gf, 2);
    lame_set_in_samplerate(gf, musicRate);
    lame_set_out_samplerate(gf, musicRate);
    lame_set_mode(gf, JOINT_STEREO);
    lame_set_VBR(gf, vbr_mtrh);
    lame_set_VBR_quality(gf, 2.0f);
    lame_set_quality(gf, 3);
    lame_set_bWriteVbrTag(gf, 1);
    FILE* file = std::fopen(path, "wb");
    bool ok = file && lame_init_params(gf) >= 0;
    std::vector<unsigned char> mp3(encodeFrames * 5 / 4 + 7200);
    for (size_t at = 0; ok && at < wideLeft.size(); at += encodeFrames) {
        int frames = (int)std::min<size_t>(encodeFrames, wideLeft.size() - at);
        int bytes = lame_encode_buffer_ieee_float(gf, &wideLeft[at], &wideRight[at], frames,
                                                  mp3.data(), (int)mp3.size());
        ok = bytes >= 0 && std::fwrite(mp3.data(), 1, bytes, file) == (size_t)bytes;
    }
    if (ok) {
        int bytes = lame_encode_flush(gf, mp3.data(), (int)mp3.size());
        ok = bytes >= 0 && std::fwrite(mp3.data(), 1, bytes, file) == (size_t)bytes;
    }
    if (ok) {
        // The first frame written was a placeholder for the info tag; put the finished tag there.
        int bytes = (int)lame_get_lametag_frame(gf, mp3.data(), mp3.size());
        ok = bytes > 0 && WidenTagTrim(mp3.data(), bytes, (int)wrap, (int)wrap) &&
             std::fseek(file, 0, SEEK_SET) == 0 &&
             std::fwrite(mp3.data(), 1, bytes, file) == (size_t)bytes;
    }
    if (file && std::fclose(file) != 0) {
        ok = false;
    }
    lame_close(gf);
    if (!ok) {
        std::remove(path);
    }
    return ok;
}

int main(int argc, char** argv) {
    bool raw = argc == 3 && std::strcmp(argv[1], "--pcm") == 0;
    if (argc != 2 && !raw) {
        std::fprintf(stderr, "usage: musicgen <out.mp3> | musicgen --pcm <out.raw>\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    // Tails fade through denormal numbers; flushing them keeps the render fast.
    _mm_setcsr(_mm_getcsr() | 0x8040);

    int count = ComposeScore(notes, maxNotes);
    ResetSynth(musicLoopFrames, noiseSeed);
    RenderNotes(notes, count);
    std::vector<float> left(musicLoopFrames), right(musicLoopFrames);
    RenderLoop(left.data(), right.data());
    RampLoopEnds(left, right);
    double loudness = 0.0;
    if (!NormaliseLoudness(left, right, &loudness)) {
        std::fprintf(stderr, "musicgen: cannot bring the loop to %.0f LUFS\n", loudnessTarget);
        return 1;
    }

    bool ok = raw ? WriteRaw(path, left, right) : WriteMp3(path, left, right);
    if (!ok) {
        std::fprintf(stderr, "musicgen: cannot write %s\n", path);
        return 1;
    }
    std::printf("musicgen: %d notes, %.2f s, %.1f LUFS before normalising\n", count,
                (double)musicLoopFrames / (double)musicRate, loudness);
    return 0;
}
