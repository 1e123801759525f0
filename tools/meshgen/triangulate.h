// Quality triangulation of the outline: constrained Delaunay over the contour points plus a
// lattice of interior points, so that the face has no long slivers.
#pragma once
#include "tools/meshgen/outline.h"
#include <vector>

// A face polygon of 3 or 4 corners, counter-clockwise in the xy-plane.
struct FacePolygon {
    int count;
    int corner[4];
};

// Triangulates the inside of the contours around a nucleus of six equilateral triangles of
// side nucleusRadius at the centre. points: the contour points in contour order, the nucleus
// centre and corners, then the interior points; polygons: triangles, with nearly rectangular
// pairs merged into quads.
void TriangulateOutline(const std::vector<Contour>& contours, double latticeSpacing,
                        double nucleusRadius, std::vector<Vec2>& points,
                        std::vector<FacePolygon>& polygons);
