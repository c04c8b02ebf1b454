// The homing of a magnetised coin: the approach at 3 units a second against a brute-force model, the
// vertical rule, arrival and a lost target collecting the coin, and the class's place among the
// coin's behaviours.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/hydra/GameObjectManager.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/pyro/PyroEmitterRenderComponent.h"
#include "game/Coin.h"
#include "game/NativeBox2DCoinComponent.h"
#include "tests/game/BehaviorWorldFixture.h"
#include "tests/support/Python.h"

namespace kr::test {
namespace {

using engine::hydra::GameObject;
using engine::hydra::GameObjectHandle;
using game::Coin;
using game::NativeBox2DCoinComponent;

// Gives the world a script table whose addCoin() sums the collected values, so a test can tell
// from worth() whether and how often a coin was picked up. The row and its parent stay at the
// origin, so a coin's local position is also its world position.
class CoinTest : public BehaviorWorldTest {
protected:
    void SetUp() override {
        BehaviorWorldTest::SetUp();
        mountCollectEffects();
        worldTable = table("{ worth = 0, addCoin = function(self, v) self.worth = self.worth + v end }");
        world->setLua(worldTable);
        // The table also gets a global name of its own for worth() to read, since the global t is
        // overwritten by the next call of table().
        worldTable.push(L);
        lua_setglobal(L, "world_table");
        GameObject* const structure = make("structure");
        row = make("row", {}, structure);
        target = make("ninja", {0.0F, 0.0F, 0.0F});
    }

    // A magnetisable coin at `at`: the homing first, then the pickup.
    Coin* coinAt(const Vector3<float>& at) {
        GameObject* const object = make("coin", at, row);
        Coin* const homing = attach<Coin>(object, table("{}"));
        EXPECT_NE(homing, nullptr);
        // Value 1 with doubler 1 adds 1 to the worth on pickup; after forceDouble() the doubler is
        // 2 and the same coin adds 2.
        EXPECT_NE(attach<NativeBox2DCoinComponent>(object, table("{ m_value = 1, m_doubler = 1 }")), nullptr);
        return homing;
    }

    // The live root objects that show a particle effect.
    [[nodiscard]] std::vector<GameObject*> effects() const {
        std::vector<GameObject*> roots;
        world->getGameObjectManager()->collectRoots(roots);
        std::vector<GameObject*> shown;
        for (GameObject* const object : roots) {
            // Roots already marked destroyed are left out, so an effect that a test has ended is
            // not counted again.
            if (!object->isDestroyed() &&
                object->getComponent<engine::hydra::pyro::PyroEmitterRenderComponent>() != nullptr) {
                shown.push_back(object);
            }
        }
        return shown;
    }

    // std::stod throws on text that is no number, so a failed script does not pass for a worth of
    // 0.
    [[nodiscard]] double worth() { return std::stod(eval("return world_table.worth")); }

    krlb::Ref worldTable;
    GameObject* row = nullptr;
    GameObject* target = nullptr;
};

TEST_F(CoinTest, HomesOnAMovingTargetAsABruteForceModelDoes) {
    // The target runs right and bobs up and down; the coin starts above and ahead of it.
    Coin* const coin = coinAt({3.0F, 2.5F, 0.0F});
    // A handle is kept because collecting destroys the object: get() then gives null, which ends
    // the loop below.
    const GameObjectHandle coinObject = coin->getGameObject();
    coin->magnetize(GameObjectHandle(target));
    std::ostringstream path;
    std::vector<Vector3<float>> seen;
    for (int step = 1; step <= 40 && coinObject.get() != nullptr; ++step) {
        // The height is 0.3 for steps 1 to 3, -0.2 for steps 4 to 7, then 0.3 again, so the target
        // both rises and falls under the coin.
        const Vector3<float> at{0.2F * static_cast<float>(step), (step / 4) % 2 == 0 ? 0.3F : -0.2F, 0.0F};
        target->getTransformComponent()->setLocalPosition(at);
        // The stream's six digits round x, which is at most 8, by far less than the 1e-4 tolerance
        // used below.
        path << "(" << at.x << "," << at.y << "),";
        steps(1);
        // The step that collects the coin adds no position, just as the model breaks off before
        // printing one.
        if (coinObject.get() != nullptr) {
            seen.push_back(coinObject.get()->getTransformComponent()->getWorldPosition());
        }
    }
    std::ostringstream script;
    script.precision(9);
    // The model keeps only the offset from target to coin. A vertical move is taken out of the
    // offset when both have the same sign, with 0 as positive; then the offset shrinks by 3 / 30 =
    // 0.1 along itself. In the first step the target rises 0.3, so (3, 2.5) becomes (3, 2.2),
    // about 3.72 long, and then about (2.92, 2.14). The offset is cast back to float each step, so
    // its rounding stays near that of float positions.
    script << "import numpy as np\nf = np.float32\n"
           << "path = [" << path.str() << "]\n"
           << "dt = f(1) / f(30)\n"
           << "last = np.array([0, 0, 0], dtype=f)\n"
           << "off = np.array([3, 2.5, 0], dtype=f) - last\n"
           << "for x, y in path:\n"
           << "    t = np.array([x, y, 0], dtype=f)\n"
           << "    dy = t[1] - last[1]\n"
           << "    last = t\n"
           << "    if (dy >= 0) == (off[1] >= 0):\n"
           << "        off[1] = off[1] - dy\n"
           << "    n = np.sqrt(np.sum(off.astype(np.float64) ** 2))\n"
           << "    if n > 0:\n"
           << "        off = (off - (f(3) * dt) * (off / f(n))).astype(f)\n"
           << "    if np.sqrt(np.sum(off.astype(np.float64) ** 2)) < 0.2:\n"
           << "        print('collected')\n"
           << "        break\n"
           << "    p = last + off\n"
           << "    print('%.9g %.9g %.9g' % (p[0], p[1], p[2]))\n";
    std::istringstream model(runPython(script.str()));
    std::vector<Vector3<float>> expected;
    std::string word;
    bool collected = false;
    while (model >> word) {
        if (word == "collected") {
            collected = true;
            break;
        }
        Vector3<float> p;
        // A line holds either three numbers or one word, so the first number has already been read
        // as the word and only y and z remain in the stream.
        p.x = std::stof(word);
        model >> p.y >> p.z;
        expected.push_back(p);
    }
    ASSERT_TRUE(collected) << "the model's coin arrives within the path";
    // Must be fatal: the loop below indexes both lists with the same i.
    ASSERT_EQ(seen.size(), expected.size()) << "collected at the same step";
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(seen[i].x, expected[i].x, 1e-4F);
        EXPECT_NEAR(seen[i].y, expected[i].y, 1e-4F);
        EXPECT_NEAR(seen[i].z, expected[i].z, 1e-4F);
    }
    EXPECT_EQ(coinObject.get(), nullptr);
    EXPECT_EQ(worth(), 1.0);
}

TEST_F(CoinTest, OneStepFollowsTheVerticalRuleAndCollectsOnArrival) {
    struct Case {
        const char* name;
        Vector3<float> coin;
        float targetRise;
        Vector3<float> offsetAfter;  // by hand: the rule, then 0.1 along the offset
        bool collected;
    };
    // Each offset loses 0.1 of its length after the rule. In "rise toward" 2 becomes 1.5, then
    // 1.4. In "fall away" the signs differ, so 2 only becomes 1.9. In "level" the offset is first
    // (2, -0.5), about 2.06 long, whose direction gives the two factors. In "arrival" the length
    // goes from 0.25 to 0.15, which scales both parts by 0.6.
    const Case cases[] = {
        // Above, the target rises 0.5 toward it: that part is not followed.
        {"rise toward", {0.0F, 2.0F, 0.0F}, 0.5F, {0.0F, 1.4F, 0.0F}, false},
        // Above, the target falls away: followed, the offset only shortens.
        {"fall away", {0.0F, 2.0F, 0.0F}, -0.5F, {0.0F, 1.9F, 0.0F}, false},
        // Below, the target falls toward it (both negative).
        {"fall toward", {0.0F, -2.0F, 0.0F}, -0.5F, {0.0F, -1.4F, 0.0F}, false},
        // Level (0 counts as positive) and a rise: not followed.
        {"level",
         {2.0F, 0.0F, 0.0F},
         0.5F,
         {2.0F - 0.1F * 0.970142500F, -0.5F + 0.1F * 0.242535625F, 0.0F},
         false},
        // 0.25 away: 0.15 after the step, below 0.2: collected.
        {"arrival", {0.15F, 0.2F, 0.0F}, 0.0F, {0.09F, 0.12F, 0.0F}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one world and one target, so the target returns to the origin first;
        // only from there does the starting offset equal the coin's position.
        target->getTransformComponent()->setLocalPosition({});
        Coin* const coin = coinAt(c.coin);
        const GameObjectHandle coinObject = coin->getGameObject();
        // The worth adds up over the cases, so each one compares with the value before it.
        const double before = worth();
        coin->magnetize(GameObjectHandle(target));
        EXPECT_EQ(coin->getOffset(), c.coin);
        // Moved after magnetize(), so the step sees a rise of the target and not a different
        // starting offset.
        target->getTransformComponent()->setLocalPosition({0.0F, c.targetRise, 0.0F});
        steps(1);
        EXPECT_EQ(coinObject.get() == nullptr, c.collected);
        EXPECT_EQ(worth(), before + (c.collected ? 1.0 : 0.0));
        // Where the coin was put: a collected coin's effect starts there.
        Vector3<float> at;
        if (c.collected) {
            const std::vector<GameObject*> shown = effects();
            ASSERT_EQ(shown.size(), 1U);
            at = shown[0]->getTransformComponent()->getLocalPosition();
            shown[0]->destroy();
        } else {
            EXPECT_FALSE(coin->isDone());
            EXPECT_NEAR(coin->getOffset().x, c.offsetAfter.x, 1e-5F);
            EXPECT_NEAR(coin->getOffset().y, c.offsetAfter.y, 1e-5F);
            at = coinObject.get()->getTransformComponent()->getWorldPosition();
            coinObject.get()->destroy();
        }
        EXPECT_NEAR(at.x, c.offsetAfter.x, 1e-5F);
        // The offset is relative to the moved target: in "fall away" the coin ends at -0.5 + 1.9 =
        // 1.4.
        EXPECT_NEAR(at.y, c.targetRise + c.offsetAfter.y, 1e-5F);
        steps(1);
    }
}

TEST_F(CoinTest, ALostTargetCollectsTheCoinAtOnce) {
    Coin* const coin = coinAt({0.0F, 3.0F, 0.0F});
    const GameObjectHandle coinObject = coin->getGameObject();
    coin->magnetize(GameObjectHandle(target));
    // Two steps bring the coin from 3 to 2.8 above the target, far outside the 0.2 for arrival, so
    // the later pickup can come only from the lost target.
    steps(2);
    GameObject* const other = make("other ninja", {5.0F, 0.0F, 0.0F});
    coin->reassignTarget(GameObjectHandle(other));
    EXPECT_EQ(printed("Coin::reassignTarget - "), 1);
    // The first target is still alive here, so the pickup also shows that the coin follows the
    // reassigned one.
    other->destroy();
    steps(1);
    EXPECT_EQ(printed("COIN TARGET IS NOT VALID"), 1);
    EXPECT_EQ(coinObject.get(), nullptr);
    EXPECT_EQ(worth(), 1.0);
}

TEST_F(CoinTest, DoublingAndTheOrderOfTheCoinsBehaviours) {
    Coin* const coin = coinAt({0.0F, 3.0F, 0.0F});
    GameObject* const object = coin->getGameObjectPointer();
    coin->forceDouble();
    EXPECT_EQ(object->getComponent<NativeBox2DCoinComponent>()->getDoubler(), 2.0F);
    // Called directly, without any homing, so the worth of 2 comes from the value 1 times the
    // doubler 2.
    object->getComponent<NativeBox2DCoinComponent>()->addCoin();
    EXPECT_EQ(worth(), 2.0);

    // With the pickup first, a homing is refused: the pickup holds the object's one behaviour slot.
    GameObject* const late = make("late coin", {}, row);
    ASSERT_NE(attach<NativeBox2DCoinComponent>(late, table("{}")), nullptr);
    EXPECT_EQ(attach<Coin>(late, table("{}")), nullptr);
    EXPECT_EQ(late->getComponent<Coin>(), nullptr);
    // A second homing on the same object gives the first back.
    EXPECT_EQ(object->addComponent<Coin>(), nullptr) << "destroyed with its coin";
    GameObject* const twice = make("twice", {}, row);
    Coin* const first = attach<Coin>(twice, table("{}"));
    EXPECT_EQ(attach<Coin>(twice, table("{}")), first);
}

TEST_F(CoinTest, MissingObjectsIdleTheHomingWithOneMessage) {
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"no pickup to collect", "Coin::process - WARNING - the coin object has no coin component"},
        {"no pickup to double", "Coin::forceDouble - WARNING - the coin object has no coin component"},
        {"target gone at magnetize", "Coin::magnetize - WARNING - the target is gone"},
        {"target without a transform", "Coin::magnetize - WARNING - the target is gone"},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        SCOPED_TRACE(name);
        // Each case counts its own messages, so those of the case before are dropped.
        prints->clear();
        // About 0.14 from the target at the origin, already within 0.2, so a magnetised coin looks
        // for its pickup in the first step.
        GameObject* const object = make("bare coin", {0.1F, 0.1F, 0.0F}, row);
        Coin* const coin = attach<Coin>(object, table("{}"));
        ASSERT_NE(coin, nullptr);
        // The same situation is set up three times on one coin, with two steps after each, and
        // must still give a single message.
        for (int i = 0; i < 3; ++i) {
            if (name == "no pickup to collect") {
                coin->magnetize(GameObjectHandle(target));
            } else if (name == "no pickup to double") {
                coin->forceDouble();
            } else if (name == "target gone at magnetize") {
                GameObject* const gone = make("gone");
                // Taken while the object lives, so that destroy() turns it into a handle to
                // something gone.
                const GameObjectHandle handle(gone);
                gone->destroy();
                coin->magnetize(handle);
            } else {
                // An object straight from the world has no transform, as it is make() that adds
                // one; it is reported with the same message as a target that is gone.
                coin->magnetize(world->createGameObject());
            }
            steps(2);
        }
        EXPECT_EQ(printed(c.message), 1);
        // The first count finds the expected message; this one shows that no other message of the
        // class came with it.
        EXPECT_EQ(printed("Coin::"), 1);
        EXPECT_FALSE(object->isDestroyed());
        // Without a pickup nothing is ever paid out, and the coin object stays alive until the
        // test destroys it.
        EXPECT_EQ(worth(), 0.0);
        object->destroy();
        steps(1);
    }
}

}  // namespace
}  // namespace kr::test
