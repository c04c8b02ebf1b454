// The camera system: cameras sampled once per fixed step and interpolated every frame (transform and
// projection), snapping for new and teleported cameras, the live matrices during fixed steps, the
// blends that have no inverse, and the strategies it hands to the engine's render list.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/CameraComponentRecord.h"
#include "engine/hydra/CameraComponentSystem.h"
#include "engine/hydra/CameraRenderStrategy.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/OrthographicCameraComponent.h"
#include "engine/hydra/PerspectiveCameraComponent.h"
#include "engine/hydra/SpriteRenderComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/renderer/Renderable.h"

namespace kr::test {

// Notes, in a fixed phase, what a camera's view puts at the origin's x.
class StepProbe : public engine::hydra::ComponentSystem {
    KR_CLASS(StepProbe, engine::hydra::ComponentSystem)

    void getUpdatePhases(std::vector<engine::hydra::UpdatePhase>& out) override { out.push_back({50, 100}); }
    void getComponentTypes(std::vector<const engine::casting::class_info*>& /*out*/) override {}
    void update(std::uint32_t /*phase*/, float /*dt*/) override {
        if (camera != nullptr) {
            seen.push_back(camera->getViewMatrix()[12]);
        }
    }
    engine::hydra::Component* createComponent(const engine::casting::class_info& /*cls*/) override {
        return nullptr;
    }
    void destroyComponent(engine::hydra::Component* /*component*/) override {}

    const engine::hydra::CameraComponent* camera = nullptr;
    std::vector<float> seen;
};

namespace {

using engine::hydra::CameraComponent;
using engine::hydra::CameraComponentSystem;
using engine::hydra::GameObject;
using engine::hydra::OrthographicCameraComponent;
using engine::hydra::PerspectiveCameraComponent;

class CameraSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.initialize();
        world.created();
        system = world.getComponentSystem<CameraComponentSystem>();
        ASSERT_NE(system, nullptr);
    }

    // One frame of `steps` whole fixed steps and then the alpha asked for.
    void frame(int steps, double alpha) {
        const double dt = world.getDt();
        world.tick(static_cast<float>((static_cast<double>(steps) + alpha - world.getAlpha()) * dt));
    }

    OrthographicCameraComponent* orthographic(float x, Vector2<float> size = {10, 10}) {
        GameObject* const object = world.createGameObject().get();
        object->ensureTransform()->setLocalPosition({x, 0, 0});
        auto* const camera = object->addComponent<OrthographicCameraComponent>();
        camera->setScreenSize({100, 100});
        camera->setWorldSize(size);
        return camera;
    }

    static void moveTo(CameraComponent* camera, float x) {
        camera->getGameObjectPointer()->ensureTransform()->setLocalPosition({x, 0, 0});
    }
    // Where the view takes the world's origin, along x: minus the camera's place.
    static float viewX(const CameraComponent* camera) { return camera->getViewMatrix()[12]; }

    engine::hydra::World world;
    CameraComponentSystem* system = nullptr;
};

TEST_F(CameraSystemTest, FramesInterpolateThePlaceAndTheProjectionBetweenTheLastTwoSteps) {
    auto* const camera = orthographic(0);
    frame(1, 0);  // the first frame: one step, both samples as the camera stands
    EXPECT_TRUE(system->isInitialised());
    EXPECT_FLOAT_EQ(viewX(camera), 0);

    moveTo(camera, 10);
    camera->setWorldSize({20, 20});
    frame(1, 0.25);
    EXPECT_NEAR(viewX(camera), -2.5F, 1e-5);
    EXPECT_NEAR(camera->getProjectionMatrix()[0], 0.2F * 0.75F + 0.1F * 0.25F, 1e-6);

    // No step: the samples stay, alpha alone moves the camera on.
    moveTo(camera, 30);
    frame(0, 0.75);
    EXPECT_NEAR(viewX(camera), -7.5F, 1e-5);
    EXPECT_NEAR(camera->getProjectionMatrix()[0], 0.2F * 0.25F + 0.1F * 0.75F, 1e-6);

    frame(1, 0.5);
    EXPECT_NEAR(viewX(camera), -20.0F, 1e-5);
    EXPECT_NEAR(camera->getProjectionMatrix()[0], 0.1F, 1e-6);

    // A field of view changed between steps shows from the next step on, blended in with alpha.
    GameObject* const object = world.createGameObject().get();
    auto* const perspective = object->addComponent<PerspectiveCameraComponent>();
    perspective->setScreenSize({100, 100});
    frame(1, 0.5);
    const float wide = perspective->getProjectionMatrix()[5];
    perspective->setFieldOfView(90);
    frame(0, 0.8);
    EXPECT_FLOAT_EQ(perspective->getProjectionMatrix()[5], wide) << "not before a step";
    frame(1, 0.5);
    EXPECT_NEAR(perspective->getProjectionMatrix()[5], wide * 0.5F + 1.0F * 0.5F, 1e-5);
    EXPECT_NEAR(perspective->getProjectionMatrix()[0], perspective->getProjectionMatrix()[5], 1e-6);
}

TEST_F(CameraSystemTest, ACameraMadeLaterSnapsToWhereItStands) {
    frame(1, 0);
    frame(1, 0.3);
    auto* const camera = orthographic(5);
    const auto& record = *engine::hydra::CameraComponentRecord::of(camera);
    EXPECT_TRUE(record.snap);
    frame(0, 0.6);
    EXPECT_FLOAT_EQ(viewX(camera), -5) << "whatever alpha is";
    EXPECT_FALSE(record.snap);
    moveTo(camera, 15);
    frame(1, 0.5);
    EXPECT_NEAR(viewX(camera), -10, 1e-5);
}

TEST_F(CameraSystemTest, ATeleportedCameraJumpsWhileItsProjectionStillBlends) {
    auto* const camera = orthographic(0);
    frame(1, 0);
    frame(1, 0.5);
    camera->getGameObjectPointer()->ensureTransform()->teleport({50, 0, 0});
    camera->setWorldSize({20, 20});
    frame(0, 0.7);
    EXPECT_FLOAT_EQ(viewX(camera), -50) << "the next frame shows the new place";
    frame(1, 0.3);
    EXPECT_FLOAT_EQ(viewX(camera), -50) << "no sweep through the places in between";
    EXPECT_NEAR(camera->getProjectionMatrix()[0], 0.2F * 0.7F + 0.1F * 0.3F, 1e-6);
}

TEST_F(CameraSystemTest, FixedStepsSeeTheLiveMatrices) {
    auto* probe = static_cast<StepProbe*>(world.addComponentSystem(std::make_unique<StepProbe>()));
    auto* const camera = orthographic(0);
    probe->camera = camera;
    frame(1, 0);
    frame(1, 0.5);
    moveTo(camera, 8);
    frame(0, 0.9);
    EXPECT_NE(viewX(camera), -8) << "frames draw the blend";
    frame(1, 0.1);
    ASSERT_EQ(probe->seen.size(), 3U);
    EXPECT_FLOAT_EQ(probe->seen[2], -8) << "the step saw where the camera is";
    EXPECT_NEAR(viewX(camera), -0.8F, 1e-5);
}

TEST_F(CameraSystemTest, BlendsWithoutAnInverseAndUnusableSamplesAreNeverShown) {
    // A blend that no view can undo (a sample of scale 0, shown at alpha 0): the live view serves.
    auto* const flat = orthographic(3);
    frame(1, 0);
    auto& record = *engine::hydra::CameraComponentRecord::of(flat);
    record.previous.linear = engine::Matrix3();
    for (float& e : record.previous.linear.m) {
        e = 0;
    }
    system->variableUpdate(CameraComponentSystem::kInterpolatePhase, 0, 0.0F);
    const CameraComponent::Matrix view = flat->getViewMatrix();
    EXPECT_FLOAT_EQ(view[0], 1) << "the live view";
    EXPECT_FLOAT_EQ(view[12], -3);
    EXPECT_EQ(flat->getUnusableReason(), nullptr);

    // A world size set after the camera was first sampled does not blend from the unusable sample.
    auto* const late = orthographic(0, {0, 0});
    frame(1, 0.5);
    EXPECT_NE(late->getUnusableReason(), nullptr);
    late->setWorldSize({10, 10});
    frame(1, 0.25);
    EXPECT_FLOAT_EQ(late->getProjectionMatrix()[0], 0.2F);
    EXPECT_EQ(late->getUnusableReason(), nullptr);
}

TEST_F(CameraSystemTest, TheListedCamerasHandTheirStrategiesOverInOrder) {
    auto* const a = orthographic(0);
    auto* const b = orthographic(1);
    auto* const c = orthographic(2);
    // Visibility is not the camera system's business.
    auto* const hidden = b->getGameObjectPointer()->addComponent<engine::hydra::SpriteRenderComponent>();
    hidden->setHidden(true);
    std::vector<engine::renderer::Renderable*> list;
    EXPECT_TRUE(system->collectCameraRenderables(list));
    EXPECT_EQ(list, (std::vector<engine::renderer::Renderable*>{
                        a->getRenderStrategy(), b->getRenderStrategy(), c->getRenderStrategy()}));
    EXPECT_EQ(system->getCameraCount(), 3);

    b->destroy();
    list.clear();
    world.collectRenderables(list);
    EXPECT_EQ(list,
              (std::vector<engine::renderer::Renderable*>{a->getRenderStrategy(), c->getRenderStrategy()}));
    world.flushDestroyed();
    EXPECT_EQ(system->getCameraCount(), 2);

    // Made but never attached: not listed, never sampled.
    auto* const loose = static_cast<CameraComponent*>(
        system->createComponent(OrthographicCameraComponent::staticClassInfo()));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(system->getCameraCount(), 3);
    EXPECT_EQ(system->getCameras().size(), 2U);
    frame(1, 0.5);
    EXPECT_TRUE(engine::hydra::CameraComponentRecord::of(loose)->snap);
    system->destroyComponent(loose);
    EXPECT_EQ(system->getCameraCount(), 2);
    EXPECT_EQ(system->createComponent(engine::hydra::SpriteRenderComponent::staticClassInfo()), nullptr);
}

}  // namespace
}  // namespace kr::test

KR_CLASS_IMPL(kr::test::StepProbe, engine::hydra::ComponentSystem, "test::StepProbe")
