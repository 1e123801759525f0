// The scroll message. Index layout of scrollText (2211 characters and a NUL):
//   0..93       lead-in: 49 spaces, then 15 groups of "." and two spaces
//   94..2154    the message proper (2061 characters)
//   2155..2209  lead-out: 55 spaces
//   2210        the terminator "%", the only one in the text
//   2211        NUL
#include "scene/tables/scroll_text.h"

// RefillRow finds the end by the "%" alone, so one inside the message would restart the text there
// and hide the rest. Its 60-cell window first meets the terminator at scrollStart 2151 (2151 + 59
// = 2210): cells 0 to 3 still hold the message's last four characters, cells 4 to 58 the lead-out,
// and cell 59 takes index 59 of the lead-in. The next refill starts at 1. The first 60 characters
// therefore have to stay free of "%" too. Adjacent literals join without a separator, so the space
// ending a line is part of the text.
extern const char scrollText[] =
    // lead-in
    "                                                 "
    ".  .  .  .  .  .  .  .  .  .  .  .  .  .  .  "
    // message
    "Hello there, dear viewer, and a warm welcome to Frostlume! Grab something hot and let "
    "these shiny letters glide past. The old year is packing its suitcase, the new one is "
    "already stamping the snow off its boots at the door, and we know no nicer way to see "
    "them out and in than a little show of ice, light and music. A few words on how it was "
    "made, for the curious: the window, the keys and the sound reach us through SDL2, and "
    "every pixel is drawn the old-fashioned way, with OpenGL 1.1 and its fixed-function "
    "pipeline. No shaders, just display lists, sphere maps and a pinch of blending. The big "
    "snowflake in front of you is a single mesh of 23136 facets, six arms of crystal cut by "
    "hand (well, by loop). These letters are solid: FreeType hands us the outlines of a "
    "plain monospaced font, the GLU tessellator fills them in, and each one is pushed back "
    "into depth, a tiny sculpture with a front, a back and walls. Behind them 512 flakes "
    "drift down, turning and swaying with the clock, and not one of them was harmed in the "
    "making of this demo. The tune comes from a home-made synth that hums, plucks and "
    "chimes note by note, so no real instrument had to stand out in the cold. And no "
    "graphics card is needed: every frame can be rasterized in software by Mesa llvmpipe, "
    "which does the hard work with hardly a grumble. Greetings fly out to everyone who "
    "still codes for the joy of it, to the night owls who watch the year roll over at their "
    "keyboards, to all who ever stared at a loading bar and willed it to move, to the "
    "tracker tinkerers and the pixel pushers, to the cat that sat on the keyboard during "
    "the final build, and of course to you, for watching this far! For the new year we wish "
    "you warm socks, fast compiles, bugs that show themselves at once, and friends who "
    "laugh at your jokes. May your frame rate be high and your worries be low, may the snow "
    "fall softly wherever you are, and may every morning bring a small good surprise. Happy "
    "new year, and see you on the other side of midnight! The text now starts over, so feel "
    "free to read it all again..."
    // lead-out and terminator
    "                                                       "
    "%";
