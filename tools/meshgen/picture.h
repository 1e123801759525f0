// A picture of the outline and its face triangles, for looking at the shape by eye.
#pragma once
#include "tools/meshgen/outline.h"
#include <vector>

// Writes a binary PPM of the filled outline with the given triangle edges drawn over it.
bool WriteOutlinePicture(const char* path, int size, const std::vector<Contour>& contours,
                         const std::vector<Vec2>& points, const std::vector<int>& triangles);
