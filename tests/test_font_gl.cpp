// The extruded glyph lists, read back through feedback mode and pixels: faces, walls and their
// normals, holes, advances, the 255-character limit and the release of the list block.
#include "scene/outline_font.h"
#include "scene/outline_font_testing.h"
#include "platform/glyphs.h"
#include "tests/gl_window.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Checks extruded glyph lists by drawing text with PrintOutlineText and reading back what GL made
// of it, mainly as polygons from feedback mode and in one test as pixels. Capture returns the
// polygons with normals decoded from the lit colour; SignedArea, AtDepth and InsideFaces then sort
// and measure them. AdvanceOf reads how far a text moves the modelview matrix. The tests share the
// window, the feedback buffer and the global fontListBase, which selects the font being drawn, so
// a test that points it elsewhere has to put the suite's font back.
struct FeedbackVertex {
    double x, y, z;    // object coordinates (identity matrices while capturing)
    double nx, ny, nz; // normal, recovered from the lit colour
};
typedef std::vector<FeedbackVertex> Polygon;

// Room for 2,097,152 floats, reused by successive captures. A triangle takes 23 of them: a token,
// a vertex count and 3 times 7 values.
static std::vector<GLfloat> feedback(1 << 21);

// Six lights of opposite sign along the axes make the lit colour (1 + n) / 2 per channel.
void LightForNormals() {
    // The ambient 0.5 is the offset that keeps negative components visible. For a normal with x =
    // -0.6 the +x light adds 0, as GL clamps negative dot products, and the -x light adds 0.6 *
    // -0.5 = -0.3. Red is then 0.2, which Capture decodes as 2 * 0.2 - 1 = -0.6.
    const GLfloat half[] = {0.5f, 0.5f, 0.5f, 1.0f}, one[] = {1, 1, 1, 1}, zero[] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, half);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, one);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, one);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, zero);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, zero);
    for (int axis = 0; axis < 3; axis++) {
        for (int sign = 0; sign < 2; sign++) {
            GLenum light = GL_LIGHT0 + axis * 2 + sign;
            // The fourth component 0 makes the light directional, so vertex positions have no
            // influence. GL transforms the direction by the modelview matrix current at the call,
            // so the identity must be loaded before.
            GLfloat direction[4] = {0, 0, 0, 0}, colour[4] = {0, 0, 0, 1};
            direction[axis] = sign ? -1.0f : 1.0f;
            colour[axis] = sign ? -0.5f : 0.5f;
            glLightfv(light, GL_POSITION, direction);
            glLightfv(light, GL_DIFFUSE, colour);
            glLightfv(light, GL_AMBIENT, zero);
            glLightfv(light, GL_SPECULAR, zero);
            glEnable(light);
        }
    }
    glEnable(GL_LIGHTING);
}

// Runs draw in feedback mode with identity projection and modelview; returns its polygons.
template <typename Draw> std::vector<Polygon> Capture(Draw draw) {
    // With identity matrices clip space equals object space, so positions can be recovered from
    // window coordinates. Geometry outside -1 to 1 on an axis is clipped before it reaches the
    // buffer.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Saved while GL_MODELVIEW is selected, so popping the attributes restores that mode and the
    // glPopMatrix after it hits the modelview stack, whatever mode draw left behind.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    LightForNormals();
    glFeedbackBuffer((GLsizei)feedback.size(), GL_3D_COLOR, feedback.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Gives the number of floats written, not of polygons, or a negative value on overflow. In
    // that case the loop below does not run and the caller gets an empty vector.
    GLint count = glRenderMode(GL_RENDER);
    glPopAttrib();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    EXPECT_GE(count, 0) << "feedback buffer overflow";

    std::vector<Polygon> polygons;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (GLint i = 0; i < count;) {
        EXPECT_EQ(feedback[i], (GLfloat)GL_POLYGON_TOKEN) << "only polygons are drawn";
        int n = (int)feedback[i + 1];
        i += 2;
        Polygon polygon;
        for (int k = 0; k < n; k++, i += 7) {
            const GLfloat* v = &feedback[i];
            // Undoes the viewport and depth mapping: in an 800 pixel wide viewport starting at 0,
            // window x 400 becomes 0, and depth 0.45 becomes -0.1. The depth part relies on the
            // default range 0 to 1. The seventh value, alpha, is skipped.
            polygon.push_back({2.0 * (v[0] - viewport[0]) / viewport[2] - 1.0,
                               2.0 * (v[1] - viewport[1]) / viewport[3] - 1.0, 2.0 * v[2] - 1.0,
                               2.0 * v[3] - 1.0, 2.0 * v[4] - 1.0, 2.0 * v[5] - 1.0});
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

// Modelview translation left behind by draw, starting from identity.
template <typename Draw> double AdvanceOf(Draw draw) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    draw();
    // GL stores the matrix by columns, so elements 12 to 14 are the translation. A scale that draw
    // applies before the text is included in the result.
    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    glPopMatrix();
    EXPECT_EQ(m[13], 0.0);
    EXPECT_EQ(m[14], 0.0);
    return m[12];
}

// Shoelace formula over x and y, positive for counter-clockwise order seen from +z: (0,0), (1,0),
// (0,1) gives 0.5.
double SignedArea(const Polygon& p) {
    double area = 0.0;
    for (size_t k = 0; k < p.size(); k++) {
        const FeedbackVertex &a = p[k], &b = p[(k + 1) % p.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return 0.5 * area;
}

// The tolerance absorbs the rounding of window depth. Faces are flat in z and pass at their own
// depth; walls span the extrusion and fail at both.
bool AtDepth(const Polygon& p, double z) {
    for (const FeedbackVertex& v : p)
        if (std::fabs(v.z - z) > 1e-5)
            return false;
    return true;
}

// Needs the point strictly left of every edge of some polygon, which is right for convex
// counter-clockwise ones such as the front triangles. A point exactly on an edge counts as
// outside, even where two triangles share that edge.
bool InsideFaces(const std::vector<const Polygon*>& faces, double x, double y) {
    for (const Polygon* p : faces) {
        bool inside = true;
        for (size_t k = 0; k < p->size() && inside; k++) {
            const FeedbackVertex &a = (*p)[k], &b = (*p)[(k + 1) % p->size()];
            inside = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y) > 0.0;
        }
        if (inside)
            return true;
    }
    return false;
}

// Filled area of the outline the face was built from (its contours do not overlap).
double OutlineArea(int code) {
    static GlyphOutline outline;
    EXPECT_TRUE(OpenGlyphFace("Courier New"));
    EXPECT_TRUE(LoadGlyphOutline(code, &outline));
    CloseGlyphFace();
    double area = 0.0;
    int start = 0;
    // contourEnd is one past a contour's last point, so that point wraps to start and the next
    // contour begins at contourEnd. A hole runs against its outer contour and so subtracts; the
    // absolute value makes the overall direction irrelevant.
    for (int c = 0; c < outline.contourCount; c++) {
        for (int i = start; i < outline.contourEnd[c]; i++) {
            int j = i + 1 < outline.contourEnd[c] ? i + 1 : start;
            area += outline.x[i] * outline.y[j] - outline.x[j] * outline.y[i];
        }
        start = outline.contourEnd[c];
    }
    return std::fabs(0.5 * area);
}

class FontTest : public ::testing::Test {
  protected:
    // Runs once before the suite's tests. The window comes first because display lists need a GL
    // context.
    static void SetUpTestSuite() {
        ASSERT_TRUE(OpenTestWindow());
        if (fontListBase == 0)
            BuildSceneFont();
        ASSERT_NE(fontListBase, 0u);
    }
};

TEST_F(FontTest, GlyphsAreFilledExtrudedSolidsWithOutwardNormals) {
    for (int code = 33; code <= 126; code++) {
        SCOPED_TRACE(std::string("glyph ") + (char)code);
        // Passed as an argument of %s so that the character '%', code 37, is not read as a
        // conversion.
        const char text[2] = {(char)code, 0};
        std::vector<Polygon> polygons = Capture([&] { PrintOutlineText("%s", text); });
        std::vector<const Polygon*> fronts, walls;
        double frontArea = 0.0, backArea = 0.0;
        for (const Polygon& p : polygons) {
            ASSERT_EQ(p.size(), 3u);
            for (const FeedbackVertex& v : p) {
                ASSERT_NEAR(std::hypot(v.nx, v.ny, v.nz), 1.0, 1e-3);
                ASSERT_NEAR(v.nx, p[0].nx, 1e-4) << "one flat normal per polygon";
                ASSERT_NEAR(v.ny, p[0].ny, 1e-4) << "one flat normal per polygon";
            }
            if (AtDepth(p, 0.0)) {
                ASSERT_NEAR(p[0].nz, 1.0, 1e-4);
                // The tolerance lets through slivers whose area rounds to about zero.
                ASSERT_GE(SignedArea(p), -1e-9) << "front faces turn counter-clockwise";
                frontArea += SignedArea(p);
                fronts.push_back(&p);
            } else if (AtDepth(p, -0.1)) {
                ASSERT_NEAR(p[0].nz, -1.0, 1e-4);
                ASSERT_LE(SignedArea(p), 1e-9) << "back faces turn clockwise seen from +z";
                backArea -= SignedArea(p);
            } else {
                ASSERT_NEAR(p[0].nz, 0.0, 1e-3);
                walls.push_back(&p);
            }
        }
        // Both faces must match the outline's area to 0.01 percent. Areas are summed, so a
        // triangle drawn twice fails as well as a missing one.
        const double area = OutlineArea(code);
        EXPECT_NEAR(frontArea, area, 1e-4 * area) << "holes stay open, nothing is missing";
        EXPECT_NEAR(backArea, area, 1e-4 * area);
        ASSERT_FALSE(walls.empty());
        for (const Polygon* wall : walls) {
            // the two corners on the front face give the contour segment under the wall
            std::vector<FeedbackVertex> edge;
            // Two corners of a wall triangle share x and y, one on each face, so merging by x and
            // y leaves the ends of the segment. (0,0,0), (0.2,0,0), (0,0,-0.1) leaves (0,0) and
            // (0.2,0).
            for (const FeedbackVertex& v : *wall) {
                ASSERT_TRUE(std::fabs(v.z) < 1e-5 || std::fabs(v.z + 0.1) < 1e-5);
                bool seen = false;
                for (const FeedbackVertex& e : edge)
                    seen = seen || (std::fabs(e.x - v.x) < 1e-6 && std::fabs(e.y - v.y) < 1e-6);
                if (!seen)
                    edge.push_back(v);
            }
            ASSERT_EQ(edge.size(), 2u);
            double dx = edge[1].x - edge[0].x, dy = edge[1].y - edge[0].y;
            double length = std::hypot(dx, dy), nx = (*wall)[0].nx, ny = (*wall)[0].ny;
            EXPECT_NEAR((dx * nx + dy * ny) / length, 0.0, 2e-3) << "normal across the wall";
            double mx = 0.5 * (edge[0].x + edge[1].x), my = 0.5 * (edge[0].y + edge[1].y);
            // Steps off the middle of the segment by 0.002, or by a tenth of a short one: length
            // 0.01 gives 0.001. Against the normal the point must lie in the glyph, along it
            // outside, which for the wall of a hole means within the hole.
            double d = std::fmin(0.002, 0.1 * length);
            EXPECT_TRUE(InsideFaces(fronts, mx - d * nx, my - d * ny)) << "at " << mx << "," << my;
            EXPECT_FALSE(InsideFaces(fronts, mx + d * nx, my + d * ny)) << "at " << mx << "," << my;
        }
    }
}

TEST_F(FontTest, LetterAHasItsFacesAtZeroAndMinusATenthAndAdvancesOneCell) {
    std::vector<Polygon> polygons = Capture([] { PrintOutlineText("A"); });
    int front = 0, back = 0, walls = 0;
    for (const Polygon& p : polygons) {
        double minZ = 1.0, maxZ = -1.0;
        for (const FeedbackVertex& v : p) {
            minZ = std::fmin(minZ, v.z);
            maxZ = std::fmax(maxZ, v.z);
        }
        EXPECT_GE(minZ, -0.1 - 1e-5);
        EXPECT_LE(maxZ, 1e-5);
        front += AtDepth(p, 0.0);
        back += AtDepth(p, -0.1);
        // A z extent above 0.09 allows for rounding of the full 0.1. A polygon that fits none of
        // the three counts makes the total below fall short.
        walls += maxZ - minZ > 0.09;
    }
    EXPECT_GT(front, 0);
    EXPECT_EQ(front, back);
    EXPECT_EQ(front + back + walls, (int)polygons.size());
    EXPECT_NEAR(AdvanceOf([] { PrintOutlineText("A"); }), 0.6, 1e-3);
}

TEST_F(FontTest, SpaceOnlyAdvances) {
    EXPECT_TRUE(Capture([] { PrintOutlineText(" "); }).empty());
    // The same cell width as the letter A, although there is nothing to draw.
    EXPECT_NEAR(AdvanceOf([] { PrintOutlineText(" "); }), 0.6, 1e-3);
}

// Front-face area of one character code, 0 when it draws nothing.
double FrontAreaOf(int code) {
    const char text[2] = {(char)code, 0};
    double area = 0.0;
    for (const Polygon& p : Capture([&] { PrintOutlineText("%s", text); }))
        if (AtDepth(p, 0.0))
            area += SignedArea(p);
    return area;
}

// A code counts as drawn when its front faces have area. In Windows-1252 the bytes 0x81 and 0x9D
// have no character, so they must draw nothing.
TEST_F(FontTest, CodesAbove127FollowTheWesternCodePage) {
    struct {
        int code;
        const char* what;
        bool drawn;
    } const cases[] = {
        {0x80, "euro sign", true},        {0x8A, "S with caron", true}, {0x99, "trade mark", true},
        {0x9F, "Y with diaeresis", true}, {0xE9, "e with acute", true}, {0x81, "unassigned", false},
        {0x9D, "unassigned", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FrontAreaOf(c.code) > 0.0, c.drawn);
    }
    EXPECT_GT(FrontAreaOf(0x8A), FrontAreaOf('S') + 1e-3) << "the caron adds to the S";
}

TEST_F(FontTest, HolesOfRoundLettersStayOpenOnScreen) {
    for (const char* letter : {"o", "O", "D"}) {
        SCOPED_TRACE(letter);
        std::vector<Polygon> polygons = Capture([&] { PrintOutlineText("%s", letter); });
        std::vector<const Polygon*> fronts;
        // Inverted bounds, so that the first vertex replaces them.
        double left = 1, right = -1, bottom = 1, top = -1;
        for (const Polygon& p : polygons) {
            if (!AtDepth(p, 0.0))
                continue;
            fronts.push_back(&p);
            for (const FeedbackVertex& v : p) {
                left = std::fmin(left, v.x), right = std::fmax(right, v.x);
                bottom = std::fmin(bottom, v.y), top = std::fmax(top, v.y);
            }
        }
        // draw the letter over the whole window, white on black, seen straight on
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        // Stretches the letter's bounding box over the window. The depth range -1 to 1 keeps both
        // faces, at 0 and -0.1, in view.
        glOrtho(left, right, bottom, top, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glColor3f(1, 1, 1);
        PrintOutlineText("%s", letter);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopAttrib();

        uint8_t centre[3], stroke[3];
        ReadTestPixel(400, 300, centre);
        EXPECT_EQ(centre[0] + centre[1] + centre[2], 0) << "the hole is not filled";
        int x = 0; // first pixel on the horizontal through the centre that lies on the stroke
        // Converts pixel centres to letter coordinates: with bounds 0 to 0.8, pixel 40 lies at
        // 40.5 / 800 * 0.8 = 0.0405.
        while (x < 400 && !InsideFaces(fronts, left + (x + 0.5) / 800 * (right - left),
                                       bottom + 300.5 / 600 * (top - bottom)))
            x++;
        // x is 400 when the row met no stroke, which stops the test here. The sample is taken two
        // pixels further in, away from the edge, where rasterisation may differ from the geometric
        // test.
        ASSERT_LT(x + 2, 400);
        ReadTestPixel(x + 2, 300, stroke);
        EXPECT_EQ(stroke[0] + stroke[1] + stroke[2], 3 * 255) << "the stroke is drawn";
    }
}

TEST_F(FontTest, TextIsCutAt255Characters) {
    const int oneX = (int)Capture([] { PrintOutlineText("x"); }).size();
    const double advance = AdvanceOf([] { PrintOutlineText("x"); });
    // Exceeds the limit in two ways, as the format itself and as an expanded argument. In the
    // first case the cut comes before %d, so the number must not appear.
    const std::string longText(300, 'x');
    std::string longFormat = longText + "%d";
    struct {
        const char* what;
        const char* format;
        const char* argument;
    } const cases[] = {
        {"long format", longFormat.c_str(), nullptr},
        {"long argument", "%s", longText.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto draw = [&] {
            glScaled(1.0 / 256, 1.0, 1.0); // keeps the whole line inside the view
            if (c.argument)
                PrintOutlineText(c.format, c.argument);
            else
                PrintOutlineText(c.format, 12345);
        };
        // The cut line ends at 255 * 0.6 / 256, about 0.598. An uncut one of 300 letters would end
        // near 0.703, still inside the view, so its surplus would be counted rather than clipped
        // away.
        EXPECT_EQ((int)Capture(draw).size(), 255 * oneX);
        EXPECT_NEAR(AdvanceOf(draw), 255 * advance / 256, 1e-4);
    }
}

// A null or empty format is what this test passes on purpose: the release build's format
// checks would refuse a format that is not a literal.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
TEST_F(FontTest, NullAndEmptyDrawNothingAndKeepTheListBase) {
    for (const char* format : {(const char*)nullptr, ""}) {
        SCOPED_TRACE(format ? "empty" : "null");
        // Differs from the default 0, so a call that changes the base shows up. Capture restores
        // the base with the other attributes, so the check below rests on AdvanceOf, which saves
        // just the matrix.
        glListBase(7);
        EXPECT_TRUE(Capture([&] { PrintOutlineText(format); }).empty());
        EXPECT_EQ(AdvanceOf([&] { PrintOutlineText(format); }), 0.0);
        GLint base = 0;
        glGetIntegerv(GL_LIST_BASE, &base);
        EXPECT_EQ(base, 7);
        glListBase(0);
    }
    GLint base = -1;
    PrintOutlineText("AB");
    glGetIntegerv(GL_LIST_BASE, &base);
    EXPECT_EQ(base, 0) << "the list base from before the call is back";
}
#pragma GCC diagnostic pop

std::vector<char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the file can be read right
// afterwards.
void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Builds the scene font from the prepared recording and captures text drawn with it; the suite's
// own scene font is back afterwards.
std::vector<Polygon> CaptureWithPreparedFont(const char* text) {
    // BuildSceneFont replaces fontListBase, and FreeOutlineFont releases the block it names.
    // Restoring the saved base before the release would delete the suite's own lists.
    const GLuint sceneFont = fontListBase;
    BuildSceneFont();
    std::vector<Polygon> polygons = Capture([&] { PrintOutlineText("%s", text); });
    FreeOutlineFont();
    fontListBase = sceneFont;
    return polygons;
}

// The file a build without the tessellator loads: written the same twice, read back it draws the
// very polygons the tessellated font draws; a damaged file gives no letters.
TEST_F(FontTest, RecordedFontFileDrawsTheTessellatedLetters) {
    // A name of this process's own: another run of the tests may be writing its copy meanwhile.
    const std::string path =
        testing::TempDir() + "frostlume-glyphs-" + std::to_string(getpid()) + ".bin";
    ASSERT_TRUE(WriteSceneFontFile(path.c_str()));
    const std::vector<char> bytes = FileBytes(path);
    ASSERT_TRUE(WriteSceneFontFile(path.c_str()));
    EXPECT_EQ(FileBytes(path), bytes) << "the same bytes on every run";

    // Every glyph the face has, a row of 16 codes at a time.
    ASSERT_TRUE(ReadSceneFontFile(path.c_str()));
    // Both fonts are alive from here on, and fontListBase is switched to choose which one a
    // capture draws.
    const GLuint sceneFont = fontListBase;
    BuildSceneFont();
    const GLuint fileFont = fontListBase;
    fontListBase = sceneFont;
    size_t compared = 0;
    for (int first = 32; first < 256; first += 16) {
        std::string row;
        for (int code = first; code < first + 16; code++)
            row += static_cast<char>(code);
        SCOPED_TRACE("codes from " + std::to_string(first));
        const std::vector<Polygon> tessellated =
            Capture([&] { PrintOutlineText("%s", row.c_str()); });
        fontListBase = fileFont;
        const std::vector<Polygon> fromFile = Capture([&] { PrintOutlineText("%s", row.c_str()); });
        fontListBase = sceneFont;
        ASSERT_EQ(fromFile.size(), tessellated.size());
        for (size_t p = 0; p < tessellated.size(); p++) {
            ASSERT_EQ(fromFile[p].size(), tessellated[p].size()) << "polygon " << p;
            for (size_t v = 0; v < tessellated[p].size(); v++) {
                // Compared without tolerance: both captures use the same matrices and lights, so
                // equal list contents give equal floats.
                EXPECT_EQ(fromFile[p][v].x, tessellated[p][v].x);
                EXPECT_EQ(fromFile[p][v].y, tessellated[p][v].y);
                EXPECT_EQ(fromFile[p][v].z, tessellated[p][v].z);
                EXPECT_EQ(fromFile[p][v].nx, tessellated[p][v].nx);
            }
        }
        compared += tessellated.size();
    }
    // Two fonts that drew nothing would agree too, so a minimum of compared polygons is required.
    EXPECT_GT(compared, 5000u);
    // The file's font stays for the process: Mesa loses track of the vertex store of lists
    // deleted while another font's lists live on, which LeakSanitizer then reports.

    struct Damage {
        const char* what;
        std::vector<char> bytes;
    };
    // Each copy departs from the good file in one place: the first byte, byte 8 + 3328 = 3336, or
    // one byte appended.
    std::vector<char> badMagic = bytes, badKind = bytes, extra = bytes;
    badMagic[0] = 'X';
    badKind[8 + 256 * 13] = 9; // the first call
    extra.push_back(0);
    const Damage damaged[] = {
        {"missing", {}},
        {"cut short", std::vector<char>(bytes.begin(), bytes.end() - 5)},
        {"another magic", badMagic},
        {"an unknown call", badKind},
        {"a byte too many", extra},
    };
    for (const Damage& damage : damaged) {
        SCOPED_TRACE(damage.what);
        // Clears the file of the previous round. The case with no bytes is not written back, so
        // the read finds no file.
        std::remove(path.c_str());
        if (!damage.bytes.empty())
            WriteBytes(path, damage.bytes);
        // A failed read must not leave the good recording from above in use, so the font built
        // next has to draw nothing.
        EXPECT_FALSE(ReadSceneFontFile(path.c_str()));
        EXPECT_TRUE(CaptureWithPreparedFont("AB").empty());
    }
    std::remove(path.c_str());
}

TEST_F(FontTest, ReleaseDeletesExactlyTheBlock) {
    const GLuint sceneFont = fontListBase;
    // Stored in the global because FreeOutlineFont takes the block to release from there;
    // sceneFont keeps the suite's block within reach.
    fontListBase = BuildOutlineFont("Courier New");
    const GLuint base = fontListBase;
    for (int i = 0; i < 256; i++)
        ASSERT_TRUE(glIsList(base + i)) << i;
    // The block runs from base to base + 256, so this is the first name after it. A list made
    // there shows whether the release goes too far.
    const GLuint after = base + 257;
    ASSERT_FALSE(glIsList(after));
    glNewList(after, GL_COMPILE);
    glEndList();
    const GLuint spare = glGenLists(1);
    EXPECT_TRUE(spare < base || spare > base + 256) << "the 257th name stays reserved";

    FreeOutlineFont();
    for (int i = 0; i <= 256; i++)
        EXPECT_FALSE(glIsList(base + i)) << i;
    EXPECT_TRUE(glIsList(after)) << "the name after the block is untouched";
    for (int i = 0; i < 256; i++)
        ASSERT_TRUE(glIsList(sceneFont + i)) << "another font's lists are untouched";
    glDeleteLists(after, 1);
    glDeleteLists(spare, 1);

    fontListBase = 0; // a font never built releases nothing, not names 0 to 256
    // Some of these names may belong to live lists, so their state is recorded and compared rather
    // than expected to be unused.
    bool listed[257];
    for (int i = 0; i <= 256; i++)
        listed[i] = glIsList(i);
    FreeOutlineFont();
    for (int i = 0; i <= 256; i++)
        EXPECT_EQ((bool)glIsList(i), listed[i]) << i;
    fontListBase = sceneFont;
}

} // namespace
