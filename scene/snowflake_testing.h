// The snowflake's own state, open to tests and benches only.
#pragma once
#include "platform/gl1.h"

extern GLuint snowflakeList; // the display list's name; 0 until built
