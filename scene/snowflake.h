// The spinning, sphere-mapped snowflake.
#pragma once

// Unfolds the snowflake tables into the arrays the list is compiled from; needs no GL, so it may
// run on another thread while the one with the GL waits.
void PrepareSnowflakeArrays();
// Compiles the snowflake into one display list, from the arrays PrepareSnowflakeArrays laid out
// (laying them out first when it did not run).
void BuildSnowflakeList();
// Forgets the arrays no BuildSnowflakeList took.
void DropSnowflakeArrays();
// Draws the list 1.5 units before the eye, turned by the demo clock, sphere-mapped with slot 6.
void DrawSnowflake();
// Deletes the display list; nothing more when it is not built.
void FreeSnowflakeList();
