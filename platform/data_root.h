// Where the demo's data/ folder is looked for: chosen once at start, then kept for the run.
#pragma once
#include <cstddef>

// Chooses the folder that holds data/: the working directory when it has a data/ folder, else
// the folder of the running program (/proc/self/exe, or without /proc the path it was started
// by), else the installed root fixed at build time; the working directory again when none of
// them has one. Later calls change nothing.
void FindDataRoot();
// Writes root + "/" + name into path (name as "data/1.jpg"), choosing the root first if that has
// not happened. With the working directory as root its absolute path is read afresh; when that
// cannot be made (a directory deeper than PATH_MAX) path is name itself, relative to it.
// False, with errno ENAMETOOLONG, when the result does not fit into size.
bool MakeDataPath(const char* name, char* path, size_t size);
