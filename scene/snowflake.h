// The spinning, sphere-mapped snowflake.
#pragma once

// Compiles the snowflake tables into one display list.
void BuildSnowflakeList();
// Draws the list 1.5 units before the eye, turned by the demo clock, sphere-mapped with slot 6.
void DrawSnowflake();
// Deletes the display list.
void FreeSnowflakeList();
