#include "tools/meshgen/solid.h"
#include <array>
#include <cstring>
#include <map>

// A polygon of the slab, counter-clockwise seen from outside.
struct SlabPolygon {
    int count;
    int corner[4];
};

static const double halfThickness = 0.0126385;
static const double apexHeightRatio = 0.107;   // apex height over the polygon's mean edge length
static const double creaseDegrees = 45.0;      // wider turns between polygons are kept sharp
static const double normalLimitDegrees = 50.0; // base normals stay this close to their facet

static std::vector<Vec3> slabPositions;
static std::vector<SlabPolygon> slabPolygons;

static double ToFloat(double v) {
    return static_cast<float>(v);
}

static Vec3 ToFloat(Vec3 v) {
    return {ToFloat(v.x), ToFloat(v.y), ToFloat(v.z)};
}

static int AddPosition(Vec3 p) {
    slabPositions.push_back(ToFloat(p));
    return static_cast<int>(slabPositions.size()) - 1;
}

// A quad of the side wall stays whole when nearly square, else it becomes two triangles
// that share the corner diagonal.
static void AddWallQuad(int a, int b, int c, int d, bool splitFromA, SnowflakeMesh& mesh) {
    double width = Length(slabPositions[b] - slabPositions[a]);
    double ratio = width / halfThickness;
    mesh.wallPolygonCount++;
    if (ratio > 0.8 && ratio < 1.25) {
        slabPolygons.push_back({4, {a, b, c, d}});
        mesh.wallQuadCount++;
        return;
    }
    mesh.wallPolygonCount++;
    if (splitFromA) {
        slabPolygons.push_back({3, {a, b, c, 0}});
        slabPolygons.push_back({3, {a, c, d, 0}});
    } else {
        slabPolygons.push_back({3, {a, b, d, 0}});
        slabPolygons.push_back({3, {b, c, d, 0}});
    }
}

static Vec3 PolygonNormal(const SlabPolygon& poly) {
    Vec3 sum = {0.0, 0.0, 0.0};
    for (int k = 0; k < poly.count; k++) {
        Vec3 a = slabPositions[poly.corner[k]],
             b = slabPositions[poly.corner[(k + 1) % poly.count]];
        sum = sum + Cross(a, b);
    }
    return Normalize(sum);
}

static Vec3 FacetNormal(const std::vector<Vec3>& positions, const MeshRecord& r) {
    Vec3 a = positions[r.vertex[0]], b = positions[r.vertex[1]], c = positions[r.vertex[2]];
    return Normalize(Cross(b - a, c - a));
}

// Turns n towards f until it lies within the limit angle of f.
static Vec3 LimitNormal(Vec3 n, Vec3 f) {
    double limit = normalLimitDegrees * M_PI / 180.0;
    double cosine = Dot(n, f);
    if (cosine >= std::cos(limit)) {
        return n;
    }
    Vec3 side = n - cosine * f;
    if (Length(side) < 1e-12) {
        return f;
    }
    return std::cos(limit) * f + std::sin(limit) * Normalize(side);
}

void BuildSnowflakeMesh(const std::vector<Contour>& contours, const std::vector<Vec2>& points,
                        const std::vector<FacePolygon>& facePolygons, SnowflakeMesh& mesh) {
    slabPositions.clear();
    slabPolygons.clear();
    mesh = SnowflakeMesh{};
    int n = static_cast<int>(points.size());
    for (int i = 0; i < n; i++) {
        AddPosition({points[i].x, points[i].y, -halfThickness});
    }
    for (int i = 0; i < n; i++) {
        AddPosition({points[i].x, points[i].y, halfThickness});
    }
    // The contour points come first among the face points; each gets a wall vertex at z = 0.
    int contourPoints = 0;
    for (const Contour& c : contours) {
        contourPoints += static_cast<int>(c.size());
    }
    for (int i = 0; i < contourPoints; i++) {
        AddPosition({points[i].x, points[i].y, 0.0});
    }
    mesh.faceVertexCount = n;
    mesh.wallVertexCount = contourPoints;

    for (const FacePolygon& f : facePolygons) {
        SlabPolygon back = {f.count, {0, 0, 0, 0}};
        for (int k = 0; k < f.count; k++) {
            back.corner[k] = f.corner[(f.count - k) % f.count];
        }
        slabPolygons.push_back(back);
        mesh.faceQuadCount += f.count == 4 ? 1 : 0;
    }
    for (const FacePolygon& f : facePolygons) {
        SlabPolygon front = {f.count, {0, 0, 0, 0}};
        for (int k = 0; k < f.count; k++) {
            front.corner[k] = f.corner[k] + n;
        }
        slabPolygons.push_back(front);
    }
    mesh.facePolygonCount = static_cast<int>(facePolygons.size());
    int first = 0;
    for (const Contour& c : contours) {
        int count = static_cast<int>(c.size());
        for (int i = 0; i < count; i++) {
            int a = first + i, b = first + (i + 1) % count;
            int ma = 2 * n + a, mb = 2 * n + b;
            // Lower and upper quads mirror each other: both diagonals meet at the wall vertex mb.
            AddWallQuad(a, b, mb, ma, true, mesh);
            AddWallQuad(ma, mb, b + n, a + n, false, mesh);
        }
        first += count;
    }

    // One apex per polygon, above its centroid along its outward normal.
    int baseCount = static_cast<int>(slabPositions.size());
    std::vector<Vec3> baseNormals;
    for (const SlabPolygon& poly : slabPolygons) {
        Vec3 centroid = {0.0, 0.0, 0.0};
        double perimeter = 0.0;
        for (int k = 0; k < poly.count; k++) {
            Vec3 a = slabPositions[poly.corner[k]],
                 b = slabPositions[poly.corner[(k + 1) % poly.count]];
            centroid = centroid + a;
            perimeter += Length(b - a);
        }
        centroid = (1.0 / poly.count) * centroid;
        Vec3 normal = PolygonNormal(poly);
        baseNormals.push_back(normal);
        AddPosition(centroid + (apexHeightRatio * perimeter / poly.count) * normal);
    }
    mesh.positions = slabPositions;

    // Fans: (p(k+1), apex, p(k)) for every corner k.
    std::vector<int> recordPolygon;
    for (int p = 0; p < static_cast<int>(slabPolygons.size()); p++) {
        const SlabPolygon& poly = slabPolygons[p];
        for (int k = 0; k < poly.count; k++) {
            mesh.records.push_back(
                {{poly.corner[(k + 1) % poly.count], baseCount + p, poly.corner[k]}, {0, 0, 0}});
            recordPolygon.push_back(p);
        }
    }
    std::vector<Vec3> facets;
    std::vector<std::vector<int>> recordsAt(baseCount);
    for (int r = 0; r < static_cast<int>(mesh.records.size()); r++) {
        facets.push_back(FacetNormal(mesh.positions, mesh.records[r]));
        recordsAt[mesh.records[r].vertex[0]].push_back(r);
        recordsAt[mesh.records[r].vertex[2]].push_back(r);
    }

    // Corner normals: the apex takes its facet's normal; a base corner blends the facets
    // around its vertex whose polygons turn less than the crease from its own.
    std::map<std::array<float, 3>, int> normalIndex;
    double creaseCosine = std::cos(creaseDegrees * M_PI / 180.0);
    for (int r = 0; r < static_cast<int>(mesh.records.size()); r++) {
        MeshRecord& rec = mesh.records[r];
        Vec3 own = baseNormals[recordPolygon[r]];
        for (int j = 0; j < 3; j++) {
            Vec3 normal = facets[r];
            if (j != 1) {
                Vec3 sum = {0.0, 0.0, 0.0};
                for (int other : recordsAt[rec.vertex[j]]) {
                    if (Dot(baseNormals[recordPolygon[other]], own) >= creaseCosine) {
                        sum = sum + facets[other];
                    }
                }
                normal = LimitNormal(Normalize(sum), facets[r]);
            }
            std::array<float, 3> key = {static_cast<float>(normal.x), static_cast<float>(normal.y),
                                        static_cast<float>(normal.z)};
            auto found = normalIndex.find(key);
            if (found == normalIndex.end()) {
                found = normalIndex.insert({key, static_cast<int>(mesh.normals.size())}).first;
                mesh.normals.push_back({key[0], key[1], key[2]});
            }
            rec.normal[j] = found->second;
        }
    }
}
