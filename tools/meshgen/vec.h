// Small double-precision vector helpers shared by the mesh generator's steps.
#pragma once
#include <cmath>

struct Vec2 {
    double x, y;
};

struct Vec3 {
    double x, y, z;
};

inline Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator*(double s, Vec2 a) {
    return {s * a.x, s * a.y};
}
inline double Dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
// The z part of the 3D product: positive when b lies counter-clockwise from a, as (1,0) and (0,1)
// give 1. The orientation tests rely on this sign.
inline double Cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}
inline double Length(Vec2 a) {
    return std::sqrt(Dot(a, a));
}
// The vector turned a quarter turn counter-clockwise.
inline Vec2 Perp(Vec2 a) {
    return {-a.y, a.x};
}
// Positive angles turn counter-clockwise: (0,1) turned by 60 degrees becomes about (-0.866, 0.5).
inline Vec2 Rotate(Vec2 a, double degrees) {
    double r = degrees * M_PI / 180.0;
    double c = std::cos(r), s = std::sin(r);
    return {c * a.x - s * a.y, s * a.x + c * a.y};
}

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(double s, Vec3 a) {
    return {s * a.x, s * a.y, s * a.z};
}
inline double Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Right-handed, so the edges of a counter-clockwise triangle give a normal towards the viewer.
inline Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(Vec3 a) {
    return std::sqrt(Dot(a, a));
}
// The vector must not be zero: the division then gives infinity, and infinity times zero is NaN.
inline Vec3 Normalize(Vec3 a) {
    return (1.0 / Length(a)) * a;
}
