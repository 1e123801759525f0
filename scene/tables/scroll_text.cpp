// The scroll message. Index layout of scrollText:
//   0..93       lead-in: 49 spaces, then 15 groups of "." and two spaces
//   94..2114    the message proper (2021 characters)
//   2115..2169  lead-out: 55 spaces
//   2170        the terminator "%", the only one in the text
//   2171        NUL
#include "scene/tables/scroll_text.h"

extern const char scrollText[] =
    // lead-in
    "                                                 "
    ".  .  .  .  .  .  .  .  .  .  .  .  .  .  .  "
    // message
    "Hello there, dear viewer, and welcome to Frostlume! Pour yourself something warm, lean "
    "back and let these shiny letters glide past for a while. The old year is packing its "
    "suitcase, the new one is already stamping the snow off its boots at the door, and we "
    "could not think of a better way to see them both off and in than with a little show of "
    "ice, light and music. A few words on how it was made, for the curious ones. The big "
    "snowflake spinning in front of you is a single mesh of about 23 000 facets, six arms "
    "of crystal cut by hand (well, by loop), and it gleams because every facet mirrors a "
    "picture of the sky. The letters you are reading right now are solid: each one is a "
    "glyph of a plain monospaced font, traced, filled and pushed back into depth, so every "
    "character is a tiny sculpture with a front, a back and walls. Behind them, 512 flakes "
    "drift down, turning and swaying with the clock, and not one of them was harmed in the "
    "making of this demo. The music is a synthesized track, built note by note, no "
    "instruments were left out in the cold. And the best part: all of it runs on plain "
    "OpenGL 1.1, the good old fixed-function pipeline, drawn by a software rasterizer. No "
    "graphics card was needed, only patience, hot tea and a processor that did not complain "
    "(much). Greetings fly out to everyone who still codes for the joy of it, to the night "
    "owls who watch the year roll over at their keyboards, to everyone who ever waited for "
    "a progress bar to fill, to the tracker tinkerers and the pixel pushers, to the cat "
    "that sat on the keyboard during the final build, and of course to you, for watching "
    "this far! For the new year we wish you warm socks, fast compiles, bugs that show "
    "themselves at once, and friends who laugh at your jokes. May your frame rate be high "
    "and your worries be low. May the snow fall softly where you are, and may every new "
    "morning bring you a small good surprise. Happy new year, and see you on the other side "
    "of midnight! The text now wraps around, so feel free to read it all again..."
    // lead-out and terminator
    "                                                       "
    "%";
