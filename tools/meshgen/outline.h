// The snowflake's 2D outline: a hexagonal plate with six fern-like dendritic arms.
#pragma once
#include "tools/meshgen/vec.h"
#include <vector>

// One closed contour; the outer one runs counter-clockwise, holes run clockwise.
typedef std::vector<Vec2> Contour;

// Builds the outline contours (outer first), edges no longer than maxEdge.
void BuildOutline(double maxEdge, std::vector<Contour>& contours);
