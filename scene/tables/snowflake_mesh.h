// The snowflake's compiled-in tables, generated at build time by tools/meshgen.
#pragma once
#include <cstdint>

// One triangle: corner j uses position vertexIndex[j] with normal normalIndex[j].
struct MeshFace {
    int16_t vertexIndex[3];
    int16_t normalIndex[3];
    int16_t reserved[3]; // always zero, never read
};

extern const MeshFace snowflakeFaces[];
extern const int snowflakeFaceCount;
extern const float snowflakeVertices[][3];
extern const int snowflakeVertexCount;
extern const float snowflakeNormals[][3];
extern const int snowflakeNormalCount;
