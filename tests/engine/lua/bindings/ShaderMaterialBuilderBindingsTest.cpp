#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "engine/renderer/OpenGLShaderMaterial.h"
#include "engine/resources/Resources.h"
#include "engine/resources/VertexDescription.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"
#include "tests/krlb/hostile/HostileValues.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Python.h"

namespace kr::test {
namespace {

template <class Base>
class BuilderFixture : public EngineBindingsFixture<Base> {
protected:
    // The material a script value holds, as the builder made it.
    std::shared_ptr<engine::OpenGLShaderMaterial> material(const char* global) {
        lua_State* const state = this->L;
        lua_getglobal(state, global);
        auto held = krlb::check<std::shared_ptr<engine::Material>>(state, -1);
        lua_pop(state, 1);
        return std::dynamic_pointer_cast<engine::OpenGLShaderMaterial>(held);
    }
};

using ShaderMaterialBuilderBindingsTest = BuilderFixture<::testing::Test>;

TEST_F(ShaderMaterialBuilderBindingsTest, PassesConstantsAndCommitsBuildMaterialsOneAfterAnother) {
    expectResults({
        {"b = ShaderMaterialBuilder(1, 2) return b:addRenderPass() .. b:addRenderPass()", "12"},
        {"b:clearRenderPasses() return b:addRenderPass()", "1"},
    });
    ASSERT_EQ(run("b:addNamedConstant('count', 3.7, 0) b:addNamedConstant('scale', 0.5, 1) "
                  "b:addNamedConstant('ignored', 1, 2) b:addNamedConstant('tint', colorf(1, 0.5, 0, 1)) "
                  "b:addNamedConstant('offset', v2f(1, 2)) b:addNamedConstant('axis', v3f(0, 0, 1)) "
                  "b:addNamedConstant('scale', 0.25, 1) b:addNamedConstantV4fArray('bones') "
                  "first = b:commit() second = b:commit()"),
              "");
    const auto first = material("first");
    const auto second = material("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    std::vector<std::string> names;
    for (const auto& constant : first->getNamedConstants()) {
        names.push_back(constant.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"count", "scale", "tint", "offset", "axis", "bones"}));
    EXPECT_EQ(std::get<std::int32_t>(first->getNamedConstants()[0].default_value), 3);
    EXPECT_EQ(std::get<float>(first->getNamedConstants()[1].default_value), 0.25F);
    EXPECT_EQ(first->getRenderPasses().size(), 1U);
    // The second commit starts again from the default material.
    EXPECT_TRUE(second->getNamedConstants().empty());
    EXPECT_TRUE(second->getRenderPasses().empty());
    const std::string path = first->getURI().path();
    EXPECT_EQ(first->getURI().scheme(), "instance");
    EXPECT_EQ(path.rfind("shader_builder_material/", 0), 0U) << path;
    EXPECT_EQ(path.substr(path.size() - 7), " (copy)") << path;
    expectResults({
        {"return first.uri", first->getURI().getURI()},
        {"return Material.fast_cast(first) ~= nil", "true"},
        // Copying another material's render state renames the one under construction.
        {"local p = b:copyFrom(first) return tostring(p ~= nil)", "true"},
        {"return b:copyFrom('nothing://here.material')", "nil"},
    });
    for (const char* code : {"b:addNamedConstant('x')", "b:addNamedConstant('x', 1)",
                             "b:addNamedConstant(1, 2, 3)", "b:copyFrom(5)"}) {
        EXPECT_NE(run(code).find("no matching overloaded function"), std::string::npos) << code;
    }
    EXPECT_NE(run("b:addNamedConstantV4fArray(1)").find("bad argument 2.000000"), std::string::npos);
    // A pass out of range or no program binds nothing, and raises nothing.
    EXPECT_EQ(run("b:bindGPUProgram(nil, 1, {}) b:bindGPUProgram(nil, 0) b:bindGPUProgram(nil, 0 / 0, 5)"),
              "");
}

TEST_F(ShaderMaterialBuilderBindingsTest, EveryMemberRefusesHostileValuesAndNoneCrashes) {
    const HostileReport report =
        runHostileTable(L, {{"ShaderMaterialBuilder", "function() return ShaderMaterialBuilder() end", ""}});
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    EXPECT_GE(report.members, 10);
    EXPECT_GT(report.mustRaise, 0);
}

// Programs compiled from the engine package's shaders in a headless ES 2.0 context.
class ShaderMaterialBuilderProgramsTest : public BuilderFixture<HeadlessGLTest> {
protected:
    void SetUp() override {
        BuilderFixture<HeadlessGLTest>::SetUp();
        ASSERT_TRUE(FolderArchonDb::mountFolder("smbshaders", std::string(sourceDir()) + "/demo/engine"));
    }
    void TearDown() override {
        BuilderFixture<HeadlessGLTest>::TearDown();
        engine::Resources& resources = engine::Resources::instance();
        resources.unload("smbshaders", ".*");
        resources.unload("instance", "es20program/.*");
        resources.unloadUnreferencedResources();
        resources.flush();
    }
};

TEST_F(ShaderMaterialBuilderProgramsTest, AProgramLoadsWithItsOptionsAndBindsToAPassByLayout) {
    ASSERT_EQ(run("b = ShaderMaterialBuilder() "
                  "program = b:loadGPUProgram('smbshaders://shader/es20/default_notex.vert', "
                  "  {compile_defines = {'VARYING_COLOR', 5}, verbose = 1}, "
                  "  'smbshaders://shader/es20/default_notex.frag', {}, {verbose = false}) "
                  "missing = b:loadGPUProgram('smbshaders://shader/es20/none.vert', {}, "
                  "  'smbshaders://shader/es20/default_notex.frag', 'not a table', 7)"),
              "");
    expectResults(
        {{"return GPUProgramResource.fast_cast(program) ~= nil", "true"}, {"return missing", "nil"}});
    ASSERT_EQ(run("local pass = b:addRenderPass() "
                  "b:bindGPUProgram(program, pass, {vertex_description = 'vertex<f32,3>|color<f32,4>'}) "
                  "b:bindGPUProgram(program, pass + 0.9, {is_default = true}) "
                  "b:bindGPUProgram(program, pass + 1, {is_default = true}) "
                  "built = b:commit()"),
              "");
    const auto built = material("built");
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->getRenderPasses().size(), 1U);
    const auto& pass = built->getRenderPasses()[0];
    EXPECT_NE(pass.default_program, nullptr);
    ASSERT_EQ(pass.programs.size(), 1U);
    EXPECT_EQ(pass.programs.begin()->first, engine::VertexDescription::predefinedVertexColor());
    EXPECT_EQ(pass.programs.begin()->second, pass.default_program);
    ASSERT_EQ(run("program = nil missing = nil built = nil b = nil"), "");
}

}  // namespace
}  // namespace kr::test
