// The flying boost rides along its path points as a numpy model of its springs and path walk does;
// the anchor and spring choices at the path's edges, the graceful exit, stopping, and a boost that
// lost its transform.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/TransformComponent.h"
#include "game/FlyingBoost.h"
#include "tests/game/BehaviorWorldFixture.h"
#include "tests/support/Python.h"

namespace kr::test {
namespace {

using engine::hydra::GameObject;
using engine::hydra::TransformComponent;
using game::FlyingBoost;

struct Pose {
    float y, z, ex, ey, ez;
};

class FlyingBoostTest : public BehaviorWorldTest {
protected:
    FlyingBoost* boostWith(const std::string& points, float x = 0.0F) {
        object = make("boost", {x, 0.0F, 0.0F});
        FlyingBoost* const boost =
            attach<FlyingBoost>(object, table("{ m_intermediates = {" + points + "} }"));
        EXPECT_NE(boost, nullptr);
        return boost;
    }

    void moveTo(float x) {
        TransformComponent* const transform = object->getTransformComponent();
        Vector3<float> at = transform->getLocalPosition();
        at.x = x;
        transform->setLocalPosition(at);
    }

    [[nodiscard]] Pose pose() const {
        const TransformComponent* const transform = object->getTransformComponent();
        return {transform->getLocalPosition().y, transform->getLocalPosition().z,
                transform->getEulerOrientation().x, transform->getEulerOrientation().y,
                transform->getEulerOrientation().z};
    }

    GameObject* object = nullptr;
};

TEST_F(FlyingBoostTest, RidesAlongItsPathPointsAsTheModelDoes) {
    struct Case {
        const char* name;
        bool banking;
        float height;
        const char* exitX;  // Python's value for the queued exit, "None" for none
    };
    const Case cases[] = {
        {"plain", false, 0.0F, "None"},
        {"banking, raised", true, 0.75F, "None"},
        {"exit queued at the fourth point", false, 0.0F, "6.0"},
    };
    // Climbs, a level stretch and a deep descent, with depth changes; x 0 to 8.
    const char* const points =
        "(1.0, 2.0, 0.5), (2.5, 2.0, -0.5), (4.0, 6.0, 0.0), (6.0, 1.0, 1.0), (8.0, 1.5, 0.0)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string script = points;
        for (std::size_t at = script.find('('); at != std::string::npos; at = script.find('(', at + 4)) {
            script.replace(at, 1, "v3f(");
        }
        FlyingBoost* const boost = boostWith(script);
        if (std::string(c.exitX) != "None") {
            boost->queueExit(std::stof(c.exitX));
        }
        std::ostringstream xs;
        std::ostringstream dts;
        xs.precision(9);
        dts.precision(9);
        std::vector<Pose> seen;
        // The first step runs inside setActive with 0.016 s, the others in the world's steps.
        xs << 0.0F << ",";
        dts << 0.016F << ",";
        boost->setActive(true, c.banking, c.height);
        seen.push_back(pose());
        for (int step = 1; step <= 90; ++step) {
            const float x = 0.1F * static_cast<float>(step);
            moveTo(x);
            xs << x << ",";
            dts << world->getDt() << ",";
            steps(1);
            seen.push_back(pose());
        }
        std::ostringstream run;
        run.precision(9);
        run << "import sys\nsys.path.insert(0, '" << sourceDir() << "/tests/game')\n"
            << "import flying_boost\n"
            << "for p in flying_boost.ride([" << points << "], " << c.height << ", [" << xs.str() << "], ["
            << dts.str() << "], banking=" << (c.banking ? "True" : "False") << ", exit_x=" << c.exitX
            << "):\n"
            << "    print('%.9g %.9g %.9g %.9g %.9g' % p)\n";
        std::istringstream model(runPython(run.str()));
        std::vector<Pose> expected;
        for (Pose p{}; model >> p.y >> p.z >> p.ex >> p.ey >> p.ez;) {
            expected.push_back(p);
        }
        ASSERT_EQ(expected.size(), seen.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            EXPECT_NEAR(seen[i].y, expected[i].y, 1e-4F);
            EXPECT_NEAR(seen[i].z, expected[i].z, 1e-4F);
            EXPECT_NEAR(seen[i].ex, expected[i].ex, 1e-4F);
            EXPECT_NEAR(seen[i].ey, expected[i].ey, 1e-4F);
            EXPECT_NEAR(seen[i].ez, expected[i].ez, 1e-4F);
        }
        object->destroy();
        steps(1);
    }
}

TEST_F(FlyingBoostTest, TheWalkPicksTheAnchorAndTheSpringsAtThePathsEdges) {
    struct Case {
        const char* name;
        const char* points;
        float x;
        float exitX;  // 0: no exit queued
        Vector3<float> anchor;
        float springs[4];
    };
    const Case cases[] = {
        // Past the point at x 1: the anchor is the one at x 2, prevY the y of the point at x 1.
        {"climb", "v3f(1, 5, 0), v3f(2, 6, 1), v3f(3, 0, 0)", 1.5F, 0.0F, {2, 6.5F, 1}, {10, 2.5F, 20, 5}},
        {"descent", "v3f(1, 5, 0), v3f(2, 4, 1), v3f(3, 0, 0)", 1.5F, 0.0F, {2, 4.5F, 1}, {20, 5, 10, 2.5F}},
        {"level", "v3f(1, 5, 0), v3f(2, 5, 1), v3f(3, 0, 0)", 1.5F, 0.0F, {2, 5.5F, 1}, {10, 2.5F, 20, 5}},
        {"exit after the anchor",
         "v3f(1, 5, 0), v3f(2, 4, 1), v3f(3, 0, 0)",
         1.5F,
         3.0F,
         {2, 4.5F, 1},
         {40, 10, 40, 10}},
        {"exit elsewhere",
         "v3f(1, 5, 0), v3f(2, 4, 1), v3f(3, 0, 0)",
         1.5F,
         2.0F,
         {2, 4.5F, 1},
         {20, 5, 10, 2.5F}},
        // The last point: its successor is (0, 0, 0); prevY the point before it.
        {"last point", "v3f(1, 5, 0), v3f(2, 6, 1)", 1.5F, 0.0F, {2, 6.5F, 1}, {10, 2.5F, 20, 5}},
        // The first point: prevY 0.
        {"first point below 0", "v3f(2, -1, 1), v3f(3, 0, 0)", 1.5F, 0.0F, {2, -0.5F, 1}, {20, 5, 10, 2.5F}},
        // Not a point: read as (0, 0, 0), behind the boost.
        {"a value that is no point", "'x', v3f(2, 6, 1)", 1.5F, 0.0F, {2, 6.5F, 1}, {10, 2.5F, 20, 5}},
        // All behind: anchor and springs stay as set.
        {"all behind", "v3f(0.5, 5, 0), v3f(1, 6, 1)", 1.5F, 0.0F, {1, 1, 1}, {1, 2, 3, 4}},
        {"no path", "", 1.5F, 0.0F, {1, 1, 1}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlyingBoost* const boost = boostWith(c.points, c.x);
        boost->setAnchor({1, 1, 1});
        boost->setSpringProperties(1, 2, 3, 4);
        if (c.exitX != 0.0F) {
            boost->queueExit(c.exitX);
        }
        boost->setActive(true, false, 0.5F);
        EXPECT_EQ(boost->getAnchor(), c.anchor);
        EXPECT_EQ(boost->getStiffnessY(), c.springs[0]);
        EXPECT_EQ(boost->getDampingY(), c.springs[1]);
        EXPECT_EQ(boost->getStiffnessZ(), c.springs[2]);
        EXPECT_EQ(boost->getDampingZ(), c.springs[3]);
        object->destroy();
        steps(1);
    }
}

TEST_F(FlyingBoostTest, BankingFollowsTheVerticalSpeed) {
    // One step of 0.016 s from rest toward an anchor `rise` above: vy = 0.016 k rise.
    struct Case {
        float rise;
        bool banking;
        Vector3<float> euler;
    };
    const Case cases[] = {
        // vy = 0.016 * 100 * 2 = 3.2: 0.3 vy clamps at 0.6, bank 0.39.
        {2.0F, false, {0.39F, 0.0F, 0.0F}},
        // vy = -1: bank -0.195.
        {-0.625F, false, {-0.195F, 0.0F, 0.0F}},
        // vy 0 banking: roll -0.314 + 0.65 * 0.314.
        {0.0F, true, {0.0F, 0.0F, -0.1099F}},
        // vy = -1 banking: yaw 0.195, roll -0.314 + 0.65 * (-0.2 + 0.314).
        {-0.625F, true, {0.0F, 0.195F, -0.2399F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rise " << c.rise << " banking " << c.banking);
        FlyingBoost* const boost = boostWith("");
        boost->setAnchor({-1.0F, c.rise, 0.0F});
        boost->setSpringProperties(100.0F, 0.0F, 0.0F, 0.0F);
        boost->setActive(true, c.banking, 0.0F);
        const Pose p = pose();
        EXPECT_NEAR(p.ex, c.euler.x, 1e-5F);
        EXPECT_NEAR(p.ey, c.euler.y, 1e-5F);
        EXPECT_NEAR(p.ez, c.euler.z, 1e-4F);
        object->destroy();
        steps(1);
    }
}

TEST_F(FlyingBoostTest, AGracefulExitLeavesThePathAndSetActiveFalseStopsIt) {
    FlyingBoost* const boost = boostWith("v3f(1, 2, 0), v3f(3, 4, 0)");
    boost->setActive(true, false, 0.0F);
    moveTo(2.0F);
    steps(3);
    const float y = object->getTransformComponent()->getLocalPosition().y;
    boost->exitGracefully();
    EXPECT_TRUE(boost->isExiting());
    EXPECT_EQ(boost->getAnchor(), Vector3<float>(0.0F, y + 2.5F, 0.0F));
    EXPECT_EQ(boost->getStiffnessY(), 4.0F);
    EXPECT_EQ(boost->getDampingZ(), 4.0F);
    moveTo(3.5F);  // past the anchor and every point: the walk no longer runs
    steps(1);
    EXPECT_EQ(boost->getAnchor(), Vector3<float>(0.0F, y + 2.5F, 0.0F));

    boost->setActive(false, false, 0.0F);
    steps(1);  // the pending step returns at once
    const Vector3<float> stopped = object->getTransformComponent()->getLocalPosition();
    steps(5);
    EXPECT_EQ(object->getTransformComponent()->getLocalPosition(), stopped);
}

TEST_F(FlyingBoostTest, ABoostWithoutItsTransformStopsWithOneMessage) {
    FlyingBoost* const boost = boostWith("v3f(1, 2, 0)");
    object->removeComponent(object->getTransformComponent());
    for (int i = 0; i < 3; ++i) {
        boost->setActive(true, true, 0.0F);
        steps(2);
        EXPECT_FALSE(boost->isActive());
    }
    boost->exitGracefully();
    EXPECT_EQ(printed("FlyingBoost::process - WARNING - the boost object has no transform"), 1);
}

}  // namespace
}  // namespace kr::test
