#pragma once
// Box2D's debug drawing into two dynamic meshes, one of lines and one of triangles, in world
// coordinates: every collider's outline (opaque) and fill (half transparent), and the joints as Box2D
// draws them. A vertex is 16 bytes: x, y, z (floats, z 0), then red, green, blue and alpha bytes
// (each colour component times 255, truncated). Circles are drawn as polygons of the unit circle's
// points, computed once. The meshes and the byte vectors are refilled in place every frame.

#include <cstdint>
#include <memory>
#include <vector>

#include <box2d/b2_draw.h>

class b2World;

namespace engine {

class DynamicMeshResource;

class Box2DDebugRenderer : public b2Draw {
public:
    static constexpr std::uint32_t kVertexSize = 16;
    static constexpr std::uint8_t kFillAlpha = 127;

    // A segment to draw beside the world, in the line mesh.
    struct Segment {
        b2Vec2 from;
        b2Vec2 to;
        b2Color colour;
    };

    // A circle takes `circleSegments` segments, at least 3. The meshes come from
    // "builtin://dynamic_mesh"; either is null when the resource manager has none to give.
    explicit Box2DDebugRenderer(std::int32_t circleSegments);
    Box2DDebugRenderer(const Box2DDebugRenderer&) = delete;
    Box2DDebugRenderer& operator=(const Box2DDebugRenderer&) = delete;
    ~Box2DDebugRenderer() override;

    // Empties both byte vectors, lets Box2D draw the world's shapes and joints into them (nothing
    // for no world), adds the extra segments, then refills both meshes with the bytes and flushes
    // them.
    void drawWorld(b2World* world, const std::vector<Segment>& extra = {});

    void DrawPolygon(const b2Vec2* vertices, std::int32_t count, const b2Color& color) override;
    // The outline, then the fan (v0, vi, vi+1) in the fill alpha.
    void DrawSolidPolygon(const b2Vec2* vertices, std::int32_t count, const b2Color& color) override;
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    // The outline, then the fan (p0, pi, pi+1) in the fill alpha; the axis is not drawn.
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis,
                         const b2Color& color) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    // A red segment of 0.4 along the transform's x axis and a green one along its y axis.
    void DrawTransform(const b2Transform& xf) override;
    // A cross of two segments `size` hundredths of a unit long: Box2D gives the size in screen
    // pixels, which the drawing in world units does not know.
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;

    [[nodiscard]] const std::shared_ptr<DynamicMeshResource>& getLineMesh() const { return m_line_mesh; }
    [[nodiscard]] const std::shared_ptr<DynamicMeshResource>& getTriangleMesh() const {
        return m_triangle_mesh;
    }
    [[nodiscard]] const std::vector<std::uint8_t>& getLineBytes() const { return m_line_bytes; }
    [[nodiscard]] const std::vector<std::uint8_t>& getTriangleBytes() const { return m_triangle_bytes; }
    [[nodiscard]] const std::vector<b2Vec2>& getUnitCircle() const { return m_unit_circle; }

private:
    static void addVertex(std::vector<std::uint8_t>& bytes, const b2Vec2& p, const b2Color& color,
                          std::uint8_t alpha);
    void addSegment(const b2Vec2& a, const b2Vec2& b, const b2Color& color);
    // The points of the circle, in m_circle.
    void circlePoints(const b2Vec2& center, float radius);
    static void refill(DynamicMeshResource* mesh, std::uint32_t primitive,
                       const std::vector<std::uint8_t>& bytes);

    std::shared_ptr<DynamicMeshResource> m_line_mesh;
    std::shared_ptr<DynamicMeshResource> m_triangle_mesh;
    std::vector<std::uint8_t> m_line_bytes;
    std::vector<std::uint8_t> m_triangle_bytes;
    std::vector<b2Vec2> m_unit_circle;
    std::vector<b2Vec2> m_circle;
};

}  // namespace engine
