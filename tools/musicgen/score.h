// The composition: a 32-bar piece in D minor whose last bar leads back into its first.
#pragma once
#include "tools/musicgen/synth.h"

// Writes the notes of one loop into notes (at most capacity) and returns how many.
int ComposeScore(NoteEvent* notes, int capacity);
