/*
 * Checks the command stream that a shader material records, without drawing anything. Fake
 * programs and meshes push commands carrying their own ids, a small harness turns meshes into
 * queue entries and renders them through one material, and the tests compare the resulting opcode
 * sequence and selected payloads. The cases cover uniform order, pass and entry ordering, depth
 * offsets, sampler units, program choice by vertex layout, and the merging of alike draws into one
 * stream. Expected sequences start after the material state, which a helper strips from the front.
 */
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
#include "tests/support/InstancedTexture.h"
#include "tests/support/RenderStream.h"

namespace {

using engine::OpenGLGPUProgramResource;
using engine::OpenGLShaderMaterial;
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
    // The bind function is handed to the base class as a pointer, so binding this program runs
    // bindIt below.
    explicit TableProgram(std::uint32_t id)
        : OpenGLGPUProgramResource(nullptr, engine::URI(), &bindIt), m_id(id) {}

    // Returns the program itself so that calls chain. The order of the calls is the order of the
    // table, and the tests expect uniform commands in that same order.
    TableProgram& uniform(const char* name, std::int32_t semantic, std::int32_t type, std::int32_t location) {
        UniformInfo info;
        info.name = name;
        // The hash has to be derived from the same name as the entry, since a constant is matched
        // to its uniform by what is entered here.
        info.name_hash = r::hashString(name);
        info.semantic = semantic;
        info.value_type = type;
        // The count is 1 for array types too; the number of elements recorded for an array comes
        // from the value set on the binding.
        info.element_count = 1;
        info.location = location;
        m_uniforms.push_back(info);
        return *this;
    }
    // Reports the program as linked although nothing is compiled, so the tests can use it without
    // a graphics context.
    [[nodiscard]] bool isLinked() const override { return true; }

    TableProgram& attribute(std::int32_t semantic, std::int32_t location) {
        m_attributes.push_back({semantic, engine::ShaderValueType_V4F, 1, location});
        return *this;
    }

private:
    // The downcast holds because only TableProgram passes this function to the base constructor.
    static void bindIt(const OpenGLGPUProgramResource& program, RenderBatch& batch) {
        r::UseProgramCommand use;
        use.program = static_cast<const TableProgram&>(program).m_id;
        (void)batch.push(use);
    }
    std::uint32_t m_id;
};

// Binding records op 18 with the mesh's id, drawing op 19 with it.
class TableMesh : public engine::MeshResource {
public:
    TableMesh(std::uint32_t id, const VertexDescription& layout) : m_id(id) { setVertexDescription(layout); }
    void bind(RenderBatch& batch) override {
        r::BindVertexBufferCommand command;
        command.buffer = m_id;
        (void)batch.push(command);
    }
    void draw(RenderBatch& batch) override {
        r::DrawArraysCommand command;
        // The mesh id travels in the command's first field, so a test can read the draw order back
        // from the recorded commands.
        command.first = static_cast<std::int32_t>(m_id);
        (void)batch.push(command);
    }
    [[nodiscard]] std::optional<engine::BoundingBox> getBounds() const override { return std::nullopt; }

private:
    std::uint32_t m_id;
};

// A unit quad (position and texture coordinate) that keeps its data for merged draws; it records
// op 18 and op 19 with its id when drawn on its own.
class QuadMesh final : public TableMesh {
public:
    explicit QuadMesh(std::uint32_t id) : TableMesh(id, VertexDescription::predefinedVertexTexCoords()) {
        // Four vertices of five floats each, x, y, z, u, v, running from top left down, across and
        // up. The two triangles 0 1 2 and 0 2 3 share the diagonal from vertex 0 to vertex 2.
        static constexpr float kVertices[] = {-0.5F, 0.5F,  0, 0, 1, -0.5F, -0.5F, 0, 0, 0,
                                              0.5F,  -0.5F, 0, 1, 0, 0.5F,  0.5F,  0, 1, 1};
        static constexpr std::uint16_t kIndices[] = {0, 1, 2, 0, 2, 3};
        // This call is what separates the quad from a plain TableMesh: without kept geometry a
        // mesh of the same layout is drawn on its own, as the end of the merging cases checks.
        keepMergeableGeometry(reinterpret_cast<const std::uint8_t*>(kVertices), sizeof kVertices,
                              reinterpret_cast<const std::uint8_t*>(kIndices), sizeof kIndices, 6, 2);
    }
};

// Holds one material with everything its queue entries point to. Entries store raw pointers to
// bindings owned by the vector here and to meshes owned by the test, so the meshes must outlive
// the last render.
struct MaterialRun {
    std::shared_ptr<OpenGLShaderMaterial> material;
    std::vector<std::shared_ptr<engine::MaterialBinding>> bindings;
    std::vector<RenderQueueEntry> entries;
    RenderBatch batch;

    explicit MaterialRun(const engine::MaterialProperties& properties = {})
        : material(std::make_shared<OpenGLShaderMaterial>(nullptr, properties)) {}

    // The returned reference is good only until the next add, because growing the vector may move
    // the entries. Use it at once, or go through entries afterwards.
    RenderQueueEntry& add(engine::MeshResource& mesh, float depth, std::int32_t order) {
        // Each entry gets a binding of its own, so a constant or texture set on one leaves the
        // others at the material's defaults.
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
        // The pointers are collected anew for each render, since entries may have moved after
        // earlier calls to add.
        std::vector<RenderQueueEntry*> pointers;
        for (auto& entry : entries) {
            pointers.push_back(&entry);
        }
        // The batch is not reset here. A second render on the same run appends to the first one's
        // commands unless the caller resets the batch before it.
        material->render(batch, pass, pointers);
        return commandsOf(batch);
    }
};

// The commands after the material state (ops 8-16) that start every run.
std::vector<std::uint16_t> afterState(const std::vector<kr::test::RecordedCommand>& commands) {
    std::vector<std::uint16_t> ops = opcodesOf(commands);
    std::size_t first = 0;
    // Only the leading run of state ops is dropped. A state op recorded later, between draws,
    // stays in the result and makes the comparison fail.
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
    // Constants are found by name, so these names must equal those in the program's table. An
    // empty array is a legal default and is recorded as op 43 instead of op 52.
    run.material->addNamedConstant(OpenGLShaderMaterial::makeNamedConstant("tint", Color<float>{1, 2, 3, 4}));
    run.material->addNamedConstant(
        OpenGLShaderMaterial::makeNamedConstant("weights", engine::ShaderConstantArray{}));
    run.material->addRenderPass();
    ASSERT_TRUE(run.material->setPassDefaultProgram(0, program));
    EXPECT_TRUE(run.material->hasDependency(program));
    TableMesh mesh(11, VertexDescription::predefinedVertex());  // no colour
    run.add(mesh, 1.0F, 1);
    const Vector4<float> weights[2] = {{1, 1, 1, 1}, {2, 2, 2, 2}};
    // Only the second entry overrides the array. The first falls back to the material's empty
    // default, so the two draws differ in one opcode.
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
    // A header of 16 bytes is followed by two vectors of four floats, 16 bytes each, which gives
    // 48 in all.
    EXPECT_EQ(array->size, 16 + 2 * 16);
    const auto head = array->as<r::UniformVec4ArrayCommand>();
    EXPECT_EQ(head.count, 2U);
    // Zero here goes with the values lying inside the command itself, right after the header.
    EXPECT_EQ(head.external, 0U);
    float second[4];
    // Offset 32 skips the 16-byte header and the first element, so the copy starts at the second
    // vector, whose components are all 2.
    std::memcpy(second, array->bytes.data() + 32, sizeof second);
    EXPECT_EQ(second[0], 2.0F);
}

TEST(OpenGLShaderMaterial, AMaterialWithoutPassesRecordsOnlyItsStateAndHooks) {
    MaterialRun run;
    // A static counter can be used by the lambdas without a capture. It is set back to zero
    // because a static keeps its value when the test is repeated in one process.
    static int calls = 0;
    calls = 0;
    run.material->setPreRenderHook(
        [](OpenGLShaderMaterial&, RenderBatch&, const engine::ShaderRenderContext&) { ++calls; });
    run.material->setPostRenderHook(
        [](OpenGLShaderMaterial&, RenderBatch&, const engine::ShaderRenderContext&) { ++calls; });
    TableMesh mesh(1, VertexDescription::predefinedVertex());
    run.add(mesh, 0.0F, 0);
    EXPECT_TRUE(afterState(run.render()).empty());
    // Both hooks raise the same counter, so one call before and one after the render give 2, even
    // though no pass exists.
    EXPECT_EQ(calls, 2);
}

// Which program each draw of a two-pass run used, and where programs changed.
TEST(OpenGLShaderMaterial, PassMajorRestartsTheProgramPerPassAndEntryMajorCarriesItOver) {
    // Both passes share this one program, so a second op 56 in a run comes from the start of a new
    // pass and not from a different program.
    auto program = std::make_shared<TableProgram>(5);
    program->attribute(engine::AttributeSemantic_Position, 0);
    TableMesh near(1, VertexDescription::predefinedVertex());
    TableMesh far(2, VertexDescription::predefinedVertex());
    // The blend mode is the only difference between the runs built here; together with the sort
    // state it decides whether passes or entries form the outer loop.
    auto build = [&](std::int32_t blend) {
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
    // A tie break of 0 is part of what selects entry-major order for blended materials. The
    // merging test sets 1 to get pass-major order with the same sort mode.
    back_to_front.tie_break = 0;
    using V = std::vector<std::uint16_t>;

    // Opaque: pass-major, sorted far to near; each pass starts with a program change.
    auto opaque = build(0);
    // The first pass draws mesh 2 and then mesh 1. The second starts with its own program change
    // and draws mesh 2 alone, because its filter turns mesh 1 away.
    EXPECT_EQ(afterState(opaque->render(back_to_front)),
              (V{56, 41, 42, 54, 18, 19, 54, 18, 19, 56, 41, 42, 54, 18, 19}));
    // Blended and depth sorted: entry-major in the given order, one program change for the run.
    auto blended = build(1);
    // The near mesh comes first although the sort mode is back to front: entry-major rendering
    // trusts the order of the list it is given and does not sort it again.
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
        // Element 11 is the translation along z, so it sets the view depth of the draw. The sort
        // depth is its negative, which makes 0, 0.5 and 2 for the three entries.
        run.add(mesh, -z, static_cast<std::int32_t>(run.entries.size())).model_view.m[11] = z;
    }
    RenderPassState pass;
    pass.sort_mode = RenderPassState::FrontToBack;
    // Every fifth element is on the diagonal, so this fills in an identity matrix. Element 11 is
    // then changed to give the depth offset something to scale.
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
            // The inverse is checked along with the others, since a zero denominator in the offset
            // would spread infinities or NaNs into it as well.
            for (const float value : matrix.matrix) {
                EXPECT_TRUE(std::isfinite(value));
            }
            // Location 2 is the forward projection. Its element 10 should be 1 - (-2) x q, where q
            // is the offset term of that draw.
            if (matrix.location == 2) {
                element10.push_back(matrix.matrix[10]);
            }
        }
    }
    // Sorted front to back: z = 0 (depth 0), -0.5, -2. The guarded depths take the least offset
    // (4.8e-7, the offset's sign); z = -2 takes q = 0.5 / (-2 x -1.5) = 1/6.
    ASSERT_EQ(element10.size(), 3U);
    // The least offset still shows in single precision: 2 x 4.8e-7 is about eight float steps
    // above 1, while this comparison tolerates four. A result of exactly 1 would therefore fail.
    EXPECT_FLOAT_EQ(element10[0], 1.0F + 2.0F * 4.8e-7F);
    EXPECT_FLOAT_EQ(element10[1], 1.0F + 2.0F * 4.8e-7F);
    EXPECT_NEAR(element10[2], 1.0 + 2.0 / 6.0, 1e-6);
}

TEST(OpenGLShaderMaterial, SamplerConstantsBindOnlyTheTwoTextureUnits) {
    auto program = std::make_shared<TableProgram>(4);
    program->uniform("extra_texture", engine::UniformSemantic_Constant, engine::ShaderValueType_Sampler2D, 8);
    MaterialRun run;
    // For a sampler the constant's integer is the texture unit to use, not a texture. Valid units
    // are 0 and 1.
    run.material->addNamedConstant(OpenGLShaderMaterial::makeNamedConstant("extra_texture", std::int32_t{1}));
    run.material->addRenderPass();
    ASSERT_TRUE(run.material->setPassDefaultProgram(0, program));
    TableMesh mesh(1, VertexDescription::predefinedVertex());
    run.add(mesh, 0.0F, 0);
    // The two overrides lie just outside the range on either side, 2 above and -1 below. Their
    // draws must still be recorded, only without sampler commands.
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
    // Two draws name an invalid unit, but a single message is expected for the whole render.
    EXPECT_EQ(capture.messages().size(), 1U);
}

TEST(OpenGLShaderMaterial, PassesPickProgramsByLayoutAndRememberTheChoice) {
    auto plain = std::make_shared<TableProgram>(1);
    auto coloured = std::make_shared<TableProgram>(2);
    auto fallback = std::make_shared<TableProgram>(3);
    MaterialRun run;
    run.material->addRenderPass();
    // Only pass 0 exists at this point, so index 1 is refused and must not add a dependency.
    EXPECT_FALSE(run.material->setPassProgram(1, VertexDescription::predefinedVertex(), plain));
    ASSERT_TRUE(run.material->setPassProgram(0, VertexDescription::predefinedVertex(), plain));
    ASSERT_TRUE(run.material->setPassProgram(0, VertexDescription::predefinedVertexColor(), coloured));
    ASSERT_TRUE(run.material->setPassDefaultProgram(0, fallback));
    // Setting the same program again must not count it twice: the three different programs give
    // three dependencies.
    ASSERT_TRUE(run.material->setPassDefaultProgram(0, fallback));
    EXPECT_EQ(run.material->getDependencyCount(), 3U);
    auto& pass = run.material->getRenderPasses()[0];
    EXPECT_EQ(pass.programFor(VertexDescription::predefinedVertexColor()), coloured.get());
    const auto textured = VertexDescription::predefinedVertexTexCoords();
    OpenGLGPUProgramResource* const chosen = pass.programFor(textured);
    ASSERT_NE(chosen, nullptr);
    // The layout was not listed, so the lookup picks a program and stores the choice under that
    // layout. Later lookups then find it directly, and the table grows by the lookup itself.
    EXPECT_EQ(pass.programs.count(textured), 1U);
    EXPECT_EQ(pass.programFor(textured), chosen);

    auto copy = std::static_pointer_cast<OpenGLShaderMaterial>(run.material->clone());
    // The clone takes over the whole table, including the choice remembered a moment ago, and its
    // own dependencies on the same shared programs.
    EXPECT_EQ(copy->getRenderPasses()[0].programs.size(), pass.programs.size());
    EXPECT_TRUE(copy->hasDependency(coloured));
    EXPECT_EQ(copy->getDependencyCount(), 3U);
}

// The programs of a merging pass: textured ones for the quad's own layout, untextured ones for
// merged vertices (position and colour), with or without a colour attribute.
struct MergingPrograms {
    std::shared_ptr<TableProgram> quad = std::make_shared<TableProgram>(7);
    std::shared_ptr<TableProgram> merged = std::make_shared<TableProgram>(8);

    // Both programs have the same uniforms and differ in id and attributes, so the recorded id
    // tells whether the quad's program or the one for merged vertices was used.
    explicit MergingPrograms(bool vertexColors) {
        for (TableProgram* program : {quad.get(), merged.get()}) {
            program
                ->uniform("model_view_projection_mx", engine::UniformSemantic_ModelViewProjection,
                          engine::ShaderValueType_M4F, 1)
                .uniform("global_color", engine::UniformSemantic_GlobalColor, engine::ShaderValueType_V4F, 2)
                .uniform("model_view_mx", engine::UniformSemantic_ModelView, engine::ShaderValueType_M4F, 3)
                .uniform("tint", engine::UniformSemantic_Constant, engine::ShaderValueType_V4F, 4)
                .attribute(engine::AttributeSemantic_Position, 0);
        }
        quad->attribute(engine::AttributeSemantic_TexCoord0, 2);
        // Without this attribute a merged draw has no way to carry a colour per vertex, so only
        // entries of equal colour can share it.
        if (vertexColors) {
            merged->attribute(engine::AttributeSemantic_Color, 1);
        }
    }
    // The pass must be added before programs are set on index 0. A failed assertion leaves only
    // this function, before merging is switched on, and the calling test carries on.
    void enter(OpenGLShaderMaterial& material) const {
        material.addNamedConstant(OpenGLShaderMaterial::makeNamedConstant("tint", Color<float>{1, 1, 1, 1}));
        material.addRenderPass();
        ASSERT_TRUE(material.setPassProgram(0, VertexDescription::predefinedVertexTexCoords(), quad));
        // This is the layout of merged vertices: three floats of position and four of colour, 28
        // bytes in all. Texture coordinates are not part of it.
        ASSERT_TRUE(
            material.setPassProgram(0, VertexDescription::fromString("vertex<f32,3>|color<f32,4>"), merged));
        material.getRenderPasses()[0].merge_draws = true;
    }
};

// Translations and scales of powers of two, so that the moved corners are exact.
engine::Matrix4 placed(float x, float y, float z, float sx, float sy) {
    // The scaling is applied first and the translation second. A corner at x = -0.5 with scale 2
    // and offset 10 lands at -1 + 10 = 9.
    return engine::Matrix4::translation(x, y, z) * engine::Matrix4::scaling(sx, sy, 1.0F);
}

TEST(OpenGLShaderMaterial, AlikeEntriesDrawAsOneStreamOfMovedColouredVertices) {
    const MergingPrograms programs(true);
    engine::MaterialProperties properties;
    properties.blend_mode = 1;
    MaterialRun run(properties);
    programs.enter(*run.material);
    QuadMesh first(1);
    QuadMesh second(2);  // another mesh of the same layout merges too
    run.add(first, 9.0F, 1).model_view = placed(10, 20, -1, 2, 4);
    run.entries.back().color = {1, 0.5F, 0.25F, 0.5F};
    run.add(second, 5.0F, 2).model_view = placed(-8, 0, -2, 0.5F, 1);
    run.entries.back().color = {0, 1, 0, 0.75F};
    RenderPassState pass;
    pass.sort_mode = RenderPassState::BackToFront;
    for (int i = 0; i < 16; ++i) {
        // Sixteen different values make the comparison with the recorded matrix strict: a
        // transposed matrix or one multiplied by a model transform would not match.
        pass.transforms.projection[i] = static_cast<float>(i + 1);
    }
    for (const bool entryMajor : {false, true}) {
        SCOPED_TRACE(entryMajor ? "entry-major" : "pass-major");
        // With a single pass, and entries already listed far to near, both loop orders must record
        // the same commands, so one set of expectations serves both.
        pass.tie_break = entryMajor ? 0 : 1;
        // Clears the commands and stream data of the previous round. The positions counted from
        // the end below would still fit without it, but the full opcode list would not.
        run.batch.reset();
        const auto commands = run.render(pass);
        using V = std::vector<std::uint16_t>;
        // The merged program's change, then its uniforms: mvp, colour, model-view, tint; then
        // position and colour from the stream.
        EXPECT_EQ(afterState(commands), (V{56, 41, 42, 44, 53, 44, 53, 54, 54, 57}));
        // The sequence after the state has ten commands, so counting back ten reaches the program
        // change, and the offsets 7, 6 and 5 reach the first three uniforms.
        EXPECT_EQ(commands[commands.size() - 10].as<r::UseProgramCommand>().program, 8U);
        const auto mvp = commands[commands.size() - 7].as<r::UniformMatrix4Command>();
        // The vertices are already moved into view space, so the projection alone remains as the
        // combined matrix. For the same reason the model-view is the identity and the global
        // colour is white.
        EXPECT_TRUE(std::equal(std::begin(mvp.matrix), std::end(mvp.matrix), pass.transforms.projection));
        const auto color = commands[commands.size() - 6].as<r::UniformVec4Command>();
        EXPECT_EQ(std::vector<float>(std::begin(color.values), std::end(color.values)),
                  (std::vector<float>{1, 1, 1, 1}));
        const auto modelView = commands[commands.size() - 5].as<r::UniformMatrix4Command>();
        EXPECT_TRUE(
            std::equal(std::begin(modelView.matrix), std::end(modelView.matrix), engine::Matrix4().m));
        const auto position = commands[commands.size() - 3].as<r::SetVertexAttributeCommand>();
        EXPECT_EQ(position.packed, r::SetVertexAttributeCommand::pack(3, 28, 0, 6, false));
        const auto colors = commands[commands.size() - 2].as<r::SetVertexAttributeCommand>();
        EXPECT_EQ(colors.index, 1U);
        // Colour starts 12 bytes into each vertex, after three floats of position, and has four
        // components.
        EXPECT_EQ(colors.packed, r::SetVertexAttributeCommand::pack(4, 28, 12, 6, false));

        const auto draw = commands.back().as<r::DrawStreamedCommand>();
        EXPECT_EQ(draw.primitive, 5U);
        // Two quads of four vertices each, at 28 bytes per vertex, take 224 bytes.
        EXPECT_EQ(draw.vertex_bytes, 8U * 28U);
        EXPECT_EQ(draw.index_count, 12U);
        std::vector<float> vertices(8 * 7);
        std::memcpy(vertices.data(), run.batch.streamData(RenderBatch::Stream::Vertices) + draw.vertex_offset,
                    draw.vertex_bytes);
        // Far first (depth 9): corners (+-0.5 x 2 + 10, +-0.5 x 4 + 20, -1), then (+-0.25 - 8, +-0.5, -2).
        EXPECT_EQ(vertices,
                  (std::vector<float>{
                      9,      22,    -1, 1, 0.5F, 0.25F, 0.5F,  9,      18,    -1, 1, 0.5F, 0.25F, 0.5F,
                      11,     18,    -1, 1, 0.5F, 0.25F, 0.5F,  11,     22,    -1, 1, 0.5F, 0.25F, 0.5F,
                      -8.25F, 0.5F,  -2, 0, 1,    0,     0.75F, -8.25F, -0.5F, -2, 0, 1,    0,     0.75F,
                      -7.75F, -0.5F, -2, 0, 1,    0,     0.75F, -7.75F, 0.5F,  -2, 0, 1,    0,     0.75F,
                  }));
        std::vector<std::uint16_t> indices(12);
        std::memcpy(indices.data(), run.batch.streamData(RenderBatch::Stream::Indices) + draw.index_offset,
                    sizeof(std::uint16_t) * 12);
        // The second quad's indices are shifted by the four vertices ahead of it, so its 0 1 2 0 2
        // 3 becomes 4 5 6 4 6 7.
        EXPECT_EQ(indices, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    }
}

// Draws that would not come out the same merged keep their own uniforms and draw calls.
TEST(OpenGLShaderMaterial, EntriesThatCannotMergeDrawOneByOne) {
    // One change applied to three otherwise alike entries, with the number of streamed and single
    // draws it should lead to. The change is a plain function pointer, so its lambdas cannot
    // capture anything.
    struct Case {
        const char* what;
        bool vertex_colors;
        void (*change)(MaterialRun& run, OpenGLShaderMaterial::RenderPass& pass);
        int streamed;  // op 57
        int single;    // op 19
    };
    const std::vector<Case> cases = {
        {"alike entries", true, [](MaterialRun&, OpenGLShaderMaterial::RenderPass&) {}, 1, 0},
        {"a pass of custom shaders, which does not say it merges", true,
         [](MaterialRun&, OpenGLShaderMaterial::RenderPass& pass) { pass.merge_draws = false; }, 0, 3},
        {"another texture in the middle", true,
         [](MaterialRun& run, OpenGLShaderMaterial::RenderPass&) {
             // The odd entry separates the other two. They are alike but not neighbours, and
             // merging them would change the draw order, so all three draw singly.
             run.entries[1].binding->setTexture(0, std::make_shared<kr::test::InstancedTexture>());
         },
         0, 3},
        {"another constant value at the end", true,
         [](MaterialRun& run, OpenGLShaderMaterial::RenderPass&) {
             // The first two entries still merge. The one left over is drawn as a single, not as a
             // stream of one.
             run.entries[2].binding->setNamedConstant("tint", Color<float>{0, 0, 0, 1});
         },
         1, 1},
        {"a filter hook", true,
         [](MaterialRun&, OpenGLShaderMaterial::RenderPass& pass) {
             pass.filter = [](OpenGLShaderMaterial&, const OpenGLShaderMaterial::RenderPass&,
                              const RenderQueueEntry&) { return true; };
         },
         0, 3},
        {"a pre-draw hook", true,
         [](MaterialRun&, OpenGLShaderMaterial::RenderPass& pass) {
             pass.pre_draw = [](OpenGLShaderMaterial&, const OpenGLShaderMaterial::RenderPass&,
                                RenderQueueEntry&, RenderBatch&, const engine::ShaderRenderContext&) {};
         },
         0, 3},
        {"a depth offset, which differs per draw", true,
         [](MaterialRun& run, OpenGLShaderMaterial::RenderPass&) {
             // The offset is set after the bindings were made and still takes effect, because the
             // material's properties are read when it renders.
             run.material->properties.z_depth_offset = 1;
         },
         0, 3},
        {"a projective matrix", true,
         [](MaterialRun& run, OpenGLShaderMaterial::RenderPass&) { run.entries[0].model_view.m[14] = 1; }, 1,
         1},
        {"colours without a colour attribute", false,
         [](MaterialRun& run, OpenGLShaderMaterial::RenderPass&) {
             // The two white entries can share the global colour uniform, but the red one needs a
             // value of its own and the merged program has no attribute to hold it.
             run.entries[2].color = {1, 0, 0, 1};
         },
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MergingPrograms programs(c.vertex_colors);
        MaterialRun run;
        programs.enter(*run.material);
        QuadMesh mesh(1);
        for (int i = 0; i < 3; ++i) {
            // The entries differ in position from the start, since a different transform alone
            // must not prevent merging.
            run.add(mesh, 0.0F, i).model_view = placed(static_cast<float>(i), 0, 0, 1, 1);
        }
        // Applied after the entries and the pass exist and before rendering, so a case may alter
        // either of them.
        c.change(run, run.material->getRenderPasses()[0]);
        const auto ops = opcodesOf(run.render());
        EXPECT_EQ(std::count(ops.begin(), ops.end(), 57), c.streamed);
        EXPECT_EQ(std::count(ops.begin(), ops.end(), 19), c.single);
    }

    // A mesh that keeps no merged geometry draws on its own.
    const MergingPrograms programs(true);
    MaterialRun run;
    programs.enter(*run.material);
    // The layout equals the quad's, so the kept geometry is the only thing that sets this mesh
    // apart.
    TableMesh table(3, VertexDescription::predefinedVertexTexCoords());
    run.add(table, 0.0F, 0);
    run.add(table, 0.0F, 1);
    const auto ops = opcodesOf(run.render());
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 57), 0);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 19), 2);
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
    // The mesh has position and texture coordinates. The first variant shares both but also reads
    // a colour the mesh lacks, so the variant that needs position alone wins despite the smaller
    // overlap.
    EXPECT_EQ(pass.programFor(VertexDescription::predefinedVertexTexCoords()), plain.get());
    // Here the mesh serves all three inputs of the first variant. Neither the other order of the
    // attributes nor the byte-sized colour stands in the way.
    EXPECT_EQ(pass.programFor(VertexDescription::fromString("vertex<f32,3>|color<u8,4>|tex_coord<f32,2>")),
              coloured.get());
}

}  // namespace
