#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/LuaBehavior.h"
#include "game/EnemySpawner.h"
#include "tests/game/NinjaWorldFixture.h"

namespace kr::test {
namespace {

using engine::hydra::GameObject;
using engine::hydra::GameObjectHandle;
using game::EnemySpawner;

class EnemySpawnerTest : public NinjaWorldFixture {
protected:
    void SetUp() override {
        NinjaWorldFixture::SetUp();
        ASSERT_EQ(run("calls = {}"), "");
        target = makeObject({0.0F, 0.0F, 0.0F}, "ninja");
        spawner = addBehavior<EnemySpawner>(makeObject({0, 0, 0}), "spawner", "{}");
        ASSERT_NE(spawner, nullptr);
    }

    // An enemy whose attack notes its name, at world x `x` (placed under an owner at x 1).
    GameObject* makeEnemy(const std::string& name, float x) {
        GameObject* const owner = makeObject({1.0F, 0.0F, 0.0F});
        GameObject* const enemy = owner->spawn().get();
        enemy->ensureTransform()->setLocalPosition({x - 1.0F, 0.0F, 0.0F});
        (void)addBehavior<engine::hydra::LuaBehavior>(
            enemy, name, "{ activateAttackPattern = function(self) calls[#calls + 1] = '" + name + "' end }");
        return enemy;
    }

    [[nodiscard]] std::string activated() { return eval("return table.concat(calls, ' ')"); }
    void moveTarget(float x) { target->ensureTransform()->setLocalPosition({x, 0.0F, 0.0F}); }

    GameObject* target = nullptr;
    EnemySpawner* spawner = nullptr;
};

TEST_F(EnemySpawnerTest, EnemiesStartOneAStepWhenTheTargetComesWithinReach) {
    spawner->setup(GameObjectHandle(target));
    spawner->addWaitingEnemy(GameObjectHandle(makeEnemy("near", 20.0F)), 5.0F);
    spawner->addWaitingEnemy(GameObjectHandle(makeEnemy("far", 21.0F)), 5.0F);
    steps(3);
    EXPECT_EQ(activated(), "") << "x 20 lies beyond 0 + 3 + 5";
    // Reach: enemy x <= target x + 3 + distance. Both are in reach now.
    moveTarget(13.5F);
    steps(1);
    EXPECT_EQ(activated(), "near") << "the first added, alone in this step";
    EXPECT_TRUE(world->getProcessingDueFrame(spawner).has_value()) << "one still waits";
    steps(1);
    EXPECT_EQ(activated(), "near far");
    EXPECT_TRUE(spawner->getWaitingEnemies().empty());
    EXPECT_FALSE(world->getProcessingDueFrame(spawner).has_value()) << "nothing left to wait for";
}

TEST_F(EnemySpawnerTest, TheReachIsInclusive) {
    struct Case {
        float enemyX;
        float distance;
        float targetX;
        bool starts;
    };
    const Case cases[] = {
        {10.0F, 2.0F, 5.0F, true},   // exactly at 5 + 3 + 2
        {10.5F, 2.0F, 5.0F, false},  // half a unit beyond
        {-4.0F, 0.0F, -7.0F, true},  // exactly, left of the origin
        {0.0F, -4.0F, 0.0F, false},  // a negative distance needs the target past the enemy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enemyX);
        ASSERT_EQ(run("calls = {}"), "");
        moveTarget(c.targetX);
        spawner->setup(GameObjectHandle(target));
        GameObject* const enemy = makeEnemy("e", c.enemyX);
        spawner->addWaitingEnemy(GameObjectHandle(enemy), c.distance);
        steps(1);
        EXPECT_EQ(activated(), c.starts ? "e" : "");
        enemy->destroy();
        steps(1);
    }
}

TEST_F(EnemySpawnerTest, AMissingTargetOrEnemyNeverStopsTheSpawner) {
    GameObject* const gone = makeEnemy("gone", 1.0F);
    GameObject* const later = makeEnemy("later", 1.0F);
    // No target yet: it waits, says so once, and keeps asking for steps.
    spawner->addWaitingEnemy(GameObjectHandle(gone), 1.0F);
    spawner->addWaitingEnemy(GameObjectHandle(later), 1.0F);
    steps(3);
    EXPECT_EQ(countMessages("EnemySpawner::process - WARNING - the spawner has no live target"), 1);
    EXPECT_TRUE(world->getProcessingDueFrame(spawner).has_value());
    EXPECT_EQ(activated(), "");

    // A destroyed enemy leaves the list; the next one starts as the target comes back.
    gone->destroy();
    spawner->setup(GameObjectHandle(target));
    steps(1);
    EXPECT_EQ(activated(), "later");
    EXPECT_TRUE(spawner->getWaitingEnemies().empty());
    EXPECT_TRUE(spawner->getTriggerDistances().empty());
    EXPECT_FALSE(world->getProcessingDueFrame(spawner).has_value());

    // The target destroyed while an enemy waits: the spawner waits too.
    GameObject* const third = makeEnemy("third", 100.0F);
    spawner->addWaitingEnemy(GameObjectHandle(third), 1.0F);
    target->destroy();
    steps(2);
    EXPECT_EQ(activated(), "later");
    EXPECT_TRUE(world->getProcessingDueFrame(spawner).has_value());
    third->destroy();
    steps(2);
    EXPECT_EQ(spawner->getWaitingEnemies().size(), 1U) << "without a target nothing is scanned";
}

}  // namespace
}  // namespace kr::test
