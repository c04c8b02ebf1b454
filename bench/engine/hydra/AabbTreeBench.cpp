// engine::hydra::AabbTree beside Bullet's btDbvt (Debian's libbullet-dev), on the same 3D boxes and
// segments: 10,000 boxes of 0.5 to 4 units scattered over a cube of 200 units.
//
// - Build: 10,000 leaves inserted into an empty tree.
// - Move: every step, 10% of the leaves (a different tenth each step) move by their own velocity,
//   bouncing inside the cube. Both trees skip a box that lies inside the stored one and reinsert the
//   rest from the root (btDbvt::update with a margin of 0 does exactly that).
// - Segments: 1,000 segments of up to 60 units, each query appending the leaves it touches to a reused
//   list (btDbvt::rayTestInternal with a persistent stack, as its broadphase calls it).
// Each iteration times both in the same run; "vs_btDbvt" is ours over Bullet's time (below 1: ours is
// faster). "allocs/iter" counts our tree's heap allocations during the measured part (0 once warm);
// "hits" (ours) and "bt_hits" (Bullet's) must agree.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <benchmark/benchmark.h>

#include "bench/support/AllocationCounter.h"
#include "engine/hydra/AabbTree.h"
#include "engine/math/BoundingBox.h"

namespace {

using engine::BoundingBox;
using engine::hydra::AabbTree;
using Clock = std::chrono::steady_clock;

constexpr int kLeaves = 10000;
constexpr int kMovedPerStep = kLeaves / 10;
constexpr int kSegments = 1000;
constexpr float kHalfWorld = 100.0F;

// A fixed sequence, the same on every run and platform.
class Numbers {
public:
    explicit Numbers(std::uint32_t seed) : m_state(seed) {}
    float next(float lo, float hi) {
        m_state = m_state * 1664525U + 1013904223U;
        return lo + (hi - lo) * static_cast<float>(m_state >> 8) * (1.0F / 16777216.0F);
    }

private:
    std::uint32_t m_state;
};

struct Scene {
    std::vector<BoundingBox> boxes;
    std::vector<Vector3<float>> velocity;
    std::vector<Vector3<float>> from;
    std::vector<Vector3<float>> to;

    Scene() {
        Numbers n(48);
        for (int i = 0; i < kLeaves; ++i) {
            const Vector3<float> centre{n.next(-kHalfWorld, kHalfWorld), n.next(-kHalfWorld, kHalfWorld),
                                        n.next(-kHalfWorld, kHalfWorld)};
            const Vector3<float> half{n.next(0.25F, 2), n.next(0.25F, 2), n.next(0.25F, 2)};
            boxes.emplace_back(centre - half, centre + half);
            velocity.emplace_back(n.next(-1, 1), n.next(-1, 1), n.next(-1, 1));
        }
        for (int i = 0; i < kSegments; ++i) {
            const Vector3<float> a{n.next(-kHalfWorld, kHalfWorld), n.next(-kHalfWorld, kHalfWorld),
                                   n.next(-kHalfWorld, kHalfWorld)};
            const Vector3<float> d{n.next(-30, 30), n.next(-30, 30), n.next(-30, 30)};
            from.push_back(a);
            to.push_back(a + d);
        }
    }

    // Moves box i by its velocity, turning back at the cube's faces.
    void move(int i) {
        BoundingBox& b = boxes[static_cast<std::size_t>(i)];
        Vector3<float>& v = velocity[static_cast<std::size_t>(i)];
        for (int axis = 0; axis < 3; ++axis) {
            if ((b.max[axis] + v[axis] > kHalfWorld) || (b.min[axis] + v[axis] < -kHalfWorld)) {
                v[axis] = -v[axis];
            }
        }
        b.min += v;
        b.max += v;
    }
};

btDbvtVolume volumeOf(const BoundingBox& b) {
    return btDbvtVolume::FromMM(btVector3(b.min.x, b.min.y, b.min.z), btVector3(b.max.x, b.max.y, b.max.z));
}

btVector3 vectorOf(const Vector3<float>& v) {
    return {v.x, v.y, v.z};
}

// Collects what a ray touches, as our query does.
struct Collector : btDbvt::ICollide {
    std::vector<const btDbvtNode*>* found = nullptr;
    // Virtual only where Bullet's policies are not templates, so no override.
    void Process(const btDbvtNode* leaf) { found->push_back(leaf); }  // NOLINT(modernize-use-override)
};

struct BulletQuery {
    btAlignedObjectArray<const btDbvtNode*> stack;
    std::vector<const btDbvtNode*> found;
    Collector collector;

    BulletQuery() {
        stack.resize(btDbvt::DOUBLE_STACKSIZE);
        found.reserve(256);
        collector.found = &found;
    }

    void run(const btDbvt& tree, const Vector3<float>& a, const Vector3<float>& b) {
        const btVector3 from = vectorOf(a);
        const btVector3 to = vectorOf(b);
        btVector3 direction = to - from;
        direction.normalize();
        const btVector3 inverse(direction[0] == 0 ? BT_LARGE_FLOAT : 1 / direction[0],
                                direction[1] == 0 ? BT_LARGE_FLOAT : 1 / direction[1],
                                direction[2] == 0 ? BT_LARGE_FLOAT : 1 / direction[2]);
        unsigned int signs[3] = {inverse[0] < 0.0 ? 1U : 0U, inverse[1] < 0.0 ? 1U : 0U,
                                 inverse[2] < 0.0 ? 1U : 0U};
        const btScalar length = direction.dot(to - from);
        tree.rayTestInternal(tree.m_root, from, to, inverse, signs, length, btVector3(0, 0, 0),
                             btVector3(0, 0, 0), stack, collector);
    }
};

struct Trees {
    AabbTree ours;
    btDbvt bullet;
    std::vector<AabbTree::Node*> ourLeaves;
    std::vector<btDbvtNode*> bulletLeaves;

    explicit Trees(const Scene& scene) {
        for (int i = 0; i < kLeaves; ++i) {
            // Each leaf carries its scene box, as a render record carries itself.
            void* const user = const_cast<BoundingBox*>(&scene.boxes[static_cast<std::size_t>(i)]);
            ourLeaves.push_back(ours.insert(scene.boxes[static_cast<std::size_t>(i)], user));
            bulletLeaves.push_back(bullet.insert(volumeOf(scene.boxes[static_cast<std::size_t>(i)]), user));
        }
    }
};

void report(benchmark::State& state, double oursSeconds, double bulletSeconds, std::uint64_t iterations) {
    const auto n = static_cast<double>(iterations);
    state.counters["ours_us"] = oursSeconds * 1e6 / n;
    state.counters["btDbvt_us"] = bulletSeconds * 1e6 / n;
    state.counters["vs_btDbvt"] = oursSeconds / bulletSeconds;
}

void BM_AabbTree_Build10000(benchmark::State& state) {
    const Scene scene;
    double ours = 0.0;
    double bullet = 0.0;
    std::uint64_t iterations = 0;
    for (auto _ : state) {
        auto ourTree = std::make_unique<AabbTree>();
        auto bulletTree = std::make_unique<btDbvt>();
        const auto start = Clock::now();
        for (int i = 0; i < kLeaves; ++i) {
            ourTree->insert(scene.boxes[static_cast<std::size_t>(i)], nullptr);
        }
        const auto middle = Clock::now();
        for (int i = 0; i < kLeaves; ++i) {
            bulletTree->insert(volumeOf(scene.boxes[static_cast<std::size_t>(i)]), nullptr);
        }
        const auto end = Clock::now();
        ours += std::chrono::duration<double>(middle - start).count();
        bullet += std::chrono::duration<double>(end - middle).count();
        ++iterations;
        benchmark::DoNotOptimize(ourTree->getRoot());
        benchmark::DoNotOptimize(bulletTree->m_root);
    }
    report(state, ours, bullet, iterations);
}

void BM_AabbTree_Move10Percent(benchmark::State& state) {
    Scene scene;
    Trees trees(scene);
    int first = 0;
    const auto step = [&](bool timed, double& ours, double& bullet, std::uint64_t& allocations) {
        for (int k = 0; k < kMovedPerStep; ++k) {
            scene.move((first + k) % kLeaves);
        }
        const std::uint64_t before = kr::bench::allocationCount();
        const auto start = Clock::now();
        for (int k = 0; k < kMovedPerStep; ++k) {
            const int i = (first + k) % kLeaves;
            trees.ours.update(trees.ourLeaves[static_cast<std::size_t>(i)],
                              scene.boxes[static_cast<std::size_t>(i)]);
        }
        const auto middle = Clock::now();
        allocations += kr::bench::allocationCount() - before;
        for (int k = 0; k < kMovedPerStep; ++k) {
            const int i = (first + k) % kLeaves;
            btDbvtVolume volume = volumeOf(scene.boxes[static_cast<std::size_t>(i)]);
            trees.bullet.update(trees.bulletLeaves[static_cast<std::size_t>(i)], volume, btScalar(0));
        }
        const auto end = Clock::now();
        if (timed) {
            ours += std::chrono::duration<double>(middle - start).count();
            bullet += std::chrono::duration<double>(end - middle).count();
        }
        first = (first + kMovedPerStep) % kLeaves;
    };
    double ours = 0.0;
    double bullet = 0.0;
    std::uint64_t allocations = 0;
    // Warm up: a lap over every leaf, so that both pools hold what the steady state needs.
    for (int i = 0; i < 20; ++i) {
        step(false, ours, bullet, allocations);
    }
    allocations = 0;
    std::uint64_t iterations = 0;
    for (auto _ : state) {
        step(true, ours, bullet, allocations);
        ++iterations;
    }
    report(state, ours, bullet, iterations);
    state.counters["allocs/iter"] = static_cast<double>(allocations) / static_cast<double>(iterations);
}

void BM_AabbTree_Segments1000(benchmark::State& state) {
    Scene scene;
    Trees trees(scene);
    // Queries run on trees that have been moving for a while, as they would in a game.
    for (int s = 0; s < 50; ++s) {
        for (int k = 0; k < kMovedPerStep; ++k) {
            const int i = (s * kMovedPerStep + k) % kLeaves;
            scene.move(i);
            trees.ours.update(trees.ourLeaves[static_cast<std::size_t>(i)],
                              scene.boxes[static_cast<std::size_t>(i)]);
            btDbvtVolume volume = volumeOf(scene.boxes[static_cast<std::size_t>(i)]);
            trees.bullet.update(trees.bulletLeaves[static_cast<std::size_t>(i)], volume, btScalar(0));
        }
    }
    std::vector<AabbTree::Node*> found;
    found.reserve(256);
    BulletQuery bulletQuery;
    // Warm up: the first query sizes our tree's stack, Bullet's is sized above.
    for (int q = 0; q < kSegments; ++q) {
        found.clear();
        trees.ours.querySegment(scene.from[static_cast<std::size_t>(q)],
                                scene.to[static_cast<std::size_t>(q)], found);
    }
    double ours = 0.0;
    double bullet = 0.0;
    std::uint64_t iterations = 0;
    std::uint64_t hits = 0;
    std::uint64_t bulletHits = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = kr::bench::allocationCount();
        const auto start = Clock::now();
        for (int q = 0; q < kSegments; ++q) {
            found.clear();
            trees.ours.querySegment(scene.from[static_cast<std::size_t>(q)],
                                    scene.to[static_cast<std::size_t>(q)], found);
            hits += found.size();
        }
        const auto middle = Clock::now();
        allocations += kr::bench::allocationCount() - before;
        for (int q = 0; q < kSegments; ++q) {
            bulletQuery.found.clear();
            bulletQuery.run(trees.bullet, scene.from[static_cast<std::size_t>(q)],
                            scene.to[static_cast<std::size_t>(q)]);
            bulletHits += bulletQuery.found.size();
        }
        const auto end = Clock::now();
        ours += std::chrono::duration<double>(middle - start).count();
        bullet += std::chrono::duration<double>(end - middle).count();
        ++iterations;
    }
    report(state, ours, bullet, iterations);
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(iterations);
    state.counters["bt_hits"] = static_cast<double>(bulletHits) / static_cast<double>(iterations);
    state.counters["allocs/iter"] = static_cast<double>(allocations) / static_cast<double>(iterations);
}

}  // namespace

BENCHMARK(BM_AabbTree_Build10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AabbTree_Move10Percent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AabbTree_Segments1000)->Unit(benchmark::kMicrosecond);
