#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/resources/DynamicMeshResource.h"
#include "engine/resources/Resources.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"
#include "tests/krlb/hostile/HostileValues.h"

namespace kr::test {
namespace {

class MeshBindingsTest : public BindingsTest {
protected:
    void TearDown() override {
        BindingsTest::TearDown();
        engine::Resources::instance().unloadUnreferencedResources();
    }

    // The dynamic mesh in the global `name`.
    std::shared_ptr<engine::DynamicMeshResource> mesh(const char* name) {
        lua_getglobal(L, name);
        auto result = krlb::check<std::shared_ptr<engine::DynamicMeshResource>>(L, -1);
        lua_pop(L, 1);
        return result;
    }
};

std::vector<float> floatsOf(const std::vector<std::uint8_t>& bytes) {
    std::vector<float> floats(bytes.size() / sizeof(float));
    std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
    return floats;
}

TEST_F(MeshBindingsTest, VerticesAndLayoutsConvertAsTheirMembersSay) {
    expectResults({
        {"return type(MeshResource.builtin_cube) .. ' ' .. MeshResource.builtin_cube",
         "string builtin://unit_cube_mesh"},
        {"return type(DynamicMeshResource.load_uri) .. ' ' .. DynamicMeshResource.load_uri",
         "string builtin://dynamic_mesh"},
        {"return DynamicMeshResource.LineList .. DynamicMeshResource.TriangleList .. "
         "DynamicMeshResource.PointList",
         "256"},
        {"local c = DynamicMeshVertex().color return c.r .. c.g .. c.b .. c.a", "1111"},
        {"local v = DynamicMeshVertex() return v.point_size .. v.location.x .. v.tex_coords.y", "000"},
        {"local v = DynamicMeshVertex(v3f(1, 2, 3), v3f(0, 0, 1), colorf(0.5, 0, 0, 1), v2f(0.25, 0.75)) "
         "return v.location.y .. v.normal.z .. v.color.r .. v.tex_coords.y",
         "210.50.75"},
        // The getters give copies: changing one changes neither the vertex nor the other copy.
        {"local v = DynamicMeshVertex() local a = v.color local b = v.color a.r = 0 "
         "return tostring(rawequal(a, b)) .. b.r .. v.color.r",
         "false11"},
        {"local v = DynamicMeshVertex() v.location = v3f(4, 5, 6) v.point_size = 2 return v.location.z .. "
         "v.point_size",
         "62"},
        {"return VertexDescription.Vertex:_isConst()", "true"},
    });
    for (const char* code : {"DynamicMeshVertex(v3f(1, 2, 3), v3f(0, 0, 1), colorf(1, 1, 1, 1))",
                             "DynamicMeshVertex(1)", "DynamicMeshVertex(v3f(), v3f(), v3f(), v2f())"}) {
        EXPECT_NE(run(code).find("no matching overloaded function"), std::string::npos) << code;
    }
}

TEST_F(MeshBindingsTest, AScriptBuildsADynamicMeshVertexByVertex) {
    ASSERT_EQ(run("a = DynamicMeshResource.load(DynamicMeshResource.load_uri) "
                  "b = DynamicMeshResource.load(DynamicMeshResource.load_uri)"),
              "");
    EXPECT_NE(mesh("a"), mesh("b"));  // a new mesh for every request
    EXPECT_EQ(eval("return a:getPrimitiveType() .. ' ' .. a:getMaxVertices()"), "5 32");
    EXPECT_EQ(mesh("a")->getVertexDescription().getStride(), 20U);

    ASSERT_EQ(run("a:reset(VertexDescription.VertexColor, DynamicMeshResource.LineList, 100.9)"), "");
    EXPECT_EQ(eval("return a:getPrimitiveType() .. ' ' .. a:getMaxVertices()"), "2 100");
    ASSERT_EQ(
        run("a:reset(VertexDescription.fromString('vertex<f32,3> | color<f32,4>'), 2, 2) "
            "for i = 1, 3 do "
            "  a:add(DynamicMeshVertex(v3f(i, -i, 0.5), v3f(0, 0, 1), colorf(i / 4, 0, 1, 0.5), v2f(9, 9))) "
            "end "
            "a:flush()"),
        "");
    const auto built = mesh("a");
    EXPECT_EQ(built->getVertexDescription().getStride(), 28U);
    EXPECT_EQ(built->getVertexCount(), 2U);  // beyond the maximum is dropped
    // Location then colour, 28 bytes a vertex; the normal and texture coordinates are not in the layout.
    EXPECT_EQ(floatsOf(built->getVertexData()),
              (std::vector<float>{1, -1, 0.5F, 0.25F, 0,  1,    0.5F,  2, -2, 0.5F, 0.5F,
                                  0, 1,  0.5F, 3,     -3, 0.5F, 0.75F, 0, 1,  0.5F}));
    // The next add after a flush starts a new list.
    ASSERT_EQ(run("a:add(DynamicMeshVertex()) a:flush()"), "");
    EXPECT_EQ(built->getVertexCount(), 1U);
    ASSERT_EQ(run("a:clear()"), "");
    EXPECT_TRUE(built->getVertexData().empty());

    // A layout the parser refuses is an empty description: nothing is drawn with it.
    ASSERT_EQ(run("bad = VertexDescription.fromString('vertex<q99,3>') "
                  "b:reset(bad, 5, 3) b:add(DynamicMeshVertex()) b:flush()"),
              "");
    EXPECT_EQ(mesh("b")->getVertexDescription().getStride(), 0U);
    EXPECT_EQ(mesh("b")->getVertexCount(), 0U);
    // Negative counts give no vertices rather than a huge maximum.
    ASSERT_EQ(run("b:reset(VertexDescription.Vertex, -1, -5)"), "");
    EXPECT_EQ(eval("return b:getPrimitiveType() .. ' ' .. b:getMaxVertices()"), "0 0");
    ASSERT_EQ(run("a = nil b = nil"), "");
}

TEST_F(MeshBindingsTest, EveryMemberRefusesHostileValuesAndNoneCrashes) {
    const std::string dynamic =
        "function() return DynamicMeshResource.load(DynamicMeshResource.load_uri) end";
    const HostileReport report = runHostileTable(
        L, {{"MeshResource", dynamic, ""},
            {"VertexDescription", "function() return VertexDescription.fromString('vertex<f32,3>') end", ""},
            {"DynamicMeshVertex", "function() return DynamicMeshVertex() end", ""},
            {"DynamicMeshResource", dynamic, ""}});
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    EXPECT_GE(report.members, 20);
    EXPECT_GT(report.mustRaise, 0);
}

}  // namespace
}  // namespace kr::test
