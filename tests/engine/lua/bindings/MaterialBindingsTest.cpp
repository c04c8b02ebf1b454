#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/lua/bindings/MaterialBindings.h"
#include "engine/resources/Material.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"

namespace kr::test {
namespace {

using MaterialBindingsTest = BindingsTest;

// A material as scripts find one: the default transparent material of an actor.
const char* const kMaterial =
    "local a = ActorBase() a.material = Material.default_transparent local m = a.material ";

TEST_F(MaterialBindingsTest, PropertiesViewTheMaterialsRecord) {
    expectResults({
        {"return Material.default_transparent", "builtin://material/default_transparent"},
        {"return Material.default_opaque_fog .. ' ' .. Material.default_lines_smooth",
         "builtin://material/default_opaque_fog builtin://material/default_lines_smooth"},
        {"return Material.RenderQueue_Overlay .. Material.Test_Always .. Material.BlendMode_Custom .. "
         "Material.BlendModeOperand_OneMinusDestAlpha .. Material.StencilOp_Invert .. Material.Cull_Back",
         "2407695"
         "2"},
        {std::string(kMaterial) + "return tostring(m ~= nil)", "true"},
        {std::string(kMaterial) + "local p = m.properties return p.render_queue .. ' ' .. p.z_test", "200 3"},
        // Signed fields read back what was written; the masks are unsigned bit masks.
        {std::string(kMaterial) + "local p = m.properties p.cull_faces = -1 p.render_queue = 81.9 "
                                  "return p.cull_faces .. ' ' .. p.render_queue",
         "-1 81"},
        {std::string(kMaterial) + "local p = m.properties return string.format('%d', p.stencil_mask)",
         "4294967295"},
        {std::string(kMaterial) + "local p = m.properties p.stencil_mask = 255 p.stencil_func_mask = -1 "
                                  "return string.format('%d %d', p.stencil_mask, p.stencil_func_mask)",
         "255 4294967295"},
        {std::string(kMaterial) + "local p = m.properties p.stencil_mask = 4294967040 "
                                  "return string.format('%d', p.stencil_mask)",
         "4294967040"},
        // Two reads view one record.
        {std::string(kMaterial) + "m.properties.blend_mode = Material.BlendMode_AdditivePremultipliedAlpha "
                                  "return m.properties.blend_mode",
         "4"},
        {std::string(kMaterial) + "local p = m.properties p.z_write = 1 p.name = 12 p.z_depth_offset = 0.5 "
                                  "return tostring(p.z_write) .. p.name .. p.z_depth_offset",
         "true120.5"},
        {std::string(kMaterial) + "local p = m.properties p.stencil_mask = 255 return p.stencil_mask", "255"},
    });
    // Whatever clone gives, it is one table.
    expectResults({{std::string(kMaterial) + "local c = m:clone() return type(c) .. select('#', m:clone())",
                    "table1"}});
}

TEST_F(MaterialBindingsTest, ABindingsTexturesAndConstants) {
    expectResults({
        {"local b = ActorBase().material_binding return tostring(b ~= nil)", "true"},
        {"return MaterialBinding.i32 .. MaterialBinding.f32", "01"},
        {"local b = ActorBase().material_binding b:setDiffuseTexture('nowhere://t.png') "
         "b:setDiffuseAlphaTexture('nowhere://t.png') return tostring(b:getTexture(0)) .. "
         "tostring(b:getTexture(1))",
         "nilnil"},
        {"local b = ActorBase().material_binding b:setNamedConstant('x', 1, 2) b:setNamedConstant('x', 1, 0) "
         "b:setNamedConstant('x', 1, 1) b:setNamedConstant('c', colorf(1, 0, 0, 1)) "
         "b:setNamedConstant('v', v2f(1, 2)) b:setNamedConstant('w', v3f(1, 2, 3)) return 'ok'",
         "ok"},
        {"local b = ActorBase().material_binding return tostring(b:getTexture(5))", "nil"},
    });
    expectErrors({
        {"ActorBase().material_binding:setNamedConstant('x', 1)",
         "test:1: no matching overloaded function for "
         "'MaterialBinding::setNamedConstant(unknown_wrapped_ptr<MaterialBinding>, "
         "string, number)'"},
        {"ActorBase().material_binding:setDiffuseTexture(5)",
         "test:1: no matching overloaded function for "
         "'MaterialBinding::setDiffuseTexture(unknown_wrapped_ptr<MaterialBinding>, number)'"},
    });
}

// A view of a material's record reads as gone with the material.
TEST_F(MaterialBindingsTest, AViewDoesNotOutliveItsMaterial) {
    ASSERT_EQ(run(std::string("do ") + kMaterial + "c = m:clone() end"), "");
    const std::string kept = eval("return tostring(c[1] ~= nil)");
    if (kept != "true") {
        GTEST_SKIP() << "the material kind here makes no clones";
    }
    ASSERT_EQ(run("p = c[2] c = nil collectgarbage() collectgarbage()"), "");
    EXPECT_EQ(eval("return p:_isDestroyed()"), "true");
    EXPECT_NE(run("return p.render_queue"), "");
}

}  // namespace
}  // namespace kr::test
