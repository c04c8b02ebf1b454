// The dynamic AABB tree: a seeded table of inserts, moves and removes checked after every step for the
// tree's shape (every internal box exactly the union of its children, parent links, the leaf count)
// and, every few steps, for segment queries against a brute-force slab test over every stored box;
// the optimisations must change no answer; and the cases the rules single out.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/AabbTree.h"
#include "tests/engine/math/MathTestUtil.h"

namespace {

using engine::BoundingBox;
using engine::hydra::AabbTree;
using Node = AabbTree::Node;

BoundingBox box(float x0, float y0, float z0, float x1, float y1, float z1) {
    return {{x0, y0, z0}, {x1, y1, z1}};
}

// A box of the given centre and extents.
BoundingBox around(const Vector3<float>& centre, const Vector3<float>& extent) {
    return {centre - extent * 0.5F, centre + extent * 0.5F};
}

// The reference: the slab test of the ray from `a` towards `b`, one axis after the other, over a
// box. The inverse direction along an axis the segment does not move along is a huge finite number,
// so that a zero offset stays zero.
bool segmentTouches(const BoundingBox& b, const Vector3<float>& from, const Vector3<float>& to) {
    const Vector3<float> delta = to - from;
    const float length = delta.length();
    const Vector3<float> direction = length == 0.0F ? Vector3<float>() : delta / length;
    const float along = Vector3<float>::dot(delta, direction);
    float entry = -INFINITY;
    float exit = INFINITY;
    for (int axis = 0; axis < 3; ++axis) {
        const float inverse = direction[axis] == 0.0F ? 1.0e18F : 1.0F / direction[axis];
        const float t0 = (b.min[axis] - from[axis]) * inverse;
        const float t1 = (b.max[axis] - from[axis]) * inverse;
        const float lo = std::min(t0, t1);
        const float hi = std::max(t0, t1);
        if (lo > exit || entry > hi) {
            return false;
        }
        entry = std::max(entry, lo);
        exit = std::min(exit, hi);
    }
    return entry < along && exit > 0.0F;
}

// What the test knows of the tree: each leaf's stored box, by the id its user pointer carries.
struct Reference {
    std::map<std::intptr_t, BoundingBox> stored;
    std::map<std::intptr_t, Node*> leaves;
};

void* userOf(std::intptr_t id) {
    return reinterpret_cast<void*>(id);
}
std::intptr_t idOf(const Node* leaf) {
    return reinterpret_cast<std::intptr_t>(leaf->user);
}

bool contains(const BoundingBox& outer, const BoundingBox& inner) {
    for (int i = 0; i < 3; ++i) {
        if (outer.min[i] > inner.min[i] || outer.max[i] < inner.max[i]) {
            return false;
        }
    }
    return true;
}

BoundingBox unionOf(const BoundingBox& a, const BoundingBox& b) {
    BoundingBox out;
    for (int i = 0; i < 3; ++i) {
        out.min[i] = std::min(a.min[i], b.min[i]);
        out.max[i] = std::max(a.max[i], b.max[i]);
    }
    return out;
}

// Walks the tree by its own links (a plain recursion, not the tree's walks) and checks its shape
// against the reference.
void checkShape(const AabbTree& tree, const Reference& reference) {
    std::int32_t leaves = 0;
    std::set<std::intptr_t> seen;
    bool ok = true;
    const auto walk = [&](const auto& self, const Node* node, const Node* parent) -> void {
        if (node->parent != parent) {
            ADD_FAILURE() << "a node's parent link does not lead to its parent";
            ok = false;
        }
        if (node->isLeaf()) {
            ++leaves;
            const std::intptr_t id = idOf(node);
            seen.insert(id);
            const auto stored = reference.stored.find(id);
            if (stored == reference.stored.end() || !(stored->second == node->box)) {
                ADD_FAILURE() << "leaf " << id << " holds another box than it should";
                ok = false;
            }
            return;
        }
        if (node->first == nullptr) {
            ADD_FAILURE() << "an internal node lacks its first child";
            ok = false;
            return;
        }
        if (!(node->box == unionOf(node->first->box, node->second->box))) {
            ADD_FAILURE() << "an internal box is not the union of its children's";
            ok = false;
        }
        self(self, node->first, node);
        self(self, node->second, node);
    };
    if (const Node* root = tree.getRoot()) {
        walk(walk, root, nullptr);
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(leaves, static_cast<std::int32_t>(reference.stored.size()));
    EXPECT_EQ(tree.getLeafCount(), static_cast<std::int32_t>(reference.stored.size()));
    EXPECT_EQ(seen.size(), reference.stored.size());
}

std::vector<std::intptr_t> query(AabbTree& tree, const Vector3<float>& from, const Vector3<float>& to) {
    std::vector<Node*> found;
    tree.querySegment(from, to, found);
    std::vector<std::intptr_t> ids;
    for (const Node* leaf : found) {
        ids.push_back(idOf(leaf));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<std::intptr_t> bruteForce(const Reference& reference, const Vector3<float>& from,
                                      const Vector3<float>& to) {
    std::vector<std::intptr_t> ids;
    for (const auto& [id, b] : reference.stored) {
        if (segmentTouches(b, from, to)) {
            ids.push_back(id);
        }
    }
    return ids;
}

struct Segment {
    Vector3<float> from;
    Vector3<float> to;
};

// Segments of every kind: long and short ones, and some that move along one or two axes only.
Segment randomSegment(kr::test::FloatSource& source) {
    Segment s;
    s.from = {source.next(-60, 60), source.next(-60, 60), source.next(-60, 60)};
    s.to = {source.next(-60, 60), source.next(-60, 60), source.next(-60, 60)};
    const float kind = source.next(0, 1);
    if (kind < 0.15F) {
        s.to.y = s.from.y;
        s.to.z = s.from.z;
    } else if (kind < 0.25F) {
        s.to.x = s.from.x;
    } else if (kind < 0.35F) {
        s.to = s.from + (s.to - s.from) * 0.05F;
    }
    return s;
}

BoundingBox randomBox(kr::test::FloatSource& source) {
    const Vector3<float> centre{source.next(-50, 50), source.next(-50, 50), source.next(-50, 50)};
    const Vector3<float> extent{source.next(0.1F, 8), source.next(0.1F, 8), source.next(0.1F, 8)};
    return around(centre, extent);
}

class AabbTreeTable : public ::testing::TestWithParam<int> {};

// 10,000 operations: about 45% inserts, 35% moves (a third of them shrink inside the stored box, which
// the tree must keep), 20% removes. The lookahead is the parameter.
TEST_P(AabbTreeTable, RandomOperationsKeepTheShapeAndTheAnswers) {
    constexpr int kOperations = 10000;
    constexpr int kQueryEvery = 250;
    constexpr int kQueriesEach = 24;
    AabbTree tree;
    tree.setLookahead(GetParam());
    Reference reference;
    kr::test::FloatSource source(4801U + static_cast<std::uint32_t>(GetParam() + 1));
    std::intptr_t nextId = 1;
    std::size_t queries = 0;
    std::size_t hits = 0;

    const auto pick = [&]() {
        auto it = reference.leaves.begin();
        std::advance(
            it, static_cast<std::ptrdiff_t>(source.next(0, 1) * static_cast<float>(reference.leaves.size())) %
                    static_cast<std::ptrdiff_t>(reference.leaves.size()));
        return it;
    };
    for (int op = 0; op < kOperations; ++op) {
        const float roll = source.next(0, 1);
        if (reference.leaves.empty() || roll < 0.45F) {
            const BoundingBox b = randomBox(source);
            const std::intptr_t id = nextId++;
            reference.leaves[id] = tree.insert(b, userOf(id));
            reference.stored[id] = b;
        } else if (roll < 0.80F) {
            const auto it = pick();
            const BoundingBox old = reference.stored[it->first];
            BoundingBox moved;
            if (source.next(0, 1) < 0.33F) {
                // Shrink: a box inside the stored one changes nothing.
                const Vector3<float> size = old.max - old.min;
                moved = {old.min + size * source.next(0, 0.4F), old.max - size * source.next(0, 0.4F)};
            } else {
                const Vector3<float> step{source.next(-3, 3), source.next(-3, 3), source.next(-3, 3)};
                moved = {old.min + step, old.max + step};
            }
            tree.update(it->second, moved);
            if (!contains(old, moved)) {
                reference.stored[it->first] = moved;
            }
        } else {
            const auto it = pick();
            tree.remove(it->second);
            reference.stored.erase(it->first);
            reference.leaves.erase(it);
        }
        checkShape(tree, reference);
        if (::testing::Test::HasFailure()) {
            FAIL() << "after operation " << op;
        }
        if (op % kQueryEvery == kQueryEvery - 1) {
            for (int q = 0; q < kQueriesEach; ++q) {
                const Segment s = randomSegment(source);
                const std::vector<std::intptr_t> expected = bruteForce(reference, s.from, s.to);
                ASSERT_EQ(query(tree, s.from, s.to), expected) << "operation " << op << ", query " << q;
                ++queries;
                hits += expected.size();
            }
        }
    }
    EXPECT_GT(hits, queries) << "the segments must find something to compare";

    // The optimisations change the tree, never an answer.
    std::vector<Segment> segments;
    std::vector<std::vector<std::intptr_t>> answers;
    for (int q = 0; q < 200; ++q) {
        segments.push_back(randomSegment(source));
        answers.push_back(bruteForce(reference, segments.back().from, segments.back().to));
    }
    const auto sameAnswers = [&](const char* after) {
        checkShape(tree, reference);
        for (std::size_t q = 0; q < segments.size(); ++q) {
            ASSERT_EQ(query(tree, segments[q].from, segments[q].to), answers[q]) << after << ", query " << q;
        }
    };
    const std::uint32_t pathBefore = tree.getPathBits();
    tree.optimizeIncremental(300);
    EXPECT_EQ(tree.getPathBits(), pathBefore + 300);
    sameAnswers("300 incremental passes");
    tree.optimizeIncremental(-1);
    EXPECT_EQ(tree.getPathBits(), pathBefore + 300 + static_cast<std::uint32_t>(reference.stored.size()));
    sameAnswers("a pass per leaf");
    tree.optimizeTopDown(128);
    sameAnswers("a top-down rebuild");
    tree.optimizeTopDown(2);
    sameAnswers("a top-down rebuild with threshold 2");
    // Moves go on working in the rebuilt tree.
    for (auto& [id, leaf] : reference.leaves) {
        const BoundingBox b = randomBox(source);
        tree.update(leaf, b);
        if (!contains(reference.stored[id], b)) {
            reference.stored[id] = b;
        }
    }
    for (std::size_t q = 0; q < segments.size(); ++q) {
        answers[q] = bruteForce(reference, segments[q].from, segments[q].to);
    }
    sameAnswers("moving every leaf after the rebuilds");
    tree.clear();
    EXPECT_TRUE(tree.isEmpty());
    EXPECT_EQ(tree.getLeafCount(), 0);
    EXPECT_EQ(tree.getLookahead(), -1);
}

INSTANTIATE_TEST_SUITE_P(Lookahead, AabbTreeTable, ::testing::Values(-1, 0, 2),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param < 0 ? std::string("FromTheRoot")
                                                    : "Levels" + std::to_string(param.param);
                         });

// ---------------------------------------------------------------------------------------------
// The cases the rules single out, in one table: each builds a small tree, does one thing and
// compares the leaves a segment finds with those it must find.

struct EdgeCase {
    const char* name;
    // Boxes inserted with the ids 1, 2, ...
    std::vector<BoundingBox> boxes;
    // What happens to them before the query.
    enum Action { None, GrowFirst, ShrinkFirst, RemoveFirst, RemoveAll } action;
    Segment segment;
    std::vector<std::intptr_t> expected;
};

TEST(AabbTree, EdgeCases) {
    const BoundingBox unit = box(0, 0, 0, 1, 1, 1);
    const BoundingBox far = box(10, 0, 0, 11, 1, 1);
    const std::vector<EdgeCase> cases = {
        {"an empty tree finds nothing", {}, EdgeCase::None, {{-5, 0.5F, 0.5F}, {5, 0.5F, 0.5F}}, {}},
        {"a tree emptied again finds nothing",
         {unit},
         EdgeCase::RemoveAll,
         {{-5, 0.5F, 0.5F}, {5, 0.5F, 0.5F}},
         {}},
        // Growing: the leaf takes exactly the new box, found where the old box never was.
        {"a grown box is found where it grew",
         {unit, far},
         EdgeCase::GrowFirst,
         {{3.5F, -5, 0.5F}, {3.5F, 5, 0.5F}},
         {1}},
        // Shrinking: the tree keeps the old, larger box.
        {"a shrunk box keeps its old extent",
         {unit, far},
         EdgeCase::ShrinkFirst,
         {{0.9F, -5, 0.5F}, {0.9F, 5, 0.5F}},
         {1}},
        // Axis-parallel: the two components of exactly 0 use the large finite inverse.
        {"an axis-parallel segment through both",
         {unit, far},
         EdgeCase::None,
         {{-5, 0.5F, 0.5F}, {20, 0.5F, 0.5F}},
         {1, 2}},
        {"an axis-parallel segment that ends before the second",
         {unit, far},
         EdgeCase::None,
         {{-5, 0.5F, 0.5F}, {9.5F, 0.5F, 0.5F}},
         {1}},
        {"an axis-parallel segment beside the boxes",
         {unit, far},
         EdgeCase::None,
         {{-5, 1.5F, 0.5F}, {20, 1.5F, 0.5F}},
         {}},
        // A segment lying in a face plane: in the minimum face its slab runs from 0 on and it touches;
        // in the maximum face its slab ends at 0, and an exit must lie above 0.
        {"a segment in the boxes' minimum face plane",
         {unit, far},
         EdgeCase::None,
         {{-5, 0, 0.5F}, {20, 0, 0.5F}},
         {1, 2}},
        {"a segment in the boxes' maximum face plane",
         {unit, far},
         EdgeCase::None,
         {{-5, 1, 0.5F}, {20, 1, 0.5F}},
         {}},
        {"a segment starting inside a box",
         {unit, far},
         EdgeCase::None,
         {{0.5F, 0.5F, 0.5F}, {0.5F, 0.5F, 30}},
         {1}},
        {"a segment pointing away from a box",
         {unit, far},
         EdgeCase::None,
         {{-1, 0.5F, 0.5F}, {-6, 0.5F, 0.5F}},
         {}},
        {"a diagonal segment", {unit, far}, EdgeCase::None, {{-1, -1, -1}, {2, 2, 2}}, {1}},
        // A zero-length segment is its point: the slab test passes the boxes that hold it strictly.
        {"a zero-length segment inside a box",
         {unit, far},
         EdgeCase::None,
         {{0.5F, 0.5F, 0.5F}, {0.5F, 0.5F, 0.5F}},
         {1}},
        {"a zero-length segment on a face",
         {unit, far},
         EdgeCase::None,
         {{0, 0.5F, 0.5F}, {0, 0.5F, 0.5F}},
         {}},
        {"a zero-length segment outside",
         {unit, far},
         EdgeCase::None,
         {{5, 0.5F, 0.5F}, {5, 0.5F, 0.5F}},
         {}},
        {"the other leaf stays after a removal",
         {unit, far},
         EdgeCase::RemoveFirst,
         {{-5, 0.5F, 0.5F}, {20, 0.5F, 0.5F}},
         {2}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        AabbTree tree;
        Reference reference;
        std::vector<Node*> leaves;
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            const auto id = static_cast<std::intptr_t>(i + 1);
            leaves.push_back(tree.insert(c.boxes[i], userOf(id)));
            reference.stored[id] = c.boxes[i];
        }
        switch (c.action) {
            case EdgeCase::GrowFirst:
                tree.update(leaves[0], box(0, 0, 0, 4, 1, 1));
                reference.stored[1] = box(0, 0, 0, 4, 1, 1);
                EXPECT_EQ(leaves[0]->box, box(0, 0, 0, 4, 1, 1));
                break;
            case EdgeCase::ShrinkFirst: {
                const Node* const rootBefore = tree.getRoot();
                tree.update(leaves[0], box(0, 0, 0, 0.5F, 1, 1));
                EXPECT_EQ(leaves[0]->box, unit) << "the larger box stays";
                EXPECT_EQ(tree.getRoot(), rootBefore) << "the tree is not touched";
                break;
            }
            case EdgeCase::RemoveFirst:
                tree.remove(leaves[0]);
                reference.stored.erase(1);
                EXPECT_EQ(tree.getRoot(), leaves[1]) << "the other leaf becomes the root";
                EXPECT_EQ(leaves[1]->parent, nullptr);
                break;
            case EdgeCase::RemoveAll:
                for (Node* leaf : leaves) {
                    tree.remove(leaf);
                }
                reference.stored.clear();
                EXPECT_TRUE(tree.isEmpty());
                break;
            case EdgeCase::None:
                break;
        }
        checkShape(tree, reference);
        EXPECT_EQ(query(tree, c.segment.from, c.segment.to), c.expected);
        EXPECT_EQ(bruteForce(reference, c.segment.from, c.segment.to), c.expected) << "the reference agrees";
    }
}

TEST(AabbTree, OptimisingAnEmptyTreeChangesNothing) {
    AabbTree tree;
    tree.optimizeIncremental(5);
    tree.optimizeIncremental(-1);
    tree.optimizeTopDown(128);
    EXPECT_TRUE(tree.isEmpty());
    EXPECT_EQ(tree.getPathBits(), 0U);
    EXPECT_EQ(tree.countNodes(tree.getRoot()), 0);
}

// Four boxes in a row whose closest pair straddles the centre of their joint box: pairing bottom-up
// makes that pair siblings, the centre split parts them.
TEST(AabbTree, UpToTheThresholdLeavesArePairedBottomUp) {
    const std::vector<BoundingBox> boxes = {box(-10, 0, 0, -9, 1, 1), box(-0.6F, 0, 0, -0.1F, 1, 1),
                                            box(0.1F, 0, 0, 0.6F, 1, 1), box(9, 0, 0, 10, 1, 1)};
    for (const int threshold : {128, 4, 2}) {
        SCOPED_TRACE(threshold);
        AabbTree tree;
        std::vector<Node*> leaves;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            leaves.push_back(tree.insert(boxes[i], userOf(static_cast<std::intptr_t>(i + 1))));
        }
        tree.optimizeTopDown(threshold);
        const bool siblings = leaves[1]->parent == leaves[2]->parent;
        EXPECT_EQ(siblings, threshold >= 4);
        EXPECT_EQ(tree.countNodes(tree.getRoot()), 7);
        if (threshold < 4) {
            // The split at x = 0: the two below it first.
            std::vector<std::intptr_t> first;
            tree.visitLeaves(tree.getRoot()->first,
                             [&first](const Node& leaf) { first.push_back(idOf(&leaf)); });
            std::sort(first.begin(), first.end());
            EXPECT_EQ(first, (std::vector<std::intptr_t>{1, 2}));
        }
    }
}

// 200 nested boxes with one centre: no axis separates them, so they are dealt alternately in the
// order they were collected (the tree's leaf order).
TEST(AabbTree, LeavesWithOneCentreAreDealtAlternately) {
    AabbTree tree;
    for (int i = 0; i < 200; ++i) {
        // Dyadic sizes: every centre is exactly (3, 3, 3).
        const float half = 1.0F + static_cast<float>(i) / 64.0F;
        tree.insert(around({3, 3, 3}, {2 * half, 2 * half, 2 * half}), userOf(i + 1));
    }
    std::vector<std::intptr_t> order;
    tree.visitLeaves(tree.getRoot(), [&order](const Node& leaf) { order.push_back(idOf(&leaf)); });
    ASSERT_EQ(order.size(), 200U);
    tree.optimizeTopDown(128);
    std::vector<std::intptr_t> first;
    tree.visitLeaves(tree.getRoot()->first, [&first](const Node& leaf) { first.push_back(idOf(&leaf)); });
    std::vector<std::intptr_t> even;
    for (std::size_t i = 0; i < order.size(); i += 2) {
        even.push_back(order[i]);
    }
    std::sort(first.begin(), first.end());
    std::sort(even.begin(), even.end());
    EXPECT_EQ(first, even);
}

// Leaves whose centres lie exactly at the joint centre on the split axis go with the ones below it,
// so that neither set is empty (an empty set would split the same leaves again and again).
TEST(AabbTree, CentresOnTheSplitPlaneDoNotEmptyASet) {
    AabbTree tree;
    Reference reference;
    std::intptr_t id = 1;
    for (int i = 0; i < 66; ++i, ++id) {
        const float half = 10.0F - static_cast<float>(i) * 0.1F;
        const BoundingBox b = around({0, 0, 0}, {2 * half, 2 * half, 2 * half});
        tree.insert(b, userOf(id));
        reference.stored[id] = b;
    }
    for (int i = 0; i < 64; ++i, ++id) {
        const BoundingBox b = around({5, 0, 0}, {0.5F + static_cast<float>(i) * 0.01F, 1, 1});
        tree.insert(b, userOf(id));
        reference.stored[id] = b;
    }
    tree.optimizeTopDown(128);
    checkShape(tree, reference);
    std::vector<std::intptr_t> second;
    tree.visitLeaves(tree.getRoot()->second, [&second](const Node& leaf) { second.push_back(idOf(&leaf)); });
    std::sort(second.begin(), second.end());
    std::vector<std::intptr_t> offCentre;
    for (std::intptr_t k = 67; k <= 130; ++k) {
        offCentre.push_back(k);
    }
    EXPECT_EQ(second, offCentre);
}

// An incremental pass moves a node whose parent lies at a higher address into its parent's place:
// boxes, children and parents stay with the positions.
TEST(AabbTree, IncrementalPassesKeepTheLeavesAndTheirBoxes) {
    AabbTree tree;
    Reference reference;
    kr::test::FloatSource source(77);
    for (std::intptr_t id = 1; id <= 300; ++id) {
        const BoundingBox b = randomBox(source);
        reference.leaves[id] = tree.insert(b, userOf(id));
        reference.stored[id] = b;
    }
    for (int round = 0; round < 20; ++round) {
        tree.optimizeIncremental(17);
        checkShape(tree, reference);
    }
    // Parents end up below their children in memory far more often than not.
    int lower = 0;
    int higher = 0;
    tree.visitPreOrder([&](const Node& node, std::int32_t /*depth*/, bool /*leaf*/) {
        if (node.parent != nullptr && !node.isLeaf()) {
            (std::less<const Node*>()(node.parent, &node) ? lower : higher) += 1;
        }
    });
    EXPECT_GT(lower, 0);
    for (const auto& [id, leaf] : reference.leaves) {
        EXPECT_EQ(idOf(leaf), id) << "leaves are never traded";
    }
}

// The walks: pre-order with depths, leaves below a node, node counts.
TEST(AabbTree, WalksVisitEveryNodeOnce) {
    AabbTree tree;
    kr::test::FloatSource source(5);
    for (std::intptr_t id = 1; id <= 50; ++id) {
        tree.insert(randomBox(source), userOf(id));
    }
    std::int32_t nodes = 0;
    std::int32_t leaves = 0;
    bool depthsRight = true;
    std::map<const Node*, std::int32_t> depthOf;
    tree.visitPreOrder([&](const Node& node, std::int32_t depth, bool leaf) {
        ++nodes;
        leaves += leaf ? 1 : 0;
        depthOf[&node] = depth;
        if (node.parent != nullptr) {
            // Pre-order: a parent is visited before its children, one level above them.
            const auto parent = depthOf.find(node.parent);
            depthsRight = depthsRight && parent != depthOf.end() && parent->second + 1 == depth;
        }
        EXPECT_EQ(leaf, node.isLeaf());
    });
    EXPECT_EQ(nodes, 99);
    EXPECT_EQ(leaves, 50);
    EXPECT_TRUE(depthsRight);
    EXPECT_EQ(tree.countNodes(tree.getRoot()), 99);
    const Node* const second = tree.getRoot()->second;
    std::int32_t below = 0;
    tree.visitLeaves(second, [&below](const Node& /*leaf*/) { ++below; });
    EXPECT_EQ(tree.countNodes(second), 2 * below - 1);
}

// An internal node's tag, when not 0, is the tag of every leaf below it, as leaves come (a new leaf
// tagged at once, as its user would), go and move, and as the tree is improved.
TEST(AabbTree, TagsStayTrueOfEveryLeafBelow) {
    AabbTree tree;
    kr::test::FloatSource source(2024);
    std::vector<Node*> leaves;
    for (std::intptr_t id = 1; id <= 200; ++id) {
        leaves.push_back(tree.insert(randomBox(source), userOf(id)));
    }
    // A user's pass: a subtree's nodes and leaves all take one tag, and the nodes above it, which
    // may hold other leaves, say nothing.
    const auto tagBelow = [&tree](Node* top, std::uint8_t tag) {
        tree.visitPreOrder(top, [tag](const Node& node, std::int32_t /*depth*/, bool /*leaf*/) {
            const_cast<Node&>(node).tag = tag;
        });
        for (Node* above = top->parent; above != nullptr; above = above->parent) {
            above->tag = 0;
        }
    };
    const auto check = [&tree]() {
        int wrong = 0;
        tree.visitPreOrder([&](const Node& node, std::int32_t /*depth*/, bool /*leaf*/) {
            if (node.tag != 0) {
                tree.visitLeaves(&node, [&](const Node& leaf) { wrong += leaf.tag == node.tag ? 0 : 1; });
            }
        });
        return wrong;
    };
    tagBelow(tree.getRoot(), 1);
    std::intptr_t next = 1000;
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const auto pick = static_cast<std::size_t>(source.next(0, static_cast<float>(leaves.size()) - 0.01F));
        switch (step % 6) {
            case 0:
                leaves.push_back(tree.insert(randomBox(source), userOf(next++)));
                leaves.back()->tag = 2;
                break;
            case 1:
                // A moved leaf keeps its tag: the summaries above it that agree with it stay.
                tree.update(leaves[pick], randomBox(source));
                break;
            case 2:
                tree.remove(leaves[pick]);
                leaves.erase(leaves.begin() + static_cast<std::ptrdiff_t>(pick));
                break;
            case 3:
                tree.optimizeIncremental(5);
                break;
            case 4: {
                Node* top = leaves[pick];
                for (int up = 0; up < 3 && top->parent != nullptr; ++up) {
                    top = top->parent;
                }
                tagBelow(top, static_cast<std::uint8_t>(1 + step % 3));
                break;
            }
            default:
                if (step % 60 == 5) {
                    tree.optimizeTopDown(16);
                }
                break;
        }
        ASSERT_EQ(check(), 0);
    }
    int tagged = 0;
    tree.visitPreOrder([&tagged](const Node& node, std::int32_t /*depth*/, bool leaf) {
        tagged += !leaf && node.tag != 0 ? 1 : 0;
    });
    EXPECT_GT(tagged, 0) << "some summaries survived";
}

}  // namespace
