/*
 * Records runs of a fixed-function material into a RenderBatch and compares the commands, written
 * out as text, with expected lines. MaterialRun owns the material, bindings, entries and batch of
 * one run; its add method queues an entry and its render method sorts, records and describes them.
 * The position at which an entry was added is stored in the red part of its colour, from which
 * drawOrder recovers the drawing order. Other tests look at texture state that is sent just once,
 * at the begin and end hooks, and at entries with a foreign binding.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/FixedFunctionCommands.h"
#include "engine/renderer/OpenGLFixedFunctionMaterial.h"
#include "engine/renderer/OpenGLFixedFunctionMaterialBinding.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/NullMaterialBinding.h"
#include "tests/support/FixedFunctionFixtures.h"

namespace {

using engine::Matrix4;
using engine::OpenGLFixedFunctionMaterial;
using engine::VertexDescription;
using engine::renderer::RenderBatch;
using engine::renderer::RenderPassState;
using engine::renderer::RenderQueueEntry;
using kr::test::commandsOf;
using kr::test::describeAll;
using kr::test::IdMesh;
using Lines = std::vector<std::string>;
namespace r = engine::renderer;

// One matrix serves all entries. It is also given to describeAll, so a load of it reads as "mv M"
// in the expected lines.
const Matrix4 kModelView = Matrix4::translation(1.0F, 2.0F, -5.0F);

struct MaterialRun {
    std::shared_ptr<OpenGLFixedFunctionMaterial> material;
    // Owns the bindings, since the queue entries hold plain pointers to them.
    std::vector<std::shared_ptr<engine::MaterialBinding>> bindings;
    std::vector<RenderQueueEntry> entries;
    RenderBatch batch;

    // The material has to be owned by a shared pointer, because createBinding returns nothing for
    // one that is not.
    explicit MaterialRun(const engine::MaterialProperties& properties = {})
        : material(std::make_shared<OpenGLFixedFunctionMaterial>(nullptr, properties)) {}

    // Queues one entry; depth and actor are sort keys. The returned reference stays valid when the
    // vector grows, as it refers to the binding and not to the pointer stored in the vector.
    engine::MaterialBinding& add(engine::MeshResource& mesh, float depth, std::int32_t actor,
                                 std::shared_ptr<engine::TextureResource> texture = nullptr) {
        bindings.push_back(material->createBinding());
        // Set even when null: an entry without a texture is recorded as "units off".
        bindings.back()->setTexture(0, std::move(texture));
        RenderQueueEntry entry;
        entry.binding = bindings.back().get();
        entry.material = material.get();
        entry.mesh = &mesh;
        entry.sort_depth = depth;
        entry.order_key = actor;
        entry.model_view = kModelView;
        // The size is read before the push, so the first entry gets red 0, the second red 1, and
        // so on.
        entry.color = {static_cast<float>(entries.size()), 0.5F, 0.25F, 1.0F};
        entries.push_back(entry);
        return *bindings.back();
    }
    // Everything recorded after the material state (ops 8, 9, 14-16 of the properties).
    Lines render(const RenderPassState& pass = {}) {
        // The pointers are gathered here and not in add, because a later push_back could move the
        // entries.
        std::vector<RenderQueueEntry*> pointers;
        for (auto& entry : entries) {
            pointers.push_back(&entry);
        }
        material->render(batch, pass, pointers);
        Lines lines = describeAll(commandsOf(batch), kModelView);
        std::size_t first = 0;
        // Skips the material state by looking for the first line that starts with the fog switch;
        // rfind at position 0 is a prefix test. Without such a line the result is empty.
        while (first < lines.size() && lines[first].rfind("disable 8", 0) != 0 &&
               lines[first].rfind("enable 8", 0) != 0) {
            ++first;
        }
        return {lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end()};
    }
};

// The order the entries were drawn in, by the red component the test gave each entry's colour.
std::vector<int> drawOrder(const Lines& lines) {
    std::vector<int> order;
    for (const std::string& line : lines) {
        if (line.rfind("color ", 0) == 0) {
            // Cuts off "color " and lets stoi stop at the next space, so "color 1 0.5 0.25 1"
            // gives 1.
            order.push_back(std::stoi(line.substr(6)));
        }
    }
    return order;
}

TEST(OpenGLFixedFunctionMaterial, RunRecordsFogDepthOffsetAndEachEntry) {
    kr::test::NamedTextures textures;
    IdMesh mesh(7, VertexDescription::predefinedVertexTexCoords());
    {
        // An untextured entry followed by a textured one shows both ways of setting up the units.
        // The mesh's id, 7, comes back in the vbuf and draw lines.
        MaterialRun run;
        run.add(mesh, 1.0F, 1);
        run.add(mesh, 2.0F, 2, textures.make());
        EXPECT_EQ(run.render(),
                  (Lines{"disable 8", "offset 0 0",
                         // no texture: every unit off
                         "mv M", "color 0 0.5 0.25 1", "units off", "layout 20", "vbuf 7", "draw 7",
                         // texture 1, with the modes its GL texture does not have yet
                         "mv M", "color 1 0.5 0.25 1", "units reset", "bind 1", "wrap 1", "filter 1",
                         "layout 20", "vbuf 7", "draw 7"}));
    }
    {
        engine::MaterialProperties properties;
        // The offset reaches the batch as "offset 1 -0.25", against "offset 0 0" for the default
        // properties above.
        properties.z_depth_offset = -0.25F;
        MaterialRun run(properties);
        run.material->setFog(true);
        run.add(mesh, 1.0F, 1);
        const Lines lines = run.render();
        EXPECT_EQ(Lines(lines.begin(), lines.begin() + 2), (Lines{"enable 8", "offset 1 -0.25"}));
        // A clone keeps fog, functions and constants, and draws the same.
        const auto copy = std::static_pointer_cast<OpenGLFixedFunctionMaterial>(run.material->clone());
        EXPECT_TRUE(copy->getFog());
        EXPECT_EQ(copy->properties, run.material->properties);
        EXPECT_EQ(copy->getEntryFunction(), run.material->getEntryFunction());
        // A binding can be had from the copy, which shows that clone returns a material owned by a
        // shared pointer of its own.
        EXPECT_TRUE(copy->createBinding());
    }
}

TEST(OpenGLFixedFunctionMaterial, SortsByDepthThenTextureMeshAndActor) {
    kr::test::NamedTextures textures;
    // Textures are numbered upwards as they are made, so the one made first sorts first.
    const auto low = textures.make();
    const auto high = textures.make();
    IdMesh a(1, VertexDescription::predefinedVertexTexCoords());
    IdMesh b(2, VertexDescription::predefinedVertexTexCoords());
    // Meshes of equal depth and texture are ordered by address, which the test cannot choose. It
    // therefore picks the names after the fact; std::less gives a total order even for unrelated
    // objects, where a plain comparison need not.
    IdMesh* const first_mesh = std::less<>()(&a, &b) ? &a : &b;
    IdMesh* const second_mesh = first_mesh == &a ? &b : &a;
    // Depth 1 puts entry 4 first; among the others the low texture goes before the high one, the
    // first mesh before the second and actor 3 before 9, giving 3, 2, 1, 0. Back to front turns
    // round the depth alone, so entry 4 moves to the end and the ties keep their order. A mode
    // that is none of the three, here 7, leaves the entries as added.
    struct Case {
        std::uint32_t mode;
        std::vector<int> expected;
    };
    // Entries: 0 depth 5 high tex; 1 depth 5 low tex second mesh actor 9; 2 depth 5 low tex first mesh
    // actor 9; 3 depth 5 low tex first mesh actor 3; 4 depth 1 no texture.
    const Case cases[] = {
        {RenderPassState::GroupedByMaterial, {4, 3, 2, 1, 0}},
        {RenderPassState::FrontToBack, {4, 3, 2, 1, 0}},
        {RenderPassState::BackToFront, {3, 2, 1, 0, 4}},
        {7, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // Each mode gets a fresh run, because entries and recorded commands would otherwise pile
        // up in the same object.
        MaterialRun run;
        run.add(*first_mesh, 5.0F, 1, high);
        run.add(*second_mesh, 5.0F, 9, low);
        run.add(*first_mesh, 5.0F, 9, low);
        run.add(*first_mesh, 5.0F, 3, low);
        run.add(*first_mesh, 1.0F, 4);
        RenderPassState pass;
        pass.sort_mode = c.mode;
        EXPECT_EQ(drawOrder(run.render(pass)), c.expected) << "mode " << c.mode;
    }
}

TEST(OpenGLFixedFunctionMaterial, TextureModesAreSentOnceAndMatricesWithTheBind) {
    kr::test::NamedTextures textures;
    IdMesh mesh(3, VertexDescription::predefinedVertexTexCoords());
    const auto plain = textures.make();
    const auto moved = textures.make(Matrix4::translation(0.5F, 0.25F, 0.0F));
    MaterialRun run;
    // With equal depths and one mesh, texture and then actor decide, which keeps the entries in
    // the order added. The first bind of a texture sends its wrap and filter; the second bind of
    // texture 1 sends neither.
    run.add(mesh, 1.0F, 1, plain);
    run.add(mesh, 1.0F, 2, plain);
    run.add(mesh, 1.0F, 3, moved);
    auto own = moved->clone();
    // Changes the clone alone, so entry 3 still asks for wrap 1. The filter of texture 2 is
    // already right by entry 4, which leaves just the wrap to send again.
    own->setWrap(0);
    run.add(mesh, 1.0F, 4, own);
    Lines binds;
    for (const std::string& line : run.render()) {
        if (line.rfind("bind", 0) == 0 || line.rfind("wrap", 0) == 0 || line.rfind("filter", 0) == 0) {
            binds.push_back(line);
        }
    }
    // Entry 4 holds its own instance of texture 2, which asks to clamp.
    EXPECT_EQ(binds, (Lines{"bind 1", "wrap 1", "filter 1", "bind 1", "bind 2 (0.5,0.25,0)", "wrap 1",
                            "filter 1", "bind 2 (0.5,0.25,0)", "wrap 0"}));
}

TEST(OpenGLFixedFunctionMaterial, HooksRunAroundTheEntriesAndForeignBindingsAreSkipped) {
    IdMesh mesh(3, VertexDescription::predefinedVertex());
    MaterialRun run;
    run.material->setBeginFunction([](RenderBatch& batch, engine::FixedFunctionDrawContext& context) {
        r::LineWidthCommand command;
        // The width is 2 only if the hook was handed the pass, so "linewidth 2" in the output
        // proves that too.
        command.width = context.pass != nullptr ? 2.0F : 0.0F;
        (void)batch.push(command);
    });
    // Produces the last "units off" of the expected lines; the earlier one comes from the
    // untextured entry.
    run.material->setEndFunction([](RenderBatch& batch, engine::FixedFunctionDrawContext& /*context*/) {
        (void)batch.push(r::DisableAllTextureUnitsCommand{});
    });
    run.add(mesh, 1.0F, 1);
    run.add(mesh, 1.0F, 2);
    // A binding of another material kind cannot feed this one's functions.
    auto other = std::make_shared<engine::NullMaterialBinding>();
    // Swapped in after add, which would have made a proper binding. The entry does not own it, so
    // the local pointer has to outlive the render.
    run.entries[1].binding = other.get();
    dbg::PrintCapture capture;
    // The hooks enclose the entries, after the fog and offset lines. The skipped entry leaves no
    // command at all, not even its matrix, and does not stop the run.
    EXPECT_EQ(run.render(), (Lines{"disable 8", "offset 0 0", "linewidth 2", "mv M", "color 0 0.5 0.25 1",
                                   "units off", "layout 12", "vbuf 3", "draw 3", "units off"}));
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{
                                      "OpenGLFixedFunctionMaterial::render - WARNING - an entry of '' has no "
                                      "fixed-function binding; it is not drawn"}));

    // A material outside a shared pointer cannot hand out bindings that keep it alive.
    OpenGLFixedFunctionMaterial loose(nullptr, {});
    EXPECT_FALSE(loose.createBinding());
}

}  // namespace
