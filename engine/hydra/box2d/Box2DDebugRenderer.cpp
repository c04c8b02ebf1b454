#include "engine/hydra/box2d/Box2DDebugRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <box2d/b2_world.h>

#include "engine/core/URI.h"
#include "engine/resources/DynamicMeshResource.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/VertexDescription.h"

namespace engine {

namespace {

constexpr std::uint8_t kOpaque = 255;
constexpr float kAxisLength = 0.4F;
constexpr float kPointScale = 0.01F;

const VertexDescription& debugLayout() {
    static const VertexDescription layout = VertexDescription::fromString("vertex<f32,3>|color<u8,4>");
    return layout;
}

std::uint8_t colourByte(float component) {
    // Truncated, as the format says; clamped first so that no value outside the byte is converted.
    return static_cast<std::uint8_t>(std::clamp(component, 0.0F, 1.0F) * 255.0F);
}

std::shared_ptr<DynamicMeshResource> newMesh() {
    const auto options = Resources::createLoadOptions(true);
    return Resources::instance().get<DynamicMeshResource>(DynamicMeshResource::builtinURI(), options.get());
}

}  // namespace

Box2DDebugRenderer::Box2DDebugRenderer(std::int32_t circleSegments)
    : m_line_mesh(newMesh()), m_triangle_mesh(newMesh()) {
    const std::int32_t n = std::max(circleSegments, 3);
    m_unit_circle.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        m_unit_circle.emplace_back(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
    }
    m_circle.resize(m_unit_circle.size());
    SetFlags(e_shapeBit | e_jointBit);
}

Box2DDebugRenderer::~Box2DDebugRenderer() = default;

void Box2DDebugRenderer::drawWorld(b2World* world, const std::vector<Segment>& extra) {
    m_line_bytes.clear();
    m_triangle_bytes.clear();
    if (world != nullptr) {
        world->SetDebugDraw(this);
        world->DebugDraw();
        world->SetDebugDraw(nullptr);
    }
    for (const Segment& segment : extra) {
        addSegment(segment.from, segment.to, segment.colour);
    }
    refill(m_line_mesh.get(), MeshResource::LineList, m_line_bytes);
    refill(m_triangle_mesh.get(), MeshResource::TriangleList, m_triangle_bytes);
}

void Box2DDebugRenderer::refill(DynamicMeshResource* mesh, std::uint32_t primitive,
                                const std::vector<std::uint8_t>& bytes) {
    if (mesh == nullptr) {
        return;
    }
    mesh->reset(debugLayout(), primitive, static_cast<std::uint32_t>(bytes.size() / kVertexSize));
    mesh->addVertexData(bytes.data(), bytes.size());
    mesh->flush();
}

void Box2DDebugRenderer::addVertex(std::vector<std::uint8_t>& bytes, const b2Vec2& p, const b2Color& color,
                                   std::uint8_t alpha) {
    const float position[3] = {p.x, p.y, 0.0F};
    const std::uint8_t colour[4] = {colourByte(color.r), colourByte(color.g), colourByte(color.b), alpha};
    const std::size_t at = bytes.size();
    bytes.resize(at + kVertexSize);
    std::memcpy(bytes.data() + at, position, sizeof position);
    std::memcpy(bytes.data() + at + sizeof position, colour, sizeof colour);
}

void Box2DDebugRenderer::addSegment(const b2Vec2& a, const b2Vec2& b, const b2Color& color) {
    addVertex(m_line_bytes, a, color, kOpaque);
    addVertex(m_line_bytes, b, color, kOpaque);
}

void Box2DDebugRenderer::circlePoints(const b2Vec2& center, float radius) {
    for (std::size_t i = 0; i < m_unit_circle.size(); ++i) {
        m_circle[i] = center + radius * m_unit_circle[i];
    }
}

void Box2DDebugRenderer::DrawPolygon(const b2Vec2* vertices, std::int32_t count, const b2Color& color) {
    for (std::int32_t i = 0; i < count; ++i) {
        addSegment(vertices[i], vertices[(i + 1) % count], color);
    }
}

void Box2DDebugRenderer::DrawSolidPolygon(const b2Vec2* vertices, std::int32_t count, const b2Color& color) {
    DrawPolygon(vertices, count, color);
    for (std::int32_t i = 1; i + 1 < count; ++i) {
        addVertex(m_triangle_bytes, vertices[0], color, kFillAlpha);
        addVertex(m_triangle_bytes, vertices[i], color, kFillAlpha);
        addVertex(m_triangle_bytes, vertices[i + 1], color, kFillAlpha);
    }
}

void Box2DDebugRenderer::DrawCircle(const b2Vec2& center, float radius, const b2Color& color) {
    circlePoints(center, radius);
    DrawPolygon(m_circle.data(), static_cast<std::int32_t>(m_circle.size()), color);
}

void Box2DDebugRenderer::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& /*axis*/,
                                         const b2Color& color) {
    circlePoints(center, radius);
    DrawSolidPolygon(m_circle.data(), static_cast<std::int32_t>(m_circle.size()), color);
}

void Box2DDebugRenderer::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) {
    addSegment(p1, p2, color);
}

void Box2DDebugRenderer::DrawTransform(const b2Transform& xf) {
    addSegment(xf.p, xf.p + kAxisLength * xf.q.GetXAxis(), b2Color(1.0F, 0.0F, 0.0F));
    addSegment(xf.p, xf.p + kAxisLength * xf.q.GetYAxis(), b2Color(0.0F, 1.0F, 0.0F));
}

void Box2DDebugRenderer::DrawPoint(const b2Vec2& p, float size, const b2Color& color) {
    const float half = 0.5F * size * kPointScale;
    addSegment(p - b2Vec2(half, 0.0F), p + b2Vec2(half, 0.0F), color);
    addSegment(p - b2Vec2(0.0F, half), p + b2Vec2(0.0F, half), color);
}

}  // namespace engine
