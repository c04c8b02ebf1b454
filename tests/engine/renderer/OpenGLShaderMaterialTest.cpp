#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/HashString.h"
#include "engine/renderer/OpenGLES20Commands.h"
#include "engine/renderer/OpenGLGPUProgramResource.h"
#include "engine/renderer/OpenGLShaderMaterial.h"
#include "engine/renderer/OpenGLShaderMaterialBinding.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/MeshResource.h"
#include "tests/support/RenderStream.h"

namespace {

using engine::OpenGLGPUProgramResource;
using engine::OpenGLShaderMaterial;
using engine::OpenGLShaderMaterialBinding;
using engine::VertexDescription;
using engine::renderer::RenderBatch;
using engine::renderer::RenderPassState;
using engine::renderer::RenderQueueEntry;
using kr::test::commandsOf;
using kr::test::opcodesOf;
namespace r = engine::renderer;

// A program whose tables the test writes; binding it records op 56 with its id.
class TableProgram final : public OpenGLGPUProgramResource {
public:
    explicit TableProgram(std::uint32_t id)
        : OpenGLGPUProgramResource(nullptr, engine::URI(), &bindIt), m_id(id) {}

    TableProgram& uniform(const char* name, std::int32_t semantic, std::int32_t type, std::int32_t location) {
        UniformInfo info;
        info.name = name;
        info.name_hash = r::hashString(name);
        info.semantic = semantic;
        info.value_type = type;
        info.element_count = 1;
        info.location = location;
        m_uniforms.push_back(info);
        return *this;
    }
    [[nodiscard]] bool isLinked() const override { return true; }

    TableProgram& attribute(std::int32_t semantic, std::int32_t location) {
        m_attributes.push_back({semantic, engine::ShaderValueType_V4F, 1, location});
        return *this;
    }

private:
    static void bindIt(const OpenGLGPUProgramResource& program, RenderBatch& batch) {
        r::UseProgramCommand use;
        use.program = static_cast<const TableProgram&>(program).m_id;
        (void)batch.push(use);
    }
    std::uint32_t m_id;
};

// Binding records op 18 with the mesh's id, drawing op 19 with it.
class TableMesh final : public engine::MeshResource {
public:
    TableMesh(std::uint32_t id, const VertexDescription& layout) : m_id(id) { setVertexDescription(layout); }
    void bind(RenderBatch& batch) override {
        r::BindVertexBufferCommand command;
        command.buffer = m_id;
        (void)batch.push(command);
    }
    void draw(RenderBatch& batch) override {
        r::DrawArraysCommand command;
        command.first = static_cast<std::int32_t>(m_id);
        (void)batch.push(command);
    }
    [[nodiscard]] std::optional<engine::BoundingBox> getBounds() const override { return std::nullopt; }

private:
    std::uint32_t m_id;
};

struct MaterialRun {
    std::shared_ptr<OpenGLShaderMaterial> material;
    std::vector<std::shared_ptr<engine::MaterialBinding>> bindings;
    std::vector<RenderQueueEntry> entries;
    RenderBatch batch;

    explicit MaterialRun(const engine::MaterialProperties& properties = {})
        : material(std::make_shared<OpenGLShaderMaterial>(nullptr, properties)) {}

    RenderQueueEntry& add(engine::MeshResource& mesh, float depth, std::int32_t order) {
        bindings.push_back(material->createBinding());
        RenderQueueEntry entry;
        entry.binding = bindings.back().get();
        entry.material = material.get();
        entry.mesh = &mesh;
        entry.sort_depth = depth;
        entry.order_key = order;
        entries.push_back(entry);
        return entries.back();
    }
    std::vector<kr::test::RecordedCommand> render(const RenderPassState& pass = {}) {
        std::vector<RenderQueueEntry*> pointers;
        for (auto& entry : entries) {
            pointers.push_back(&entry);
        }
        material->render(batch, pass, pointers);
        return commandsOf(batch);
    }
};

// The commands after the material state (ops 8-16) that start every run.
std::vector<std::uint16_t> afterState(const std::vector<kr::test::RecordedCommand>& commands) {
    std::vector<std::uint16_t> ops = opcodesOf(commands);
    std::size_t first = 0;
    while (first < ops.size() && ops[first] >= 8 && ops[first] <= 16) {
        ++first;
    }
    return {ops.begin() + static_cast<std::ptrdiff_t>(first), ops.end()};
}

TEST(OpenGLShaderMaterial, RecordsProgramChangeThenEachDrawInTableOrder) {
    auto program = std::make_shared<TableProgram>(7);
    program
        ->uniform("model_view_projection_mx", engine::UniformSemantic_ModelViewProjection,
                  engine::ShaderValueType_M4F, 1)
        .uniform("global_color", engine::UniformSemantic_GlobalColor, engine::ShaderValueType_V4F, 2)
        .uniform("projection_mx", engine::UniformSemantic_Projection, engine::ShaderValueType_M4F, 3)
        .uniform("diffuse_texture_is_valid", engine::UniformSemantic_DiffuseTextureIsValid,
                 engine::ShaderValueType_Bool, 4)
        .uniform("tint", engine::UniformSemantic_Constant, engine::ShaderValueType_V4F, 5)
        .uniform("weights", engine::UniformSemantic_Constant, engine::ShaderValueType_V4FArray, 6)
        .attribute(engine::AttributeSemantic_Position, 0)
        .attribute(engine::AttributeSemantic_Color, 1);
    MaterialRun run;
    run.material->addNamedConstant(OpenGLShaderMaterial::makeNamedConstant("tint", Color<float>{1, 2, 3, 4}));
    run.material->addNamedConstant(
        OpenGLShaderMaterial::makeNamedConstant("weights", engine::ShaderConstantArray{}));
    run.material->addRenderPass();
    ASSERT_TRUE(run.material->setPassDefaultProgram(0, program));
    EXPECT_TRUE(run.material->hasDependency(program));
    TableMesh mesh(11, VertexDescription::predefinedVertex());  // no colour
    run.add(mesh, 1.0F, 1);
    const Vector4<float> weights[2] = {{1, 1, 1, 1}, {2, 2, 2, 2}};
    run.add(mesh, 2.0F, 2).binding->setNamedConstant("weights", weights, 2);

    const auto commands = run.render();
    using V = std::vector<std::uint16_t>;
    // program change: use, defaults block (validity 0), projection from the camera; then per draw:
    // mvp, colour, validity, tint, weights (empty: default; two elements: inline), position, no colour.
    EXPECT_EQ(afterState(commands), (V{56, 41, 47, 42, 37,                  //
                                       44, 53, 47, 53, 43, 54, 55, 18, 19,  //
                                       44, 53, 47, 53, 52, 54, 55, 18, 19}));
    const auto array =
        std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.opcode == 52; });
    ASSERT_NE(array, commands.end());
    EXPECT_EQ(array->size, 16 + 2 * 16);
    const auto head = array->as<r::UniformVec4ArrayCommand>();
    EXPECT_EQ(head.count, 2U);
    EXPECT_EQ(head.external, 0U);
    float second[4];
    std::memcpy(second, array->bytes.data() + 32, sizeof second);
    EXPECT_EQ(second[0], 2.0F);
}

TEST(OpenGLShaderMaterial, AMaterialWithoutPassesRecordsOnlyItsStateAndHooks) {
    MaterialRun run;
    static int calls = 0;
    calls = 0;
    run.material->setPreRenderHook(
        [](OpenGLShaderMaterial&, RenderBatch&, const engine::ShaderRenderContext&) { ++calls; });
    run.material->setPostRenderHook(
        [](OpenGLShaderMaterial&, RenderBatch&, const engine::ShaderRenderContext&) { ++calls; });
    TableMesh mesh(1, VertexDescription::predefinedVertex());
    run.add(mesh, 0.0F, 0);
    EXPECT_TRUE(afterState(run.render()).empty());
    EXPECT_EQ(calls, 2);
}

// Which program each draw of a two-pass run used, and where programs changed.
TEST(OpenGLShaderMaterial, PassMajorRestartsTheProgramPerPassAndEntryMajorCarriesItOver) {
    auto program = std::make_shared<TableProgram>(5);
    program->attribute(engine::AttributeSemantic_Position, 0);
    TableMesh near(1, VertexDescription::predefinedVertex());
    TableMesh far(2, VertexDescription::predefinedVertex());
    auto build = [&](std::uint32_t blend) {
        engine::MaterialProperties properties;
        properties.blend_mode = blend;
        auto run = std::make_unique<MaterialRun>(properties);
        run->material->addRenderPass();
        run->material->addRenderPass();
        EXPECT_TRUE(run->material->setPassDefaultProgram(0, program));
        EXPECT_TRUE(run->material->setPassDefaultProgram(1, program));
        // Rejects mesh 1 in the second pass.
        run->material->getRenderPasses()[1].filter =
            [](OpenGLShaderMaterial&, const OpenGLShaderMaterial::RenderPass&,
               const RenderQueueEntry& entry) { return entry.order_key != 1; };
        run->add(near, 1.0F, 1);
        run->add(far, 9.0F, 2);
        return run;
    };
    RenderPassState back_to_front;
    back_to_front.sort_mode = RenderPassState::BackToFront;
    back_to_front.tie_break = 0;
    using V = std::vector<std::uint16_t>;

    // Opaque: pass-major, sorted far to near; each pass starts with a program change.
    auto opaque = build(0);
    EXPECT_EQ(afterState(opaque->render(back_to_front)),
              (V{56, 41, 42, 54, 18, 19, 54, 18, 19, 56, 41, 42, 54, 18, 19}));
    // Blended and depth sorted: entry-major in the given order, one program change for the run.
    auto blended = build(1);
    EXPECT_EQ(afterState(blended->render(back_to_front)),
              (V{56, 41, 42, 54, 18, 19, 54, 18, 19, 54, 18, 19}));
    const auto draws = commandsOf(blended->batch);
    std::vector<std::int32_t> order;
    for (const auto& command : draws) {
        if (command.opcode == 19) {
            order.push_back(command.as<r::DrawArraysCommand>().first);
        }
    }
    // Entry 1, then entry 2 in both passes (the second pass rejects entry 1).
    EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 2}));
}

TEST(OpenGLShaderMaterial, DepthOffsetProjectionsAreRecordedPerDrawAndStayFinite) {
    auto program = std::make_shared<TableProgram>(3);
    program
        ->uniform("model_view_projection_mx", engine::UniformSemantic_ModelViewProjection,
                  engine::ShaderValueType_M4F, 1)
        .uniform("projection_mx", engine::UniformSemantic_Projection, engine::ShaderValueType_M4F, 2)
        .uniform("inverse_projection_mx", engine::UniformSemantic_InverseProjection,
                 engine::ShaderValueType_M4F, 3);
    engine::MaterialProperties properties;
    properties.z_depth_offset = 0.5F;
    MaterialRun run(properties);
    run.material->addRenderPass();
    ASSERT_TRUE(run.material->setPassDefaultProgram(0, program));
    TableMesh mesh(1, VertexDescription::predefinedVertex());
    // View depths 0 and -0.5 zero the offset's denominator.
    for (const float z : {0.0F, -0.5F, -2.0F}) {
        run.add(mesh, -z, static_cast<std::int32_t>(run.entries.size())).model_view.m[11] = z;
    }
    RenderPassState pass;
    pass.sort_mode = RenderPassState::FrontToBack;
    for (int i = 0; i < 16; ++i) {
        pass.transforms.projection[i] = i % 5 == 0 ? 1.0F : 0.0F;
    }
    pass.transforms.projection[11] = -2.0F;
    const auto commands = run.render(pass);
    using V = std::vector<std::uint16_t>;
    // No op 37: both projections come with every draw.
    EXPECT_EQ(afterState(commands),
              (V{56, 41, 42, 44, 44, 44, 18, 19, 44, 44, 44, 18, 19, 44, 44, 44, 18, 19}));
    std::vector<float> element10;
    for (const auto& command : commands) {
        if (command.opcode == 44) {
            const auto matrix = command.as<r::UniformMatrix4Command>();
            for (const float value : matrix.matrix) {
                EXPECT_TRUE(std::isfinite(value));
            }
            if (matrix.location == 2) {
                element10.push_back(matrix.matrix[10]);
            }
        }
    }
    // Sorted front to back: z = 0 (depth 0), -0.5, -2. The guarded depths take the least offset
    // (4.8e-7, the offset's sign); z = -2 takes q = 0.5 / (-2 x -1.5) = 1/6.
    ASSERT_EQ(element10.size(), 3U);
    EXPECT_FLOAT_EQ(element10[0], 1.0F + 2.0F * 4.8e-7F);
    EXPECT_FLOAT_EQ(element10[1], 1.0F + 2.0F * 4.8e-7F);
    EXPECT_NEAR(element10[2], 1.0 + 2.0 / 6.0, 1e-6);
}

TEST(OpenGLShaderMaterial, SamplerConstantsBindOnlyTheTwoTextureUnits) {
    auto program = std::make_shared<TableProgram>(4);
    program->uniform("extra_texture", engine::UniformSemantic_Constant, engine::ShaderValueType_Sampler2D, 8);
    MaterialRun run;
    run.material->addNamedConstant(OpenGLShaderMaterial::makeNamedConstant("extra_texture", std::int32_t{1}));
    run.material->addRenderPass();
    ASSERT_TRUE(run.material->setPassDefaultProgram(0, program));
    TableMesh mesh(1, VertexDescription::predefinedVertex());
    run.add(mesh, 0.0F, 0);
    run.add(mesh, 0.0F, 1).binding->setNamedConstant("extra_texture", 2);
    run.add(mesh, 0.0F, 2).binding->setNamedConstant("extra_texture", -1);
    dbg::PrintCapture capture;
    const auto commands = run.render();
    using V = std::vector<std::uint16_t>;
    // Unit 1 (empty): select, unbind, sampler; units 2 and -1: nothing.
    EXPECT_EQ(afterState(commands), (V{56, 41, 42, 38, 40, 46, 18, 19, 18, 19, 18, 19}));
    const auto sampler =
        std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.opcode == 46; });
    EXPECT_EQ(sampler->as<r::UniformSamplerCommand>().unit, 1);
    EXPECT_EQ(capture.messages().size(), 1U);
}

TEST(OpenGLShaderMaterial, PassesPickProgramsByLayoutAndRememberTheChoice) {
    auto plain = std::make_shared<TableProgram>(1);
    auto coloured = std::make_shared<TableProgram>(2);
    auto fallback = std::make_shared<TableProgram>(3);
    MaterialRun run;
    run.material->addRenderPass();
    EXPECT_FALSE(run.material->setPassProgram(1, VertexDescription::predefinedVertex(), plain));
    ASSERT_TRUE(run.material->setPassProgram(0, VertexDescription::predefinedVertex(), plain));
    ASSERT_TRUE(run.material->setPassProgram(0, VertexDescription::predefinedVertexColor(), coloured));
    ASSERT_TRUE(run.material->setPassDefaultProgram(0, fallback));
    ASSERT_TRUE(run.material->setPassDefaultProgram(0, fallback));
    EXPECT_EQ(run.material->getDependencyCount(), 3U);
    auto& pass = run.material->getRenderPasses()[0];
    EXPECT_EQ(pass.programFor(VertexDescription::predefinedVertexColor()), coloured.get());
    const auto textured = VertexDescription::predefinedVertexTexCoords();
    OpenGLGPUProgramResource* const chosen = pass.programFor(textured);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(pass.programs.count(textured), 1U);
    EXPECT_EQ(pass.programFor(textured), chosen);

    auto copy = std::static_pointer_cast<OpenGLShaderMaterial>(run.material->clone());
    EXPECT_EQ(copy->getRenderPasses()[0].programs.size(), pass.programs.size());
    EXPECT_TRUE(copy->hasDependency(coloured));
    EXPECT_EQ(copy->getDependencyCount(), 3U);
}

// A variant that reads data the mesh lacks would draw with GL's constant attribute values: the
// scores ask how well the mesh serves each variant, not the other way round.
TEST(OpenGLShaderMaterial, AnUnlistedLayoutPicksTheVariantItsMeshServes) {
    auto coloured = std::make_shared<TableProgram>(1);
    auto plain = std::make_shared<TableProgram>(2);
    MaterialRun run;
    run.material->addRenderPass();
    ASSERT_TRUE(run.material->setPassProgram(
        0, VertexDescription::fromString("vertex<f32,3>|tex_coord<f32,2>|color<f32,4>"), coloured));
    ASSERT_TRUE(run.material->setPassProgram(0, VertexDescription::predefinedVertex(), plain));
    auto& pass = run.material->getRenderPasses()[0];
    EXPECT_EQ(pass.programFor(VertexDescription::predefinedVertexTexCoords()), plain.get());
    EXPECT_EQ(pass.programFor(VertexDescription::fromString("vertex<f32,3>|color<u8,4>|tex_coord<f32,2>")),
              coloured.get());
}

}  // namespace
