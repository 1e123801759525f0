#include "tools/meshgen/outline.h"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// One straight limb of the crystal: a main arm, a side branch or a twig.
struct Limb {
    Vec2 base;     // start of the axis, inside the parent
    Vec2 dir;      // unit direction of growth
    double length; // axis length from base to the tip point
    double width0; // half-width at the base
    double width1; // half-width where the pointed tip begins
    double tipLen; // axis length of the pointed tip
    int level;     // 0 arm, 1 side branch, 2 twig
};

// A limb's straight side: the points base + t*dir + side*width(t)*normal for t along the axis.
struct SideLine {
    Vec2 start; // at t = 0
    Vec2 step;  // change per unit of t
};

static const double plateRadius = 0.16;
static const double tipRadius = 0.5;
static const double tipX = 0.43289; // x of the four slanted tips: the flake's x extent
static const double betweenArmsRadius = 0.35;

// Fixed seed: the same crystal, with the same small flaws, on every run.
static uint32_t outlineRandomState = 20041231u;
static Contour outlineTrace;
static double armBranchScale; // each arm grew its side branches a little longer or shorter

// Uniform in [-1, 1].
static double NextJitter() {
    outlineRandomState = outlineRandomState * 22695477u + 1u;
    return ((outlineRandomState >> 8) & 0xFFFFu) / 32767.5 - 1.0;
}

static SideLine MakeSideLine(const Limb& limb, double side) {
    Vec2 n = Perp(limb.dir);
    double tEnd = limb.length - limb.tipLen;
    Vec2 a = limb.base + (side * limb.width0) * n;
    Vec2 b = limb.base + tEnd * limb.dir + (side * limb.width1) * n;
    return {a, (1.0 / tEnd) * (b - a)};
}

// Axis parameter where the limb's side line meets the line through q along e.
static double MeetLine(const SideLine& line, Vec2 q, Vec2 e) {
    return Cross(q - line.start, e) / Cross(line.step, e);
}

static Vec2 PointAt(const SideLine& line, double t) {
    return line.start + t * line.step;
}

// Side branches along a main arm, or twigs along a side branch; each lies between tFirst and tLast.
static void MakeChildren(const Limb& limb, double side, double tFirst, double tLast,
                         std::vector<Limb>& children) {
    double turn = side < 0 ? -60.0 : 60.0;
    Vec2 dir = Rotate(limb.dir, turn);
    if (limb.level == 0) {
        // Branch at distance d from the centre: stops short of the bisector between two arms
        // (reached at length d) and of the line from the bisector at betweenArmsRadius to the tip.
        double rb = betweenArmsRadius;
        double spacing = 0.038;
        double d = 0.185 + 0.004 * NextJitter();
        while (d < tLast - 0.03) {
            double bisector = d - 0.022;
            double outer =
                0.5 * rb * (tipRadius - d) / (0.5 * std::sqrt(3.0) * tipRadius - 0.5 * rb);
            // Flaws shorten a branch or lengthen it, but never past the bisector.
            double flaw = 1.0 + 0.08 * NextJitter();
            double len = std::min(bisector * std::min(flaw, 1.0), outer * flaw) * armBranchScale;
            if (d > tFirst + 0.012 && len > 0.02) {
                double w0 = 0.0075 * (1.0 + 0.1 * NextJitter());
                double w1 = 0.0042;
                children.push_back({limb.base + d * limb.dir, dir, len, w0, w1, w1 * 1.2, 1});
            }
            d += spacing * (1.0 + 0.12 * NextJitter());
        }
    }
    (void)tFirst;
}

static void EmitPoint(Vec2 p) {
    outlineTrace.push_back(p);
}

// Traces the limb counter-clockwise (right side out, tip, left side back) between the lines
// its right and left sides leave from.
static void TraceLimb(const Limb& limb, Vec2 rightQ, Vec2 rightE, Vec2 leftQ, Vec2 leftE) {
    SideLine right = MakeSideLine(limb, -1.0);
    SideLine left = MakeSideLine(limb, 1.0);
    double tEnd = limb.length - limb.tipLen;
    double tRight = MeetLine(right, rightQ, rightE);
    double tLeft = MeetLine(left, leftQ, leftE);
    EmitPoint(PointAt(right, tRight));

    std::vector<Limb> children;
    MakeChildren(limb, -1.0, tRight, tEnd, children);
    for (const Limb& child : children) {
        TraceLimb(child, right.start, right.step, right.start, right.step);
    }
    EmitPoint(PointAt(right, tEnd));
    EmitPoint(limb.base + limb.length * limb.dir);
    EmitPoint(PointAt(left, tEnd));

    children.clear();
    MakeChildren(limb, 1.0, tLeft, tEnd, children);
    std::reverse(children.begin(), children.end());
    for (const Limb& child : children) {
        TraceLimb(child, left.start, left.step, left.start, left.step);
    }
    EmitPoint(PointAt(left, tLeft));
}

static bool SegmentsCross(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    double d1 = Cross(b - a, c - a), d2 = Cross(b - a, d - a);
    double d3 = Cross(d - c, a - c), d4 = Cross(d - c, b - c);
    const double eps = 1e-14; // collinear pieces of one subdivided edge do not count
    return ((d1 > eps && d2 < -eps) || (d1 < -eps && d2 > eps)) &&
           ((d3 > eps && d4 < -eps) || (d3 < -eps && d4 > eps));
}

// Stops the generator when a change of the shape made the contours touch themselves.
static void CheckSimple(const std::vector<Contour>& contours) {
    std::vector<Vec2> a, b;
    for (const Contour& c : contours) {
        for (size_t i = 0; i < c.size(); i++) {
            a.push_back(c[i]);
            b.push_back(c[(i + 1) % c.size()]);
        }
    }
    for (size_t i = 0; i < a.size(); i++) {
        for (size_t j = i + 2; j < a.size(); j++) {
            if (Length(a[i] - b[j]) < 1e-12 || Length(b[i] - a[j]) < 1e-12) {
                continue;
            }
            if (SegmentsCross(a[i], b[i], a[j], b[j])) {
                std::fprintf(stderr, "meshgen: outline edges %zu and %zu cross\n", i, j);
                std::exit(1);
            }
        }
    }
}

static Contour Subdivide(const Contour& in, double maxEdge) {
    Contour out;
    for (size_t i = 0; i < in.size(); i++) {
        Vec2 a = in[i], b = in[(i + 1) % in.size()];
        int parts = static_cast<int>(std::ceil(Length(b - a) / maxEdge - 1e-9));
        for (int k = 0; k < parts; k++) {
            out.push_back(a + (static_cast<double>(k) / parts) * (b - a));
        }
    }
    return out;
}

void BuildOutline(double maxEdge, std::vector<Contour>& contours) {
    outlineTrace.clear();
    Vec2 tips[6];
    Vec2 corners[6];
    for (int k = 0; k < 6; k++) {
        Vec2 dir = Rotate({0.0, 1.0}, 60.0 * k);
        if (k % 3 == 0) {
            tips[k] = tipRadius * dir;
        } else {
            double y = std::sqrt(tipRadius * tipRadius - tipX * tipX);
            tips[k] = {dir.x < 0 ? -tipX : tipX, dir.y < 0 ? -y : y};
        }
        corners[k] = plateRadius * dir;
    }
    for (int k = 0; k < 6; k++) {
        Vec2 prev = corners[(k + 5) % 6], here = corners[k], next = corners[(k + 1) % 6];
        Vec2 dir = (1.0 / tipRadius) * tips[k];
        // A 60-degree point keeps the tip walls' pyramids inside the tip's x and y.
        armBranchScale = 0.97 + 0.03 * NextJitter();
        Limb arm = {{0.0, 0.0}, dir, tipRadius, 0.02, 0.008, 0.008 * std::sqrt(3.0), 0};
        TraceLimb(arm, prev, here - prev, here, next - here);
    }
    contours.clear();
    contours.push_back(Subdivide(outlineTrace, maxEdge));
    CheckSimple(contours);
}
