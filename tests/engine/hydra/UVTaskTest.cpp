#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/UVTask.h"
#include "engine/math/Matrix4.h"
#include "engine/resources/TextureResource.h"
#include "tests/engine/hydra/HydraFixture.h"
#include "tests/engine/math/MathTestUtil.h"
#include "tests/support/Python.h"

namespace kr::test {
namespace {

using engine::Matrix4;
using engine::hydra::UVTask;

using UVTaskTest = TaskTest;

// The UV transform written is T(location) R(rotation) S(scale) of the ranges that are set, with the
// values of the "Smooth" curve at the task's progress, as numpy builds the matrices.
TEST_F(UVTaskTest, WritesTranslationRotationAndScaleOfTheRangesSet) {
    struct Case {
        bool location;
        bool rotation;
        bool scale;
    };
    const std::vector<Case> cases = {{true, true, true},
                                     {true, false, false},
                                     {false, true, true},
                                     {false, false, true},
                                     {false, false, false}};
    std::vector<float> data;
    std::vector<Matrix4> written;
    for (const Case& c : cases) {
        tasks->clear();
        auto texture = std::make_shared<engine::TextureResource>();
        auto task = std::make_unique<UVTask>(1.0F, engine::easing::Smooth, texture);
        if (c.location) {
            task->setLocation({0.5F, 0}, {1, 2});
        }
        if (c.rotation) {
            task->setRotation(10, 90);
        }
        if (c.scale) {
            task->setScale({1, 1}, {2, 4});
        }
        UVTask* const uv = run(std::move(task));
        steps(10);
        ASSERT_TRUE(texture->isUVTransformChanged());
        written.push_back(texture->getUVTransform());
        data.insert(data.end(), {c.location ? 1.0F : 0.0F, c.rotation ? 1.0F : 0.0F, c.scale ? 1.0F : 0.0F,
                                 uv->getProgress(), 10 * 0.017453292F, 90 * 0.017453292F});
    }
    const std::string script =
        "import numpy as np\n"
        "data = np.array(" +
        pythonList(data) +
        ", dtype=np.float64)\n"
        "for loc, turn, scale, t, r0, r1 in data.reshape(-1, 6):\n"
        "    w = 3 * t * t - 2 * t ** 3\n"
        "    m = np.eye(4)\n"
        "    if loc:\n"
        "        T = np.eye(4); T[0, 3], T[1, 3] = 0.5 + w * 0.5, w * 2; m = m @ T\n"
        "    if turn:\n"
        "        r = r0 + w * (r1 - r0); c, s = np.cos(r), np.sin(r)\n"
        "        R = np.eye(4); R[0, 0], R[0, 1], R[1, 0], R[1, 1] = c, -s, s, c; m = m @ R\n"
        "    if scale:\n"
        "        m = m @ np.diag([1 + w, 1 + 3 * w, 0.0, 1.0])\n"
        "    print(' '.join(repr(float(x)) for x in m.ravel()))\n";
    const std::vector<double> ref = parseNumbers(runPython(script));
    ASSERT_EQ(ref.size(), cases.size() * 16);
    for (std::size_t n = 0; n < cases.size(); ++n) {
        for (int k = 0; k < 16; ++k) {
            EXPECT_NEAR(written[n].m[k], ref[n * 16 + k], 2e-6) << "case " << n << ", element " << k;
        }
    }
    EXPECT_EQ(written.back(), Matrix4::identity()) << "no range writes the identity";
}

TEST_F(UVTaskTest, WithoutATextureItOnlyRunsOutItsTime) {
    UVTask* const uv = run(std::make_unique<UVTask>(0.1F, engine::easing::Lerp, nullptr));
    uv->setLocation({0, 0}, {1, 1});
    steps(3);
    EXPECT_TRUE(uv->isFinished());
    EXPECT_EQ(uv->currentTransform(), Matrix4::translation(1, 1, 0));
}

}  // namespace
}  // namespace kr::test
