// Box2D's debug drawing into the line and triangle meshes: the vertices of boxes, circles and joints
// as Box2D hands them over, worked out here from the shapes, with Box2D's colours as bytes.

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include "engine/hydra/box2d/Box2DDebugRenderer.h"
#include "engine/resources/DynamicMeshResource.h"
#include "engine/resources/MeshResource.h"

namespace kr::test {
namespace {

using engine::Box2DDebugRenderer;

struct Vertex {
    float x;
    float y;
    float z;
    std::uint8_t rgba[4];
};

std::vector<Vertex> verticesOf(const std::vector<std::uint8_t>& bytes) {
    EXPECT_EQ(bytes.size() % Box2DDebugRenderer::kVertexSize, 0U);
    std::vector<Vertex> out(bytes.size() / Box2DDebugRenderer::kVertexSize);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::memcpy(&out[i].x, bytes.data() + i * 16, 12);
        std::memcpy(out[i].rgba, bytes.data() + i * 16 + 12, 4);
    }
    return out;
}

struct Point {
    double x;
    double y;
};

// Box2D's colours of a static and of an awake dynamic body, and of joints, truncated to bytes.
constexpr std::uint8_t kStatic[3] = {127, 229, 127};
constexpr std::uint8_t kAwake[3] = {229, 178, 178};
constexpr std::uint8_t kJoint[3] = {127, 204, 204};

void expectVertex(const Vertex& v, const Point& p, const std::uint8_t* rgb, std::uint8_t alpha) {
    EXPECT_NEAR(v.x, p.x, 1e-5);
    EXPECT_NEAR(v.y, p.y, 1e-5);
    EXPECT_EQ(v.z, 0.0F);
    EXPECT_EQ(v.rgba[0], rgb[0]);
    EXPECT_EQ(v.rgba[1], rgb[1]);
    EXPECT_EQ(v.rgba[2], rgb[2]);
    EXPECT_EQ(v.rgba[3], alpha);
}

// One collider alone in a world: its outline as closed segments and its fill as a fan, both of the
// outline's points (the box's corners in Box2D's order, or the 16 points of the circle).
TEST(Box2DDebugRendererTest, ACollidersOutlineAndFillAreItsPointsInSegmentsAndAFan) {
    struct Case {
        const char* name;
        bool circle;
        b2BodyType type;
        const std::uint8_t* colour;
        std::size_t lines;
        std::size_t triangles;
    };
    for (const Case& c : {Case{"box", false, b2_staticBody, kStatic, 8, 6},
                          Case{"circle", true, b2_dynamicBody, kAwake, 32, 42}}) {
        SCOPED_TRACE(c.name);
        b2World world(b2Vec2(0.0F, 0.0F));
        b2BodyDef def;
        def.type = c.type;
        def.position.Set(1.0F, 2.0F);
        def.angle = 0.3F;
        b2Body* const body = world.CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(0.5F, 0.25F, b2Vec2(0.2F, -0.1F), 0.4F);
        b2CircleShape circle;
        circle.m_radius = 0.75F;
        circle.m_p.Set(0.5F, 0.0F);
        body->CreateFixture(c.circle ? static_cast<b2Shape*>(&circle) : &box, 1.0F);

        // The outline's points, in world coordinates.
        std::vector<Point> points;
        const double ca = std::cos(0.3), sa = std::sin(0.3);
        if (c.circle) {
            const Point centre{1.0 + ca * 0.5, 2.0 + sa * 0.5};
            for (int i = 0; i < 16; ++i) {
                const double angle = 2.0 * std::numbers::pi * i / 16.0;
                points.push_back({centre.x + 0.75 * std::cos(angle), centre.y + 0.75 * std::sin(angle)});
            }
        } else {
            for (int i = 0; i < box.m_count; ++i) {
                const double x = box.m_vertices[i].x, y = box.m_vertices[i].y;
                points.push_back({1.0 + ca * x - sa * y, 2.0 + sa * x + ca * y});
            }
        }

        Box2DDebugRenderer renderer(16);
        renderer.drawWorld(&world);
        const std::vector<Vertex> lines = verticesOf(renderer.getLineBytes());
        const std::vector<Vertex> triangles = verticesOf(renderer.getTriangleBytes());
        ASSERT_EQ(lines.size(), c.lines);
        ASSERT_EQ(triangles.size(), c.triangles);
        const std::size_t n = points.size();
        for (std::size_t i = 0; i < n; ++i) {
            expectVertex(lines[2 * i], points[i], c.colour, 255);
            expectVertex(lines[2 * i + 1], points[(i + 1) % n], c.colour, 255);
        }
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const std::size_t t = (i - 1) * 3;
            expectVertex(triangles[t], points[0], c.colour, 127);
            expectVertex(triangles[t + 1], points[i], c.colour, 127);
            expectVertex(triangles[t + 2], points[i + 1], c.colour, 127);
        }

        // The meshes hold the same bytes, as lines and as triangles.
        ASSERT_NE(renderer.getLineMesh(), nullptr);
        ASSERT_NE(renderer.getTriangleMesh(), nullptr);
        EXPECT_EQ(renderer.getLineMesh()->getPrimitiveType(), engine::MeshResource::LineList);
        EXPECT_EQ(renderer.getTriangleMesh()->getPrimitiveType(), engine::MeshResource::TriangleList);
        EXPECT_EQ(renderer.getLineMesh()->getVertexDescription().getStride(), 16U);
        EXPECT_EQ(renderer.getLineMesh()->getVertexCount(), c.lines);
        EXPECT_EQ(renderer.getTriangleMesh()->getVertexCount(), c.triangles);
        EXPECT_EQ(renderer.getLineMesh()->getVertexData(), renderer.getLineBytes());
        EXPECT_EQ(renderer.getTriangleMesh()->getVertexData(), renderer.getTriangleBytes());

        // Drawing again refills in place.
        renderer.drawWorld(&world);
        EXPECT_EQ(renderer.getLineBytes().size(), c.lines * 16);
        renderer.drawWorld(nullptr);
        EXPECT_TRUE(renderer.getLineBytes().empty());
        EXPECT_EQ(renderer.getLineMesh()->getVertexCount(), 0U);
    }
}

// A weld joint is three segments of Box2D's joint colour (each body's origin to its anchor, and
// anchor to anchor); extra segments follow the world's; a transform is its two axes.
TEST(Box2DDebugRendererTest, JointsExtraSegmentsAndTransformsAreLines) {
    b2World world(b2Vec2(0.0F, 0.0F));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(-1.0F, 0.0F);
    b2Body* const a = world.CreateBody(&def);
    def.position.Set(2.0F, 1.0F);
    b2Body* const b = world.CreateBody(&def);
    b2WeldJointDef weld;
    weld.Initialize(a, b, b2Vec2(0.5F, 3.0F));
    world.CreateJoint(&weld);

    Box2DDebugRenderer renderer(16);
    const std::uint8_t yellow[3] = {255, 255, 0};
    renderer.drawWorld(&world, {{b2Vec2(0.0F, 0.0F), b2Vec2(4.0F, -1.0F), b2Color(1.0F, 1.0F, 0.0F)}});
    const std::vector<Vertex> lines = verticesOf(renderer.getLineBytes());
    ASSERT_EQ(lines.size(), 8U);
    expectVertex(lines[0], {-1.0, 0.0}, kJoint, 255);
    expectVertex(lines[1], {0.5, 3.0}, kJoint, 255);
    expectVertex(lines[2], {0.5, 3.0}, kJoint, 255);
    expectVertex(lines[3], {0.5, 3.0}, kJoint, 255);
    expectVertex(lines[4], {2.0, 1.0}, kJoint, 255);
    expectVertex(lines[5], {0.5, 3.0}, kJoint, 255);
    expectVertex(lines[6], {0.0, 0.0}, yellow, 255);
    expectVertex(lines[7], {4.0, -1.0}, yellow, 255);
    EXPECT_TRUE(renderer.getTriangleBytes().empty());

    b2Transform xf;
    xf.Set(b2Vec2(1.0F, 1.0F), static_cast<float>(std::numbers::pi / 2));
    renderer.DrawTransform(xf);
    const std::vector<Vertex> axes = verticesOf(renderer.getLineBytes());
    ASSERT_EQ(axes.size(), 12U);
    const std::uint8_t red[3] = {255, 0, 0};
    const std::uint8_t green[3] = {0, 255, 0};
    expectVertex(axes[8], {1.0, 1.0}, red, 255);
    expectVertex(axes[9], {1.0, 1.4}, red, 255);
    expectVertex(axes[10], {1.0, 1.0}, green, 255);
    expectVertex(axes[11], {0.6, 1.0}, green, 255);
}

TEST(Box2DDebugRendererTest, TheUnitCircleHasItsSegmentsAndAtLeastThree) {
    for (const int n : {16, 5, 2, 0, -4}) {
        SCOPED_TRACE(n);
        const Box2DDebugRenderer renderer(n);
        const std::vector<b2Vec2>& circle = renderer.getUnitCircle();
        const std::size_t expected = static_cast<std::size_t>(std::max(n, 3));
        ASSERT_EQ(circle.size(), expected);
        for (std::size_t i = 0; i < expected; ++i) {
            const double angle =
                2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(expected);
            EXPECT_NEAR(circle[i].x, std::cos(angle), 1e-6);
            EXPECT_NEAR(circle[i].y, std::sin(angle), 1e-6);
        }
    }
}

}  // namespace
}  // namespace kr::test
