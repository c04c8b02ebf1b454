// The anchor offset tweens (MoveAnchorAction, MoveAnchorOffsetAction) move a window along the curve
// values that numpy works out in single precision, and add up with one another.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actions/MoveAnchorAction.h"
#include "engine/actions/MoveAnchorOffsetAction.h"
#include "engine/actions/SplitAction.h"
#include "engine/scene/Window.h"
#include "tests/support/Python.h"

namespace {

using engine::Window;
using engine::actions::MoveAnchorAction;
using engine::actions::MoveAnchorOffsetAction;

constexpr float kDt = 1.0F / 16.0F;
constexpr int kSteps = 10;  // 0.625 s of a 0.5 s action: the last steps hold the end

// A 100 x 50 owner and a 10 x 10 window pinned centre to centre: the window stands at its offset.
struct Pinned {
    Pinned() {
        owner.setSize({100, 50});
        auto made = std::make_unique<Window>();
        window = made.get();
        window->setOwner(&owner);
        (void)made.release();
        window->setSize({10, 10});
        window->setAnchor({engine::Anchor_C, engine::Anchor_C, {4, 6, 1}});
    }
    Window owner;
    Window* window = nullptr;
};

// numpy's places of a window tweened from (4, 6, 1) to (44, -14, 4) over 0.5 s by `curve`, after each
// step of 1/16 s: the progress 1 - remaining / duration in single precision, the weight of the curve
// (the end itself from progress 1 on, and for unknown curves).
std::vector<Vector3<float>> reference(int curve) {
    std::ostringstream script;
    script << "import numpy as np\nf = np.float32\n"
           << "a = np.array([4, 6, 1], dtype=f); b = np.array([44, -14, 4], dtype=f)\n"
           << "curve = " << curve << "\nremaining = f(0.5)\n"
           << "for i in range(" << kSteps << "):\n"
           << "    remaining = f(remaining - f(1 / 16))\n"
           << "    t = f(1) if remaining <= 0 else np.clip(f(1) - remaining / f(0.5), f(0), f(1))\n"
           << "    w = {0: t, 1: (f(3) - f(2) * t) * t * t, 2: t * t, 3: f(1) - (f(1) - t) ** 2,\n"
           << "         4: np.sin(t * f(1.5707964))}.get(curve, f(1))\n"
           << "    v = b if t >= 1 else a + f(w) * (b - a)\n"
           << "    print('%.6f %.6f %.6f' % tuple(v))\n";
    std::istringstream out(kr::test::runPython(script.str()));
    std::vector<Vector3<float>> places;
    for (float x = 0, y = 0, z = 0; out >> x >> y >> z;) {
        places.push_back({x, y, z});
    }
    return places;
}

TEST(AnchorTweens, MoveTheWindowAlongTheCurve) {
    for (const int curve : {0, 1, 2, 3, 4, 7}) {
        const std::vector<Vector3<float>> expected = reference(curve);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(kSteps));
        for (const bool byOffset : {false, true}) {
            SCOPED_TRACE(testing::Message() << "curve " << curve << (byOffset ? " by offset" : " to offset"));
            Pinned pinned;
            std::unique_ptr<engine::actions::InterpAction> action;
            if (byOffset) {
                action = std::make_unique<MoveAnchorOffsetAction>(0.5F, curve, Vector3<float>(40, -20, 3));
            } else {
                action = std::make_unique<MoveAnchorAction>(0.5F, curve, Vector3<float>(44, -14, 4));
            }
            action->setTarget(pinned.window);
            action->start();
            for (int i = 0; i < kSteps; ++i) {
                action->update(kDt);
                const Vector3<float> at = pinned.window->getLocation();
                EXPECT_NEAR(at.x, expected[i].x, 1e-4) << "step " << i;
                EXPECT_NEAR(at.y, expected[i].y, 1e-4) << "step " << i;
                EXPECT_NEAR(at.z, expected[i].z, 1e-4) << "step " << i;
                EXPECT_EQ(pinned.window->getAnchor().local_anchor, engine::Anchor_C);
            }
            EXPECT_EQ(pinned.window->getLocation(), Vector3<float>(44, -14, 4)) << "ends exactly on the end";
            EXPECT_TRUE(action->isFinished());
        }
    }
}

// Each applies the change since its last value: two offsets of (10, 0, 0) and (0, 10, 0) add up,
// run one after the other or side by side, and a direct change of the offset meanwhile stays.
TEST(AnchorTweens, OffsetsAddUp) {
    for (const bool sideBySide : {false, true}) {
        SCOPED_TRACE(sideBySide);
        Pinned pinned;
        auto first = std::make_unique<MoveAnchorOffsetAction>(0.25F, 1, Vector3<float>(10, 0, 0));
        auto second = std::make_unique<MoveAnchorOffsetAction>(0.5F, 3, Vector3<float>(0, 10, 0));
        if (sideBySide) {
            engine::actions::SplitAction split;
            split.setTarget(pinned.window);
            (void)split.addAction(std::move(first));
            (void)split.addAction(std::move(second));
            split.start();
            for (int i = 0; i < 4 && !split.isFinished(); ++i) {
                split.update(kDt);
            }
            engine::WindowAnchor nudged = pinned.window->getAnchor();
            nudged.offset.z += 5;
            pinned.window->setAnchor(nudged);
            while (!split.isFinished()) {
                split.update(kDt);
            }
        } else {
            for (auto* const action : {static_cast<engine::actions::InterpAction*>(first.get()),
                                       static_cast<engine::actions::InterpAction*>(second.get())}) {
                action->setTarget(pinned.window);
                action->start();
                while (!action->isFinished()) {
                    action->update(kDt);
                }
            }
            engine::WindowAnchor nudged = pinned.window->getAnchor();
            nudged.offset.z += 5;
            pinned.window->setAnchor(nudged);
        }
        EXPECT_EQ(pinned.window->getAnchor().offset, Vector3<float>(14, 16, 6));
    }
}

TEST(AnchorTweens, TargetsThatAreNoWindowStillFinish) {
    engine::ActorBase plain;
    plain.setLocation({1, 2, 3});
    MoveAnchorAction action(0.125F, 0, {9, 9, 9});
    action.setTarget(&plain);
    action.start();
    action.update(kDt);
    EXPECT_FALSE(action.isFinished());
    action.update(kDt);
    EXPECT_TRUE(action.isFinished());
    EXPECT_EQ(plain.getLocation(), Vector3<float>(1, 2, 3));
}

}  // namespace
