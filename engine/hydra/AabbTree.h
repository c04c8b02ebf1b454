#pragma once
// A dynamic tree of axis-aligned 3D boxes: every internal node has exactly two children and a box
// that is the union of theirs, every leaf the box its caller gave and the caller's pointer. Leaves
// are inserted, moved and removed one at a time; the tree's quality is restored either a few leaves
// per call (optimizeIncremental) or by a rebuild (optimizeTopDown).
//
// No margin is added to a leaf's box: a moved leaf whose new box lies inside its stored box keeps
// the stored one and the tree is not touched, so boxes only grow until the leaf is moved out of
// them. Nodes come from a block pool with a one-node spare, so the steady state never reaches the
// general allocator; segment queries reuse the tree's own stack.
//
// Main thread only.

#include <cmath>
#include <cstdint>
#include <vector>

#include <boost/pool/pool.hpp>

#include "engine/math/BoundingBox.h"
#include "engine/math/Vector3.h"

namespace engine::hydra {

class AabbTree {
public:
    static constexpr std::size_t kFirstPoolBlock = 32;
    static constexpr std::size_t kReservedStack = 64;
    static constexpr std::size_t kQueryStack = 128;
    // The inverse direction a segment uses along an axis it does not move along: large enough that
    // any box it does not lie within is missed, finite so that 0 times it stays 0.
    static constexpr float kParallelInverse = 1.0e18F;

    struct Node {
        BoundingBox box;
        Node* parent = nullptr;
        // A leaf keeps the caller's pointer where an internal node keeps its first child.
        union {
            Node* first;
            void* user;
        };
        Node* second = nullptr;
        // A byte of the user's: on a leaf whatever the user keeps there (what a culling pass last
        // wrote to the leaf's record, say); on an internal node, when not 0, the tag that every leaf
        // below it has. The tree keeps the second true: a new node starts at 0, inserting a leaf sets
        // every node above it whose tag differs from the leaf's to 0, nodes that trade places keep
        // the tags of their positions, and taking a leaf out leaves the rest as they were. A user that
        // changes a leaf's tag in place sets the tags above it to 0 itself, or all of them alike.
        std::uint8_t tag = 0;

        Node() : first(nullptr) {}

        [[nodiscard]] bool isLeaf() const { return second == nullptr; }
        [[nodiscard]] bool isInternal() const { return second != nullptr; }
        [[nodiscard]] Node* child(int i) const { return i == 0 ? first : second; }
        [[nodiscard]] Node*& child(int i) { return i == 0 ? first : second; }
        // 0 or 1: which child of its parent this node is. Only for a node with a parent.
        [[nodiscard]] int indexInParent() const { return parent->second == this ? 1 : 0; }
    };

    AabbTree();
    AabbTree(const AabbTree&) = delete;
    AabbTree& operator=(const AabbTree&) = delete;
    ~AabbTree();

    // A new leaf with the box and the caller's pointer.
    Node* insert(const BoundingBox& box, void* user);
    // Moves the leaf to the new box unless the box lies inside the stored one.
    void update(Node* leaf, const BoundingBox& box);
    void remove(Node* leaf);
    // Reinserts one leaf per pass, walking down the path that a counter picks and moving nodes to
    // lower addresses than their children on the way; a negative count makes one pass per leaf.
    void optimizeIncremental(int passes);
    // Rebuilds the tree: sets of more than `threshold` leaves are split at their box's centre,
    // smaller ones are paired bottom-up by the smallest joint box.
    void optimizeTopDown(int threshold);
    // Frees every node; the tree is empty and the lookahead back at -1.
    void clear();

    // Appends every leaf whose box the segment from `start` to `end` touches: the slab test of the
    // ray from `start` towards `end`, passing boxes it enters before `end` and leaves after `start`.
    void querySegment(const Vector3<float>& start, const Vector3<float>& end, std::vector<Node*>& results);

    // Every node below `top` (itself included), parents before children and first children before
    // second ones: visit(node, depth below `top`, leaf?). The walk follows parent links, so `visit`
    // may query the tree but must not change it.
    template <class Visit>
    void visitPreOrder(const Node* top, Visit&& visit) const;
    template <class Visit>
    void visitPreOrder(Visit&& visit) const {
        visitPreOrder(m_root, visit);
    }
    // Every leaf below `top` (itself included), in pre-order.
    template <class Visit>
    void visitLeaves(const Node* top, Visit&& visit) const;
    // The nodes below `top`, itself included; 0 for null.
    [[nodiscard]] std::int32_t countNodes(const Node* top) const;

    [[nodiscard]] Node* getRoot() const { return m_root; }
    [[nodiscard]] bool isEmpty() const { return m_root == nullptr; }
    [[nodiscard]] std::int32_t getLeafCount() const { return m_leaf_count; }
    // How many levels above the place a moved leaf left its reinsertion starts; -1: at the root.
    [[nodiscard]] std::int32_t getLookahead() const { return m_lookahead; }
    void setLookahead(std::int32_t levels) { m_lookahead = levels; }
    [[nodiscard]] std::uint32_t getPathBits() const { return m_path_bits; }

    // What insertion compares: twice the Manhattan distance of the two boxes' centres.
    [[nodiscard]] static float distance(const BoundingBox& a, const BoundingBox& b) {
        const Vector3<float> d = (a.min + a.max) - (b.min + b.max);
        return (std::fabs(d.x) + std::fabs(d.y)) + std::fabs(d.z);
    }
    // The smallest box holding both.
    [[nodiscard]] static BoundingBox merge(const BoundingBox& a, const BoundingBox& b) {
        BoundingBox out;
        for (int i = 0; i < 3; ++i) {
            out.min[i] = a.min[i] < b.min[i] ? a.min[i] : b.min[i];
            out.max[i] = a.max[i] > b.max[i] ? a.max[i] : b.max[i];
        }
        return out;
    }
    // Whether `inner` lies inside `outer`, faces touching included.
    [[nodiscard]] static bool contains(const BoundingBox& outer, const BoundingBox& inner) {
        return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && outer.min.z <= inner.min.z &&
               outer.max.x >= inner.max.x && outer.max.y >= inner.max.y && outer.max.z >= inner.max.z;
    }

private:
    [[nodiscard]] Node* allocate();
    void release(Node* node);
    // Descends from `below` (the root for a fresh leaf) to the nearest leaf and pairs `leaf` with it.
    void insertLeaf(Node* below, Node* leaf);
    // Unlinks the leaf and refits the boxes above it; answers the node where the refit stopped, the
    // root when it reached the top, or null when the tree became empty.
    Node* removeLeaf(Node* leaf);
    // Remove, climb from where the refit stopped as the lookahead says, set the box and reinsert.
    void move(Node* leaf, const BoundingBox& box);
    // When `node`'s parent lies at a higher address, the two objects trade places: each position
    // keeps its box, children and parent. Answers the object now at `node`'s former position.
    Node* sortWithParent(Node* node);
    // Walks every node below the root, children before parents, releasing the internal ones and
    // handing each leaf to `onLeaf`.
    template <class OnLeaf>
    void drain(OnLeaf&& onLeaf);
    Node* buildTopDown(std::vector<Node*>& leaves, int threshold);
    Node* pairBottomUp(std::vector<Node*>& nodes);

    boost::pool<> m_pool;
    Node* m_root = nullptr;
    Node* m_spare = nullptr;
    std::int32_t m_lookahead = -1;
    std::int32_t m_leaf_count = 0;
    std::uint32_t m_path_bits = 0;
    std::vector<Node*> m_stack;
};

template <class Visit>
void AabbTree::visitPreOrder(const Node* top, Visit&& visit) const {
    const Node* node = top;
    std::int32_t depth = 0;
    while (node != nullptr) {
        visit(*node, depth, node->isLeaf());
        if (node->isInternal()) {
            node = node->first;
            ++depth;
            continue;
        }
        // Up while this is a second child, then over to the second child of that parent.
        while (node != top && node->indexInParent() == 1) {
            node = node->parent;
            --depth;
        }
        node = node == top ? nullptr : node->parent->second;
    }
}

template <class Visit>
void AabbTree::visitLeaves(const Node* top, Visit&& visit) const {
    visitPreOrder(top, [&visit](const Node& node, std::int32_t /*depth*/, bool leaf) {
        if (leaf) {
            visit(node);
        }
    });
}

}  // namespace engine::hydra
