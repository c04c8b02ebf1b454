// A window switched to other anchor points travels from where its old anchoring puts it to where
// the new one does, along the curve; numpy follows the same steps in single precision.

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actions/ChangeAnchorAction.h"
#include "engine/scene/Window.h"
#include "tests/support/Python.h"

namespace {

using engine::Window;
using engine::WindowAnchor;
using engine::actions::ChangeAnchorAction;

// A sixteenth is exact in binary, so eight steps bring 0.5 s to exactly zero and the last two of
// the ten check that the end is held.
constexpr float kDt = 1.0F / 16.0F;
constexpr int kSteps = 10;

// A 200 x 100 owner and a 20 x 20 window (scale 1.5) anchored as given.
struct Anchored {
    // The size and scale are set before the anchor, since the anchored place depends on them. The
    // location matters only for an unanchored window, which stays at (-20, 10, 2); any other
    // anchoring replaces it.
    explicit Anchored(const WindowAnchor& anchor) {
        owner.setSize({200, 100});
        // The smart pointer holds the window until setOwner has returned and then lets go, so the
        // window never has two owners.
        auto made = std::make_unique<Window>();
        window = made.get();
        window->setOwner(&owner);
        (void)made.release();
        window->setSize({20, 20});
        window->setScale({1.5F, 1.5F, 1});
        window->setLocation({-20, 10, 2});
        window->setAnchor(anchor);
    }
    Window owner;
    // Not owned by this struct, as the smart pointer has already released it.
    Window* window = nullptr;
};

// The places after each step of 1/16 s over 0.5 s from p0 to p1 by `curve`; with `chasing` the start
// of every step is where the window stands (an unanchored window's own place).
std::vector<Vector3<float>> reference(int curve, const Vector3<float>& p0, const Vector3<float>& p1,
                                      bool chasing) {
    // Example for x from -20 to 85 on curve 0: the first step has t = 0.125 and gives -6.875
    // either way. At t = 0.25 a fixed start gives 6.25, while chasing gives -6.875 + 0.25 *
    // 91.875, about 16.09.
    std::ostringstream script;
    // The weight table holds curves 0 and 3 only; another curve raises a KeyError in Python, so a
    // new case may need a new row.
    script << "import numpy as np\nf = np.float32\n"
           << "p = np.array([" << p0.x << ", " << p0.y << ", " << p0.z << "], dtype=f)\n"
           << "b = np.array([" << p1.x << ", " << p1.y << ", " << p1.z << "], dtype=f)\n"
           << "a = p.copy(); curve = " << curve << "; remaining = f(0.5)\n"
           << "for i in range(" << kSteps << "):\n"
           << "    remaining = f(remaining - f(1 / 16))\n"
           << "    t = f(1) if remaining <= 0 else np.clip(f(1) - remaining / f(0.5), f(0), f(1))\n"
           << "    w = {0: t, 3: f(1) - (f(1) - t) ** 2}[curve]\n"
           << "    start = p if " << (chasing ? "True" : "False") << " else a\n"
           << "    p = b if t >= 1 else (start + f(w) * (b - start)).astype(f)\n"
           << "    print('%.6f %.6f %.6f' % tuple(p))\n";
    std::istringstream out(kr::test::runPython(script.str()));
    std::vector<Vector3<float>> places;
    // Reading stops at the first thing that is not a number, so broken output gives a short list,
    // which the size check in the caller reports.
    for (float x = 0, y = 0, z = 0; out >> x >> y >> z;) {
        places.push_back({x, y, z});
    }
    return places;
}

TEST(ChangeAnchorActions, CarryTheWindowToTheNewAnchoring) {
    struct Case {
        const char* name;
        WindowAnchor from;
        int curve;
        std::uint32_t local;
        std::uint32_t owner;
        // Decides which constructor is used: the one without an offset leaves the window its
        // present offset.
        std::optional<Vector3<float>> offset;  // none keeps the window's
        // Worked out by hand: the window's half size is 15 with its scale, the owner's 100 x 50.
        Vector3<float> p0;
        Vector3<float> p1;
        WindowAnchor end;
        bool chasing;
    };
    std::vector<Case> cases;
    // The top left corner of the owner is (-100, 50). Half the window and the offset give x = -100
    // + 15 + 5 = -80 and y = 50 - 15 - 5 = 30. At the bottom right it is 100 - 15 + 5 = 90 and -50
    // + 15 - 5 = -40.
    cases.push_back({"top left to bottom right, keeping the offset",
                     {engine::Anchor_TL, engine::Anchor_TL, {5, -5, 1}},
                     0,
                     engine::Anchor_BR,
                     engine::Anchor_BR,
                     std::nullopt,
                     {-80, 30, 1},
                     {90, -40, 1},
                     {engine::Anchor_BR, engine::Anchor_BR, {5, -5, 1}},
                     false});
    // The window's left edge is pinned to the owner's right edge, so it ends outside the owner: x
    // = 100 + 15 + 2 = 117.
    cases.push_back({"to the right edge with an offset of its own",
                     {engine::Anchor_C, engine::Anchor_C, {0, 0, 1}},
                     3,
                     engine::Anchor_L,
                     engine::Anchor_R,
                     Vector3<float>(2, 3, 4),
                     {0, 0, 1},
                     {117, 3, 4},
                     {engine::Anchor_L, engine::Anchor_R, {2, 3, 4}},
                     false});
    // An unanchored window starts each step where the action left it: it gets there faster.
    cases.push_back({"from no anchoring",
                     {engine::Anchor_Unknown, engine::Anchor_Unknown, {0, 0, 0}},
                     0,
                     engine::Anchor_TR,
                     engine::Anchor_TR,
                     Vector3<float>(0, 0, 1),
                     {-20, 10, 2},
                     {85, 35, 1},
                     {engine::Anchor_TR, engine::Anchor_TR, {0, 0, 1}},
                     true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Anchored anchored(c.from);
        const std::vector<Vector3<float>> expected = reference(c.curve, c.p0, c.p1, c.chasing);
        // Stops here on a short reference, since the loop below indexes it without a check.
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(kSteps));
        std::unique_ptr<ChangeAnchorAction> action =
            c.offset ? std::make_unique<ChangeAnchorAction>(0.5F, c.curve, c.local, c.owner, *c.offset)
                     : std::make_unique<ChangeAnchorAction>(0.5F, c.curve, c.local, c.owner);
        action->setTarget(anchored.window);
        action->start();
        for (int i = 0; i < kSteps; ++i) {
            action->update(kDt);
            const Vector3<float> at = anchored.window->getLocation();
            EXPECT_NEAR(at.x, expected[i].x, 1e-3) << "step " << i;
            EXPECT_NEAR(at.y, expected[i].y, 1e-3) << "step " << i;
            EXPECT_NEAR(at.z, expected[i].z, 1e-3) << "step " << i;
            // The new local anchor is in force from the first step, while the window is still on
            // its way.
            EXPECT_EQ(anchored.window->getAnchor().local_anchor, c.end.local_anchor);
        }
        // The end is compared exactly, without a tolerance: the last step must leave the requested
        // anchoring and place, not a rounded blend.
        EXPECT_EQ(anchored.window->getAnchor(), c.end);
        EXPECT_EQ(anchored.window->getLocation(), c.p1);
    }
}

TEST(ChangeAnchorActions, ToNoAnchoringTheWindowStaysAndEndsUnanchored) {
    Anchored anchored({engine::Anchor_TL, engine::Anchor_TL, {0, 0, 1}});
    // Top left with no x or y offset puts the window at (-85, 35, 1).
    const Vector3<float> standing = anchored.window->getLocation();
    ChangeAnchorAction action(0.25F, 0, engine::Anchor_Unknown, engine::Anchor_Unknown);
    action.setTarget(anchored.window);
    action.start();
    while (!action.isFinished()) {
        action.update(kDt);
        EXPECT_EQ(anchored.window->getLocation(), standing);
    }
    EXPECT_EQ(anchored.window->getAnchor().local_anchor, engine::Anchor_Unknown);
    // Were the window still pinned to the top left, the larger owner would put it at (-185, 185).
    anchored.owner.setSize({400, 400});
    // Setting the same anchor again gives any anchoring left over a chance to move the window to
    // match the new owner size.
    anchored.window->setAnchor(anchored.window->getAnchor());
    EXPECT_EQ(anchored.window->getLocation(), standing) << "no longer follows its owner";
}

// With a plain actor as owner there is no owner window to anchor to. The action must still finish,
// or whatever waits for it would never go on, and the offset (7, 7, 7) must not reach the
// location.
TEST(ChangeAnchorActions, AWindowWhoseOwnerIsNoWindowStaysPut) {
    // Declared before the window is made, so the owner exists for as long as the window points to
    // it.
    engine::ActorBase plain;
    auto made = std::make_unique<Window>();
    Window* const window = made.get();
    window->setOwner(&plain);
    (void)made.release();
    window->setLocation({1, 2, 3});
    ChangeAnchorAction action(0.125F, 0, engine::Anchor_TL, engine::Anchor_TL, {7, 7, 7});
    action.setTarget(window);
    action.start();
    // One step far longer than the 0.125 s duration has to finish the action at once.
    action.update(1.0F);
    EXPECT_TRUE(action.isFinished());
    EXPECT_EQ(window->getLocation(), Vector3<float>(1, 2, 3));
}

}  // namespace
