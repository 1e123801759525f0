#include "scene/particles.h"
#include "scene/particles_testing.h"

#include "assets/textures.h"
#include "scene/clock.h"
#include "scene/random.h"

#include "platform/gl1.h"
#include <cmath>

Particle particles[particleCount];
static const float particleFallStep = -0.1f;
static const float particleHalfRange = 60.0f;

void InitParticles() {
    const int yRange = static_cast<int>(particleHalfRange * 2.0f);
    for (Particle& flake : particles) {
        // The order of the draws fixes the layout.
        flake.x = static_cast<float>(NextRandom() % 40 - 20);
        flake.y = static_cast<float>(NextRandom() % yRange - 60);
        flake.z = static_cast<float>(NextRandom() % 120 - 150);
        flake.slot = NextRandom() % 3 + firstFlakeSlot;
        flake.spinMode = NextRandom() % 2;
        flake.angle = static_cast<float>(NextRandom() % 360);
    }
    UpdateParticles();
}

void UpdateParticles() {
    for (int i = 0; i < particleCount; ++i) {
        Particle& flake = particles[i];
        float y = flake.y + particleFallStep;
        if (!(y > -particleHalfRange))
            y = particleHalfRange;
        flake.y = y;
        const double phase = static_cast<double>(i) * static_cast<double>(demoClock) * 0.0001;
        flake.x = static_cast<float>(45.0 * std::sin(phase));
    }
}

// One flake at its angle; its texture is bound already.
static void DrawFlake(const Particle& flake) {
    glPushMatrix();
    glTranslatef(flake.x, flake.y, flake.z);
    if (flake.spinMode == 1) {
        glRotatef(flake.angle, 0.0f, 1.0f, 0.0f);
        glRotatef(flake.angle, 1.0f, 0.0f, 0.0f);
    } else {
        glRotatef(flake.angle, 0.0f, 0.0f, 1.0f);
    }
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 1.0f, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.0f, 1.0f, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.0f, -1.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.0f, -1.0f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glEnd();
    glPopMatrix();
}

void DrawParticles() {
    glEnable(GL_BLEND);
    // Flakes only add light, with no depth test, so their order cannot change the picture: they
    // go texture by texture, and each texture is bound once instead of at almost every flake.
    for (int slot = firstFlakeSlot; slot <= lastFlakeSlot; ++slot) {
        glBindTexture(GL_TEXTURE_2D, textureSlot[slot]);
        for (const Particle& flake : particles)
            if (flake.slot == slot)
                DrawFlake(flake);
    }
}

void TurnParticles() {
    for (Particle& flake : particles)
        flake.angle += 1.0f;
}
