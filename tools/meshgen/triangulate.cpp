/*
 * Builds a constrained Delaunay triangulation and turns the part inside the contours into
 * triangles and quads. TriangulateOutline lays out the points, BuildConstrained inserts them one
 * by one, forces the given edges in and keeps the triangles an odd number of contour edges away
 * from the outside, and MergeQuads pairs what is left. The steps share the work tables, which
 * BuildConstrained resets on each call, so MergeQuads must follow the last build while workPoints
 * still matches the points. Broken adjacency, repeated points or an edge that cannot be forced end
 * the program with a message.
 */
#include "tools/meshgen/triangulate.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <set>
#include <utility>

// A triangle of the working triangulation: corners counter-clockwise, neighbour k across the
// edge opposite corner k (-1 outside the enclosing triangle).
struct WorkTriangle {
    // The edge opposite corner k runs from v[(k + 1) % 3] to v[(k + 2) % 3], and the code finds
    // edges by this rule. Reordering the corners therefore means reordering nbr with them.
    int v[3];
    int nbr[3];
};

// MakeEdge sorts the pair for the constraint sets, while MergeQuads keeps the direction to tell
// the two sides of an edge apart.
typedef std::pair<int, int> Edge;

// Orientation values below this are taken as collinear (coordinates are below 1).
static const double collinearEpsilon = 1e-13;

// Indices match the caller's points, so triangle corners can be copied straight into face
// polygons.
static std::vector<Vec2> workPoints; // the points, then the three enclosing corners
// Triangles are overwritten in place or appended, not removed, so an index stays valid during a
// build. Appending may move the storage, which ends any reference into it.
static std::vector<WorkTriangle> workTriangles;
static std::set<Edge> workConstraints; // forced edges, smaller index first
static std::set<Edge> workBoundary;    // the contour edges among them: inside meets outside
static int workLastFound;              // where the next point search starts

// Twice the signed area of a, b, c: positive when c lies left of the line from a to b. For (0,0),
// (1,0), (0,1) it is 1.
static double Orient(int a, int b, int c) {
    return Cross(workPoints[b] - workPoints[a], workPoints[c] - workPoints[a]);
}

// Positive when d lies inside the circle through the counter-clockwise a, b, c.
static double InCircle(int a, int b, int c, int d) {
    // With a, b, c at (0,0), (1,0), (0,1), the point (0.5,0.5) gives 0.5 and is inside, while
    // (1,1) lies on the circle and gives -2 + 1 + 1 = 0. A clockwise a, b, c would reverse the
    // sign.
    Vec2 pa = workPoints[a] - workPoints[d], pb = workPoints[b] - workPoints[d];
    Vec2 pc = workPoints[c] - workPoints[d];
    return Dot(pa, pa) * Cross(pb, pc) + Dot(pb, pb) * Cross(pc, pa) + Dot(pc, pc) * Cross(pa, pb);
}

static Edge MakeEdge(int a, int b) {
    return a < b ? Edge(a, b) : Edge(b, a);
}

static bool IsConstrained(int a, int b) {
    return workConstraints.count(MakeEdge(a, b)) != 0;
}

static bool IsBoundary(int a, int b) {
    return workBoundary.count(MakeEdge(a, b)) != 0;
}

static void ReplaceNeighbour(int t, int from, int to) {
    // An edge of the enclosing triangle has no neighbour to update.
    if (t < 0) {
        return;
    }
    for (int& n : workTriangles[t].nbr) {
        if (n == from) {
            n = to;
        }
    }
}

static int IndexOfNeighbour(int t, int n) {
    for (int k = 0; k < 3; k++) {
        if (workTriangles[t].nbr[k] == n) {
            return k;
        }
    }
    std::fprintf(stderr, "meshgen: broken triangle adjacency\n");
    std::exit(1);
}

// Neighbours na, nb and nc lie opposite a, b and c. The caller must still point the outer
// neighbours back at the new index.
static int AddTriangle(int a, int b, int c, int na, int nb, int nc) {
    workTriangles.push_back({{a, b, c}, {na, nb, nc}});
    return static_cast<int>(workTriangles.size()) - 1;
}

// Flips the edge opposite corner k of t; afterwards both triangles have that corner first.
static void Flip(int t, int k) {
    // Both triangles are copied first because their slots are overwritten below. The edge must
    // have a neighbour; -1 would index outside the table.
    WorkTriangle tri = workTriangles[t];
    int u = tri.nbr[k];
    WorkTriangle other = workTriangles[u];
    int j = IndexOfNeighbour(u, t);
    // The quad is p, b, d, c counter-clockwise; diagonal b-c gives way to p-d, leaving t on the b
    // side and u on the c side.
    int p = tri.v[k], b = tri.v[(k + 1) % 3], c = tri.v[(k + 2) % 3], d = other.v[j];
    int nCP = tri.nbr[(k + 1) % 3], nPB = tri.nbr[(k + 2) % 3];
    int nBD = other.nbr[(j + 1) % 3], nDC = other.nbr[(j + 2) % 3];
    workTriangles[t] = {{p, b, d}, {nBD, u, nPB}};
    workTriangles[u] = {{p, d, c}, {nDC, nCP, t}};
    // Only the triangles beyond b-d and c-p change partner; those beyond p-b and d-c still border
    // t and u as before.
    ReplaceNeighbour(nBD, u, t);
    ReplaceNeighbour(nCP, t, u);
}

// Restores the Delaunay property around a new point, starting from the edges opposite it.
static void Legalize(std::vector<std::pair<int, int>>& stack) {
    while (!stack.empty()) {
        // Each entry names a triangle and the corner where the new point sits, so the edge to test
        // is the one opposite k.
        auto [t, k] = stack.back();
        stack.pop_back();
        const WorkTriangle& tri = workTriangles[t];
        int u = tri.nbr[k];
        if (u < 0 || IsConstrained(tri.v[(k + 1) % 3], tri.v[(k + 2) % 3])) {
            continue;
        }
        int d = workTriangles[u].v[IndexOfNeighbour(u, t)];
        // Four points on one circle give zero and either diagonal is then Delaunay, so a flip
        // needs a positive value; flipping on ties could go back and forth.
        if (InCircle(tri.v[0], tri.v[1], tri.v[2], d) > collinearEpsilon * collinearEpsilon) {
            Flip(t, k);
            // Flip has put the new point at corner 0 of both triangles, and the edges opposite it
            // are new to the test.
            stack.push_back({t, 0});
            stack.push_back({u, 0});
        }
    }
}

static int LocateBruteForce(int p) {
    for (int t = 0; t < static_cast<int>(workTriangles.size()); t++) {
        const WorkTriangle& tri = workTriangles[t];
        if (Orient(tri.v[1], tri.v[2], p) >= -collinearEpsilon &&
            Orient(tri.v[2], tri.v[0], p) >= -collinearEpsilon &&
            Orient(tri.v[0], tri.v[1], p) >= -collinearEpsilon) {
            return t;
        }
    }
    std::fprintf(stderr, "meshgen: point %d lies outside the triangulation\n", p);
    std::exit(1);
}

// Walks from the last triangle found towards the point.
static int Locate(int p) {
    int t = workLastFound;
    int limit = 4 * static_cast<int>(workTriangles.size());
    for (int step = 0; step < limit; step++) {
        const WorkTriangle& tri = workTriangles[t];
        int next = -1;
        for (int i = 0; i < 3 && next < 0; i++) {
            // Starting at a different corner on each step keeps the walk from favouring one edge,
            // which could lead it round in circles. The step limit catches a walk that still does
            // not settle, and the full scan takes over.
            int k = (i + step) % 3;
            if (Orient(tri.v[(k + 1) % 3], tri.v[(k + 2) % 3], p) < -collinearEpsilon) {
                next = tri.nbr[k];
            }
        }
        if (next < 0) {
            return t;
        }
        t = next;
    }
    return LocateBruteForce(p);
}

static void SplitTriangle(int t, int p, std::vector<std::pair<int, int>>& stack) {
    // A copy is needed, since AddTriangle can move the table. Slot t keeps the edge b-c, so the
    // neighbour na needs no update, while nb and nc must be pointed at t1 and t2.
    WorkTriangle tri = workTriangles[t];
    int a = tri.v[0], b = tri.v[1], c = tri.v[2];
    int na = tri.nbr[0], nb = tri.nbr[1], nc = tri.nbr[2];
    int t1 = static_cast<int>(workTriangles.size()), t2 = t1 + 1;
    workTriangles[t] = {{p, b, c}, {na, t1, t2}};
    AddTriangle(a, p, c, t, nb, t2);
    AddTriangle(a, b, p, t, t1, nc);
    ReplaceNeighbour(nb, t, t1);
    ReplaceNeighbour(nc, t, t2);
    // The second number is where p sits in each triangle: first in t, second in t1, third in t2.
    stack.push_back({t, 0});
    stack.push_back({t1, 1});
    stack.push_back({t2, 2});
}

// The point lies on the edge opposite corner k of t.
static void SplitEdge(int t, int k, int p, std::vector<std::pair<int, int>>& stack) {
    // Both triangles on the edge b-c are halved at p, giving four. Slots t and u are reused, so
    // only the neighbours across c-a and b-d need new indices. The edge needs a triangle on both
    // sides, which holds while the points lie strictly inside the enclosing triangle.
    WorkTriangle tri = workTriangles[t];
    int u = tri.nbr[k];
    WorkTriangle other = workTriangles[u];
    int j = IndexOfNeighbour(u, t);
    int a = tri.v[k], b = tri.v[(k + 1) % 3], c = tri.v[(k + 2) % 3], d = other.v[j];
    int nb = tri.nbr[(k + 1) % 3], nc = tri.nbr[(k + 2) % 3];
    int mBD = other.nbr[(j + 1) % 3], mDC = other.nbr[(j + 2) % 3];
    int t2 = static_cast<int>(workTriangles.size()), u2 = t2 + 1;
    workTriangles[t] = {{a, b, p}, {u2, t2, nc}};
    AddTriangle(a, p, c, u, nb, t);
    workTriangles[u] = {{d, c, p}, {t2, u2, mDC}};
    AddTriangle(d, p, b, t, mBD, u);
    ReplaceNeighbour(nb, t, t2);
    ReplaceNeighbour(mBD, u, u2);
    stack.push_back({t, 2});
    stack.push_back({t2, 1});
    stack.push_back({u, 2});
    stack.push_back({u2, 1});
}

static void InsertPoint(int p) {
    int t = Locate(p);
    workLastFound = t;
    const WorkTriangle& tri = workTriangles[t];
    int onEdge = -1;
    for (int k = 0; k < 3; k++) {
        // Locate already allows p to be slightly outside, so a small value here means p is on that
        // edge. Being on two edges at once puts p at a corner, that is, on an existing point.
        if (Orient(tri.v[(k + 1) % 3], tri.v[(k + 2) % 3], p) <= collinearEpsilon) {
            if (onEdge >= 0) {
                std::fprintf(stderr, "meshgen: point %d repeats another point\n", p);
                std::exit(1);
            }
            onEdge = k;
        }
    }
    std::vector<std::pair<int, int>> stack;
    if (onEdge < 0) {
        SplitTriangle(t, p, stack);
    } else {
        SplitEdge(t, onEdge, p, stack);
    }
    Legalize(stack);
}

// True when the open segments ab and cd cross at one point inside both.
static bool Crosses(int a, int b, int c, int d) {
    // Segments that share an end do not count as crossing, so a new diagonal starting at a or b
    // leaves the queue in InsertConstraint.
    if (a == c || a == d || b == c || b == d) {
        return false;
    }
    double d1 = Orient(a, b, c), d2 = Orient(a, b, d);
    double d3 = Orient(c, d, a), d4 = Orient(c, d, b);
    return ((d1 > collinearEpsilon && d2 < -collinearEpsilon) ||
            (d1 < -collinearEpsilon && d2 > collinearEpsilon)) &&
           ((d3 > collinearEpsilon && d4 < -collinearEpsilon) ||
            (d3 < -collinearEpsilon && d4 > collinearEpsilon));
}

// Finds the triangle holding the edge x-y (either direction); k is the corner opposite it.
static bool FindEdge(int x, int y, int& t, int& k) {
    // A linear scan that leaves t and k at the match. An inner edge has two triangles, and the one
    // with the lower index is returned.
    for (t = 0; t < static_cast<int>(workTriangles.size()); t++) {
        const WorkTriangle& tri = workTriangles[t];
        for (k = 0; k < 3; k++) {
            int b = tri.v[(k + 1) % 3], c = tri.v[(k + 2) % 3];
            if ((b == x && c == y) || (b == y && c == x)) {
                return true;
            }
        }
    }
    return false;
}

static int OppositeCorner(int t, int k) {
    int u = workTriangles[t].nbr[k];
    return workTriangles[u].v[IndexOfNeighbour(u, t)];
}

// Forces the edge a-b into the triangulation by flipping the edges that cross it.
static void InsertConstraint(int a, int b) {
    int t, k;
    // The edge may already be there from the point insertion; it then only needs protecting from
    // later flips.
    if (FindEdge(a, b, t, k)) {
        workConstraints.insert(MakeEdge(a, b));
        return;
    }
    // Walk from a to b through the triangles the segment passes, collecting the crossed edges.
    std::deque<Edge> crossing;
    int curT = -1, curK = -1;
    // The segment leaves a through exactly one triangle around it: the one whose edge opposite a
    // it crosses.
    for (t = 0; t < static_cast<int>(workTriangles.size()) && curT < 0; t++) {
        const WorkTriangle& tri = workTriangles[t];
        for (k = 0; k < 3; k++) {
            if (tri.v[k] == a && Crosses(a, b, tri.v[(k + 1) % 3], tri.v[(k + 2) % 3])) {
                curT = t;
                curK = k;
                break;
            }
        }
    }
    if (curT < 0) {
        std::fprintf(stderr, "meshgen: contour edge %d-%d crosses nothing\n", a, b);
        std::exit(1);
    }
    for (;;) {
        const WorkTriangle& tri = workTriangles[curT];
        int ex = tri.v[(curK + 1) % 3], ey = tri.v[(curK + 2) % 3];
        crossing.push_back({ex, ey});
        int u = tri.nbr[curK];
        int j = IndexOfNeighbour(u, curT);
        int d = workTriangles[u].v[j];
        if (d == b) {
            break;
        }
        double side = Orient(a, b, d);
        // A point on the segment would split the forced edge in two, which this routine does not
        // do, so it stops.
        if (std::abs(side) <= collinearEpsilon) {
            std::fprintf(stderr, "meshgen: point %d lies on contour edge %d-%d\n", d, a, b);
            std::exit(1);
        }
        // Leave through the edge from d to the corner on the other side of the segment.
        int sameSide = (side > 0) == (Orient(a, b, ex) > 0) ? ex : ey;
        // The corner on the same side as d lies opposite the next crossed edge. With a (0,0), b
        // (4,0), ex (1,-1), ey (1,1) and d (2,1), d is on ey's side, so the walk leaves across
        // d-ex and curK becomes ey's corner.
        curT = u;
        curK = j;
        for (int i = 0; i < 3; i++) {
            if (workTriangles[u].v[i] == sameSide) {
                curK = i;
            }
        }
    }

    std::vector<Edge> created;
    int guard = 0;
    while (!crossing.empty()) {
        if (++guard > 1000000) {
            std::fprintf(stderr, "meshgen: cannot recover contour edge %d-%d\n", a, b);
            std::exit(1);
        }
        Edge e = crossing.front();
        crossing.pop_front();
        // The edge is sure to be found: a queued edge stays in the triangulation until its own
        // turn to be flipped.
        FindEdge(e.first, e.second, t, k);
        int p = workTriangles[t].v[k], d = OppositeCorner(t, k);
        double s1 = Orient(p, d, e.first), s2 = Orient(p, d, e.second);
        bool convex = (s1 > collinearEpsilon && s2 < -collinearEpsilon) ||
                      (s1 < -collinearEpsilon && s2 > collinearEpsilon);
        // Flipping a quad that is not strictly convex would give overlapping or flat triangles.
        // The edge goes to the back of the queue, because flips of the others can change its quad.
        if (!convex) {
            crossing.push_back(e);
            continue;
        }
        Flip(t, k);
        // A diagonal that still crosses a-b needs another turn; one that does not is kept for the
        // Delaunay pass below. Forced edges must not cross one another, as this loop flips
        // whatever lies in the way.
        if (Crosses(a, b, p, d)) {
            crossing.push_back({p, d});
        } else {
            created.push_back({p, d});
        }
    }
    workConstraints.insert(MakeEdge(a, b));

    // The forcing flips ignored the circle test, so the new edges are tested until a pass changes
    // nothing. No convexity test is needed: a point inside the circle across the edge already
    // makes the quad convex.
    for (bool changed = true; changed;) {
        changed = false;
        for (Edge& e : created) {
            if (IsConstrained(e.first, e.second)) {
                continue;
            }
            FindEdge(e.first, e.second, t, k);
            const WorkTriangle& tri = workTriangles[t];
            int d = OppositeCorner(t, k);
            if (InCircle(tri.v[0], tri.v[1], tri.v[2], d) > collinearEpsilon * collinearEpsilon) {
                int p = tri.v[k];
                Flip(t, k);
                // The old edge is gone after the flip, so the entry must name its replacement or
                // the next FindEdge would miss it.
                e = {p, d};
                changed = true;
            }
        }
    }
}

// Triangulates the points with the contour and inner edges forced in; keeps the triangles
// inside the contours.
static void BuildConstrained(const std::vector<Vec2>& points, const std::vector<Edge>& contourEdges,
                             const std::vector<Edge>& innerEdges,
                             std::vector<WorkTriangle>& inside) {
    int n = static_cast<int>(points.size());
    workPoints = points;
    workPoints.push_back({-30.0, -30.0});
    workPoints.push_back({30.0, -30.0});
    workPoints.push_back({0.0, 30.0});
    // The enclosing corners take indices n to n + 2, which is how the flood below recognises them.
    // The points must lie inside this triangle.
    workTriangles.assign(1, {{n, n + 1, n + 2}, {-1, -1, -1}});
    workConstraints.clear();
    workBoundary.clear();
    workLastFound = 0;
    for (int p = 0; p < n; p++) {
        InsertPoint(p);
    }
    // Edges are forced only after all points are in, because splitting an edge at a new point
    // would not update the constraint sets.
    for (const Edge& e : contourEdges) {
        InsertConstraint(e.first, e.second);
        workBoundary.insert(MakeEdge(e.first, e.second));
    }
    for (const Edge& e : innerEdges) {
        // Inner edges are forced but not added to workBoundary, so the flood passes them without
        // changing sides.
        InsertConstraint(e.first, e.second);
    }
    // Flood from the enclosing corners; crossing a contour edge toggles inside and outside.
    std::vector<int> parity(workTriangles.size(), -1);
    std::deque<int> queue;
    for (int t = 0; t < static_cast<int>(workTriangles.size()); t++) {
        const WorkTriangle& tri = workTriangles[t];
        if (tri.v[0] >= n || tri.v[1] >= n || tri.v[2] >= n) {
            parity[t] = 0;
            queue.push_back(t);
        }
    }
    while (!queue.empty()) {
        int t = queue.front();
        queue.pop_front();
        const WorkTriangle& tri = workTriangles[t];
        for (int k = 0; k < 3; k++) {
            int u = tri.nbr[k];
            if (u < 0 || parity[u] >= 0) {
                continue;
            }
            // Crossing an outer contour gives 1 and a hole inside it gives 1 ^ 1 = 0, so holes
            // drop out whatever direction their contour runs.
            parity[u] = parity[t] ^ (IsBoundary(tri.v[(k + 1) % 3], tri.v[(k + 2) % 3]) ? 1 : 0);
            queue.push_back(u);
        }
    }
    inside.clear();
    for (int t = 0; t < static_cast<int>(workTriangles.size()); t++) {
        if (parity[t] == 1) {
            // The copied neighbour indices still refer to workTriangles, not to places in this
            // list.
            inside.push_back(workTriangles[t]);
        }
    }
}

static bool InsideContours(const std::vector<Contour>& contours, Vec2 p) {
    bool inside = false;
    for (const Contour& c : contours) {
        for (size_t i = 0; i < c.size(); i++) {
            Vec2 a = c[i], b = c[(i + 1) % c.size()];
            // Counts edges to the right of p. The half-open test counts a shared corner at p's
            // height once when the contour passes through it, and skips horizontal edges, which
            // would divide by zero.
            if ((a.y <= p.y) != (b.y <= p.y) &&
                p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x)) {
                inside = !inside;
            }
        }
    }
    return inside;
}

static double DistanceToContours(const std::vector<Contour>& contours, Vec2 p) {
    double best = 1e30;
    for (const Contour& c : contours) {
        for (size_t i = 0; i < c.size(); i++) {
            Vec2 a = c[i], e = c[(i + 1) % c.size()] - a;
            // Clamping keeps the nearest point on the edge rather than on its extended line.
            // Consecutive contour points must differ, or Dot(e, e) is zero.
            double t = std::clamp(Dot(p - a, e) / Dot(e, e), 0.0, 1.0);
            best = std::min(best, Length(p - (a + t * e)));
        }
    }
    return best;
}

static double CornerAngle(Vec2 prev, Vec2 at, Vec2 next) {
    Vec2 a = prev - at, b = next - at;
    // The result runs from 0 to 180 and does not tell a reflex corner from a convex one;
    // MergeQuads checks the turn separately.
    return std::atan2(std::abs(Cross(a, b)), Dot(a, b)) * 180.0 / M_PI;
}

// Pairs of triangles that together make a nearly rectangular quad become one polygon.
static void MergeQuads(const std::vector<WorkTriangle>& inside,
                       std::vector<FacePolygon>& polygons) {
    std::vector<int> indexOf(workTriangles.size(), -1);
    // Map each kept triangle back to its place in the kept list through its corners.
    std::set<std::pair<Edge, int>> edgeOwner;
    for (int t = 0; t < static_cast<int>(inside.size()); t++) {
        for (int k = 0; k < 3; k++) {
            edgeOwner.insert({{inside[t].v[(k + 1) % 3], inside[t].v[(k + 2) % 3]}, t});
        }
    }
    std::vector<bool> used(inside.size(), false);
    std::vector<FacePolygon> merged(inside.size(), FacePolygon{0, {0, 0, 0, 0}});
    // Corners from 78 to 102 degrees pass. An equilateral triangle brings a 60 degree corner into
    // any pair, so it stays single.
    const double tolerance = 12.0; // degrees from a right angle at every corner
    for (int t = 0; t < static_cast<int>(inside.size()); t++) {
        if (used[t]) {
            continue;
        }
        for (int k = 0; k < 3 && !used[t]; k++) {
            int p = inside[t].v[k], b = inside[t].v[(k + 1) % 3], c = inside[t].v[(k + 2) % 3];
            // Neighbouring counter-clockwise triangles run along their common edge in opposite
            // directions, so the partner is stored under (c, b). Triangle number 0 makes the
            // search start at the first owner.
            auto it = edgeOwner.lower_bound({{c, b}, 0});
            if (it == edgeOwner.end() || it->first != Edge(c, b) || used[it->second]) {
                continue;
            }
            int u = it->second;
            int d = -1;
            for (int i = 0; i < 3; i++) {
                if (inside[u].v[i] != b && inside[u].v[i] != c) {
                    d = inside[u].v[i];
                }
            }
            // Counter-clockwise order round the quad, with the shared edge b-c as the diagonal
            // that disappears.
            int q[4] = {p, b, d, c};
            bool square = true;
            for (int i = 0; i < 4; i++) {
                double angle = CornerAngle(workPoints[q[(i + 3) % 4]], workPoints[q[i]],
                                           workPoints[q[(i + 1) % 4]]);
                square = square && std::abs(angle - 90.0) <= tolerance &&
                         Orient(q[(i + 3) % 4], q[i], q[(i + 1) % 4]) > 0;
            }
            if (square) {
                // Marking both stops either from joining a second quad; the first fitting partner
                // wins. Only slot t holds the quad, so the output loop skips u.
                used[t] = used[u] = true;
                merged[t] = {4, {p, b, d, c}};
            }
        }
    }
    (void)indexOf;
    polygons.clear();
    for (int t = 0; t < static_cast<int>(inside.size()); t++) {
        if (merged[t].count == 4) {
            polygons.push_back(merged[t]);
        } else if (!used[t]) {
            polygons.push_back({3, {inside[t].v[0], inside[t].v[1], inside[t].v[2], 0}});
        }
    }
}

void TriangulateOutline(const std::vector<Contour>& contours, double latticeSpacing,
                        double nucleusRadius, std::vector<Vec2>& points,
                        std::vector<FacePolygon>& polygons) {
    points.clear();
    std::vector<Edge> contourEdges;
    for (const Contour& c : contours) {
        int first = static_cast<int>(points.size());
        int count = static_cast<int>(c.size());
        for (int i = 0; i < count; i++) {
            points.push_back(c[i]);
            contourEdges.push_back({first + i, first + (i + 1) % count});
        }
    }
    int contourCount = static_cast<int>(points.size());

    // The nucleus: six equilateral triangles round the centre, corners towards the arms.
    std::vector<Edge> innerEdges;
    int centre = contourCount;
    points.push_back({0.0, 0.0});
    for (int k = 0; k < 6; k++) {
        // Corners 60 degrees apart on a circle are one radius apart, which makes the six triangles
        // equilateral.
        points.push_back(nucleusRadius * Rotate({0.0, 1.0}, 60.0 * k));
        innerEdges.push_back({centre, centre + 1 + k});
        innerEdges.push_back({centre + 1 + k, centre + 1 + (k + 1) % 6});
    }
    // Points below this index are the contours and the nucleus, which the smoothing must not move.
    int fixedCount = static_cast<int>(points.size());
    const double nucleusClearance = nucleusRadius + 0.55 * latticeSpacing;

    // Interior points on a triangular lattice, kept clear of the contours and the nucleus.
    double rowStep = latticeSpacing * std::sqrt(3.0) * 0.5;
    for (int row = -40; row <= 40; row++) {
        for (int col = -40; col <= 40; col++) {
            // Odd rows shift by half a spacing, negative ones too, since -1 & 1 is 1. The
            // neighbour at (0.5, 0.866) spacings is then one spacing away. Forty rows reach about
            // 34.6 spacings, so the lattice covers the 0.5 radius only for spacings from about
            // 0.0144.
            Vec2 p = {(col + (row & 1) * 0.5) * latticeSpacing, row * rowStep};
            if (Length(p) > nucleusClearance && Length(p) < 0.5 && InsideContours(contours, p) &&
                DistanceToContours(contours, p) > 0.55 * latticeSpacing) {
                points.push_back(p);
            }
        }
    }

    std::vector<WorkTriangle> inside;
    BuildConstrained(points, contourEdges, innerEdges, inside);
    // A few rounds of moving each interior point to the middle of its neighbours.
    for (int round = 0; round < 3; round++) {
        std::vector<Vec2> sum(points.size(), {0.0, 0.0});
        std::vector<int> count(points.size(), 0);
        for (const WorkTriangle& tri : inside) {
            for (int k = 0; k < 3; k++) {
                int a = tri.v[k], b = tri.v[(k + 1) % 3];
                // An edge between two kept triangles is added twice, so six neighbours count as
                // 12; the mean is unchanged. The sums are complete before any point moves, so the
                // order of the moves does not matter.
                sum[a] = sum[a] + points[b];
                count[a]++;
                sum[b] = sum[b] + points[a];
                count[b]++;
            }
        }
        for (int p = fixedCount; p < static_cast<int>(points.size()); p++) {
            Vec2 moved = count[p] > 0 ? (1.0 / count[p]) * sum[p] : points[p];
            // Points next to the nucleus stay out of its triangles.
            if (Length(moved) > nucleusRadius + 0.3 * latticeSpacing) {
                points[p] = moved;
            }
        }
        // Moved points can break the Delaunay property, so the triangles are built afresh; this
        // also brings workPoints up to date for the next step.
        BuildConstrained(points, contourEdges, innerEdges, inside);
    }
    MergeQuads(inside, polygons);
}
