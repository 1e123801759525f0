#include "app/view.h"

#include "platform/gl1.h"

const int screenWidth = 800;
const int screenHeight = 600;

void ResizeScene(int width, int height) {
    if (height == 0)
        height = 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A near distance of 0 puts every visible point at the far end of the depth range.
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height), 0.0, 150.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
