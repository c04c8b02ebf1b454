// A skinned character drawn headless through its skeleton render component: the figure of the model
// drawing tests (posed_models.py) plays its "bend" animation looping in a world stepped at the fixed
// step, and the frame the sub-system draws is the one numpy skins for that time into the animation.
// A scene file of the figure and two static models, spawned, draws all three through the world's
// render component system.

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/GameObject.h"
#include "engine/hydra/RenderComponentRecord.h"
#include "engine/hydra/RenderComponentSystem.h"
#include "engine/hydra/World.h"
#include "engine/hydra/skeleton/GrannySceneResource.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonComponentSystem.h"
#include "engine/hydra/skeleton/SkeletonRenderComponent.h"
#include "engine/hydra/skeleton/SkeletonRenderComponentSubSystem.h"
#include "engine/math/Matrix3.h"
#include "engine/math/Matrix4.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/SkeletonResource.h"
#include "engine/renderer/FixedFunctionOpenGLRenderer.h"
#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLFixedFunctionMaterialBinding.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/Material.h"
#include "engine/resources/Resources.h"
#include "os/display/Pixels.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Python.h"
#include "tests/support/ScopedDeviceSetting.h"
#include "tests/support/TempDir.h"
#include "tools/model/GltfConverter.h"

namespace {

using engine::Resources;
using engine::URI;
using engine::hydra::AnimationOptions;
using engine::hydra::SkeletonComponent;
using engine::hydra::SkeletonComponentSystem;
using engine::hydra::SkeletonRenderComponent;
namespace r = engine::renderer;

constexpr int kSize = 96;
constexpr float kScale = 0.5F;
constexpr float kColor[3] = {0.9F, 0.6F, 0.2F};
constexpr float kClear[3] = {0.1F, 0.2F, 0.4F};

const std::string kScript = std::string(kr::test::sourceDir()) + "/tests/engine/models/posed_models.py";

class SkeletonDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        context = kr::test::makeCurrentGLContext(kSize, kSize);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder(
            "engine", std::string(kr::test::sourceDir()) + "/demo/engine"));
        engine::OpenGLShaderMaterialLoader::instance().installBuiltinLoaders(Resources::instance());
        const kr::test::ProcessResult written = kr::test::runCommand(
            kr::test::shellQuote(kr::test::pythonPath()) + " " + kr::test::shellQuote(kScript) + " write " +
            kr::test::shellQuote(dir.path()));
        ASSERT_EQ(written.exit_code, 0) << written.output;
        const auto converted =
            kr::tools::GltfConverter::convertFile(dir.file("figure.gltf"), os::model::FileEncoding::Plain);
        ASSERT_TRUE(converted.ok) << converted.error;
        dir.write("figure.gr2", converted.file);
        const auto scene =
            kr::tools::GltfConverter::convertFile(dir.file("scene.gltf"), os::model::FileEncoding::Plain);
        ASSERT_TRUE(scene.ok) << scene.error;
        dir.write("scene.gr2", scene.file);
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("posed", dir.path()));
        makeWorld();
    }

    // The figure's skeleton and a world with a skeleton system.
    void makeWorld() {
        skeleton = Resources::instance().get<engine::SkeletonResource>(URI("posed://figure.gr2"));
        ASSERT_NE(skeleton, nullptr);
        world = std::make_unique<engine::hydra::World>();
        world->initialize();
        world->created();
        system = static_cast<SkeletonComponentSystem*>(
            world->addComponentSystem(std::make_unique<SkeletonComponentSystem>()));
        ASSERT_NE(system->getRenderSubSystem(), nullptr);
    }

    void TearDown() override {
        world.reset();
        skeleton.reset();
        Resources& resources = Resources::instance();
        resources.unload("posed", ".*");
        resources.unload("builtin", ".*");
        resources.unload("engine", "shader/.*");
        resources.unload("instance", "es20program/.*");
        resources.unloadUnreferencedResources();
        resources.flush();
        context.reset();
    }

    // The sub-system's draws of this frame over the cleared frame, read back; with `everything`, the
    // draws of every render sub-system of the world. Through an ES 2.0 renderer of its own unless
    // `renderer` is given.
    os::display::Pixels drawFrame(int* draws, bool everything = false, r::Renderer* renderer = nullptr) {
        r::RenderPassState pass;
        const engine::Matrix4 identity;
        std::memcpy(pass.transforms.projection, &identity, sizeof pass.transforms.projection);
        const engine::Matrix4 view = engine::Matrix4::scaling(kScale, kScale, kScale);
        std::memcpy(pass.transforms.view, &view, sizeof pass.transforms.view);
        std::vector<r::RenderQueueEntry*> entries;
        if (everything) {
            world->getComponentSystem<engine::hydra::RenderComponentSystem>()->render(entries, pass, 1.0F);
        } else {
            system->getRenderSubSystem()->render(entries, pass, engine::Matrix3(), 1.0F);
        }
        *draws = static_cast<int>(entries.size());

        r::RenderBatch batch;
        (void)batch.push(r::BindDefaultFramebufferCommand{});
        r::ViewportCommand viewport;
        viewport.width = kSize;
        viewport.height = kSize;
        (void)batch.push(viewport);
        r::ClearCommand clear;
        clear.clear_color = 1;
        clear.red = kClear[0];
        clear.green = kClear[1];
        clear.blue = kClear[2];
        clear.alpha = 1.0F;
        clear.clear_depth = 1;
        clear.depth = 1.0F;
        (void)batch.push(clear);
        for (r::RenderQueueEntry* entry : entries) {
            entry->color = {kColor[0], kColor[1], kColor[2], 1.0F};
            entry->material->render(batch, pass, {entry});
        }
        if (renderer != nullptr) {
            renderer->execute(batch);
        } else {
            r::OpenGLES20Renderer own;
            own.execute(batch);
        }
        return os::display::readFramebuffer(0, 0, kSize, kSize);
    }

    // The figure looping "bend" in a new object of the world, stepped `steps` steps of 1/30 s; its
    // render component, or null after a failure.
    SkeletonRenderComponent* loopingCharacter(int steps) {
        engine::hydra::GameObject* const object = world->createGameObject().get();
        auto* const component = object->addComponent<SkeletonComponent>(skeleton.get());
        auto* const render = object->addComponent<SkeletonRenderComponent>();
        if (component == nullptr || render == nullptr) {
            ADD_FAILURE() << "the figure's components were not made";
            return nullptr;
        }
        AnimationOptions looping;
        looping.loop_count = 0;
        EXPECT_GT(component->play("bend", looping), 0);
        for (int i = 0; i < steps; ++i) {
            world->tick(world->getDt());
        }
        return render;
    }

    void expectFrameShows(const os::display::Pixels& pixels, const std::string& time,
                          const std::string& model = "figure") {
        ASSERT_EQ(pixels.width, kSize);
        dir.write("frame.rgba", std::string(pixels.rgba.begin(), pixels.rgba.end()));
        std::ostringstream command;
        command << kr::test::shellQuote(kr::test::pythonPath()) << " " << kr::test::shellQuote(kScript)
                << " compare " << model << " " << time << " " << kr::test::shellQuote(dir.file("frame.rgba"))
                << " " << kSize << " " << kSize << " " << kScale;
        for (const float c : kColor) {
            command << " " << c;
        }
        for (const float c : kClear) {
            command << " " << c;
        }
        const kr::test::ProcessResult compared = kr::test::runCommand(command.str() + " 2>&1");
        ASSERT_EQ(compared.exit_code, 0) << compared.output;
        std::istringstream report(compared.output);
        std::string word;
        long pixelsCompared = 0;
        long mismatched = -1;
        long covered = 0;
        report >> word >> pixelsCompared >> word >> mismatched >> word >> covered;
        EXPECT_EQ(mismatched, 0) << "at " << time << ": " << compared.output;
        EXPECT_GT(pixelsCompared, kSize * kSize * 3 / 4) << compared.output;
        EXPECT_GE(covered, 800) << compared.output;
    }

    std::unique_ptr<os::display::HeadlessGLContext> context;
    kr::test::TempDir dir;
    std::shared_ptr<engine::SkeletonResource> skeleton;
    std::unique_ptr<engine::hydra::World> world;
    SkeletonComponentSystem* system = nullptr;
};

TEST_F(SkeletonDrawing, ALoopingCharacterDrawsThePoseNumpySkinsForItsTime) {
    // 75 steps of 1/30 s: half a second into the second pass of the 2-second animation.
    auto* const render = loopingCharacter(75);
    ASSERT_NE(render, nullptr);
    ASSERT_EQ(system->getRenderSubSystem()->getRecords().size(), 1U);
    ASSERT_EQ(render->getDeformableMeshes().size(), 1U);
    system->getRenderSubSystem()->posePass(1.0F);
    int draws = 0;
    const os::display::Pixels frame = drawFrame(&draws);
    EXPECT_EQ(draws, 1);
    expectFrameShows(frame, "0.5");

    // At alpha 0 the pose drawn is the previous step's; a step on at alpha 1 it is that step's.
    for (int i = 0; i < 15; ++i) {
        world->tick(world->getDt());
    }
    system->getRenderSubSystem()->posePass(1.0F);
    expectFrameShows(drawFrame(&draws), "1");
    world->tick(world->getDt());
    system->getRenderSubSystem()->posePass(0.0F);
    expectFrameShows(drawFrame(&draws), "1");
}

// On an ES 1.1 context the fixed-function renderer draws the same looping character: the default
// materials the component takes are the fixed-function ones, whose bindings take the sub-system's
// palette and blend the mesh on the CPU.
TEST_F(SkeletonDrawing, TheFixedFunctionRendererDrawsTheLoopingCharacterToo) {
    // Nothing made for the ES 2.0 context is kept.
    world.reset();
    skeleton.reset();
    Resources& resources = Resources::instance();
    resources.unload("posed", ".*");
    resources.unload("builtin", ".*");
    resources.unloadUnreferencedResources();
    resources.flush();
    context.reset();
    const kr::test::ScopedDeviceSetting version("opengl.version.major", 1);
    context = kr::test::makeCurrentGLContext(kSize, kSize, 1);
    ASSERT_NE(context, nullptr);
    r::FixedFunctionOpenGLRenderer renderer;
    makeWorld();
    ASSERT_FALSE(HasFatalFailure());

    auto* const render = loopingCharacter(75);
    ASSERT_NE(render, nullptr);
    ASSERT_EQ(render->getDeformableMeshes().size(), 1U);
    EXPECT_NE(
        engine::OpenGLFixedFunctionMaterialBinding::fast_cast(render->getDeformableMeshes()[0].binding.get()),
        nullptr);
    system->getRenderSubSystem()->posePass(1.0F);
    int draws = 0;
    expectFrameShows(drawFrame(&draws, false, &renderer), "0.5");
    EXPECT_EQ(draws, 1);
    for (int i = 0; i < 15; ++i) {
        world->tick(world->getDt());
    }
    system->getRenderSubSystem()->posePass(1.0F);
    expectFrameShows(drawFrame(&draws, false, &renderer), "1");
    world.reset();
}

// Two static models (the props' crate and pole, and their flag) and the animated figure in one scene
// file: spawned, the statics' batches and the figure's skinned pose all reach the frame.
TEST_F(SkeletonDrawing, ASpawnedSceneDrawsItsStaticModelsAndItsAnimatedOne) {
    const auto scene = Resources::instance().get<engine::GrannySceneResource>(URI("posed://scene.gr2"));
    ASSERT_NE(scene, nullptr);
    std::vector<engine::hydra::GameObjectHandle> statics;
    std::map<std::string, engine::hydra::GameObjectHandle> dynamics;
    scene->spawnAll(*world, engine::hydra::GameObjectHandle(), {}, &statics, &dynamics);
    EXPECT_EQ(statics.size(), 2U);
    ASSERT_EQ(dynamics.size(), 1U);
    engine::hydra::GameObject* const figure = dynamics.begin()->second.get();
    ASSERT_NE(figure, nullptr);
    auto* const component = figure->getComponent<SkeletonComponent>();
    ASSERT_NE(component, nullptr);
    AnimationOptions looping;
    looping.loop_count = 0;
    ASSERT_GT(component->play("bend", looping), 0);
    for (int i = 0; i < 75; ++i) {
        world->tick(world->getDt());
    }
    system->getRenderSubSystem()->posePass(1.0F);
    int draws = 0;
    const os::display::Pixels frame = drawFrame(&draws, true);
    EXPECT_EQ(draws, 3);
    expectFrameShows(frame, "0.5", "scene");
}

}  // namespace
