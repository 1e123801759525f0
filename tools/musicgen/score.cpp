// The piece, 105 beats per minute, 32 bars: theme (bars 0-15), a quiet bridge without drums
// (16-23) and the bridge again in full (24-31), closing on A7 with a fill and a swell that
// land on the first bar's D minor.
#include "tools/musicgen/score.h"
#include "tools/musicgen/music_loop.h"

#include <cstdint>

// A chord: the bass root and five pad tones (MIDI note numbers), voiced to move smoothly.
struct Chord {
    // ComposeBass adds 0, 7 or 12 semitones to this root, so the lowest and highest notes of the
    // riff follow from it.
    int bass;
    // ComposePads and the arpeggio patterns index exactly five tones, 0 to 4. Each row lists them
    // from low to high, which is what makes the pad's spread run from low on the left to high on
    // the right.
    int tones[5];
};

// A melody note: bar, sixteenth within the bar, length in sixteenths, MIDI note.
struct MelodyNote {
    // A step counts from 0 within its bar, and the table's rows fill these fields by position.
    int bar, step, steps, pitch;
};

// How busy one bar is.
struct BarPlan {
    // Rows in PlanBar fill these flags by position, so reordering them changes the arrangement
    // without a compile error. The hats16 flag has an effect only together with hats, and lowBell
    // is read by ComposeMelody rather than in the loop over bars.
    bool kick, snare, hats, hats16, sleigh, bassPulse, lowBell;
    float arp; // arpeggio level, 0 for none
};

// clang-format off
enum ChordName {
    // These values index chords, so a new name must go in at the same place as its row, before
    // chordCount.
    dm9, bb7, bb7Up, fAdd9, cAdd9, dm, dmAdd9, gm7, gm9, am7, cAdd9Up, cMaj, fMaj7, aSus, a7, a7b9,
    chordCount
};

// A missing row would still compile and leave a chord of zeros, since the array size comes from
// chordCount.
static const Chord chords[chordCount] = {
    {38, {53, 57, 60, 64, 69}}, // Dm9
    {34, {53, 57, 62, 65, 69}}, // Bbmaj7
    {34, {53, 58, 62, 65, 69}}, // Bbmaj7, root on top of the fifth
    {41, {53, 57, 60, 65, 67}}, // Fadd9
    {36, {52, 55, 62, 64, 67}}, // Cadd9
    {38, {53, 57, 62, 65, 69}}, // Dm
    {38, {53, 57, 62, 64, 69}}, // Dm(add9)
    {43, {53, 58, 62, 65, 67}}, // Gm7
    {43, {53, 57, 58, 62, 67}}, // Gm9
    {45, {55, 57, 60, 64, 69}}, // Am7
    {36, {55, 60, 62, 64, 67}}, // Cadd9, open
    {36, {52, 55, 60, 64, 67}}, // C
    {41, {53, 57, 60, 64, 69}}, // Fmaj7
    {45, {52, 55, 57, 62, 64}}, // A7sus4
    {45, {52, 55, 57, 61, 64}}, // A7
    {45, {52, 55, 58, 61, 64}}, // A7(b9)
};

// The chord of every half bar.
static const unsigned char progression[musicBars * 2] = {
    dm9,   dm9,   bb7,     bb7,     fAdd9,  fAdd9,  cAdd9,   cAdd9,   // 0-3
    dm,    dm,    bb7Up,   bb7Up,   gm7,    gm7,    aSus,    a7,      // 4-7
    dm9,   dm9,   bb7,     bb7,     fAdd9,  fAdd9,  cAdd9,   cAdd9,   // 8-11
    dm,    dm,    bb7Up,   bb7Up,   gm7,    gm7,    aSus,    a7,      // 12-15
    bb7,   bb7,   cAdd9Up, cAdd9Up, am7,    am7,    dmAdd9,  dmAdd9,  // 16-19
    gm9,   gm9,   cMaj,    cMaj,    fMaj7,  fMaj7,  aSus,    a7,      // 20-23
    bb7,   bb7,   cAdd9Up, cAdd9Up, am7,    am7,    dmAdd9,  dmAdd9,  // 24-27
    gm9,   gm9,   bb7Up,   cAdd9Up, aSus,   aSus,   a7,      a7b9,    // 28-31
};

// In each bar the lengths add up to 16 and each note starts where the one before it ends; bar 0
// has 4 + 2 + 4 + 6. Entries carry their own bar, but their order still decides which Humanise
// value each one gets.
static const MelodyNote melody[] = {
    // Theme.
    {0, 0, 4, 74}, {0, 4, 2, 76}, {0, 6, 4, 77}, {0, 10, 6, 81},
    {1, 0, 4, 79}, {1, 4, 4, 77}, {1, 8, 8, 74},
    {2, 0, 6, 72}, {2, 6, 2, 69}, {2, 8, 4, 72}, {2, 12, 4, 77},
    {3, 0, 8, 76}, {3, 8, 4, 74}, {3, 12, 4, 72},
    {4, 0, 4, 74}, {4, 4, 2, 76}, {4, 6, 4, 77}, {4, 10, 6, 81},
    {5, 0, 4, 82}, {5, 4, 4, 81}, {5, 8, 4, 77}, {5, 12, 4, 74},
    {6, 0, 6, 79}, {6, 6, 2, 77}, {6, 8, 4, 74}, {6, 12, 4, 70},
    {7, 0, 8, 69}, {7, 8, 4, 73}, {7, 12, 4, 76},
    // Theme, second ending.
    {8, 0, 4, 74}, {8, 4, 2, 76}, {8, 6, 4, 77}, {8, 10, 6, 81},
    {9, 0, 4, 79}, {9, 4, 4, 77}, {9, 8, 8, 74},
    {10, 0, 6, 72}, {10, 6, 2, 69}, {10, 8, 4, 72}, {10, 12, 4, 77},
    {11, 0, 8, 76}, {11, 8, 4, 74}, {11, 12, 4, 72},
    {12, 0, 4, 77}, {12, 4, 2, 76}, {12, 6, 4, 74}, {12, 10, 6, 69},
    {13, 0, 4, 74}, {13, 4, 4, 77}, {13, 8, 8, 81},
    {14, 0, 4, 79}, {14, 4, 4, 82}, {14, 8, 4, 81}, {14, 12, 4, 79},
    {15, 0, 8, 76}, {15, 8, 4, 73}, {15, 12, 4, 69},
    // Bridge.
    {16, 0, 6, 74}, {16, 6, 6, 77}, {16, 12, 4, 81},
    {17, 0, 8, 79}, {17, 8, 8, 76},
    {18, 0, 4, 76}, {18, 4, 4, 79}, {18, 8, 8, 81},
    {19, 0, 12, 77}, {19, 12, 4, 76},
    {20, 0, 6, 74}, {20, 6, 2, 77}, {20, 8, 8, 79},
    {21, 0, 6, 76}, {21, 6, 2, 74}, {21, 8, 8, 72},
    {22, 0, 4, 69}, {22, 4, 4, 72}, {22, 8, 4, 76}, {22, 12, 4, 77},
    {23, 0, 8, 76}, {23, 8, 8, 73},
    // Bridge in full, turning back to the theme.
    {24, 0, 6, 74}, {24, 6, 6, 77}, {24, 12, 4, 81},
    {25, 0, 8, 79}, {25, 8, 8, 76},
    {26, 0, 4, 76}, {26, 4, 4, 79}, {26, 8, 8, 81},
    {27, 0, 12, 77}, {27, 12, 4, 76},
    {28, 0, 4, 79}, {28, 4, 4, 81}, {28, 8, 8, 82},
    {29, 0, 8, 81}, {29, 8, 8, 79},
    {30, 0, 4, 81}, {30, 4, 4, 79}, {30, 8, 8, 76},
    {31, 0, 4, 76}, {31, 4, 4, 73}, {31, 8, 4, 69}, {31, 12, 4, 76},
};

// clang-format on

// Sixteenths of the arpeggio: indexes into the chord's tones, an octave up.
static const int arpTheme[8] = {0, 1, 2, 3, 4, 3, 2, 1};
// Eight entries cover half a bar, so the pattern starts again exactly where the chord may change.
static const int arpBridge[8] = {0, 2, 4, 1, 3, 4, 2, 3};
// Bass riff: sixteenth, length in sixteenths, interval above the root.
static const int bassRiff[5][3] = {{0, 5, 0}, {6, 2, 0}, {8, 2, 12}, {10, 4, 0}, {14, 2, 7}};

// The output and the random state below are shared by the Compose functions and set up by
// ComposeScore, so two scores cannot be composed at the same time.
static NoteEvent* out;
static int outCount, outCapacity;
static uint32_t humanState;

// A small deterministic variation in -1..1 for velocities.
static float Humanise() {
    // The arithmetic wraps modulo 2^32. The low bits of such a generator repeat quickly, so only
    // the top 24 are used: 0 to 16777215 divided by 8388608 and less 1 gives a value from -1 to
    // just below 1.
    humanState = humanState * 1664525u + 1013904223u;
    return (float)(humanState >> 8) / 8388608.0f - 1.0f;
}

// Turns musical position into frames: bar 2, step 4 starts at 2 * 100800 + 4 * 6300 = 226800.
static void AddNote(int voice, int bar, int step, int steps, int pitch, float velocity, float pan) {
    // Notes beyond the capacity are dropped without a report, so a full buffer returns a count
    // equal to its capacity.
    if (outCount >= outCapacity) {
        return;
    }
    int start = bar * musicBarFrames + step * musicStepFrames;
    out[outCount++] = {voice, start, steps * musicStepFrames, pitch, velocity, pan};
}

// Sets the density of each section. The crashes, fills and riser are chosen by bar number in
// ComposeDrums and do not depend on this plan.
static BarPlan PlanBar(int bar) {
    if (bar < 16) {
        // The second half of the theme, from bar 8, gains sixteenth hats, sleigh bells and a
        // slightly louder arpeggio.
        return {true, true, true, bar >= 8, bar >= 8, true, false, bar < 8 ? 0.8f : 0.9f};
    }
    if (bar < 20) {
        return {false, false, false, false, false, false, false, 0.0f};
    }
    if (bar < 24) {
        // Hats, sleigh and a soft arpeggio return at bar 20, and the kick joins at bar 22.
        return {bar >= 22, false, true, false, true, false, false, 0.6f};
    }
    return {true, true, true, true, true, true, true, 1.0f};
}

// Equal neighbouring half bars merge into one held chord, so the pad is not struck again in the
// middle. Bar 0 has dm9 twice and gives one note of 16 steps per tone; bar 7 has aSus then a7 and
// gives two of 8.
static void ComposePads() {
    int half = 0;
    while (half < musicBars * 2) {
        int run = 1;
        while (half + run < musicBars * 2 && progression[half + run] == progression[half]) {
            run++;
        }
        const Chord& chord = chords[progression[half]];
        // The tones are panned at -0.5, -0.25, 0, 0.25 and 0.5.
        for (int t = 0; t < 5; t++) {
            AddNote(voicePad, half / 2, (half % 2) * 8, run * 8, chord.tones[t], 0.55f,
                    -0.5f + 0.25f * t);
        }
        half += run;
    }
}

static void ComposeBass(int bar, const BarPlan& plan) {
    if (plan.bassPulse) {
        for (const auto& riff : bassRiff) {
            // Dividing the step by 8 picks the half bar: steps 0 and 6 use the first chord, steps
            // 8, 10 and 14 the second. Over Dm9 the riff plays 38, 38, 50, 38, 45.
            const Chord& chord = chords[progression[bar * 2 + riff[0] / 8]];
            AddNote(voiceBass, bar, riff[0], riff[1], chord.bass + riff[2],
                    0.85f + 0.05f * Humanise(), 0.0f);
        }
    } else if (bar < 20) {
        // Only the first half's chord is read, which suffices because bars 16 to 19 each hold one
        // chord throughout.
        AddNote(voiceBass, bar, 0, 16, chords[progression[bar * 2]].bass, 0.6f, 0.0f);
    } else {
        for (int half = 0; half < 2; half++) {
            const Chord& chord = chords[progression[bar * 2 + half]];
            // Six of the eight steps sound, leaving a short gap before the next root.
            AddNote(voiceBass, bar, half * 8, 6, chord.bass, 0.7f, 0.0f);
        }
    }
}

// Each pluck lasts two steps and so overlaps the next one, on the opposite side. In bar 0, step 3
// takes tone 3 of Dm9, 64, and plays it as 76.
static void ComposeArp(int bar, const BarPlan& plan) {
    if (plan.arp <= 0.0f) {
        return;
    }
    const int* pattern = bar < 16 ? arpTheme : arpBridge;
    for (int step = 0; step < 16; step++) {
        const Chord& chord = chords[progression[bar * 2 + step / 8]];
        float accent = step % 4 == 0 ? 1.0f : 0.75f;
        AddNote(voicePluck, bar, step, 2, chord.tones[pattern[step % 8]] + 12,
                plan.arp * accent * (0.9f + 0.1f * Humanise()), step % 2 ? 0.45f : -0.45f);
    }
}

// Drum notes pass pitch 0 because their renderers do not read it.
static void ComposeDrums(int bar, const BarPlan& plan) {
    bool fill = bar == 15 || bar == 23 || bar == 31;
    if (plan.kick) {
        AddNote(voiceKick, bar, 0, 1, 0, 1.0f, 0.0f);
        AddNote(voiceKick, bar, 8, 1, 0, 0.9f, 0.0f);
        if (bar % 2 == 1 && !fill) {
            AddNote(voiceKick, bar, 11, 1, 0, 0.55f, 0.0f);
        }
    }
    if (plan.snare) {
        AddNote(voiceSnare, bar, 4, 1, 0, 0.8f, 0.05f);
        // In a fill bar the hit on step 12 comes from the fill, so the backbeat leaves it out
        // rather than doubling it.
        if (!fill) {
            AddNote(voiceSnare, bar, 12, 1, 0, 0.8f, 0.05f);
        }
    }
    // This does not depend on plan.snare, so bar 23 gets its fill although its plan has no snare.
    if (fill) {
        static const int fillSteps[] = {12, 14, 15};
        float velocity = 0.45f;
        // With these extra hits bar 31 rises steadily from step 8: 0.35, 0.4, 0.45, 0.55, 0.6,
        // 0.75 on steps 8, 10, 12, 13, 14 and 15.
        if (bar == 31) {
            AddNote(voiceSnare, bar, 8, 1, 0, 0.35f, -0.1f);
            AddNote(voiceSnare, bar, 10, 1, 0, 0.4f, 0.1f);
            AddNote(voiceSnare, bar, 13, 1, 0, 0.55f, 0.1f);
        }
        for (int step : fillSteps) {
            AddNote(voiceSnare, bar, step, 1, 0, velocity, step % 2 ? 0.15f : -0.15f);
            velocity += 0.15f;
        }
    }
    if (plan.hats) {
        for (int step = 0; step < 16; step++) {
            if (step == 14) {
                AddNote(voiceOpenHat, bar, step, 1, 0, 0.45f, 0.3f);
            } else if (step % 2 == 0) {
                // Steps 2, 6 and 10 are the louder offbeats; step 14 would be the fourth but is
                // the open hat.
                float velocity = step % 4 == 2 ? 0.7f : 0.45f;
                AddNote(voiceHat, bar, step, 1, 0, velocity * (0.9f + 0.1f * Humanise()), 0.3f);
            } else if (plan.hats16) {
                AddNote(voiceHat, bar, step, 1, 0, 0.22f * (0.8f + 0.2f * Humanise()), 0.35f);
            }
        }
    }
    if (plan.sleigh) {
        for (int step = 0; step < 16; step += 2) {
            float velocity = step % 4 == 2 ? 0.8f : 0.5f;
            AddNote(voiceSleigh, bar, step, 1, 0, velocity * (0.85f + 0.15f * Humanise()), -0.35f);
        }
    }
    if (bar == 0 || bar == 16 || bar == 24) {
        AddNote(voiceCrash, bar, 0, 1, 0, bar == 16 ? 0.6f : 0.9f, 0.0f);
    }
    // Two bars are 32 steps, or 201600 frames, from bar 30 to the end of the loop.
    if (bar == 30) {
        AddNote(voiceRiser, bar, 0, 32, 0, 0.9f, 0.0f); // ends exactly on the loop point
    }
}

static void ComposeMelody() {
    for (const MelodyNote& m : melody) {
        AddNote(voiceBell, m.bar, m.step, m.steps, m.pitch, 0.8f + 0.08f * Humanise(), 0.1f);
        // Bars 24 to 31 double the tune an octave lower, at a fixed velocity that draws no random
        // number.
        if (PlanBar(m.bar).lowBell) {
            AddNote(voiceBell, m.bar, m.step, m.steps, m.pitch - 12, 0.45f, -0.25f);
        }
    }
}

// Resetting the state here makes repeated calls give the same score. The order of the calls
// matters: melody, bass, arpeggio and drums draw from one random sequence, so adding or removing a
// draw changes the velocities of what comes after it.
int ComposeScore(NoteEvent* notes, int capacity) {
    out = notes;
    outCount = 0;
    outCapacity = capacity;
    humanState = 2026;
    ComposePads();
    ComposeMelody();
    for (int bar = 0; bar < musicBars; bar++) {
        BarPlan plan = PlanBar(bar);
        ComposeBass(bar, plan);
        ComposeArp(bar, plan);
        ComposeDrums(bar, plan);
    }
    return outCount;
}
