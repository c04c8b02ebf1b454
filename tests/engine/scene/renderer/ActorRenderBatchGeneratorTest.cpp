/*
 * Checks how an actor tree seen through a camera becomes a render batch, first at the level of
 * recorded commands and then at the level of pixels. The command tests spawn actors and cameras,
 * run the generator into a batch, decode the batch into opcodes and look up the kept entries by
 * actor label. The pixel tests execute the batch with the ES 2.0 renderer in a headless GL context
 * and compare the framebuffer with an image that a numpy script composites on its own from the
 * same sprite list. The generator's entries describe its latest pass only, so a test reads them
 * before it generates again.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/math/Frustum.h"
#include "engine/renderer/OpenGLES20Commands.h"
#include "engine/renderer/OpenGLES20GPUProgram.h"
#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLGPUProgramOptions.h"
#include "engine/renderer/OpenGLShader.h"
#include "engine/renderer/OpenGLShaderMaterial.h"
#include "engine/renderer/OpenGLShaderOptions.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/renderer/ShaderSemantics.h"
#include "engine/resources/Material.h"
#include "engine/resources/NullMaterialBinding.h"
#include "engine/resources/Resources.h"
#include "engine/resources/StaticMeshResource.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/RenderListFilter.h"
#include "engine/scene/SpriteActor.h"
#include "engine/scene/renderer/ActorRenderBatchGenerator.h"
#include "os/display/Pixels.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Python.h"
#include "tests/support/RenderStream.h"
#include "tests/support/TempDir.h"

namespace {

using engine::ActorBase;
using engine::Matrix4;
using engine::renderer::RenderBatch;
using Generator = engine::renderer::ActorRenderBatchGenerator;
using Entry = engine::renderer::RenderQueueEntry;

// Fills the last column of a default matrix, so the result is a pure translation only because a
// default Matrix4 is the identity. Elements are addressed as (row, column), and the storage is row
// by row: the z translation at (2, 3) is m[11].
Matrix4 translation(float x, float y, float z) {
    Matrix4 m;
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

// Spawns plain actors that can share one mesh and finds the resulting entries by label. An entry
// points to its actor, so the actors have to stay alive while a test looks at the entries.
class Generation : public kr::test::SceneFixture {
protected:
    ActorBase* add(ActorBase* owner, const char* label, bool withMesh, const Vector3<float>& location = {},
                   const Color<float>& color = {1, 1, 1, 1}) {
        engine::ActorDescription description;
        description.label = label;
        description.location = location;
        description.color = color;
        ActorBase* actor = spawn<ActorBase>(owner, description);
        // An actor left without a mesh stays in the tree and still hands its matrix and colour
        // down to what it owns.
        if (withMesh) {
            actor->setMesh(mesh);
        }
        return actor;
    }

    // The entries of the last generation, by the label of the actor that made each.
    static std::vector<std::string> labels(const Generator& generator) {
        std::vector<std::string> result;
        for (const auto* entry : generator.entries()) {
            result.push_back(entry->actor->getLabel());
        }
        // Sorting makes the result independent of the draw order, so the expected lists in the
        // tests are alphabetical and a repeated label shows up as a duplicate.
        std::sort(result.begin(), result.end());
        return result;
    }

    // Returns the first entry with the label, so a label that is looked up has to be unique in its
    // scene. On a miss the test is marked as failed and the front entry stands in for the return
    // value, which needs a non-empty list.
    static const Entry& entryOf(const Generator& generator, const std::string& label) {
        for (const auto* entry : generator.entries()) {
            if (entry->actor->getLabel() == label) {
                return *entry;
            }
        }
        ADD_FAILURE() << "no entry of " << label;
        return *generator.entries().front();
    }

    // One instance serves the actors of a test, so comparing its pointer with an entry's mesh
    // shows that the entry refers to the actor's mesh itself.
    std::shared_ptr<engine::MeshResource> mesh =
        std::make_shared<engine::StaticMeshResource>(nullptr, engine::URI());
};

// Builds one tree with a branch for each rule of the walk, generates it once and checks pass,
// entries, matrices and colours; then it points the same camera at other scenes.
TEST_F(Generation, WalksTheSceneWithTheFlagsColoursAndMatricesOfItsActors) {
    // The offset of 100 must not turn up in any expected matrix, because the camera's scene is
    // drawn as if it stood at the origin. Its colour does count: green and blue of 0.5 multiply
    // into the actors below.
    ActorBase* scene = add(root(), "scene", true, {100, 0, 0}, {1, 0.5F, 0.5F, 1});
    // Red comes to 1 * 2 = 2 and is clamped to 1, green and blue to 0.5 * 1 = 0.5, and alpha to 1
    // * 0.5 = 0.5.
    ActorBase* a = add(scene, "a", true, {10, 0, 0}, {2, 1, 1, 0.5F});
    ActorBase* a1 = add(a, "a1", true, {0, 5, 0}, {0.2F, 0.2F, 0.2F, 1});
    // A forced colour replaces the product with the owner's colour. Without it a1 would come out
    // as (0.2, 0.1, 0.1, 0.5) instead of its own (0.2, 0.2, 0.2, 1).
    a1->setForceColor(true);
    ActorBase* hidden = add(scene, "hidden", true, {0, 0, 7});
    // This flag drops only the actor itself. Its child is still drawn and keeps the inherited z
    // offset of 7.
    hidden->setHidden(true);
    add(hidden, "below hidden", true);
    ActorBase* gone = add(scene, "hidden subtree", true);
    // The recursive flag ends the walk here, so the child with a mesh must be missing as well.
    gone->setHiddenRecursive(true);
    add(gone, "below hidden subtree", true);
    ActorBase* onlyAsScene = add(scene, "only as a scene", true);
    onlyAsScene->setRenderableOnlyIfCameraTargetNode(true);
    add(scene, "destroyed", true)->destroy();
    // With an alpha of 0 the actor gets no entry, but the walk goes on below it. The child forces
    // its own colour, since the inherited alpha would make its product 0 as well.
    ActorBase* clear = add(scene, "transparent", true, {0, 0, 2}, {1, 1, 1, 0});
    add(clear, "below transparent", true)->setForceColor(true);
    add(scene, "hidden leaf", true)->setHidden(true);
    ActorBase* bare = add(scene, "no mesh", false, {0, 0, 1});
    add(bare, "below no mesh", true);
    engine::ActorDescription spriteDescription;
    spriteDescription.label = "sprite";
    spriteDescription.location = {1, 1, 0};
    auto* sprite = spawn<engine::SpriteActor>(scene, spriteDescription);
    // The size of a sprite lands on the diagonal of its matrix, which is why the expected model
    // matrix below has 4 and 2 there.
    sprite->setSize({4, 2});

    auto* camera = spawn<engine::OrthographicCamera>(root());
    camera->setWorldSize({320, 480});
    camera->setClippingPlanes({-10, 10});
    camera->setScene(scene);
    Generator generator;
    RenderBatch batch;
    generator.generate(batch, *camera);

    // The pass: the screen's framebuffer, the camera's viewport, no scissor, no clear, then the
    // transform block because the scene had something to draw.
    const auto commands = kr::test::commandsOf(batch);
    // This has to be an ASSERT: the lines below index the commands up to 3 and read each one as
    // the type that its opcode stands for.
    ASSERT_EQ(kr::test::opcodesOf(commands), (std::vector<std::uint16_t>{1, 4, 15, 0}));
    const auto viewport = commands[1].as<engine::renderer::ViewportCommand>();
    EXPECT_EQ((std::vector<int>{viewport.x, viewport.y, viewport.width, viewport.height}),
              (std::vector<int>{0, 0, 320, 480}));
    // The same capability value is enabled ahead of the scissor rectangle when a camera clips to
    // its viewport, so here the scissor test is switched off.
    EXPECT_EQ(commands[2].as<engine::renderer::DisableCommand>().capability, 2U);
    const auto transforms = commands[3].as<engine::renderer::SetTransformsCommand>();
    const Matrix4 projection = camera->getProjectionMatrix();
    const Matrix4 view = camera->getViewMatrix();
    // The block holds plain float arrays, so both sides are copied into vectors to compare them
    // element by element.
    EXPECT_EQ(
        std::vector<float>(std::begin(transforms.block.projection), std::end(transforms.block.projection)),
        std::vector<float>(std::begin(projection.m), std::end(projection.m)));
    EXPECT_EQ(std::vector<float>(std::begin(transforms.block.view), std::end(transforms.block.view)),
              std::vector<float>(std::begin(view.m), std::end(view.m)));
    EXPECT_EQ(transforms.block.viewport_width, 320);
    EXPECT_EQ(transforms.block.viewport_height, 480);
    // 320 pixels across a world 320 units wide.
    EXPECT_FLOAT_EQ(transforms.block.pixels_to_world_units_ratio[0], 1.0F);

    // Seven of the fifteen actors in the tree remain. The missing ones are the hidden, destroyed,
    // fully transparent and mesh-less actors and the one reserved for being a camera's scene.
    EXPECT_EQ(labels(generator), (std::vector<std::string>{"a", "a1", "below hidden", "below no mesh",
                                                           "below transparent", "scene", "sprite"}));
    // The scene is drawn with the camera's view alone.
    EXPECT_EQ(entryOf(generator, "scene").model_view, view);
    EXPECT_EQ(entryOf(generator, "a").model_view, view * translation(10, 0, 0));
    // Offsets add up along the owners: (10, 0, 0) from a plus (0, 5, 0) of its own gives (10, 5,
    // 0).
    EXPECT_EQ(entryOf(generator, "a1").model_view, view * translation(10, 5, 0));
    EXPECT_EQ(entryOf(generator, "below hidden").model_view, view * translation(0, 0, 7));
    EXPECT_EQ(entryOf(generator, "below no mesh").model_view, view * translation(0, 0, 1));
    EXPECT_EQ(entryOf(generator, "below transparent").model_view, view * translation(0, 0, 2));
    // The sprite's matrix scales first and then translates, so its position (1, 1, 0) is not
    // multiplied by its size.
    Matrix4 spriteModel = translation(1, 1, 0);
    spriteModel(0, 0) = 4;
    spriteModel(1, 1) = 2;
    EXPECT_EQ(entryOf(generator, "sprite").model_view, view * spriteModel);
    // Transparent layers of an orthographic pass sort by the negated z translation.
    EXPECT_EQ(entryOf(generator, "below hidden").sort_depth, -(view * translation(0, 0, 7)).m[11]);
    EXPECT_EQ(entryOf(generator, "a").layer, 200);
    // The order key is the actor's id, narrowed to a signed 32-bit value.
    EXPECT_EQ(entryOf(generator, "a").order_key, static_cast<std::int32_t>(a->getId()));
    // The sprite was never given a mesh here, so it falls back to the built-in one.
    EXPECT_EQ(entryOf(generator, "sprite").mesh->getURI(), engine::URI("builtin", "sprite"));

    EXPECT_EQ(entryOf(generator, "scene").color, Color<float>(1, 0.5F, 0.5F, 1));
    EXPECT_EQ(entryOf(generator, "a").color, Color<float>(1, 0.5F, 0.5F, 0.5F));   // clamped
    EXPECT_EQ(entryOf(generator, "a1").color, Color<float>(0.2F, 0.2F, 0.2F, 1));  // forced
    // Being hidden does not stop the colour from being passed on: scene colour times white times
    // white is the scene's own colour.
    EXPECT_EQ(entryOf(generator, "below hidden").color, Color<float>(1, 0.5F, 0.5F, 1));
    // Binding, material and mesh are compared by address, so the entry must point at the actor's
    // objects and not at copies.
    EXPECT_EQ(entryOf(generator, "a").binding, a->getMaterialBinding().get());
    EXPECT_EQ(entryOf(generator, "a").material, a->getMaterial().get());
    EXPECT_EQ(entryOf(generator, "a").mesh, mesh.get());
    EXPECT_EQ(entryOf(generator, "below transparent").color, Color<float>(1, 1, 1, 1));

    // As the scene of a camera, the actor drawn only there is drawn.
    camera->setScene(onlyAsScene);
    // Each pass gets a batch of its own, while the generator is reused. That also shows that the
    // entries of the earlier pass are gone from the list.
    RenderBatch second;
    generator.generate(second, *camera);
    EXPECT_EQ(labels(generator), (std::vector<std::string>{"only as a scene"}));
    EXPECT_EQ(entryOf(generator, "only as a scene").model_view, view);

    // A hidden scene draws only its children; a camera without scene records its pass without the
    // transform block.
    scene->setHidden(true);
    // The camera now starts at a, whose owner has just been hidden. The owner's flag does not
    // reach down to a or a1.
    camera->setScene(a);
    RenderBatch third;
    generator.generate(third, *camera);
    EXPECT_EQ(labels(generator), (std::vector<std::string>{"a", "a1"}));
    camera->setScene(nullptr);
    RenderBatch fourth;
    generator.generate(fourth, *camera);
    // Without a scene the list has to be emptied too, not left with the two entries of the pass
    // before.
    EXPECT_TRUE(generator.entries().empty());
    EXPECT_EQ(kr::test::opcodesOf(kr::test::commandsOf(fourth)), (std::vector<std::uint16_t>{1, 4, 15}));
}

// The clear of a pass follows the camera's three flags; the viewport truncates its pixels.
TEST_F(Generation, ThePassClearsWhatTheCameraAsksForInItsViewport) {
    struct Case {
        bool color;
        bool depth;
        bool stencil;
    };
    // No flag, each flag alone and all three together: the single ones show that a flag does not
    // drag another buffer into the clear.
    const std::vector<Case> cases = {
        {false, false, false}, {true, false, false}, {false, true, false},
        {false, false, true},  {true, true, true},
    };
    auto* camera = spawn<engine::OrthographicCamera>(root());
    camera->setWorldSize({64, 32});
    camera->setClippingPlanes({-1, 1});
    // Offset and size are truncated separately, not as edges: 10.7 and 100.9 become 10 and 100, so
    // the right edge is 110 although the sum 111.6 would truncate to 111.
    camera->setViewportOffset({10.7F, 5.2F});
    camera->setViewportSize({100.9F, 50.5F});
    camera->setClearColor({0.25F, 0.5F, 0.75F, 1.0F});
    Generator generator;
    for (const Case& c : cases) {
        camera->setClearColorOn(c.color);
        camera->setClearDepthOn(c.depth);
        camera->setClearStencilOn(c.stencil);
        RenderBatch batch;
        generator.generate(batch, *camera);
        const auto commands = kr::test::commandsOf(batch);
        const bool clears = c.color || c.depth || c.stencil;
        // The camera has no scene, so the transform block is absent in both cases. The clear comes
        // after the scissor test is disabled, because GL confines a clear to the scissor rectangle
        // while that test is on.
        const std::vector<std::uint16_t> expected =
            clears ? std::vector<std::uint16_t>{1, 4, 15, 3} : std::vector<std::uint16_t>{1, 4, 15};
        ASSERT_EQ(kr::test::opcodesOf(commands), expected);
        const auto viewport = commands[1].as<engine::renderer::ViewportCommand>();
        EXPECT_EQ((std::vector<int>{viewport.x, viewport.y, viewport.width, viewport.height}),
                  (std::vector<int>{10, 5, 100, 50}));
        // Without a clear the stream has only three commands, so commands[3] must not be read.
        if (!clears) {
            continue;
        }
        EXPECT_EQ(commands[2].as<engine::renderer::DisableCommand>().capability, 2U);
        const auto clear = commands[3].as<engine::renderer::ClearCommand>();
        EXPECT_EQ(clear.clear_color, c.color ? 1 : 0);
        EXPECT_EQ(clear.clear_depth, c.depth ? 1 : 0);
        EXPECT_EQ(clear.clear_stencil, c.stencil ? 1 : 0);
        // The colour, depth and stencil values are checked only when their flag is set; for an
        // unset flag no promise is made about the value in the command.
        if (c.color) {
            EXPECT_EQ((std::vector<float>{clear.red, clear.green, clear.blue, clear.alpha}),
                      (std::vector<float>{0.25F, 0.5F, 0.75F, 1.0F}));
        }
        // 1.0 is the far end of the GL depth range, so a cleared buffer lets nearer fragments pass
        // a less-than test.
        if (c.depth) {
            EXPECT_EQ(clear.depth, 1.0F);
        }
        if (c.stencil) {
            EXPECT_EQ(clear.stencil, 0);
        }
    }
}

// A target that cannot bind a framebuffer would land the pass on the screen; it is left out.
TEST_F(Generation, ACameraThatRendersIntoATextureRecordsNothing) {
    auto* camera = spawn<engine::OrthographicCamera>(root());
    camera->setWorldSize({64, 64});
    camera->setClippingPlanes({-1, 1});
    // The scene has something to draw and the camera asks for a clear, so an empty batch can only
    // come from the render-to-texture setting.
    camera->setScene(add(root(), "scene", true));
    camera->setClearColorOn(true);
    camera->setRenderToTextureOn(true);
    // The capture has to exist before the first pass, or the message of that pass would be lost to
    // the count below.
    dbg::PrintCapture capture;
    Generator generator;
    RenderBatch batch;
    // Two passes are generated but one message is expected: the generator reports the skipped
    // camera once, not once per frame.
    generator.generate(batch, *camera);
    generator.generate(batch, *camera);
    EXPECT_TRUE(batch.empty());
    EXPECT_TRUE(generator.entries().empty());
    EXPECT_EQ(capture.messages().size(), 1U);
}

// Clipping to the viewport enables the scissor test on the viewport's rectangle.
TEST_F(Generation, AClippingCameraScissorsItsViewport) {
    auto* camera = spawn<engine::OrthographicCamera>(root());
    camera->setWorldSize({64, 32});
    camera->setClippingPlanes({-1, 1});
    camera->setViewportOffset({10.7F, 5.2F});
    camera->setViewportSize({100.9F, 50.5F});
    camera->setClipToViewport(true);
    Generator generator;
    RenderBatch batch;
    generator.generate(batch, *camera);
    const auto commands = kr::test::commandsOf(batch);
    // There is neither a clear nor a scene, so the pass ends with the scissor rectangle. Opcode 14
    // stands where 15 stands in a pass that does not clip, followed by the rectangle itself.
    ASSERT_EQ(kr::test::opcodesOf(commands), (std::vector<std::uint16_t>{1, 4, 14, 5}));
    EXPECT_EQ(commands[2].as<engine::renderer::EnableCommand>().capability, 2U);
    const auto scissor = commands[3].as<engine::renderer::ScissorCommand>();
    // unused
    EXPECT_EQ((std::vector<int>{scissor.x, scissor.y, scissor.width, scissor.height}),
              (std::vector<int>{10, 5, 100, 50}));
}

// More drawn actors than the preallocated entries take entries from the pool; the next pass reuses
// them without growing.
TEST_F(Generation, EntriesBeyondThePreallocatedOnesComeFromThePoolAndAreReused) {
    // The scene has a mesh too, so it counts as a drawn actor: 1 + 200 children = 201 entries, 73
    // more than the 128 a new generator starts with.
    ActorBase* scene = add(root(), "scene", true);
    for (int i = 0; i < 200; ++i) {
        add(scene, "child", true, {static_cast<float>(i), 0, 0});
    }
    auto* camera = spawn<engine::OrthographicCamera>(root());
    camera->setWorldSize({320, 480});
    camera->setClippingPlanes({-10, 10});
    camera->setScene(scene);
    Generator generator;
    EXPECT_EQ(generator.entryCapacity(), 128U);
    // The first pass grows the capacity from 128 to 201. If the pool did not take its entries
    // back, the second pass would raise it further.
    for (int pass = 0; pass < 2; ++pass) {
        RenderBatch batch;
        generator.generate(batch, *camera);
        EXPECT_EQ(generator.entries().size(), 201U);
        EXPECT_EQ(generator.entryCapacity(), 201U);
    }
}

// Drops the entries of actors whose label starts with "cull", and notes what each step saw.
class LabelFilter final : public engine::RenderListFilter {
public:
    // Sees the whole queue before anything is dropped. It only sets a flag on the entries; taking
    // them out of the list is left to the generator.
    void filter(const engine::Camera& camera, const engine::Frustum& frustum,
                const std::vector<Entry*>& entries) override {
        filtered_by = &camera;
        // Copied by value, so that the test can still compare it after the pass is over.
        frustum_matrix = frustum.matrix;
        for (Entry* entry : entries) {
            const std::string& label = entry->actor->getLabel();
            queued.push_back(label);
            // rfind with position 0 can match only at the start, so this is a prefix test. The
            // flag is written for kept entries as well, so it never depends on an earlier value.
            entry->removed = label.rfind("cull", 0) == 0;
        }
    }
    // Runs after the marked entries are gone, so the labels noted here are the ones that go on to
    // be drawn, in the same order.
    void willSubmit(const engine::renderer::RenderPassState& pass,
                    const std::vector<Entry*>& entries) override {
        viewport_width = pass.transforms.viewport_width;
        for (const Entry* entry : entries) {
            submitted.push_back(entry->actor->getLabel());
        }
    }

    const engine::Camera* filtered_by = nullptr;
    Matrix4 frustum_matrix;
    // Both lists grow from pass to pass, so a test that generates twice has to clear them in
    // between.
    std::vector<std::string> queued;
    std::vector<std::string> submitted;
    std::int32_t viewport_width = 0;
};

TEST_F(Generation, ACamerasFilterDropsTheEntriesItMarksAndKeepsTheOrderOfTheRest) {
    ActorBase* scene = add(root(), "scene", true);
    for (const char* label : {"a", "cull 1", "b", "cull 2", "c"}) {
        // The z offset is the length of the label: 1 for a, b and c, 6 for the two to be dropped.
        // The queue thus holds both different depths and ties, whose order has to survive the
        // removal.
        add(scene, label, true, {0, 0, static_cast<float>(std::strlen(label))});
    }
    auto* camera = spawn<engine::OrthographicCamera>(root());
    camera->setWorldSize({320, 480});
    camera->setViewportSize({320, 480});
    camera->setClippingPlanes({-10, 10});
    camera->setScene(scene);
    // The camera takes ownership, so the raw pointer is taken before the move and stays usable
    // only while the camera keeps the filter.
    auto owned = std::make_unique<LabelFilter>();
    LabelFilter* const filter = owned.get();
    camera->setRenderListFilter(std::move(owned));
    ASSERT_EQ(camera->getRenderListFilter(), filter);

    Generator generator;
    RenderBatch batch;
    generator.generate(batch, *camera);
    EXPECT_EQ(filter->filtered_by, camera);
    EXPECT_EQ(filter->frustum_matrix,
              engine::Frustum(camera->getProjectionMatrix(), camera->getViewMatrix()).matrix);
    // The scene and its five children: the filter must be shown the entries that it is about to
    // drop too.
    ASSERT_EQ(filter->queued.size(), 6U);
    // Applies the same prefix rule to the queue in its original order, so the comparison fails on
    // a reordered list as well as on a wrong set.
    std::vector<std::string> kept;
    std::copy_if(filter->queued.begin(), filter->queued.end(), std::back_inserter(kept),
                 [](const std::string& label) { return label.rfind("cull", 0) != 0; });
    EXPECT_EQ(filter->submitted, kept);
    EXPECT_EQ(filter->viewport_width, 320);
    EXPECT_EQ(labels(generator), (std::vector<std::string>{"a", "b", "c", "scene"}));
    EXPECT_EQ(kr::test::opcodesOf(kr::test::commandsOf(batch)), (std::vector<std::uint16_t>{1, 4, 15, 0}));

    // A filter that drops everything leaves a pass without a transform block, as an empty scene does.
    filter->queued.clear();
    filter->submitted.clear();
    // The scene draws itself, so it needs the prefix as well, or one entry would be left. Labels
    // that already begin with it just get it twice.
    scene->setLabel("cull scene");
    for (const auto& child : scene->getAllOwned()) {
        child->setLabel("cull " + child->getLabel());
    }
    RenderBatch culled;
    generator.generate(culled, *camera);
    EXPECT_EQ(filter->queued.size(), 6U);
    EXPECT_TRUE(filter->submitted.empty());
    EXPECT_TRUE(generator.entries().empty());
    EXPECT_EQ(kr::test::opcodesOf(kr::test::commandsOf(culled)), (std::vector<std::uint16_t>{1, 4, 15}));
}

// Two cameras show the same scene side by side, and a whole engine frame has to put both passes
// into one batch, one after the other.
TEST_F(Generation, AFrameRecordsEveryScreenCamerasPassIntoTheEnginesBatch) {
    ActorBase* scene = add(root(), "scene", true);
    add(scene, "child", true);
    for (const float x : {0.0F, 160.0F}) {
        auto* camera = spawn<engine::OrthographicCamera>(root());
        camera->setWorldSize({160, 480});
        camera->setClippingPlanes({-10, 10});
        camera->setViewportOffset({x, 0});
        camera->setViewportSize({160, 480});
        camera->setScene(scene);
    }
    // The fixture's clock is moved by hand, so the frame sees a fixed step of 16 ms and not real
    // time.
    clock.advance(0.016);
    engine.frame();
    const auto commands = kr::test::commandsOf(*engine.getRenderBatch());
    EXPECT_EQ(kr::test::opcodesOf(commands), (std::vector<std::uint16_t>{1, 4, 15, 0, 1, 4, 15, 0}));
    // Each pass takes four commands, so index 5 is the viewport of the second one, which belongs
    // to the camera at x = 160.
    EXPECT_EQ(commands[5].as<engine::renderer::ViewportCommand>().x, 160);
    // The renderer must have received exactly as many bytes as were written to the batch, so
    // nothing was cut off or added.
    EXPECT_EQ(kr::test::RecordingRenderer::log().last_stream.size(), engine.getRenderBatch()->writeOffset());
    // Each label appears once although two cameras drew it, because the list holds only the last
    // camera's pass.
    EXPECT_EQ(labels(*engine.getBatchGenerator()), (std::vector<std::string>{"child", "scene"}));
    // The batch is emptied when the frame is presented, so the checks of its commands have to come
    // before this call.
    engine.presented();
    EXPECT_TRUE(engine.getRenderBatch()->empty());
}

// A material that draws each entry in its colour with alpha blending, through the flat test program.
class FlatMaterial final : public engine::Material {
public:
    explicit FlatMaterial(std::shared_ptr<engine::OpenGLES20GPUProgram> program)
        : Material(nullptr), m_program(std::move(program)) {}
    [[nodiscard]] std::shared_ptr<engine::MaterialBinding> createBinding() override {
        return std::make_shared<engine::NullMaterialBinding>();
    }
    // Left empty because render pushes the blend state, the program and the uniforms itself.
    void apply(RenderBatch& /*batch*/, const engine::renderer::RenderPassState& /*pass*/,
               const engine::MaterialBinding& /*binding*/) override {}
    [[nodiscard]] std::shared_ptr<engine::Material> clone() override { return nullptr; }

    // Pushes the shared state once and then one draw per entry, in the order given. It does not
    // sort, and since blending depends on order, a wrong order from the generator shows up in the
    // pixels.
    void render(RenderBatch& batch, const engine::renderer::RenderPassState& pass,
                const std::vector<Entry*>& entries) override {
        Matrix4 projection;
        std::memcpy(projection.m, pass.transforms.projection, sizeof projection.m);
        engine::renderer::BlendFuncCommand blend;
        blend.source = 6;       // source alpha
        blend.destination = 7;  // one minus source alpha
        (void)batch.push(blend);
        engine::renderer::EnableCommand enable;
        enable.capability = engine::renderer::Capability_Blend;
        (void)batch.push(enable);
        // Has to come before the uniforms below, since GL sets a uniform on the program that is
        // current.
        m_program->bind(batch);
        for (const Entry* entry : entries) {
            // Uniforms are found by their semantic and not by name; one with another semantic is
            // passed over and gets no value here.
            for (const auto& uniform : m_program->getUniforms()) {
                const auto location = static_cast<std::uint32_t>(uniform.location);
                if (uniform.semantic == engine::UniformSemantic_ModelViewProjection) {
                    engine::renderer::UniformMatrix4Command matrix;
                    matrix.location = location;
                    // The entry's matrix already contains the view, so only the projection of the
                    // pass is still missing.
                    const Matrix4 mvp = projection * entry->model_view;
                    std::memcpy(matrix.matrix, mvp.m, sizeof mvp.m);
                    (void)batch.push(matrix);
                } else if (uniform.semantic == engine::UniformSemantic_GlobalColor) {
                    engine::renderer::UniformVec4Command color;
                    color.location = location;
                    color.values[0] = entry->color.r;
                    color.values[1] = entry->color.g;
                    color.values[2] = entry->color.b;
                    color.values[3] = entry->color.a;
                    (void)batch.push(color);
                }
            }
            const engine::VertexDescription& layout = entry->mesh->getVertexDescription();
            // Semantics 1 to 8 stand for the elements 0 to 7 of the mesh's layout, hence the minus
            // one. An attribute that the mesh has no element for is skipped.
            for (const auto& a : m_program->getAttributes()) {
                const auto element = layout.getElement(static_cast<std::size_t>(a.semantic - 1));
                if (a.semantic >= 1 && a.semantic <= 8 && element) {
                    engine::renderer::SetVertexAttributeCommand attribute;
                    attribute.index = static_cast<std::uint32_t>(a.location);
                    attribute.packed = engine::renderer::SetVertexAttributeCommand::pack(
                        element->count(), layout.getStride(), element->offset(),
                        engine::renderer::VertexAttributeType_Float, false);
                    (void)batch.push(attribute);
                }
            }
            entry->mesh->bind(batch);
            entry->mesh->draw(batch);
        }
    }

private:
    std::shared_ptr<engine::OpenGLES20GPUProgram> m_program;
};

// Draws sprites for real in a headless GL context and judges the result by reading the framebuffer
// back. The actors share one quad, and the folders mounted at set-up supply the mesh and the
// shader sources.
class GenerationPixels : public kr::test::BasicSceneFixture<kr::test::HeadlessGLTest> {
protected:
    void SetUp() override {
        BasicSceneFixture::SetUp();
        // A unit square around the origin in two triangles. A sprite's size therefore is its
        // extent in world units: a width of 20 reaches from -10 to 10, which is what the numpy
        // script assumes.
        m_dir.write("quad.obj", "v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\nf 1 2 3\nf 1 3 4\n");
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("generationmeshes", m_dir.path()));
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder(
            "generationshaders",
            std::string(kr::test::sourceDir()) + "/tests/engine/renderer/fixtures/shaders"));
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder(
            "generationbuiltin", std::string(kr::test::sourceDir()) + "/demo/engine/shader/es20"));
    }
    void TearDown() override {
        // The users go first: the engine with its actors, then the fixture's own references to
        // mesh and material, and only then the resources they referred to. The GL fixture is torn
        // down last.
        engine.destroy();
        quad.reset();
        material.reset();
        engine::Resources::instance().unload("generationbuiltin", ".*");
        engine::Resources::instance().unload("generationshaders", ".*");
        engine::Resources::instance().unload("generationmeshes", ".*");
        engine::Resources::instance().unload("instance", "es20program/.*");
        engine::Resources::instance().flush();
        // The scene fixture's own TearDown would destroy the engine a second time.
        kr::test::HeadlessGLTest::TearDown();  // NOLINT(bugprone-parent-virtual-call)
    }

    // Compiles both stages with the same defines, so that what the vertex shader hands over
    // matches what the fragment shader expects. Stage 0 is the vertex shader and 1 the fragment
    // shader; the result is null if either fails to load.
    static std::shared_ptr<engine::OpenGLES20GPUProgram> program(const char* vertex, const char* fragment,
                                                                 const std::vector<std::string>& defines) {
        engine::Resources& resources = engine::Resources::instance();
        const auto v = engine::OpenGLShader::load(resources, engine::URI(vertex),
                                                  engine::OpenGLShaderOptions(0, defines));
        const auto f = engine::OpenGLShader::load(resources, engine::URI(fragment),
                                                  engine::OpenGLShaderOptions(1, defines));
        if (!v || !f) {
            return nullptr;
        }
        return engine::casting::fast_cast<engine::OpenGLES20GPUProgram>(
            engine::OpenGLGPUProgramResource::load(resources, engine::OpenGLGPUProgramOptions(v, f)));
    }

    // Fatal assertions need a function that returns nothing, so the results go into members. It
    // has to run before a test uses quad or material.
    void load() {
        const auto flat = program("generationshaders://flat.vert", "generationshaders://flat.frag", {"TINT"});
        ASSERT_NE(flat, nullptr);
        material = std::make_shared<FlatMaterial>(flat);
        quad = engine::Resources::instance().get<engine::MeshResource>(
            engine::URI("generationmeshes://quad.obj"));
        ASSERT_NE(quad, nullptr);
    }

    // Describes a sprite once for two readers, the actors spawned in the engine and the numpy
    // script, so both work from the same numbers.
    struct Sprite {
        const char* label;
        int owner;  // index of the owning sprite, -1 for the scene
        Vector3<float> location;
        Vector2<float> size;
        Color<float> color;
    };

    // The sprites in the scene, owned as they say, drawn by `drawnBy`; the camera shows the scene
    // over a clear colour.
    engine::OrthographicCamera* spawnScene(const std::vector<Sprite>& sprites,
                                           const std::shared_ptr<engine::Material>& drawnBy) {
        ActorBase* scene = spawn<ActorBase>(root());
        std::vector<engine::SpriteActor*> actors;
        for (const Sprite& sprite : sprites) {
            engine::ActorDescription description;
            description.label = sprite.label;
            description.location = sprite.location;
            description.color = sprite.color;
            // An owner is looked up among the actors spawned so far, so it has to stand earlier in
            // the list than the sprites it owns. The script relies on the same order.
            ActorBase* owner = sprite.owner < 0 ? scene : actors[static_cast<std::size_t>(sprite.owner)];
            auto* actor = spawn<engine::SpriteActor>(owner, description);
            actor->setSize(sprite.size);
            // Replaces the built-in sprite mesh with the quad loaded from the test folder.
            actor->setMesh(quad);
            actor->setMaterial(drawnBy);
            actors.push_back(actor);
        }
        auto* camera = spawn<engine::OrthographicCamera>(root());
        // World size and viewport size are equal, so one world unit covers one pixel.
        camera->setWorldSize({static_cast<float>(kWidth), static_cast<float>(kHeight)});
        camera->setViewportSize({static_cast<float>(kWidth), static_cast<float>(kHeight)});
        camera->setClippingPlanes({-10, 10});
        camera->setClearColorOn(true);
        // The script starts its image from this same colour, so the two have to be changed
        // together.
        camera->setClearColor({0.1F, 0.2F, 0.3F, 1.0F});
        camera->setScene(scene);
        return camera;
    }

    // The frame read back against numpy's composite of the same sprites: world quads from the
    // descriptions (an owned sprite moves with its owner but keeps its own size; colours multiply
    // down), through the camera's matrices, covered at pixel centres and blended back to front by
    // view depth. Pixels within a hundredth of a pixel of an edge are left out; `compared` counts the
    // rest. Returns how many of those differ by more than 3 in a colour channel.
    int wrongPixels(const std::vector<Sprite>& sprites, const engine::Camera& camera, int& compared) {
        const os::display::Pixels pixels = os::display::readFramebuffer(0, 0, kWidth, kHeight);
        EXPECT_EQ(pixels.width, kWidth);
        const Matrix4 projection = camera.getProjectionMatrix();
        const Matrix4 view = camera.getViewMatrix();
        std::ostringstream script;
        script << "import numpy as np\nW, H = " << kWidth << ", " << kHeight << "\n";
        // Writes a matrix as a 4 by 4 numpy array. The elements go out in storage order, which is
        // row by row and so fits numpy's reshape.
        auto matrix = [&script](const char* name, const Matrix4& m) {
            script << name << " = np.array([";
            for (const float value : m.m) {
                script << value << ",";
            }
            script << "], dtype=np.float64).reshape(4, 4)\n";
        };
        matrix("P", projection);
        matrix("V", view);
        // Nine significant digits are enough for a float to survive the way through text, so the
        // script computes with the engine's sprite values.
        script.precision(9);
        script << "sprites = [\n";
        for (const Sprite& sprite : sprites) {
            script << "  (" << sprite.owner << ", " << sprite.location.x << ", " << sprite.location.y << ", "
                   << sprite.location.z << ", " << sprite.size.x << ", " << sprite.size.y << ", "
                   << sprite.color.r << ", " << sprite.color.g << ", " << sprite.color.b << ", "
                   << sprite.color.a << "),\n";
        }
        // Owned sprites add their owner's offset and multiply its colour: (8, 4, 1) under (-10, 0,
        // 1) lands at (-2, 4, 2). The quads are then blended from the greatest view depth to the
        // smallest. Row 0 is the bottom, since a clip y of -1 maps to 0, and pixels are tested at
        // their centres, hence the 0.5.
        script << R"(]
world = []
for owner, x, y, z, w, h, r, g, b, a in sprites:
    c = np.array([r, g, b, a])
    if owner >= 0:
        ox, oy, oz, oc = world[owner][:4]
        x, y, z, c = x + ox, y + oy, z + oz, np.clip(c * oc, 0, 1)
    world.append((x, y, z, c, w, h))
image = np.zeros((H, W, 4))
image[:, :] = [0.1, 0.2, 0.3, 1.0]
near = np.zeros((H, W), bool)
ys, xs = np.mgrid[0:H, 0:W] + 0.5
depth = lambda q: -(V @ np.array([q[0], q[1], q[2], 1.0]))[2]
for x, y, z, c, w, h in sorted(world, key=depth, reverse=True):
    corners = []
    for dx, dy in ((-0.5, -0.5), (0.5, 0.5)):
        clip = P @ V @ np.array([x + dx * w, y + dy * h, z, 1.0])
        corners.append(((clip[0] / clip[3] + 1) * 0.5 * W, (clip[1] / clip[3] + 1) * 0.5 * H))
    (x0, y0), (x1, y1) = corners
    inside = (xs > x0) & (xs < x1) & (ys > y0) & (ys < y1)
    near |= (np.minimum(np.abs(xs - x0), np.abs(xs - x1)) < 0.01) | (np.minimum(np.abs(ys - y0), np.abs(ys - y1)) < 0.01)
    image[inside, :3] = c[:3] * c[3] + image[inside, :3] * (1 - c[3])
    image[inside, 3] = c[3] * c[3] + image[inside, 3] * (1 - c[3])
out = np.rint(image * 255).astype(int)
print(' '.join('-1' if n else ','.join(map(str, p)) for n, p in zip(near.ravel(), out.reshape(-1, 4))))
)";
        // The script prints one cell per pixel, either "r,g,b,a" or "-1" for a pixel close to an
        // edge, row by row. The loops below have to run in that same order to stay in step.
        std::istringstream reference(kr::test::runPython(script.str()));
        int wrong = 0;
        compared = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                std::string cell;
                reference >> cell;
                EXPECT_FALSE(cell.empty());
                // Too little output, for instance from a script that failed, ends the comparison
                // at once. The -1 can never equal the 0 that the tests expect.
                if (cell.empty()) {
                    return -1;
                }
                if (cell == "-1") {
                    continue;
                }
                int want[4] = {};
                std::istringstream values(cell);
                char comma = 0;
                values >> want[0] >> comma >> want[1] >> comma >> want[2] >> comma >> want[3];
                const std::uint8_t* p = pixels.at(x, y);
                bool same = true;
                for (int c = 0; c < 3; ++c) {  // colour only: the surface may have no alpha channel
                    // The framebuffer can round after every blended layer, while the script rounds
                    // once at the end, so a few levels of difference are allowed.
                    same = same && std::abs(p[c] - want[c]) <= 3;
                }
                wrong += same ? 0 : 1;
                // Counts only the pixels really compared, so that a caller can tell a match from a
                // frame in which nearly all were left out.
                ++compared;
            }
        }
        return wrong;
    }

    // Holds the quad's file, and its folder is mounted as an archive, so it lives as long as the
    // fixture.
    kr::test::TempDir m_dir;
    std::shared_ptr<FlatMaterial> material;
    std::shared_ptr<engine::MeshResource> quad;
};

// An actor tree of overlapping translucent sprites, one owning another, drawn through the ES 2.0
// renderer, reads back as numpy composites the same quads back to front at pixel centres.
TEST_F(GenerationPixels, ATreeOfTranslucentSpritesReadsBackAsNumpyCompositesIt) {
    load();
    // The z positions in the world are 1, 1 + 1 = 2, -1 and 3. The list is therefore not in depth
    // order, and a pass that did not sort would blend the overlaps wrongly.
    const std::vector<Sprite> sprites = {
        {"red", -1, {-10, 0, 1}, {20, 16}, {1, 0, 0, 0.8F}},
        {"under red", 0, {8, 4, 1}, {12, 12}, {0.5F, 1, 1, 0.5F}},  // drawn (0.5, 0, 0, 0.4)
        {"blue", -1, {6, -4, -1}, {24, 10}, {0, 0, 1, 0.6F}},
        {"green", -1, {20, 6, 3}, {10, 30}, {0, 1, 0, 0.7F}},
    };
    engine::OrthographicCamera* const camera = spawnScene(sprites, material);

    Generator generator;
    RenderBatch batch;
    generator.generate(batch, *camera);
    // The scene actor has no mesh, so the sprites alone make entries.
    ASSERT_EQ(generator.entries().size(), sprites.size());
    engine::renderer::OpenGLES20Renderer renderer;
    renderer.execute(batch);
    int compared = 0;
    EXPECT_EQ(wrongPixels(sprites, *camera, compared), 0);
    // Without this bound the test could pass with hardly any pixel compared.
    EXPECT_GT(compared, kWidth * kHeight / 2);
}

// Forty overlapping translucent sprites of one shader material over the built-in GLSL sources: a
// pass that merges draws them as one streamed draw of vertices moved on the CPU, a pass that does
// not as forty draws, and both frames read back as numpy composites the quads.
TEST_F(GenerationPixels, AMergedRunOfTranslucentSpritesReadsBackAsNumpyCompositesIt) {
    load();
    const auto flat =
        program("generationbuiltin://default_notex.vert", "generationbuiltin://default_notex.frag", {});
    const auto colored = program("generationbuiltin://default_notex.vert",
                                 "generationbuiltin://default_notex.frag", {"VARYING_COLOR"});
    ASSERT_TRUE(flat && colored);
    // One material for all forty sprites, since only draws that share a material can end up in one
    // run.
    engine::MaterialProperties properties;
    properties.blend_mode = engine::MaterialProperties::BlendMode_Default;
    properties.render_queue = engine::MaterialProperties::RenderQueue_Transparent;
    properties.z_test = 0;
    properties.name = "merged sprites";
    auto shaded = std::make_shared<engine::OpenGLShaderMaterial>(nullptr, properties);
    shaded->addRenderPass();
    ASSERT_TRUE(shaded->setPassDefaultProgram(0, flat));
    // Vertices with a position and a colour go to the program with the varying colour. A merged
    // draw needs this, as a single uniform could not give each sprite its own colour. The quad's
    // own layout below gets the flat program.
    ASSERT_TRUE(shaded->setPassProgram(0, engine::VertexDescription::fromString("vertex<f32,3>|color<f32,4>"),
                                       colored));
    ASSERT_TRUE(shaded->setPassProgram(0, quad->getVertexDescription(), flat));

    std::vector<Sprite> sprites;
    // A fixed seed gives the same sprites on each run, so a failure can be repeated.
    std::uint32_t seed = 2024;
    // A linear congruential generator; the unsigned product wraps modulo 2^32 by definition. The
    // upper 24 bits fit a float exactly, and dividing them by 2^24 gives a value from 0 up to but
    // not including 1.
    const auto next = [&seed] {
        seed = seed * 1664525U + 1013904223U;
        return static_cast<float>(seed >> 8) / static_cast<float>(1U << 24);
    };
    for (int i = 0; i < 40; ++i) {
        // Distinct depths, so that the back-to-front order has no ties.
        const Vector3<float> location{(next() - 0.5F) * kWidth, (next() - 0.5F) * kHeight,
                                      0.2F * static_cast<float>(i) - 4};
        // Sizes range from 4 by 4 to just under 28 by 20. Braces evaluate their values from left
        // to right, so the calls to next come in a fixed order, which parentheses would not
        // guarantee.
        const Vector2<float> size{4 + next() * 24, 4 + next() * 16};
        sprites.push_back({"sprite", -1, location, size, {next(), next(), next(), 0.3F + next() * 0.5F}});
    }
    engine::OrthographicCamera* const camera = spawnScene(sprites, shaded);
    engine::renderer::OpenGLES20Renderer renderer;
    // Both ways of drawing use the same scene and camera. The camera clears the colour in each
    // pass, so the second frame does not build on the first.
    for (const bool merged : {true, false}) {
        SCOPED_TRACE(merged ? "merged" : "one by one");
        // Has to be set before the pass is generated, since the choice shapes the recorded
        // commands and not their execution.
        shaded->getRenderPasses()[0].merge_draws = merged;
        Generator generator;
        RenderBatch batch;
        generator.generate(batch, *camera);
        const auto ops = kr::test::opcodesOf(kr::test::commandsOf(batch));
        // Checks the recorded commands as well as the pixels, because both ways give the same
        // picture and a merge that never happened would otherwise go unnoticed.
        EXPECT_EQ(std::count(ops.begin(), ops.end(), engine::renderer::Op_DrawStreamed), merged ? 1 : 0);
        EXPECT_EQ(std::count(ops.begin(), ops.end(), 20), merged ? 0 : 40);  // the quad's indexed draws
        renderer.execute(batch);
        int compared = 0;
        EXPECT_EQ(wrongPixels(sprites, *camera, compared), 0);
        EXPECT_GT(compared, kWidth * kHeight / 2);
    }
}

}  // namespace
