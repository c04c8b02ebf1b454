#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/DynamicMeshResource.h"
#include "engine/resources/Resources.h"
#include "tests/support/Python.h"

namespace {

using engine::DynamicMeshResource;
using engine::MeshVertex;
using engine::VertexDescription;
using engine::VertexElement;
using Type = VertexElement::ComponentType;

std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char digits[3];
    for (const std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof(digits), "%02x", b);
        out += digits;
    }
    return out;
}

VertexDescription describe(std::uint32_t stride,
                           std::initializer_list<std::pair<std::size_t, VertexElement>> elements) {
    VertexDescription d;
    d.stride = stride;
    for (const auto& [slot, element] : elements) {
        d.elements[slot] = element;
    }
    return d;
}

const MeshVertex kVertex({1.5F, -2.0F, 0.25F}, {0.0F, 0.0F, 1.0F}, {0.5F, 0.25F, 1.0F, 0.75F},
                         {0.125F, 0.875F});

struct LayoutCase {
    const char* name;
    VertexDescription description;
    // The vertex as Python's struct packs it, little-endian.
    const char* python;
};

TEST(DynamicMeshResource, VerticesAreLaidOutByTheDescription) {
    const LayoutCase cases[] = {
        {"position, colour as floats, texture coordinate",
         describe(36, {{VertexDescription::Position, {Type::F32, 3, 0, 12}},
                       {VertexDescription::Color, {Type::F32, 4, 12, 16}},
                       {VertexDescription::TexCoord, {Type::F32, 2, 28, 8}}}),
         "struct.pack('<3f4f2f', 1.5, -2.0, 0.25, 0.5, 0.25, 1.0, 0.75, 0.125, 0.875)"},
        {"position, normal, colour as bytes, texture coordinate",
         describe(36, {{VertexDescription::Position, {Type::F32, 3, 0, 12}},
                       {VertexDescription::Normal, {Type::F32, 3, 12, 12}},
                       {VertexDescription::Color, {Type::U8, 4, 24, 4}},
                       {VertexDescription::TexCoord, {Type::F32, 2, 28, 8}}}),
         "struct.pack('<3f3f4B2f', 1.5, -2.0, 0.25, 0, 0, 1, int(0.5 * 255), int(0.25 * 255), 255, "
         "int(0.75 * 255), 0.125, 0.875)"},
        {"the position without an element, padding left zero", describe(16, {}),
         "struct.pack('<3f4x', 1.5, -2.0, 0.25)"},
        {"a two-component position and elements out of their natural order",
         describe(20, {{VertexDescription::TexCoord, {Type::F32, 2, 0, 8}},
                       {VertexDescription::Position, {Type::F32, 2, 12, 8}}}),
         "struct.pack('<2f4x2f', 0.125, 0.875, 1.5, -2.0)"},
    };
    std::string script = "import struct\n";
    for (const LayoutCase& c : cases) {
        script += "print(" + std::string(c.python) + ".hex())\n";
    }
    std::istringstream expected(kr::test::runPython(script));
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line;
        ASSERT_TRUE(std::getline(expected, line));
        DynamicMeshResource mesh;
        mesh.reset(c.description, DynamicMeshResource::Triangles, 4);
        mesh.addVertex(kVertex);
        mesh.flush();
        EXPECT_EQ(mesh.getVertexCount(), 1U);
        EXPECT_EQ(hex(mesh.getVertexData()), line);
    }
}

TEST(DynamicMeshResource, AnElementBeyondTheStrideIsReportedAndNotWritten) {
    dbg::PrintCapture capture;
    DynamicMeshResource mesh;
    mesh.reset(describe(12, {{VertexDescription::Position, {Type::F32, 3, 0, 12}},
                             {VertexDescription::Color, {Type::F32, 4, 12, 16}}}),
               DynamicMeshResource::Points, 1);
    EXPECT_TRUE(
        capture.contains("DynamicMeshResource::reset - WARNING - an element of 16 bytes at byte 12 does not "
                         "fit in a stride of 12 "
                         "bytes and is not written"));
    mesh.addVertex(kVertex);
    mesh.flush();
    EXPECT_EQ(mesh.getVertexData().size(), 12U);
}

TEST(DynamicMeshResource, FlushHandsOverAtMostTheCapacityAndTheNextAppendStartsAfresh) {
    DynamicMeshResource mesh;
    mesh.reset(describe(12, {{VertexDescription::Position, {Type::F32, 3, 0, 12}}}),
               DynamicMeshResource::Lines, 2);
    EXPECT_EQ(mesh.getPrimitiveMode(), DynamicMeshResource::Lines);
    for (int i = 0; i < 3; ++i) {
        mesh.addVertex(MeshVertex({static_cast<float>(i), 0, 0}, {}, {1, 1, 1, 1}, {}));
    }
    mesh.flush();
    EXPECT_EQ(mesh.getVertexCount(), 2U);
    EXPECT_EQ(mesh.getVertexData().size(), 24U);
    // Flushing again without appending hands over the same vertices.
    EXPECT_EQ(mesh.getBufferedBytes(), 36U);
    mesh.flush();
    EXPECT_EQ(mesh.getVertexCount(), 2U);
    EXPECT_EQ(mesh.getFlushCount(), 2U);

    mesh.addVertex(MeshVertex({9, 0, 0}, {}, {1, 1, 1, 1}, {}));
    EXPECT_EQ(mesh.getBufferedBytes(), 12U);
    mesh.flush();
    EXPECT_EQ(mesh.getVertexCount(), 1U);

    mesh.clearVertices();
    mesh.flush();
    EXPECT_EQ(mesh.getVertexCount(), 0U);
    EXPECT_TRUE(mesh.getVertexData().empty());

    mesh.addVertex(MeshVertex());
    mesh.reset(mesh.getVertexDescription(), DynamicMeshResource::Triangles, 6);
    EXPECT_EQ(mesh.getBufferedBytes(), 0U);
    EXPECT_FALSE(mesh.isFlushed());
    EXPECT_EQ(mesh.getMaxVertexCount(), 6U);
}

TEST(DynamicMeshResource, EveryRequestForTheBuiltinMeshGivesANewOne) {
    const engine::URI uri("builtin", "dynamic_mesh");
    const auto first = engine::Resources::instance().get<DynamicMeshResource>(uri);
    const auto second = engine::Resources::instance().get<DynamicMeshResource>(uri);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(engine::Resources::instance().get<engine::MeshResource>(uri), nullptr);
}

}  // namespace
