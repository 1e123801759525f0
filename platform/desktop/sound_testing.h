// The sound layer's test hooks.
#pragma once

// Makes GetSoundVersion report version instead of the library's own; 0 undoes it.
void SetSoundVersionForTest(int version);
// The loaded sample's sound in the output format and its length in bytes; nullptr without one.
const unsigned char* SoundSampleForTest(unsigned* length);
