#include <map>
#include <string>

#include <gtest/gtest.h>

#include "engine/renderer/RenderBatch.h"
#include "engine/resources/MeshResource.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/SpriteActor.h"
#include "engine/scene/renderer/ActorRenderBatchGenerator.h"
#include "tests/engine/scene/SceneFixture.h"

namespace {

using engine::ActorBase;
using engine::Matrix4;
using engine::renderer::RenderBatch;

Matrix4 translation(float x, float y, float z) {
    Matrix4 m;
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

class Generator : public kr::test::SceneFixture {
protected:
    ActorBase* add(ActorBase* owner, const char* label, bool withMesh, const Vector3<float>& location = {},
                   const Color<float>& color = {1, 1, 1, 1}) {
        engine::ActorDescription description;
        description.label = label;
        description.location = location;
        description.color = color;
        ActorBase* actor = spawn<ActorBase>(owner, description);
        if (withMesh) {
            actor->setMesh(mesh);
        }
        return actor;
    }

    // The draws of one generation, by the label of the actor that made each.
    std::vector<std::string> labels(const RenderBatch& batch) const {
        std::vector<std::string> result;
        for (const auto& draw : batch.draws()) {
            result.push_back(static_cast<const ActorBase*>(draw.source)->getLabel());
        }
        return result;
    }

    const RenderBatch::Draw& drawOf(const RenderBatch& batch, const std::string& label) const {
        for (const auto& draw : batch.draws()) {
            if (static_cast<const ActorBase*>(draw.source)->getLabel() == label) {
                return draw;
            }
        }
        ADD_FAILURE() << "no draw of " << label;
        return batch.draws().front();
    }

    std::shared_ptr<engine::MeshResource> mesh = std::make_shared<engine::MeshResource>();
};

TEST_F(Generator, WalksTheSceneWithTheFlagsColoursAndMatricesOfItsActors) {
    ActorBase* scene = add(root(), "scene", true, {100, 0, 0}, {1, 0.5F, 0.5F, 1});
    ActorBase* a = add(scene, "a", true, {10, 0, 0}, {2, 1, 1, 0.5F});
    ActorBase* a1 = add(a, "a1", true, {0, 5, 0}, {0.2F, 0.2F, 0.2F, 1});
    a1->setForceColor(true);
    ActorBase* hidden = add(scene, "hidden", true, {0, 0, 7});
    hidden->setHidden(true);
    add(hidden, "below hidden", true);
    ActorBase* gone = add(scene, "hidden subtree", true);
    gone->setHiddenRecursive(true);
    add(gone, "below hidden subtree", true);
    ActorBase* onlyAsScene = add(scene, "only as a scene", true);
    onlyAsScene->setRenderableOnlyIfCameraTargetNode(true);
    add(scene, "destroyed", true)->destroy();
    ActorBase* bare = add(scene, "no mesh", false, {0, 0, 1});
    add(bare, "below no mesh", true);
    engine::ActorDescription spriteDescription;
    spriteDescription.label = "sprite";
    spriteDescription.location = {1, 1, 0};
    auto* sprite = spawn<engine::SpriteActor>(scene, spriteDescription);
    sprite->setSize({4, 2});

    auto* camera = spawn<engine::OrthographicCamera>(root());
    camera->setWorldSize({320, 480});
    camera->setClippingPlanes({-10, 10});
    camera->setScene(scene);
    engine::renderer::ActorRenderBatchGenerator generator;
    RenderBatch batch;
    generator.generate(*camera, batch);

    ASSERT_EQ(batch.passes().size(), 1U);
    const RenderBatch::Pass& pass = batch.passes()[0];
    EXPECT_EQ(pass.source, camera);
    EXPECT_EQ(pass.projection, camera->getProjectionMatrix());
    EXPECT_EQ(pass.view, camera->getViewMatrix());
    EXPECT_EQ(pass.viewport_size, camera->getViewportSize());
    EXPECT_EQ(pass.target, nullptr);
    EXPECT_EQ(labels(batch),
              (std::vector<std::string>{"scene", "a", "a1", "below hidden", "below no mesh", "sprite"}));

    // The scene is drawn with the camera's matrices alone.
    EXPECT_EQ(drawOf(batch, "scene").model, Matrix4::identity());
    EXPECT_EQ(drawOf(batch, "a").model, translation(10, 0, 0));
    EXPECT_EQ(drawOf(batch, "a1").model, translation(10, 5, 0));
    EXPECT_EQ(drawOf(batch, "below hidden").model, translation(0, 0, 7));
    EXPECT_EQ(drawOf(batch, "below no mesh").model, translation(0, 0, 1));
    Matrix4 spriteModel = translation(1, 1, 0);
    spriteModel(0, 0) = 4;
    spriteModel(1, 1) = 2;
    EXPECT_EQ(drawOf(batch, "sprite").model, spriteModel);
    EXPECT_EQ(drawOf(batch, "sprite").mesh->getURI(), engine::URI("builtin", "sprite"));

    EXPECT_EQ(drawOf(batch, "scene").color, Color<float>(1, 0.5F, 0.5F, 1));
    EXPECT_EQ(drawOf(batch, "a").color, Color<float>(1, 0.5F, 0.5F, 0.5F));   // clamped
    EXPECT_EQ(drawOf(batch, "a1").color, Color<float>(0.2F, 0.2F, 0.2F, 1));  // forced
    EXPECT_EQ(drawOf(batch, "below hidden").color, Color<float>(1, 0.5F, 0.5F, 1));
    EXPECT_EQ(drawOf(batch, "a").binding, a->getMaterialBinding());
    EXPECT_EQ(drawOf(batch, "a").mesh, mesh);

    // As the scene of a camera, the actor drawn only there is drawn.
    camera->setScene(onlyAsScene);
    RenderBatch second;
    generator.generate(*camera, second);
    EXPECT_EQ(labels(second), (std::vector<std::string>{"only as a scene"}));

    // A hidden scene draws only its children; a camera without scene records an empty pass.
    scene->setHidden(true);
    camera->setScene(a);
    RenderBatch third;
    generator.generate(*camera, third);
    EXPECT_EQ(labels(third), (std::vector<std::string>{"a", "a1"}));
    camera->setScene(nullptr);
    RenderBatch fourth;
    generator.generate(*camera, fourth);
    EXPECT_EQ(fourth.passes().size(), 1U);
    EXPECT_TRUE(fourth.empty());
}

TEST_F(Generator, AFrameRecordsEveryCamerasPassIntoTheEnginesBatch) {
    ActorBase* scene = add(root(), "scene", true);
    add(scene, "child", true);
    auto* camera = spawn<engine::OrthographicCamera>(root());
    camera->setWorldSize({320, 480});
    camera->setClippingPlanes({-10, 10});
    camera->setScene(scene);
    auto* offscreen = spawn<engine::OrthographicCamera>(root());
    offscreen->setWorldSize({64, 64});
    offscreen->setClippingPlanes({-10, 10});
    offscreen->setScene(scene);
    offscreen->setRenderToTextureOn(true);
    clock.advance(0.016);
    engine.frame();
    const RenderBatch& batch = *engine.getRenderBatch();
    ASSERT_EQ(batch.passes().size(), 2U);
    EXPECT_EQ(batch.passes()[0].target, offscreen->getRenderToTextureTarget());
    EXPECT_EQ(batch.passes()[1].source, camera);
    ASSERT_EQ(batch.draws().size(), 4U);
    EXPECT_EQ(batch.draws()[3].pass, 1U);
    const auto& log = engine::renderer::RecordingRenderer::log();
    EXPECT_EQ(log.last_pass_count, 2U);
    EXPECT_EQ(log.last_draw_count, 4U);
    engine.presented();
    EXPECT_TRUE(engine.getRenderBatch()->passes().empty());
}

}  // namespace
