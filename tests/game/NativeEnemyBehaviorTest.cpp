// The skinned-model behaviours: the enemy and the jump boots build their model in a child and hand it
// to their script (the enemy always with texture A, the boots by their flag), the intro ninja only
// caches its transform, and an enemy whose script attacks within range does so once the runner is
// near. Every native behaviour's record: the one-per-object flag a world registers it with.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/core/URI.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/box2d/Box2DBehavior.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonRenderComponent.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/SkeletonResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "game/Coin.h"
#include "game/FlyingBoost.h"
#include "game/NativeBox2DCoinComponent.h"
#include "game/NativeCameraComponent.h"
#include "game/NativeEnemyBehavior.h"
#include "game/NativeIntroNinjaComponent.h"
#include "game/NativeJumpbootsBehavior.h"
#include "krlb/Stack.h"
#include "os/model/File.h"
#include "tests/game/BehaviorWorldFixture.h"
#include "tests/support/ModelFiles.h"

namespace kr::test {
namespace {

using engine::URI;
using engine::hydra::GameObject;
using engine::hydra::GameObjectHandle;
using engine::hydra::SkeletonComponent;
using engine::hydra::SkeletonRenderComponent;

// A two-bone model with one skinned mesh and its animation "a", and two textures, filed under the
// names the behaviours are given.
struct ModelAssets {
    std::shared_ptr<engine::GrannyFileResource> file;
    std::shared_ptr<engine::SkeletonResource> skeleton;
    // The textures stay empty because the tests compare only which resource object a model uses,
    // not its contents.
    std::shared_ptr<engine::TextureResource> a = std::make_shared<engine::TextureResource>();
    std::shared_ptr<engine::TextureResource> b = std::make_shared<engine::TextureResource>();

    // Builds the model in memory, encodes it and reads it back through the ordinary file reader,
    // so no model file is needed on disk. The metadata has to be built before the skeleton is
    // asked for. The checks are EXPECT_ ones because the returning ASSERT_ form cannot be used in
    // a constructor.
    ModelAssets() {
        modelpb::ModelFile message = chainModelFile({"Root", "Arm"}, 2);
        addModelMesh(message, "body", 6, {"Root", "Arm"});
        const std::string bytes = encodeModelFile(message);
        auto kit = os::model::File::read(bytes.data(), bytes.size());
        EXPECT_NE(kit, nullptr);
        file = std::make_shared<engine::GrannyFileResource>(std::move(kit), nullptr);
        EXPECT_TRUE(file->buildMetadata());
        skeleton = file->getSkeletonResource(*file->getModels()[0]);
        engine::Resources& resources = engine::Resources::instance();
        EXPECT_TRUE(resources.fileLoaded(URI("models", "enemy"), skeleton, nullptr));
        EXPECT_TRUE(resources.fileLoaded(URI("textures", "a"), a, nullptr));
        EXPECT_TRUE(resources.fileLoaded(URI("textures", "b"), b, nullptr));
    }
};

const ModelAssets& assets() {
    // Built on the first call and kept for the rest of the run, so the resources are filed once
    // however many tests use them. The addresses of its members stay valid, which the case table
    // below relies on.
    static const ModelAssets filed;
    return filed;
}

// The script's record of the hand-off: self.model (a handle) and self.skeleton (the component).
const char* const kRecorder =
    "{ models = 0, assignRenderObjectAndSkeleton = function(self, model, skeleton) "
    "self.models = self.models + 1; self.model = model; self.skeleton = skeleton end }";

class SkinnedBehaviorTest : public BehaviorWorldTest {
protected:
    void SetUp() override {
        BehaviorWorldTest::SetUp();
        // Stops a test before its body when the shared model could not be built, rather than
        // letting each construct call fail in its own way.
        ASSERT_NE(assets().skeleton, nullptr);
    }

    // The handle and the component the script was last handed.
    void handedOver(const krlb::Ref& script, GameObjectHandle& model, SkeletonComponent*& skeleton) {
        // The script table stays at the bottom while its fields are pushed above it: it is at -1
        // for the first lookup and at -2 for the second, once the model lies on top. The final pop
        // removes all three values. A failed check returns only from this helper and leaves the
        // arguments as they were, so callers start them empty.
        script.push(L);
        lua_getfield(L, -1, "model");
        ASSERT_TRUE(krlb::Stack<GameObjectHandle>::match(L, -1));
        model = krlb::Stack<GameObjectHandle>::get(L, -1);
        lua_getfield(L, -2, "skeleton");
        ASSERT_TRUE(krlb::Stack<SkeletonComponent*>::match(L, -1));
        skeleton = krlb::Stack<SkeletonComponent*>::get(L, -1);
        lua_pop(L, 3);
    }
};

TEST_F(SkinnedBehaviorTest, ConstructBuildsTheModelInAChildAndHandsItToTheScript) {
    struct Case {
        const char* name;
        bool boots;
        bool flag;
        // Points at the shared pointer inside the static assets, so the later comparison is with
        // the very texture that was filed.
        const std::shared_ptr<engine::TextureResource>* texture;
    };
    const Case cases[] = {
        {"enemy", false, false, &assets().a},
        {"enemy with the flag still uses texture A", false, true, &assets().a},
        {"boots without the flag", true, false, &assets().a},
        {"boots with the flag", true, true, &assets().b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* const object = make(c.name, {1.0F, 2.0F, 0.0F});
        // A fresh recorder for each case, so its count of hand-offs starts at 0.
        const krlb::Ref script = table(kRecorder);
        if (c.boots) {
            auto* const boots = attach<game::NativeJumpbootsBehavior>(object, script);
            ASSERT_NE(boots, nullptr);
            // The transform is already cached when the behaviour is attached, before construct is
            // called.
            EXPECT_EQ(boots->getTransform(), object->getTransformComponent());
            boots->construct("textures://a", "textures://b", "models://enemy", 3.14159F, 0.5F, c.flag);
        } else {
            auto* const enemy = attach<game::NativeEnemyBehavior>(object, script);
            ASSERT_NE(enemy, nullptr);
            EXPECT_EQ(enemy->getTransform(), object->getTransformComponent());
            enemy->construct("textures://a", "textures://b", "models://enemy", 3.14159F, 0.5F, c.flag);
        }
        // The model sits in a child so that it can be turned and scaled on its own while the owner
        // keeps its orientation.
        ASSERT_EQ(object->getChildCount(), 1U);
        GameObject* const child = object->getChild(0);
        EXPECT_EQ(child->getTransformComponent()->getEulerOrientation(), Vector3<float>(0.0F, 3.14159F, 0.0F))
            << "the model turns half about the vertical axis";
        EXPECT_EQ(object->getTransformComponent()->getEulerOrientation(), Vector3<float>(0.0F, 0.0F, 0.0F))
            << "its owner does not";
        auto* const skeleton = child->getComponent<SkeletonComponent>();
        ASSERT_NE(skeleton, nullptr);
        ASSERT_NE(skeleton->getInstance(), nullptr) << "the filed skeleton was loaded";
        const auto* const render = child->getComponent<SkeletonRenderComponent>();
        ASSERT_NE(render, nullptr);
        EXPECT_EQ(render->getScale(), Vector3<float>(0.5F, 0.5F, 0.5F));
        // Compares the shared pointers, so an equal but separate texture would not pass. The flag
        // changes the result for the boots alone: with it set they use texture B, while the enemy
        // stays with A.
        EXPECT_EQ(render->getTexture(0), *c.texture);

        GameObjectHandle model;
        SkeletonComponent* handed = nullptr;
        handedOver(script, model, handed);
        // The script must receive the child that was just built and the skeleton component on it,
        // not the owner.
        EXPECT_EQ(model.get(), child);
        EXPECT_EQ(handed, skeleton);

        // A second call builds a second model.
        if (c.boots) {
            object->getComponent<game::NativeJumpbootsBehavior>()->construct(
                "textures://a", "textures://b", "models://enemy", 0.0F, 1.0F, c.flag);
        } else {
            object->getComponent<game::NativeEnemyBehavior>()->construct(
                "textures://a", "textures://b", "models://enemy", 0.0F, 1.0F, c.flag);
        }
        // The first child is kept, not replaced, and the script is told again, so its count
        // reaches 2 as well. A caller that wants one model has to call construct once.
        EXPECT_EQ(object->getChildCount(), 2U);
        script.push(L);
        lua_getfield(L, -1, "models");
        EXPECT_EQ(lua_tonumber(L, -1), 2.0);
        lua_pop(L, 2);
    }
}

TEST_F(SkinnedBehaviorTest, ASkeletonThatDoesNotLoadStillHandsTheModelOver) {
    GameObject* const object = make("enemy");
    const krlb::Ref script = table(kRecorder);
    auto* const enemy = attach<game::NativeEnemyBehavior>(object, script);
    ASSERT_NE(enemy, nullptr);
    // Neither the texture nor the model is filed, and the second texture name is empty. The child
    // and its components are still expected, since the script would otherwise have no model to
    // work with.
    enemy->construct("textures://missing", "", "models://missing", 0.0F, 1.0F, false);
    ASSERT_EQ(object->getChildCount(), 1U);
    GameObjectHandle model;
    SkeletonComponent* handed = nullptr;
    handedOver(script, model, handed);
    EXPECT_EQ(model.get(), object->getChild(0));
    ASSERT_NE(handed, nullptr);
    // The component exists but holds no skeleton instance, so a script that is handed one cannot
    // assume that anything was loaded.
    EXPECT_EQ(handed->getInstance(), nullptr);
    // Runs the world with the empty skeleton component in place, to show that updating it does not
    // need an instance.
    steps(3);
}

TEST_F(SkinnedBehaviorTest, AnEnemyStartsItsAttackOnceTheRunnerIsWithinRange) {
    // Our own minimal enemy script: the world's tick plays the model's animation "a" as the attack
    // when the runner comes within 3 units.
    GameObject* const runner = make("ninja", {0.0F, 0.0F, 0.0F});
    GameObject* const object = make("enemy", {12.0F, 0.0F, 0.0F});
    const krlb::Ref script = table(kRecorder);
    auto* const enemy = attach<game::NativeEnemyBehavior>(object, script);
    ASSERT_NE(enemy, nullptr);
    // The model has to be built before the world ticks, because the tick script reads enemy.model
    // and enemy.skeleton, which the recorder fills in during this call.
    enemy->construct("textures://a", "textures://b", "models://enemy", 0.0F, 1.0F, false);
    script.push(L);
    // The tick function belongs to the world's table and does not receive the enemy, so the
    // enemy's script is made a global. Setting the global also takes the pushed table off the
    // stack.
    lua_setglobal(L, "enemy");
    const krlb::Ref worldScript = table(
        "{ tick = function(self, world) "
        "  local d = self.m_ninja.transform:getWorldPosition().x - "
        "enemy.model.transform:getWorldPosition().x "
        "  if not enemy.attack_at and math.abs(d) < 3 then "
        "    enemy.attack_at = self.m_ninja.transform:getWorldPosition().x "
        "    enemy.skeleton:play('a') "
        "  end "
        "end }");
    // The runner is stored before the table is given to the world, so the first tick already finds
    // it.
    worldScript.set("m_ninja", GameObjectHandle(runner));
    world->setLua(worldScript);

    SkeletonComponent* const skeleton = object->getChild(0)->getComponent<SkeletonComponent>();
    // Negative means not in range yet. The runner's x starts at 0.5 and grows, so no real position
    // can be mistaken for it.
    float firstInRange = -1.0F;
    for (int step = 1; step <= 40; ++step) {
        const float x = 0.5F * static_cast<float>(step);
        runner->getTransformComponent()->setLocalPosition({x, 0.0F, 0.0F});
        // The same strict comparison as in the script. At step 18 x is 9 and the distance exactly
        // 3, which is still outside; at step 19 x is 9.5, the distance is 2.5 and the attack
        // starts.
        if (firstInRange < 0.0F && std::abs(x - 12.0F) < 3.0F) {
            firstInRange = x;
        }
        // Worked out after the update above, so the animation is expected in the very step the
        // runner comes within range, not one later.
        const bool before = firstInRange < 0.0F;
        steps(1);
        // The name has to stay "a" to the end, even though the runner is out of range again from
        // step 30, at x 15. The script's attack_at guard starts the attack a single time.
        EXPECT_EQ(skeleton->getCurrentAnimationName(-1), before ? "" : "a") << "step " << step;
    }
    // An error inside the tick could otherwise look like an enemy that simply did not attack.
    EXPECT_EQ(s_scriptErrors, std::vector<std::string>{});
    // Lua prints the number as 9.5, while std::to_string on the float would give 9.500000. The
    // text is therefore put together from the whole part, 9, and a fixed ".5", which fits only
    // while the first position in range ends in a half.
    EXPECT_EQ(eval("return enemy.attack_at"), std::to_string(static_cast<int>(firstInRange)) + ".5");
}

TEST_F(SkinnedBehaviorTest, TheIntroNinjaCachesItsTransformBeforeItsScriptHearsOfIt) {
    // Made by the world directly, so the object has no transform at first and the one found after
    // attaching must have come from the attachment.
    GameObject* const object = world->createGameObject().get();
    ASSERT_EQ(object->getTransformComponent(), nullptr);
    const krlb::Ref script = table("{ attached = function(self, behaviour) self.heard = true end }");
    auto* const intro = attach<game::NativeIntroNinjaComponent>(object, script);
    ASSERT_NE(intro, nullptr);
    ASSERT_NE(object->getTransformComponent(), nullptr);
    EXPECT_EQ(intro->getTransform(), object->getTransformComponent());
    EXPECT_EQ(eval("return t.heard"), "true");
    object->removeComponent(object->getTransformComponent());
    // Removing the component has to clear the cached pointer too, or the behaviour would go on
    // using a transform that is gone.
    EXPECT_EQ(intro->getTransform(), nullptr);
}

// Needs no world: the class records are static, so they can be read and used to create objects
// without the fixture.
TEST(NativeBehaviorRecords, EachClassCarriesTheRecordAWorldRegistersItBy) {
    struct Case {
        const engine::casting::class_info* cls;
        const char* name;
        const engine::casting::class_info* base;
        // The Box2D coin is the exception in the table: it derives from Box2DBehavior and may be
        // attached more than once to an object.
        bool unique;
    };
    const Case cases[] = {
        {&game::NativeCameraComponent::staticClassInfo(), "game::NativeCameraComponent",
         &engine::hydra::LuaBehavior::staticClassInfo(), true},
        {&game::FlyingBoost::staticClassInfo(), "game::FlyingBoost",
         &engine::hydra::LuaBehavior::staticClassInfo(), true},
        {&game::Coin::staticClassInfo(), "game::Coin", &engine::hydra::LuaBehavior::staticClassInfo(), true},
        {&game::NativeBox2DCoinComponent::staticClassInfo(), "game::NativeBox2DCoinComponent",
         &engine::hydra::box2d::Box2DBehavior::staticClassInfo(), false},
        {&game::NativeEnemyBehavior::staticClassInfo(), "game::NativeEnemyBehavior",
         &engine::hydra::LuaBehavior::staticClassInfo(), true},
        {&game::NativeJumpbootsBehavior::staticClassInfo(), "game::NativeJumpbootsBehavior",
         &engine::hydra::LuaBehavior::staticClassInfo(), true},
        {&game::NativeIntroNinjaComponent::staticClassInfo(), "game::NativeIntroNinjaComponent",
         &engine::hydra::LuaBehavior::staticClassInfo(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.cls->m_name, c.name);
        EXPECT_TRUE(c.cls->isA(*c.base));
        // The record is looked up from the class info alone. A missing one ends the test here,
        // since the checks that follow read through the pointer.
        const engine::hydra::ClassMetadata* const record = engine::hydra::ClassMetadata::of(*c.cls);
        ASSERT_NE(record, nullptr);
        // A class marked abstract could not be created by the world, so the flag has to be clear
        // and the creation hooks filled in.
        EXPECT_EQ(record->abstract, 0U);
        EXPECT_NE(record->create, nullptr);
        EXPECT_NE(record->constructInPlace, nullptr);
        EXPECT_NE(record->destroyInPlace, nullptr);
        EXPECT_NE(record->registerMessageHandlers, nullptr);
        EXPECT_EQ(record->uniquePerObject, c.unique ? 1U : 0U);
        const std::unique_ptr<engine::class_base> made = record->create();
        ASSERT_NE(made, nullptr);
        // Compared by address, so the created object must report exactly this class. A create
        // function inherited from the base or copied from another behaviour would fail here.
        EXPECT_EQ(&made->classInfo(), c.cls);
    }
}

}  // namespace
}  // namespace kr::test
