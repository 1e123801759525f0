/*
 * Unfolds an indexed triangle mesh into a static corner array, compiles that into an OpenGL
 * display list and draws it spinning with generated texture coordinates. The unfolding needs no GL
 * and may run ahead; building does it when the array is still empty, and empties the array
 * afterwards. Drawing only replays the list, so the build has to come first.
 */
#include "scene/snowflake.h"
#include "scene/snowflake_testing.h"

#include "assets/textures.h"
#include "scene/clock.h"
#include "scene/tables/snowflake_mesh.h"

GLuint snowflakeList;
static bool snowflakeListBuilt; // the list exists: deleted once, however often a host asks

// One corner of a triangle as the list takes it: its normal, then its position.
struct SnowflakeCorner {
    float normal[3];
    float position[3];
};

enum : int { snowflakeCornerCapacity = 3 * 24000 };

// The tables unfolded corner by corner, in the order the list is compiled from.
static struct {
    SnowflakeCorner corners[snowflakeCornerCapacity];
    int cornerCount; // 0 until laid out
} unfolded;

void PrepareSnowflakeArrays() {
    int count = 0;
    // Only whole triangles are taken: with room for 72000 corners, a face starting at corner 71997
    // still fits, while at 72000 the loop ends and later faces are left out.
    for (int face = 0; face < snowflakeFaceCount && count + 3 <= snowflakeCornerCapacity; ++face) {
        const MeshFace& record = snowflakeFaces[face];
        for (int corner = 0; corner < 3; ++corner, ++count) {
            SnowflakeCorner& out = unfolded.corners[count];
            // Normals and positions have separate indices, so corners that share a position can
            // still differ in their normal.
            const float* normal = snowflakeNormals[record.normalIndex[corner]];
            const float* position = snowflakeVertices[record.vertexIndex[corner]];
            for (int axis = 0; axis < 3; ++axis) {
                out.normal[axis] = normal[axis];
                out.position[axis] = position[axis];
            }
        }
    }
    unfolded.cornerCount = count;
}

void DropSnowflakeArrays() {
    unfolded.cornerCount = 0;
}

void BuildSnowflakeList() {
    if (unfolded.cornerCount == 0)
        PrepareSnowflakeArrays();
    snowflakeList = glGenLists(1);
    snowflakeListBuilt = true;
    glNewList(snowflakeList, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (int corner = 0; corner < unfolded.cornerCount; ++corner) {
        // glVertex3fv records the vertex with the current normal, so the normal has to be set
        // first.
        glNormal3fv(unfolded.corners[corner].normal);
        glVertex3fv(unfolded.corners[corner].position);
    }
    glEnd();
    glEndList();
    DropSnowflakeArrays();
}

void DrawSnowflake() {
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, 3.5f);
    // The angle is in degrees, so a full turn takes 45 units of demoClock (45 * 8 = 360).
    glRotatef(demoClock * 8.0f, 1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, textureSlot[6]);
    glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGenf(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glCallList(snowflakeList);
    glPopMatrix();
    // Left on, generation would override the coordinates the flakes set with glTexCoord2f.
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}

void FreeSnowflakeList() {
    // The flag, not the name, decides: snowflakeList keeps its old value after the delete, and GL
    // may hand that name out again.
    if (snowflakeListBuilt)
        glDeleteLists(snowflakeList, 1);
    snowflakeListBuilt = false;
}
