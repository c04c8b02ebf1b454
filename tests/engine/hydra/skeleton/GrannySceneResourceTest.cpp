// Scene files spawned into a world: a file of two static models and one animated model, loaded by
// its URI through the scene loader, gives the static batches first (static objects with mesh render
// components) and then the animated model's object with its skeleton and skeleton render component,
// under a parent or as roots, each at the position given.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/GameObject.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/skeleton/GrannySceneResource.h"
#include "engine/hydra/skeleton/GrannySceneResourceLoader.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonRenderComponent.h"
#include "engine/hydra/skeleton/SkeletonResourceInstance.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/resources/Resources.h"
#include "tests/engine/hydra/skeleton/SkeletonFixture.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/TempDir.h"

namespace kr::test {
namespace {

using engine::URI;
using namespace engine::hydra;

// Serves the same scene as a plain and as a deflated file under the name "scenes", next to a JSON
// file that is no model. The base class supplies the world and the helpers that make objects and
// step time.
class GrannySceneTest : public SkeletonTest {
protected:
    void SetUp() override {
        SkeletonTest::SetUp();
        // The files are written before the folder is mounted, and the base set-up has already run.
        dir.write("scene.gr2", encodeModelFile(sceneFile()));
        dir.write("scene.gr2c", encodeModelFile(sceneFile(), os::model::FileEncoding::Deflated));
        dir.write("scene.json", "{}");
        db = FolderArchonDb::mountFolder("scenes", dir.path());
        ASSERT_NE(db, nullptr);
    }
    void TearDown() override {
        // The resource cache outlives the test, and the next test mounts another folder under the
        // same name, so the scenes have to leave it here.
        engine::Resources::instance().unload("scenes", ".*");
        engine::Resources::instance().unloadUnreferencedResources();
        SkeletonTest::TearDown();
    }

    // Declared before db, so the folder is deleted after the fixture's hold on the database is
    // released.
    TempDir dir;
    std::shared_ptr<FolderArchonDb> db;
};

// Runs the whole check on both encodings; apart from the bytes on disk they must behave alike.
TEST_F(GrannySceneTest, SpawnsTheStaticBatchesThenTheAnimatedModel) {
    for (const char* name : {"scene.gr2", "scene.gr2c"}) {
        SCOPED_TRACE(name);
        const auto scene =
            engine::Resources::instance().get<engine::GrannySceneResource>(URI("scenes", name));
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->getLoader(), &engine::GrannySceneResourceLoader::instance());
        ASSERT_NE(scene->getFile(), nullptr);
        // Pointer equality: the scene refers to the cached file resource and does not hold a
        // second copy of the model data.
        EXPECT_EQ(scene->getFile(),
                  engine::Resources::instance().get<engine::GrannyFileResource>(URI("scenes", name)));
        // The batches are not built on loading; the optional is filled by the first spawn below.
        EXPECT_FALSE(scene->getStaticBatches().has_value());

        std::vector<GameObjectHandle> statics;
        std::map<std::string, GameObjectHandle> dynamics;
        const Vector3<float> at(1.0F, 2.0F, 3.0F);
        // The empty handle means no parent, so the objects become roots. Spawned handles come back
        // through the two containers, the static ones in a list and the animated ones by model
        // name.
        scene->spawnAll(*world, GameObjectHandle(), at, &statics, &dynamics);
        ASSERT_TRUE(scene->getStaticBatches().has_value());
        const std::vector<engine::StaticBatchEntry>& batches = *scene->getStaticBatches();
        // Two static models, each of one mesh, in as many batches as the file makes of them.
        ASSERT_FALSE(batches.empty());
        ASSERT_EQ(statics.size(), batches.size());
        // Object i belongs to batch i, so the order of the list is part of what is checked.
        for (std::size_t i = 0; i < statics.size(); ++i) {
            GameObject* const object = statics[i].get();
            ASSERT_NE(object, nullptr);
            EXPECT_TRUE(object->isStatic());
            EXPECT_EQ(object->getOwnerPointer(), nullptr);
            EXPECT_EQ(object->ensureTransform()->getLocalPosition(), at);
            const auto* const render = object->getComponent<MeshRenderComponent>();
            ASSERT_NE(render, nullptr);
            EXPECT_EQ(render->getMesh(), batches[i].mesh);
            EXPECT_NE(render->getMesh(), nullptr);
            EXPECT_EQ(render->getMaterial(), batches[i].material);
            // The two kinds must not mix: a static object has no skeleton, and the animated one
            // further down has no mesh render component.
            EXPECT_EQ(object->getComponent<SkeletonComponent>(), nullptr);
        }
        ASSERT_EQ(dynamics.size(), 1U);
        // The key is the model's name in the file; at() throws if it is absent.
        GameObject* const animated = dynamics.at("m").get();
        ASSERT_NE(animated, nullptr);
        EXPECT_FALSE(animated->isStatic());
        EXPECT_EQ(animated->ensureTransform()->getLocalPosition(), at);
        const auto* const skeleton = animated->getComponent<SkeletonComponent>();
        ASSERT_NE(skeleton, nullptr);
        ASSERT_NE(skeleton->getInstance(), nullptr);
        EXPECT_NE(animated->getComponent<SkeletonRenderComponent>(), nullptr);
        EXPECT_EQ(animated->getComponent<MeshRenderComponent>(), nullptr);
        // It animates.
        EXPECT_GT(const_cast<SkeletonComponent*>(skeleton)->play("a"), 0);
        // Fifteen steps must bring the root bone to x 0.5, which shows that the spawned skeleton
        // is really driven by the animation that play() started.
        steps(15);
        EXPECT_NEAR(skeleton->getBoneLocation("Root").x, 0.5F, 1e-4);

        // A second static spawn, under a parent: the same batches, children of the parent's object.
        GameObject* const parent = make("parent");
        std::vector<GameObjectHandle> again;
        // Only static models this time, at the default position.
        scene->spawnStaticModels(*world, GameObjectHandle(parent), {}, &again);
        ASSERT_EQ(again.size(), statics.size());
        EXPECT_EQ(&*scene->getStaticBatches(), &batches);
        for (std::size_t i = 0; i < again.size(); ++i) {
            EXPECT_EQ(again[i].get()->getOwnerPointer(), parent);
            // The new objects share the meshes of the first spawn; just the game objects are new.
            EXPECT_EQ(again[i].get()->getComponent<MeshRenderComponent>()->getMesh(), batches[i].mesh);
        }
        // A second map is needed because the model's name is the same key as before.
        std::map<std::string, GameObjectHandle> more;
        scene->spawnDynamicModels(*world, GameObjectHandle(parent), {}, &more);
        ASSERT_EQ(more.size(), 1U);
        EXPECT_EQ(more.at("m").get()->getOwnerPointer(), parent);
        // Each spawn makes its own animated object, even from the same model.
        EXPECT_NE(more.at("m"), dynamics.at("m"));
    }
}

// A missing file and an existing file of another type both give null rather than an empty scene.
TEST_F(GrannySceneTest, OnlyModelFilesGiveScenes) {
    EXPECT_EQ(engine::Resources::instance().get<engine::GrannySceneResource>(URI("scenes", "absent.gr2")),
              nullptr);
    EXPECT_EQ(engine::Resources::instance().get<engine::GrannySceneResource>(URI("scenes", "scene.json")),
              nullptr);
}

}  // namespace
}  // namespace kr::test
