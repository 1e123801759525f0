// The faceted solid: the outline extruded into a slab, every polygon raised into a low
// pyramid, written as triangle fans with per-corner normals.
#pragma once
#include "tools/meshgen/triangulate.h"
#include <vector>

// One triangle: corner j is position vertex[j] with normal normal[j].
struct MeshRecord {
    int vertex[3];
    int normal[3];
};

// The finished tables and the counts that describe them.
struct SnowflakeMesh {
    std::vector<Vec3> positions; // each exactly a float
    std::vector<Vec3> normals;   // unit length, each exactly a float, no two equal
    std::vector<MeshRecord> records;
    int faceVertexCount;  // vertices of the back face (and of the front face)
    int wallVertexCount;  // vertices only on the side walls
    int facePolygonCount; // polygons of one face
    int faceQuadCount;
    int wallPolygonCount;
    int wallQuadCount;
};

// Builds the tables from the outline contours and the face polygons over points.
void BuildSnowflakeMesh(const std::vector<Contour>& contours, const std::vector<Vec2>& points,
                        const std::vector<FacePolygon>& facePolygons, SnowflakeMesh& mesh);
