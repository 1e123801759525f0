// The compiled-in snowflake tables: indices, fans, the mirrored slab, the pyramids and normals.
#include "scene/tables/snowflake_mesh.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <utility>
#include <vector>

namespace {

// The back face lies at z = -halfThickness and the front face at +halfThickness.
// BackFaceVertexCount compares against this value rounded to float for exact equality, so a table
// built with a different thickness yields a count of 0 there.
const double halfThickness = 0.0126385;
// Height of a pyramid's apex above its base polygon, as a share of that polygon's mean edge
// length.
const double apexHeightRatio = 0.107;

struct Vec {
    double x, y, z;
};

Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(double s, Vec a) {
    return {s * a.x, s * a.y, s * a.z};
}
double Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(Vec a) {
    return std::sqrt(Dot(a, a));
}
// A zero vector comes out as NaN components. Comparisons with NaN are false, so a degenerate facet
// or polygon fails the expectations that use its normal.
Vec Normalize(Vec a) {
    return (1.0 / Length(a)) * a;
}

Vec Position(int i) {
    return {snowflakeVertices[i][0], snowflakeVertices[i][1], snowflakeVertices[i][2]};
}
Vec NormalAt(int i) {
    return {snowflakeNormals[i][0], snowflakeNormals[i][1], snowflakeNormals[i][2]};
}

// One fan: its first record, its corner count and its apex.
struct Fan {
    // The fan owns records first to first + count - 1; apex is a vertex index, not a record index.
    int first, count, apex;
};

// Cuts the records into fans around a shared apex (corner 1).
std::vector<Fan> ReadFans() {
    // A new fan starts whenever corner 1 changes from one record to the next. Corner-1 values 9,
    // 9, 9, 10, 10, 10, 10 give the fans {0, 3, 9} and {3, 4, 10}. An apex that returned after
    // another one would open a second fan, which the consecutive numbering check on apexes then
    // rejects.
    std::vector<Fan> fans;
    for (int r = 0; r < snowflakeFaceCount; ++r) {
        int apex = snowflakeFaces[r].vertexIndex[1];
        if (fans.empty() || fans.back().apex != apex)
            fans.push_back({r, 0, apex});
        fans.back().count++;
    }
    return fans;
}

// Corner k of the fan's base polygon (corner 2 of its record k).
int Corner(const Fan& fan, int k) {
    // k must stay below fan.count, or the lookup runs into the next fan's records; callers going
    // round the polygon wrap with a modulo.
    return snowflakeFaces[fan.first + k].vertexIndex[2];
}

// The base polygon's unit normal from its corners' winding.
Vec PolygonNormal(const Fan& fan) {
    // The cross products of successive corners add up to twice the polygon's area vector, wherever
    // the origin lies. The unit square (0,0), (1,0), (1,1), (0,1) gives z terms 0 + 1 + 1 + 0 = 2,
    // which normalizes to +z. All corners contribute, so a slightly bent quad still gets a
    // sensible normal.
    Vec sum = {0.0, 0.0, 0.0};
    for (int k = 0; k < fan.count; ++k)
        sum = sum + Cross(Position(Corner(fan, k)), Position(Corner(fan, (k + 1) % fan.count)));
    return Normalize(sum);
}

// Points to the side from which corners 0, 1, 2 run counter-clockwise.
Vec FacetNormal(int r) {
    const MeshFace& f = snowflakeFaces[r];
    Vec a = Position(f.vertexIndex[0]), b = Position(f.vertexIndex[1]);
    Vec c = Position(f.vertexIndex[2]);
    return Normalize(Cross(b - a, c - a));
}

double AngleDegrees(Vec a, Vec b) {
    // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN;
    // the clamp keeps it in range.
    return std::acos(std::clamp(Dot(Normalize(a), Normalize(b)), -1.0, 1.0)) * 180.0 / M_PI;
}

// Vertices 0 .. count-1 lie on the back face.
int BackFaceVertexCount() {
    int n = 0;
    // The range test comes first so that the scan cannot read past the table. It stops at the
    // first vertex off the back plane, so later vertices on that plane would not be counted.
    while (n < snowflakeVertexCount &&
           snowflakeVertices[n][2] == static_cast<float>(-halfThickness))
        ++n;
    return n;
}

TEST(SnowflakeMesh, IndicesAreInRangeSixteenBitAndUseEveryRow) {
    ASSERT_GT(snowflakeFaceCount, 20000);
    // With at most 32768 rows the largest index is 32767, which fits a signed 16-bit integer.
    ASSERT_LE(snowflakeVertexCount, 32768);
    ASSERT_LE(snowflakeNormalCount, 32768);
    std::vector<bool> positionUsed(snowflakeVertexCount), normalUsed(snowflakeNormalCount);
    int nextNewNormal = 0;
    bool firstUseOrder = true;
    for (int r = 0; r < snowflakeFaceCount; ++r) {
        const MeshFace& f = snowflakeFaces[r];
        for (int j = 0; j < 3; ++j) {
            // The range checks are ASSERTs because the indices subscript the flag vectors below;
            // carrying on with a bad one would write out of bounds.
            ASSERT_GE(f.vertexIndex[j], 0) << r;
            ASSERT_LT(f.vertexIndex[j], snowflakeVertexCount) << r;
            ASSERT_GE(f.normalIndex[j], 0) << r;
            ASSERT_LT(f.normalIndex[j], snowflakeNormalCount) << r;
            EXPECT_EQ(f.reserved[j], 0) << r;
            positionUsed[f.vertexIndex[j]] = true;
            // Normals are stored in the order the records first use them.
            if (!normalUsed[f.normalIndex[j]]) {
                // nextNewNormal is the number of distinct normals met so far, hence the index the
                // next new one must have. First uses 0, 1, 0, 2 pass; 0, 2 fails because 1 was
                // expected.
                firstUseOrder = firstUseOrder && f.normalIndex[j] == nextNewNormal;
                ++nextNewNormal;
            }
            normalUsed[f.normalIndex[j]] = true;
        }
    }
    EXPECT_TRUE(firstUseOrder);
    EXPECT_EQ(std::count(positionUsed.begin(), positionUsed.end(), false), 0);
    EXPECT_EQ(std::count(normalUsed.begin(), normalUsed.end(), false), 0);
}

TEST(SnowflakeMesh, RecordsFormClosedFansAroundApexesNumberedAfterTheBase) {
    std::vector<Fan> fans = ReadFans();
    // Apexes follow the base vertices, so the first apex index equals the number of base vertices.
    const int baseCount = fans.front().apex;
    EXPECT_EQ(snowflakeVertexCount - baseCount, static_cast<int>(fans.size()));
    int quads = 0;
    for (size_t p = 0; p < fans.size(); ++p) {
        const Fan& fan = fans[p];
        ASSERT_EQ(fan.apex, baseCount + static_cast<int>(p)) << "fan " << p;
        ASSERT_TRUE(fan.count == 3 || fan.count == 4) << "fan " << p;
        quads += fan.count == 4;
        for (int k = 0; k < fan.count; ++k) {
            const MeshFace& f = snowflakeFaces[fan.first + k];
            EXPECT_LT(f.vertexIndex[0], baseCount);
            EXPECT_LT(f.vertexIndex[2], baseCount);
            // (p(k+1), apex, p(k)): corner 0 of record k is corner 2 of record k+1, round the fan.
            const MeshFace& next = snowflakeFaces[fan.first + (k + 1) % fan.count];
            EXPECT_EQ(f.vertexIndex[0], next.vertexIndex[2]) << "fan " << p << " record " << k;
        }
    }
    EXPECT_GT(quads, 0);
}

TEST(SnowflakeMesh, SurfaceIsClosedAndCounterClockwiseFromOutside) {
    // Every directed edge once and its reverse once: a closed, consistently wound surface.
    std::map<std::pair<int, int>, int> edges;
    double volume = 0.0;
    for (int r = 0; r < snowflakeFaceCount; ++r) {
        const MeshFace& f = snowflakeFaces[r];
        for (int j = 0; j < 3; ++j)
            edges[{f.vertexIndex[j], f.vertexIndex[(j + 1) % 3]}]++;
        // Signed volume of the tetrahedron from the origin to this triangle. Over a closed surface
        // the parts outside cancel, leaving the enclosed volume, positive when the triangles wind
        // counter-clockwise seen from outside.
        volume += Dot(Position(f.vertexIndex[0]),
                      Cross(Position(f.vertexIndex[1]), Position(f.vertexIndex[2]))) /
                  6.0;
    }
    int unmatched = 0;
    // Only the reverse edge's presence is tested here; its own count is checked when the loop
    // reaches it.
    for (const auto& [edge, count] : edges)
        if (count != 1 || edges.count({edge.second, edge.first}) == 0)
            ++unmatched;
    EXPECT_EQ(unmatched, 0);
    // Positive enclosed volume: the winding faces outwards.
    EXPECT_GT(volume, 0.0);
    // Each pyramid side faces the same way as its base polygon.
    for (const Fan& fan : ReadFans()) {
        Vec normal = PolygonNormal(fan);
        for (int k = 0; k < fan.count; ++k)
            EXPECT_GT(Dot(FacetNormal(fan.first + k), normal), 0.0) << "apex " << fan.apex;
    }
}

TEST(SnowflakeMesh, FrontFaceMirrorsTheBackFace) {
    // Vertex layout checked here: 0 to n-1 back face, n to 2n-1 front face, 2n to baseCount-1 side
    // walls, then the apexes.
    const int n = BackFaceVertexCount();
    const int baseCount = ReadFans().front().apex;
    ASSERT_GT(n, 0);
    ASSERT_LE(2 * n, baseCount);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(snowflakeVertices[i + n][0], snowflakeVertices[i][0]) << i;
        EXPECT_EQ(snowflakeVertices[i + n][1], snowflakeVertices[i][1]) << i;
        EXPECT_EQ(snowflakeVertices[i + n][2], -snowflakeVertices[i][2]) << i;
    }
    // The side walls' own vertices lie between the faces.
    EXPECT_LT(2 * n, baseCount);
    for (int i = 2 * n; i < baseCount; ++i)
        EXPECT_LT(std::abs(snowflakeVertices[i][2]), static_cast<float>(halfThickness)) << i;

    // Polygons: the back face's, then the front face's as their mirror, then the side walls.
    std::vector<Fan> fans = ReadFans();
    // Counts the leading polygons whose first three corners are all back-face vertices.
    size_t back = 0;
    while (back < fans.size() && Corner(fans[back], 0) < n && Corner(fans[back], 1) < n &&
           Corner(fans[back], 2) < n)
        ++back;
    // Keeps fans[back + p] in range below and requires at least one wall polygon after the two
    // faces.
    ASSERT_LT(2 * back, fans.size());
    for (size_t p = 0; p < back; ++p) {
        const Fan& b = fans[p];
        const Fan& f = fans[back + p];
        EXPECT_LT(PolygonNormal(b).z, -0.999999) << p;
        ASSERT_EQ(f.count, b.count) << p;
        // The same corners plus n, in the opposite turning order.
        int start = 0;
        // The mirrored polygon may begin at any corner, so find the one matching the back
        // polygon's corner 0.
        while (start < f.count && Corner(f, start) != Corner(b, 0) + n)
            ++start;
        ASSERT_LT(start, f.count) << p;
        // Front corners are walked backwards because mirroring reverses the winding. With 4
        // corners and start = 1, back corners 0, 1, 2, 3 match front corners 1, 0, 3, 2.
        for (int k = 0; k < b.count; ++k)
            EXPECT_EQ(Corner(f, (start - k + f.count) % f.count), Corner(b, k) + n) << p;
    }
    for (size_t p = 2 * back; p < fans.size(); ++p)
        EXPECT_LT(std::abs(PolygonNormal(fans[p]).z), 1e-5) << "wall polygon " << p;
}

TEST(SnowflakeMesh, ApexesStandAboveTheCentroidAtAFixedShareOfTheMeanEdge) {
    double lowest = 1.0, highest = 0.0;
    for (const Fan& fan : ReadFans()) {
        Vec centroid = {0.0, 0.0, 0.0};
        double perimeter = 0.0;
        for (int k = 0; k < fan.count; ++k) {
            Vec a = Position(Corner(fan, k)), b = Position(Corner(fan, (k + 1) % fan.count));
            centroid = centroid + a;
            perimeter += Length(b - a);
        }
        centroid = (1.0 / fan.count) * centroid;
        // Edges of 0.03, 0.04 and 0.05 have a mean of 0.04, giving a height of 0.107 * 0.04 =
        // 0.00428.
        double height = apexHeightRatio * perimeter / fan.count;
        Vec expected = centroid + height * PolygonNormal(fan);
        EXPECT_LT(Length(Position(fan.apex) - expected), 1e-6) << "apex " << fan.apex;
        lowest = std::min(lowest, height);
        highest = std::max(highest, height);
    }
    EXPECT_GT(lowest, 0.00005);
    EXPECT_LT(highest, 0.00715 + 1e-6);
}

TEST(SnowflakeMesh, CornerNormalsAreUnitAndCloseToTheirFacet) {
    for (int i = 0; i < snowflakeNormalCount; ++i)
        EXPECT_NEAR(Length(NormalAt(i)), 1.0, 1e-6) << i;
    double widestBase = 0.0, widestApex = 0.0;
    int apexOnFacet = 0, baseBlended = 0;
    for (int r = 0; r < snowflakeFaceCount; ++r) {
        Vec facet = FacetNormal(r);
        for (int j = 0; j < 3; ++j) {
            double angle = AngleDegrees(NormalAt(snowflakeFaces[r].normalIndex[j]), facet);
            // Corner 1 is the apex; corners 0 and 2 belong to the base.
            if (j == 1) {
                widestApex = std::max(widestApex, angle);
                apexOnFacet += angle < 0.01;
            } else {
                widestBase = std::max(widestBase, angle);
                baseBlended += angle > 1.0;
            }
        }
    }
    EXPECT_LE(widestBase, 52.0);
    EXPECT_LE(widestApex, 16.0);
    // Most apex corners take the facet's own normal; base corners blend their neighbours.
    EXPECT_GT(apexOnFacet, snowflakeFaceCount / 2);
    // Each record has two base corners, so this asks for more than half of them to be over 1
    // degree off their facet.
    EXPECT_GT(baseBlended, snowflakeFaceCount);
}

TEST(SnowflakeMesh, ExtentAndArmTips) {
    Vec low = {1.0, 1.0, 1.0}, high = {-1.0, -1.0, -1.0};
    for (int i = 0; i < snowflakeVertexCount; ++i) {
        Vec p = Position(i);
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        EXPECT_LE(std::hypot(p.x, p.y), 0.5 + 1e-6) << i;
    }
    // A tip at exactly 30 degrees on the 0.5 circle would reach x = 0.5 * cos 30 = 0.43301. The
    // tips sit a few hundredths of a degree off, within the 0.1 allowed below.
    EXPECT_NEAR(low.x, -0.43289, 1e-6);
    EXPECT_NEAR(high.x, 0.43289, 1e-6);
    EXPECT_NEAR(low.y, -0.5, 1e-6);
    EXPECT_NEAR(high.y, 0.5, 1e-6);
    EXPECT_EQ(low.z, -high.z);
    // This is halfThickness plus 0.00715, the upper limit on apex height tested above.
    EXPECT_NEAR(high.z, 0.0197886, 1e-7);
    // Six arm tips on the circle of radius 0.5: along the y axis and 30 degrees off the x axis.
    const double tipDegrees[] = {90.0, 150.0, 210.0, 270.0, 330.0, 30.0};
    for (double degrees : tipDegrees) {
        Vec dir = {std::cos(degrees * M_PI / 180.0), std::sin(degrees * M_PI / 180.0), 0.0};
        double farthest = 0.0, angle = 0.0;
        for (int i = 0; i < snowflakeVertexCount; ++i) {
            Vec p = Position(i);
            double r = std::hypot(p.x, p.y);
            // Considers only vertices within 20 degrees of the tip's direction. Directions are 60
            // degrees apart, so the sectors do not overlap. If a sector is empty, farthest stays 0
            // and the radius check fails.
            if (Dot(p, dir) > r * std::cos(20.0 * M_PI / 180.0) && r > farthest) {
                farthest = r;
                angle = AngleDegrees({p.x, p.y, 0.0}, dir);
            }
        }
        EXPECT_NEAR(farthest, 0.5, 1e-6) << degrees;
        EXPECT_LT(angle, 0.1) << degrees;
    }
}

} // namespace
