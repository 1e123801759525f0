// Voices, buses and effects of the music generator. Every note is rendered once into a scratch
// buffer and added into buses of exactly one loop's length, wrapping at the loop end; the echo
// and the hall then run over the buses twice so the second pass starts with the end's tails.
#include "tools/musicgen/synth.h"
#include "tools/musicgen/music_loop.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Dry level and the sends into the echo and the hall of one voice.
struct VoiceMix {
    float gain;
    // Both sends are taken after gain, pan and ducking in MixNote, so raising a voice's gain also
    // makes its echo and hall louder.
    float echoSend;
    float hallSend;
    bool ducked; // pulled down under each kick
};

// Second-order state-variable filter (trapezoidal form, stable under fast modulation).
struct Svf {
    // ic1 and ic2 are the filter's memory from frame to frame; the other fields are coefficients
    // that TuneSvf rewrites without touching that memory, so a cutoff can move in mid-note without
    // a click.
    double ic1, ic2, a1, a2, a3, k;
};
struct SvfOut {
    double low, band, high;
};

static const double twoPi = 6.283185307179586;
static const double rate = musicRate;
// MixNote indexes this table by note.voice, so the rows must stay in the order of the voice
// values.
static const VoiceMix voiceMix[voiceCount] = {
    {0.20f, 0.00f, 0.30f, true},  // pad
    {0.30f, 0.30f, 0.28f, false}, // bell
    {0.20f, 0.40f, 0.18f, true},  // pluck
    {0.32f, 0.00f, 0.02f, false}, // bass
    {0.50f, 0.00f, 0.03f, false}, // kick
    {0.40f, 0.05f, 0.35f, false}, // snare
    {0.16f, 0.00f, 0.06f, false}, // hat
    {0.12f, 0.00f, 0.10f, false}, // open hat
    {0.09f, 0.10f, 0.20f, false}, // sleigh
    {0.10f, 0.00f, 0.25f, false}, // crash
    {0.12f, 0.00f, 0.30f, false}, // riser
};
static const int scratchFrames = 12 * musicRate;   // longest note plus its tail
// 3 * 6300 = 18900 frames, about 0.43 s, so the repeats stay on the beat when the step length
// changes.
static const int echoFrames = 3 * musicStepFrames; // dotted eighth
static const int hallLines = 8;
// No two of these lengths share a common factor, so the lines' repeats seldom coincide and the
// tail does not ring at one pitch. They span about 38 to 89 ms.
static const int hallLength[hallLines] = {1687, 1931, 2243, 2593, 2903, 3271, 3559, 3917};
static const int diffuserLength[4] = {142, 107, 379, 277};
static const int hallPredelay = 1100;
static const double hallSeconds = 3.2; // time for the hall to fall by 60 dB

static int loopFrames;
// One generator serves the voices in turn, so an extra Noise call in one voice changes the noise
// of the notes rendered after it.
static uint32_t noiseState;
// duck is a gain per loop frame that starts at 1; the others are sums that notes add into.
static std::vector<float> dryLeft, dryRight, echoSend, hallLeft, hallRight, duck;
// Holds one note at a time and is not cleared in between. Mono voices fill only noteLeft, and
// noteRight then still holds an older note.
static std::vector<float> noteLeft(scratchFrames), noteRight(scratchFrames);

// Uniform noise in [-1, 1) from a xorshift generator.
static float Noise() {
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 17;
    noiseState ^= noiseState << 5;
    return (float)(int32_t)noiseState * (1.0f / 2147483648.0f);
}

// Note 69 is 440 Hz and 12 steps make an octave, so note 57 gives 220 Hz.
static double Hz(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

static void TuneSvf(Svf& f, double cutoff, double q) {
    // The tangent runs to infinity at half the sample rate, so the cutoff is held at 0.45 of the
    // rate, 19845 Hz.
    double g = std::tan(M_PI * std::min(cutoff, rate * 0.45) / rate);
    f.k = 1.0 / q;
    f.a1 = 1.0 / (1.0 + g * (g + f.k));
    f.a2 = g * f.a1;
    f.a3 = g * f.a2;
}

static SvfOut RunSvf(Svf& f, double x) {
    // The implicit trapezoidal equations are solved in closed form: v1 is the band output and v2
    // the low output, both for this very frame without a delay in the loop.
    double v3 = x - f.ic2;
    double v1 = f.a1 * f.ic1 + f.a2 * v3;
    double v2 = f.ic2 + f.a2 * f.ic1 + f.a3 * v3;
    f.ic1 = 2.0 * v1 - f.ic1;
    f.ic2 = 2.0 * v2 - f.ic2;
    // The high output is what remains of the input, so low + k * band + high gives x back.
    return {v2, v1, x - f.k * v1 - v2};
}

// Band-limited saw (polyBLEP) at phase 0..1 advancing dt per frame.
static double BlepSaw(double phase, double dt) {
    // The plain saw jumps from 1 to -1 at the wrap. The corrections bend the one frame on each
    // side of it: at phase 0 the value -1 becomes 0, and at phase dt the correction has shrunk to
    // nothing.
    double v = 2.0 * phase - 1.0;
    if (phase < dt) {
        double t = phase / dt;
        v -= t + t - t * t - 1.0;
    } else if (phase > 1.0 - dt) {
        double t = (phase - 1.0) / dt;
        v -= t * t + t + t + 1.0;
    }
    return v;
}

// One subtraction is enough only while a step is at most 1. The bell's shimmer, at seven times the
// pitch, uses fmod instead.
static double Wrap(double phase) {
    return phase >= 1.0 ? phase - 1.0 : phase;
}

// Linear rise over the first frames of a note, so no voice starts with a step.
static double Attack(int n, double seconds) {
    return std::min(1.0, n / (seconds * rate));
}

// Fades the last frames of a scratch note to zero, so cutting its tail makes no step.
static void FadeTail(int frames, int fadeFrames) {
    // A note shorter than the fade starts partway down it: with 100 frames and a fade of 441 the
    // first gain is 99/441, and the last is still 0.
    for (int n = std::max(0, frames - fadeFrames); n < frames; n++) {
        float g = (float)(frames - 1 - n) / (float)fadeFrames;
        noteLeft[n] *= g;
        noteRight[n] *= g;
    }
}

static int RenderPad(const NoteEvent& note) {
    const int sawCount = 6;
    static const double detuneCents[sawCount] = {-14, -8, -3, 3, 8, 14};
    // The shares add up to 3.0 on the left, and their complements to 3.0 on the right, so the pad
    // is wide yet balanced.
    static const double leftShare[sawCount] = {0.85, 0.2, 0.6, 0.4, 0.8, 0.15};
    const double releaseTau = 0.55;
    // After five time constants the release is down to about 0.7 percent, little enough for
    // FadeTail to take out unheard. The scratch size caps very long notes.
    int frames = std::min(scratchFrames, note.length + (int)(5.0 * releaseTau * rate));
    double f = Hz(note.pitch), phase[sawCount], dt[sawCount];
    for (int s = 0; s < sawCount; s++) {
        // Random start phases keep the six saws from lining up into a loud buzz at the note's
        // start.
        phase[s] = 0.5 * (Noise() + 1.0);
        dt[s] = f * std::pow(2.0, (detuneCents[s] + 1.5 * Noise()) / 1200.0) / rate;
    }
    Svf fl = {}, fr = {};
    double env = 0.0;
    for (int n = 0; n < frames; n++) {
        // Retuning costs a tangent, so it is done every 32nd frame. Frame 0 is among them, so the
        // filters have coefficients before they first run.
        if (n % 32 == 0) {
            // The filter sweep follows the song position, eight slow cycles per loop.
            double pos = (double)((note.start + n) % loopFrames) / loopFrames;
            // The cutoff stays between 300 and 1900 Hz. The number of sweep cycles must stay
            // whole, or a pad held across the loop end would jump in colour there.
            double cutoff = 650.0 + 900.0 * env + 350.0 * std::sin(twoPi * 8.0 * pos);
            TuneSvf(fl, cutoff, 0.8);
            TuneSvf(fr, cutoff, 0.8);
        }
        bool held = n < note.length;
        // The envelope moves from wherever it is towards 1 or 0, so a note let go before its full
        // level releases from there without a step.
        env += ((held ? 1.0 : 0.0) - env) / ((held ? 0.30 : releaseTau) * rate);
        double l = 0.0, r = 0.0;
        for (int s = 0; s < sawCount; s++) {
            double v = BlepSaw(phase[s], dt[s]);
            phase[s] = Wrap(phase[s] + dt[s]);
            l += v * leftShare[s];
            r += v * (1.0 - leftShare[s]);
        }
        double g = env * note.velocity * 0.45;
        noteLeft[n] = (float)(RunSvf(fl, l).low * g);
        noteRight[n] = (float)(RunSvf(fr, r).low * g);
    }
    FadeTail(frames, 2205);
    return frames;
}

static int RenderBell(const NoteEvent& note) {
    int frames = std::min(scratchFrames, note.length + (int)(1.5 * rate));
    double f = Hz(note.pitch) / rate;
    double body = 0.0, chime = 0.0, shimmer = 0.0;
    double release = 1.0;
    for (int n = 0; n < frames; n++) {
        double t = n / rate;
        if (n >= note.length) {
            // Multiplied in once a frame, this is an exponential fall with a 0.30 s time constant,
            // on top of the bell's own decay.
            release *= 1.0 - 1.0 / (0.30 * rate);
        }
        // The modulation depth falls from 1.7 to 0.2 at velocity 1, so the strike is bright and
        // the ring nearly pure; softer notes start duller.
        double index = (1.5 * std::exp(-t / 0.30) + 0.2) * (0.6 + 0.4 * note.velocity);
        double v = std::sin(twoPi * body + index * std::sin(twoPi * body));
        // The chime sits two octaves above the body and is modulated at seven times the pitch; it
        // fades sooner, so it colours mainly the strike.
        double c = std::sin(twoPi * chime + 0.8 * std::exp(-t / 0.15) * std::sin(twoPi * shimmer));
        double amp = std::exp(-t / 1.3) * release * Attack(n, 0.004) * note.velocity;
        noteLeft[n] = (float)((0.7 * v + 0.3 * std::exp(-t / 0.4) * c) * amp);
        body = Wrap(body + f);
        chime = Wrap(chime + 4.0 * f);
        shimmer = std::fmod(shimmer + 7.0 * f, 1.0);
    }
    FadeTail(frames, 441);
    return frames;
}

static int RenderPluck(const NoteEvent& note) {
    int frames = std::min(scratchFrames, note.length + (int)(0.4 * rate));
    double f = Hz(note.pitch) / rate;
    double saw = 0.0, square = 0.3;
    double release = 1.0;
    Svf lp = {};
    for (int n = 0; n < frames; n++) {
        double t = n / rate;
        if (n % 16 == 0) {
            // At velocity 1 the cutoff falls from 4050 Hz towards 250 Hz, which makes the pluck; a
            // softer note opens the filter less.
            TuneSvf(lp, 250.0 + 3800.0 * note.velocity * std::exp(-t / 0.12), 1.4);
        }
        if (n >= note.length) {
            release *= 1.0 - 1.0 / (0.06 * rate);
        }
        // Two saws half a cycle apart subtract to a square wave: at phase 0.1 it is -0.8 - 0.2 =
        // -1, at 0.6 it is 1. Both edges keep the saw's band limiting. The factor 1.003, about 5
        // cents, makes it beat slowly against the saw.
        double sq = BlepSaw(square, f * 1.003) - BlepSaw(Wrap(square + 0.5), f * 1.003);
        double x = 0.6 * BlepSaw(saw, f) + 0.4 * sq;
        double amp = std::exp(-t / 0.35) * release * Attack(n, 0.002) * note.velocity;
        noteLeft[n] = (float)(RunSvf(lp, x).low * amp);
        saw = Wrap(saw + f);
        square = Wrap(square + f * 1.003);
    }
    FadeTail(frames, 441);
    return frames;
}

static int RenderBass(const NoteEvent& note) {
    int frames = std::min(scratchFrames, note.length + (int)(0.25 * rate));
    double f = Hz(note.pitch) / rate;
    double phase = 0.0, release = 1.0;
    Svf lp = {};
    for (int n = 0; n < frames; n++) {
        double t = n / rate;
        if (n % 16 == 0) {
            TuneSvf(lp, 180.0 + 500.0 * std::exp(-t / 0.07), 0.9);
        }
        if (n >= note.length) {
            release *= 1.0 - 1.0 / (0.04 * rate);
        }
        double x = 0.85 * std::sin(twoPi * phase) + 0.45 * RunSvf(lp, BlepSaw(phase, f)).low;
        double amp = std::exp(-t / 3.0) * release * Attack(n, 0.004) * note.velocity;
        // Dividing by tanh(1.4) keeps an input of 1 at 1, so the drive adds harmonics without
        // changing that level.
        noteLeft[n] = (float)(std::tanh(1.4 * x) / std::tanh(1.4) * amp);
        phase = Wrap(phase + f);
    }
    FadeTail(frames, 441);
    return frames;
}

static int RenderKick(const NoteEvent& note) {
    // The drum's length is fixed; the note's length and pitch are not used.
    int frames = (int)(0.5 * rate);
    double phase = 0.0;
    Svf hp = {};
    TuneSvf(hp, 1500.0, 0.7);
    for (int n = 0; n < frames; n++) {
        double t = n / rate;
        double click = 0.25 * std::exp(-t / 0.003) * RunSvf(hp, Noise()).high;
        double x = std::sin(twoPi * phase) * std::exp(-t / 0.22) + click;
        noteLeft[n] =
            (float)(std::tanh(1.6 * x) / std::tanh(1.6) * Attack(n, 0.001) * note.velocity);
        // The pitch drops from 130 Hz to 45 Hz. It is summed into the phase frame by frame, so the
        // sine stays continuous while its frequency moves.
        phase = Wrap(phase + (45.0 + 85.0 * std::exp(-t / 0.028)) / rate);
    }
    FadeTail(frames, 441);
    return frames;
}

static int RenderSnare(const NoteEvent& note) {
    int frames = (int)(0.45 * rate);
    Svf bp = {};
    TuneSvf(bp, 1700.0, 0.9);
    for (int n = 0; n < frames; n++) {
        double t = n / rate;
        // Three quick bursts, then a decaying tail: the clap's smear.
        double e = 0.0;
        // The bursts start at 0, 11 and 22 ms, the last one strongest; the longer tail below sets
        // in with that third burst.
        for (int k = 0; k < 3; k++) {
            double d = t - 0.011 * k;
            if (d >= 0.0) {
                e += (k < 2 ? 0.7 : 1.0) * std::exp(-d / 0.008);
            }
        }
        if (t > 0.022) {
            e += 0.6 * std::exp(-(t - 0.022) / 0.14);
        }
        double tone = 0.5 * std::sin(twoPi * 190.0 * t) * std::exp(-t / 0.05);
        double x = 2.0 * RunSvf(bp, Noise()).band * e + tone;
        noteLeft[n] = (float)(x * Attack(n, 0.0005) * note.velocity);
    }
    FadeTail(frames, 441);
    return frames;
}

static int RenderHat(const NoteEvent& note, bool open) {
    int frames = (int)((open ? 0.6 : 0.15) * rate);
    Svf hp = {}, bp = {};
    TuneSvf(hp, 7500.0, 0.7);
    TuneSvf(bp, 10500.0, 1.2);
    double tau = open ? 0.16 : 0.028;
    for (int n = 0; n < frames; n++) {
        double t = n / rate;
        double x = Noise();
        double y = RunSvf(hp, x).high + 0.5 * RunSvf(bp, x).band;
        noteLeft[n] = (float)(y * std::exp(-t / tau) * Attack(n, 0.0005) * note.velocity);
    }
    FadeTail(frames, 441);
    return frames;
}

static int RenderSleigh(const NoteEvent& note) {
    static const double partial[4] = {5230.0, 6120.0, 7410.0, 8380.0};
    int frames = (int)(0.3 * rate);
    double phase[4];
    for (int k = 0; k < 4; k++) {
        phase[k] = 0.5 * (Noise() + 1.0);
    }
    Svf bp = {};
    TuneSvf(bp, 7000.0, 2.0);
    for (int n = 0; n < frames; n++) {
        double t = n / rate;
        double x = 0.0;
        for (int k = 0; k < 4; k++) {
            x += 0.2 * std::sin(twoPi * phase[k]);
            phase[k] = Wrap(phase[k] + partial[k] / rate);
        }
        x += RunSvf(bp, Noise()).band;
        // Swings the level between 0.5 and 1.5 at 38 Hz, heard as a rattle.
        double shake = 1.0 + 0.5 * std::sin(twoPi * 38.0 * t);
        noteLeft[n] = (float)(x * shake * std::exp(-t / 0.07) * Attack(n, 0.003) * note.velocity);
    }
    FadeTail(frames, 441);
    return frames;
}

static int RenderCrash(const NoteEvent& note) {
    int frames = (int)(4.0 * rate);
    Svf hl = {}, hr = {}, ll = {}, lr = {};
    TuneSvf(hl, 2500.0, 0.7);
    TuneSvf(hr, 2500.0, 0.7);
    TuneSvf(ll, 11000.0, 0.7);
    TuneSvf(lr, 11000.0, 0.7);
    for (int n = 0; n < frames; n++) {
        double amp = std::exp(-n / (1.0 * rate)) * Attack(n, 0.001) * note.velocity;
        // Each side draws its own noise through its own filters, so the two are unrelated and the
        // crash sounds wide.
        noteLeft[n] = (float)(RunSvf(ll, RunSvf(hl, Noise()).high).low * amp);
        noteRight[n] = (float)(RunSvf(lr, RunSvf(hr, Noise()).high).low * amp);
    }
    FadeTail(frames, 4410);
    return frames;
}

static int RenderRiser(const NoteEvent& note) {
    // There is no tail: the swell peaks just where the note ends, and the short fade closes it.
    int frames = std::min(scratchFrames, note.length);
    Svf bl = {}, br = {};
    for (int n = 0; n < frames; n++) {
        double x = (double)n / frames;
        if (n % 32 == 0) {
            // The sweep is even in octaves, not in hertz: halfway through it stands at about 1225
            // Hz.
            double cutoff = 300.0 * std::pow(5000.0 / 300.0, x);
            TuneSvf(bl, cutoff, 1.5);
            TuneSvf(br, cutoff, 1.5);
        }
        double amp = x * x * note.velocity;
        noteLeft[n] = (float)(RunSvf(bl, Noise()).band * amp);
        noteRight[n] = (float)(RunSvf(br, Noise()).band * amp);
    }
    FadeTail(frames, 441);
    return frames;
}

// Adds the scratch note into the buses at its start, panned, wrapping at the loop end.
static void MixNote(const NoteEvent& note, int frames, bool stereo) {
    const VoiceMix& mix = voiceMix[note.voice];
    // Equal-power panning scaled so the centre is unity: pan 0 gives 1 and 1, pan -1 gives about
    // 1.41 on the left and 0 on the right.
    double angle = (note.pan + 1.0) * M_PI / 4.0;
    float gl = (float)(std::cos(angle) * M_SQRT2);
    float gr = (float)(std::sin(angle) * M_SQRT2);
    for (int n = 0; n < frames; n++) {
        // In a loop of 3225600 frames, frame 1000 of a note starting at 3225000 lands on 400, so
        // its tail sounds under the loop's beginning.
        int pos = (int)(((int64_t)note.start + n) % loopFrames);
        float g = mix.gain * (mix.ducked ? duck[pos] : 1.0f);
        float l = noteLeft[n] * g * gl;
        float r = (stereo ? noteRight[n] : noteLeft[n]) * g * gr;
        dryLeft[pos] += l;
        dryRight[pos] += r;
        echoSend[pos] += 0.5f * (l + r) * mix.echoSend;
        hallLeft[pos] += l * mix.hallSend;
        hallRight[pos] += r * mix.hallSend;
    }
}

// Pulls the ducked voices down for a moment after a kick.
static void AddDuck(const NoteEvent& kick) {
    int frames = (int)(0.4 * rate);
    for (int n = 0; n < frames; n++) {
        // At velocity 1 the dip approaches 35 percent, reached over 5 ms so that the ducking
        // itself does not click.
        double depth = 0.35 * kick.velocity * Attack(n, 0.005) * std::exp(-n / (0.09 * rate));
        int pos = (int)(((int64_t)kick.start + n) % loopFrames);
        // Dips multiply, so kicks close together deepen each other's dip without turning the gain
        // negative.
        duck[pos] *= (float)(1.0 - depth);
    }
}

// Must run before RenderNotes: it sets the loop length that positions wrap at and sizes the buses
// to it.
void ResetSynth(int frames, uint32_t seed) {
    loopFrames = frames;
    // A xorshift state of zero stays zero for good, which would silence all noise.
    noiseState = seed ? seed : 1;
    dryLeft.assign(frames, 0.0f);
    dryRight.assign(frames, 0.0f);
    echoSend.assign(frames, 0.0f);
    hallLeft.assign(frames, 0.0f);
    hallRight.assign(frames, 0.0f);
    duck.assign(frames, 1.0f);
}

void RenderNotes(const NoteEvent* notes, int count) {
    // All kicks are entered first because MixNote reads duck while mixing; a pad must also dip
    // under kicks that come later in the list.
    for (int i = 0; i < count; i++) {
        if (notes[i].voice == voiceKick) {
            AddDuck(notes[i]);
        }
    }
    for (int i = 0; i < count; i++) {
        const NoteEvent& note = notes[i];
        int frames = 0;
        bool stereo = false;
        switch (note.voice) {
        case voicePad:
            frames = RenderPad(note);
            stereo = true;
            break;
        case voiceBell:
            frames = RenderBell(note);
            break;
        case voicePluck:
            frames = RenderPluck(note);
            break;
        case voiceBass:
            frames = RenderBass(note);
            break;
        case voiceKick:
            frames = RenderKick(note);
            break;
        case voiceSnare:
            frames = RenderSnare(note);
            break;
        case voiceHat:
        case voiceOpenHat:
            frames = RenderHat(note, note.voice == voiceOpenHat);
            break;
        case voiceSleigh:
            frames = RenderSleigh(note);
            break;
        case voiceCrash:
            frames = RenderCrash(note);
            stereo = true;
            break;
        case voiceRiser:
            frames = RenderRiser(note);
            stereo = true;
            break;
        default:
            break;
        }
        MixNote(note, frames, stereo);
    }
}

// Reads the buses without changing them; left and right must each have room for loopFrames
// samples.
void RenderLoop(float* left, float* right) {
    // Ping-pong echo: the left line feeds the right, the right feeds back into the left through
    // a band-pass so repeats grow darker and thinner.
    std::vector<float> echoL(echoFrames, 0.0f), echoR(echoFrames, 0.0f);
    double echoLow = 0.0, echoHigh = 0.0;
    // Two one-pole low-passes in series, at 3200 and 180 Hz; the difference of their outputs is
    // the band that is fed back.
    const double lowCoef = 1.0 - std::exp(-twoPi * 3200.0 / rate);
    const double highCoef = 1.0 - std::exp(-twoPi * 180.0 / rate);

    // Hall: predelay, four series all-pass diffusers, then an eight-line feedback delay network
    // with a Householder matrix and damping in every line.
    std::vector<float> predelay(hallPredelay, 0.0f);
    std::vector<float> diffuser[4], line[hallLines];
    int diffuserPos[4] = {}, linePos[hallLines] = {};
    double lineGain[hallLines], damp[hallLines] = {};
    for (int k = 0; k < 4; k++) {
        diffuser[k].assign(diffuserLength[k], 0.0f);
    }
    for (int i = 0; i < hallLines; i++) {
        line[i].assign(hallLength[i], 0.0f);
        // Each pass through a line loses its share of 60 dB in 3.2 s. Longer lines come round less
        // often and so lose more each time: about 0.92 for 1687 frames, 0.83 for 3917.
        lineGain[i] = std::pow(10.0, -3.0 * hallLength[i] / (hallSeconds * rate));
    }
    const double dampCoef = 1.0 - std::exp(-twoPi * 5000.0 / rate);

    double dcInL = 0.0, dcInR = 0.0, dcOutL = 0.0, dcOutR = 0.0;
    // The pole puts the blocker's corner near 20 Hz, below the music.
    const double dcPole = 1.0 - twoPi * 20.0 / rate;

    int echoPos = 0, predelayPos = 0;
    for (int64_t i = 0; i < 2 * (int64_t)loopFrames; i++) {
        int j = (int)(i % loopFrames);

        float outL = echoL[echoPos], outR = echoR[echoPos];
        echoLow += (outR - echoLow) * lowCoef;
        echoHigh += (echoLow - echoHigh) * highCoef;
        // The slot was read above before being overwritten here, which makes the delay exactly
        // echoFrames. A repeat is heard left, then right, then left again at 0.45 of its level or
        // less.
        echoL[echoPos] = echoSend[j] + (float)(0.45 * (echoLow - echoHigh));
        echoR[echoPos] = outL;
        echoPos = (echoPos + 1) % echoFrames;

        double x = predelay[predelayPos];
        // A little of the echo goes into the hall too, so the repeats sit in the same space as the
        // notes.
        predelay[predelayPos] = 0.5f * (hallLeft[j] + hallRight[j] + 0.3f * (outL + outR));
        predelayPos = (predelayPos + 1) % hallPredelay;
        for (int k = 0; k < 4; k++) {
            double delayed = diffuser[k][diffuserPos[k]];
            // With the same 0.6 fed back here and subtracted below, the stage passes all
            // frequencies equally and only smears them in time; the two factors must stay equal.
            double v = x + 0.6 * delayed;
            diffuser[k][diffuserPos[k]] = (float)v;
            diffuserPos[k] = (diffuserPos[k] + 1) % diffuserLength[k];
            x = delayed - 0.6 * v;
        }
        double o[hallLines], sum = 0.0;
        for (int l = 0; l < hallLines; l++) {
            o[l] = line[l][linePos[l]];
            damp[l] += (o[l] - damp[l]) * dampCoef;
            sum += damp[l] * lineGain[l];
        }
        // Subtracting a quarter of the sum from every line mixes them without gaining or losing
        // energy: a lone 1 becomes 0.75 in its own line and -0.25 in the seven others, whose
        // squares add up to 1. The decay is thus left to lineGain and the damping.
        sum *= 2.0 / hallLines;
        for (int l = 0; l < hallLines; l++) {
            double in = (l & 1) ? -x : x;
            line[l][linePos[l]] = (float)(damp[l] * lineGain[l] - sum + in);
            linePos[l] = (linePos[l] + 1) % hallLength[l];
        }
        // Even lines feed the left and odd lines the right, with mixed signs, so the two sides of
        // the tail differ.
        double hallOutL = 0.3 * (o[0] + o[2] - o[4] + o[6]);
        double hallOutR = 0.3 * (o[1] - o[3] + o[5] + o[7]);

        double mL = dryLeft[j] + 0.55 * outL + 0.8 * hallOutL;
        double mR = dryRight[j] + 0.55 * outR + 0.8 * hallOutR;
        // DC blocker on the master.
        dcOutL = mL - dcInL + dcPole * dcOutL;
        dcInL = mL;
        dcOutR = mR - dcInR + dcPole * dcOutR;
        dcInR = mR;
        // The first pass only fills the delays and filter states; its output is dropped.
        if (i >= loopFrames) {
            left[j] = (float)dcOutL;
            right[j] = (float)dcOutR;
        }
    }
}
