/*
 * Pins down two traits of sprites: their mesh bounds come from the sprite's size and not from the
 * mesh, and a spawned sprite ends up with the built-in sprite mesh whatever its script chose. The
 * first test works on bare sprites. The second runs in a scripted scene, where a loader filed in
 * the shared Resources serves the mesh that the script's created function asks for; spawning runs
 * that function and the class's own steps, and the test then reads what each left behind.
 */
#include <gtest/gtest.h>

#include "engine/resources/BasicResourceLoader.h"
#include "engine/resources/ManualStaticMeshResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/StaticMeshResource.h"
#include "engine/scene/SpriteActor.h"
#include "krlb/ClassBinder.h"
#include "tests/engine/scene/SceneFixture.h"

namespace {

using engine::SpriteActor;

TEST(SpriteActor, BoundsAreTheSizeRectangleWhateverTheMesh) {
    struct Case {
        Vector2<float> size;
        Vector3<float> min;
        Vector3<float> max;
    };
    const std::vector<Case> cases = {
        {{0, 0}, {0, 0, -0.5F}, {0, 0, 0.5F}},
        {{10, 4}, {-5, -2, -0.5F}, {5, 2, 0.5F}},
        {{3, 7}, {-1.5F, -3.5F, -0.5F}, {1.5F, 3.5F, 0.5F}},
    };
    for (const auto& c : cases) {
        SpriteActor sprite;
        auto mesh = std::make_shared<engine::ManualStaticMeshResource>(nullptr, engine::URI());
        // These bounds match no case, so a result taken from the mesh would show. A size of 10 x 4
        // must give half of it each way, -5 to 5 and -2 to 2, with a depth of -0.5 to 0.5 that
        // does not depend on the size.
        mesh->setBounds(engine::BoundingBox({-9, -9, -9}, {9, 9, 9}));
        sprite.setMesh(mesh);
        sprite.setSize(c.size);
        ASSERT_TRUE(sprite.getMeshBounds().has_value());
        EXPECT_EQ(sprite.getMeshBounds()->min, c.min);
        EXPECT_EQ(sprite.getMeshBounds()->max, c.max);
    }
}

// The script passes a string while setMesh is given a URI, so this function converts it; the
// binder exposes it as a method with the actor as its first parameter.
void setMeshByText(engine::ActorBase& actor, const std::string& uri) {
    actor.setMesh(engine::URI(uri));
}

class SpriteScripts : public kr::test::ScriptedSceneFixture {};

TEST_F(SpriteScripts, CreatedSetsTheSpriteMeshAfterTheScript) {
    class RockLoader final : public engine::BasicResourceLoader {
    public:
        [[nodiscard]] engine::LoadResult load(engine::Resources& /*resources*/,
                                              const engine::ResourceFetchFunction& /*fetch*/,
                                              const engine::URI& requested, const engine::URI& /*file*/,
                                              const engine::LoadOptions& /*options*/,
                                              const engine::casting::class_info& /*wanted*/) override {
            return {std::make_shared<engine::StaticMeshResource>(this, requested), requested, nullptr, false,
                    false};
        }
    };
    // Static because the shared Resources instance is handed its bare address, which has to stay
    // valid after this test returns.
    static RockLoader loader;
    engine::Resources::instance().addLoader("rock", engine::MeshResource::staticClassInfo(), &loader, 50);
    krlb::ClassBinder<engine::ActorBase>(L, "ActorBase").method<&setMeshByText>("setMesh");
    krlb::ClassBinder<SpriteActor>(L, "SpriteActor");
    ASSERT_EQ(run("t = { created = function(self, sprite) sprite:setMesh('assets://boulder.rock') end }"),
              "");
    lua_getglobal(L, "t");
    const krlb::Ref table = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);

    // The script table has to be attached before the spawn, since created runs during it.
    auto made = std::make_unique<SpriteActor>();
    made->setLua(table);
    made->setSize({8, 8});
    SpriteActor* const sprite = engine::ActorBase::spawn(root(), std::move(made));
    ASSERT_NE(sprite->getMesh(), nullptr);
    EXPECT_EQ(sprite->getMesh()->getURI(), engine::URI("builtin", "sprite"));
    EXPECT_EQ(sprite->getSize(), Vector2<float>(0, 0));  // initialize resets it
    // The script did set its mesh first: the loader ran and filed it.
    EXPECT_NE(engine::Resources::instance().get<engine::MeshResource>(engine::URI("assets", "boulder.rock")),
              nullptr);
    EXPECT_TRUE(s_scriptErrors.empty());
}

}  // namespace
