#include "scene/snowflake.h"
#include "scene/snowflake_testing.h"

#include "assets/textures.h"
#include "scene/clock.h"
#include "scene/tables/snowflake_mesh.h"

GLuint snowflakeList;

void BuildSnowflakeList() {
    snowflakeList = glGenLists(1);
    glNewList(snowflakeList, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (int face = 0; face < snowflakeFaceCount; ++face) {
        const MeshFace& record = snowflakeFaces[face];
        for (int corner = 0; corner < 3; ++corner) {
            glNormal3fv(snowflakeNormals[record.normalIndex[corner]]);
            glVertex3fv(snowflakeVertices[record.vertexIndex[corner]]);
        }
    }
    glEnd();
    glEndList();
}

void DrawSnowflake() {
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, 3.5f);
    glRotatef(demoClock * 8.0f, 1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, textureSlot[6]);
    glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGenf(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glCallList(snowflakeList);
    glPopMatrix();
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}

void FreeSnowflakeList() {
    glDeleteLists(snowflakeList, 1);
}
