/*
 * Loads small fixture shaders into a real GL program and checks the uniform and attribute tables
 * that the program class builds when it links. The fixture's load helper takes fragment defines,
 * which select shader variants, and the tests compare the resulting tables with what GL itself
 * reports for the same program. Two tests also capture printed messages, so there the capture has
 * to exist before the load. Resources are unloaded after each test, ahead of the base fixture's
 * teardown.
 */
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/HashString.h"
#include "engine/renderer/OpenGLES20GPUProgram.h"
#include "engine/renderer/OpenGLES20Shader.h"
#include "engine/renderer/OpenGLGPUProgramOptions.h"
#include "engine/renderer/OpenGLShaderOptions.h"
#include "engine/renderer/ShaderSemantics.h"
#include "engine/resources/Resources.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Python.h"

namespace {

using engine::OpenGLES20GPUProgram;
using engine::OpenGLGPUProgramResource;
using engine::OpenGLShader;
using engine::OpenGLShaderOptions;
using engine::Resources;
using engine::URI;
using UniformInfo = OpenGLGPUProgramResource::UniformInfo;

// The shaders of tests/engine/renderer/fixtures/shaders/.
class ProgramTables : public kr::test::HeadlessGLTest {
protected:
    // Runs once for the whole suite, so the folder stays mounted between tests while TearDown only
    // drops what was loaded from it.
    static void SetUpTestSuite() {
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder(
            "tablefixtures", std::string(kr::test::sourceDir()) + "/tests/engine/renderer/fixtures/shaders"));
    }
    // Linked programs are registered under "instance" and not under the fixture's own database, so
    // both need unloading. The base class goes last because programs and shaders own GL objects.
    void TearDown() override {
        Resources::instance().unload("tablefixtures", ".*");
        Resources::instance().unload("instance", "es20program/.*");
        Resources::instance().flush();
        HeadlessGLTest::TearDown();
    }

    // The defines go to the fragment shader only; the vertex shader is the same in each variant.
    // The check on the two shaders is an EXPECT because a fatal ASSERT cannot be used in a
    // function that returns a value, so callers test the returned pointer themselves.
    static std::shared_ptr<OpenGLES20GPUProgram> load(std::vector<std::string> fragmentDefines,
                                                      bool verbose = false) {
        const auto vertex = OpenGLShader::load(Resources::instance(), URI("tablefixtures://tables.vert"),
                                               OpenGLShaderOptions(0, {}));
        const auto fragment = OpenGLShader::load(Resources::instance(), URI("tablefixtures://tables.frag"),
                                                 OpenGLShaderOptions(1, std::move(fragmentDefines)));
        EXPECT_TRUE(vertex && fragment);
        return engine::casting::fast_cast<OpenGLES20GPUProgram>(OpenGLGPUProgramResource::load(
            Resources::instance(), engine::OpenGLGPUProgramOptions(vertex, fragment, verbose)));
    }

    // GL's own list of the program's active uniform names, in its index order.
    static std::vector<std::string> activeUniforms(GLuint program) {
        GLint count = 0;
        glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
        std::vector<std::string> names;
        for (GLint i = 0; i < count; ++i) {
            // GL writes at most this many bytes, terminator included, and would cut a longer name
            // short. The longest name these tests look up, "diffuse_texture_is_valid", has 24
            // characters.
            char name[64];
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
            names.emplace_back(name);
        }
        return names;
    }

    static const UniformInfo& entry(const OpenGLES20GPUProgram& program, const std::string& name) {
        const UniformInfo* const found = program.findUniform(name);
        EXPECT_NE(found, nullptr) << name;
        // The function returns a reference, so a missing uniform needs an object that outlives the
        // call. The test then goes on with default values after the failure has been recorded,
        // instead of dereferencing null.
        static const UniformInfo none;
        return found != nullptr ? *found : none;
    }
};

TEST_F(ProgramTables, SamplersComeFirstWithTheirCompanionsAndEveryUniformHasItsSemantic) {
    const auto program = load({});
    ASSERT_NE(program, nullptr);
    const GLuint gl = program->getGLName();
    const auto location = [gl](const char* name) { return glGetUniformLocation(gl, name); };

    // The expected order, from GL: samplers in index order, then the rest but the companions.
    std::vector<std::string> samplers;
    std::vector<std::string> rest;
    for (const std::string& name : activeUniforms(gl)) {
        if (name == "diffuse_texture" || name == "glyph_texture") {
            samplers.push_back(name);
        } else if (name != "diffuse_texture_mx" && name != "diffuse_texture_is_valid") {
            // GL lists an array uniform under the name of its first element, while the program's
            // table holds the bare name.
            rest.push_back(name == "bones[0]" ? "bones" : name);
        }
    }
    std::vector<std::string> expected = samplers;
    expected.insert(expected.end(), rest.begin(), rest.end());
    std::vector<std::string> names;
    for (const UniformInfo& u : program->getUniforms()) {
        names.push_back(u.name);
        EXPECT_EQ(u.name_hash, engine::renderer::hashString(u.name));
    }
    EXPECT_EQ(names, expected);
    // GL reports seven active uniforms: two samplers, two companions of diffuse_texture and three
    // others. The companions are folded into the sampler's entry, which leaves five.
    ASSERT_EQ(names.size(), 5U);

    const UniformInfo& diffuse = entry(*program, "diffuse_texture");
    EXPECT_EQ(diffuse.semantic, engine::UniformSemantic_DiffuseTexture);
    EXPECT_EQ(diffuse.value_type, engine::ShaderValueType_Sampler2D);
    EXPECT_EQ(diffuse.location, location("diffuse_texture"));
    EXPECT_EQ(diffuse.linked_matrix_location, location("diffuse_texture_mx"));
    EXPECT_EQ(diffuse.linked_validity_location, location("diffuse_texture_is_valid"));
    // The equality above would also hold if GL had dropped the uniform, since both sides would
    // then be -1. This makes sure that a real location was compared.
    EXPECT_NE(diffuse.linked_matrix_location, -1);
    const UniformInfo& glyph = entry(*program, "glyph_texture");
    EXPECT_EQ(glyph.semantic, engine::UniformSemantic_GlyphTexture);
    EXPECT_EQ(glyph.linked_matrix_location, -1);
    EXPECT_EQ(glyph.linked_validity_location, -1);

    const UniformInfo& mvp = entry(*program, "model_view_projection_mx");
    EXPECT_EQ(mvp.semantic, engine::UniformSemantic_ModelViewProjection);
    EXPECT_EQ(mvp.value_type, engine::ShaderValueType_M4F);
    const UniformInfo& bones = entry(*program, "bones");
    // A name without a built-in meaning gets the general constant semantic, and its array size is
    // kept in the element count.
    EXPECT_EQ(bones.semantic, engine::UniformSemantic_Constant);
    EXPECT_EQ(bones.value_type, engine::ShaderValueType_V4FArray);
    EXPECT_EQ(bones.element_count, 40);
    EXPECT_EQ(bones.location, location("bones[0]"));
    const UniformInfo& color = entry(*program, "global_color");
    EXPECT_EQ(color.semantic, engine::UniformSemantic_GlobalColor);
    EXPECT_EQ(color.value_type, engine::ShaderValueType_V4F);
    EXPECT_EQ(color.element_count, 1);
}

TEST_F(ProgramTables, BuiltinAttributesHaveTheLocationsOfTheirSlots) {
    const auto program = load({});
    ASSERT_NE(program, nullptr);
    struct Expected {
        const char* name;
        std::int32_t semantic;
        std::int32_t type;
    };
    const Expected expected[] = {
        {"v_position", engine::AttributeSemantic_Position, engine::ShaderValueType_V3F},
        {"v_normal", engine::AttributeSemantic_Normal, engine::ShaderValueType_V3F},
        {"v_tex_coord_0", engine::AttributeSemantic_TexCoord0, engine::ShaderValueType_V2F},
        {"a_custom", engine::AttributeSemantic_Other, engine::ShaderValueType_F32},
    };
    // Equal sizes together with a successful lookup of each semantic below mean that the table
    // holds exactly these four attributes.
    ASSERT_EQ(program->getAttributes().size(), std::size(expected));
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const auto* const attribute = program->findAttribute(e.semantic);
        ASSERT_NE(attribute, nullptr);
        EXPECT_EQ(attribute->value_type, e.type);
        EXPECT_EQ(attribute->element_count, 1);
        EXPECT_EQ(attribute->location, glGetAttribLocation(program->getGLName(), e.name));
        // A built-in attribute's location is its semantic minus one, so vertex data can be bound
        // by slot without asking the program. AttributeSemantic_Other has no such slot and is only
        // compared with GL's answer.
        if (e.semantic != engine::AttributeSemantic_Other) {
            EXPECT_EQ(attribute->location, e.semantic - 1);
        }
    }
}

TEST_F(ProgramTables, ACompanionOfTheWrongTypeIsReportedAndRecordedOnItsOwn) {
    dbg::PrintCapture capture;
    const auto program = load({"MATRIX_AS_VEC4"});
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(
        capture.contains("OpenGLES20GPUProgram::attachAndLink - WARNING - 'diffuse_texture_mx' qualifies as "
                         "a linked matrix uniform for "
                         "a texture sampler, but 'v4f' is not a matrix type"));
    const UniformInfo& diffuse = entry(*program, "diffuse_texture");
    // The mismatch breaks only the matrix link. The validity companion has the right type and
    // stays linked to the sampler.
    EXPECT_EQ(diffuse.linked_matrix_location, -1);
    EXPECT_NE(diffuse.linked_validity_location, -1);
    const UniformInfo& matrix = entry(*program, "diffuse_texture_mx");
    EXPECT_EQ(matrix.semantic, engine::UniformSemantic_DiffuseTextureMatrix);
    EXPECT_EQ(matrix.value_type, engine::ShaderValueType_V4F);
    // The five usual entries plus diffuse_texture_mx, which is now listed as a uniform of its own.
    EXPECT_EQ(program->getUniforms().size(), 6U);
}

TEST_F(ProgramTables, AVerboseLoadReportsTheProgramAndItsVariables) {
    dbg::PrintCapture capture;
    // The second argument asks for the report. The define is there to be seen in it, at the end of
    // the fragment program's URI, while the vertex program's list of defines is empty.
    const auto program = load({"VERBOSE"}, true);
    ASSERT_NE(program, nullptr);
    for (const char* line :
         {"OpenGLES20GPUProgram\n==================",
          "  Vertex Program:   tablefixtures://tables.vert?defines=",
          "  Fragment Program: tablefixtures://tables.frag?defines=VERBOSE\n  Linked Shader Variables:",
          "    Uniform:   diffuse_texture, type: sampler2D",
          "    Uniform:   diffuse_texture_mx, type: m4f, linked(diffuse_texture)",
          "    Uniform:   diffuse_texture_is_valid, type: bool, linked(diffuse_texture)",
          "    Uniform:   bones, type: v4f", "    Attribute: v_position, type: v3f",
          "    Attribute: a_custom, type: f32"}) {
        EXPECT_TRUE(capture.contains(line)) << line << "\n" << testing::PrintToString(capture.messages());
    }
}

TEST_F(ProgramTables, RelinkingReplacesBothTables) {
    const auto program = load({});
    ASSERT_NE(program, nullptr);
    // Plain auto gives separate objects and not references into the program, so they still hold
    // the first link's tables after the second link.
    const auto uniforms = program->getUniforms();
    const auto attributes = program->getAttributes();
    const GLuint old = program->getGLName();
    // The program gets a fresh GL name to link into. The old name is kept aside and deleted by the
    // test once the new link has succeeded.
    program->setGLName(glCreateProgram());
    ASSERT_TRUE(program->attachAndLink(false, *program->getVertexShader(), *program->getFragmentShader()));
    glDeleteProgram(old);
    // If linking appended to the tables without clearing them first, the four attributes would
    // have become eight here.
    EXPECT_EQ(program->getAttributes(), attributes);
    EXPECT_EQ(program->getUniforms().size(), uniforms.size());
    EXPECT_TRUE(program->getInfoLog().empty());
}

}  // namespace
