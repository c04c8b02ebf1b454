#include "engine/hydra/AabbTree.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <utility>

namespace engine::hydra {

namespace {

Vector3<float> centreOf(const BoundingBox& box) {
    return (box.min + box.max) * 0.5F;
}

// What the bottom-up pairing minimises: the volume of the box plus the sum of its extents, so that
// flat boxes still compare.
float pairingCost(const BoundingBox& box) {
    const Vector3<float> e = box.max - box.min;
    return e.x * e.y * e.z + e.x + e.y + e.z;
}

}  // namespace

AabbTree::AabbTree() : m_pool(sizeof(Node), kFirstPoolBlock) {
    m_stack.reserve(kReservedStack);
}

AabbTree::~AabbTree() {
    clear();
}

// ---------------------------------------------------------------------------------------------
// Nodes

AabbTree::Node* AabbTree::allocate() {
    void* memory = m_spare;
    m_spare = nullptr;
    if (memory == nullptr) {
        memory = m_pool.malloc();
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
    }
    return new (memory) Node();
}

void AabbTree::release(Node* node) {
    if (m_spare != nullptr) {
        m_pool.free(m_spare);
    }
    m_spare = node;
}

// ---------------------------------------------------------------------------------------------
// Insertion and removal

void AabbTree::insertLeaf(Node* below, Node* leaf) {
    if (m_root == nullptr) {
        m_root = leaf;
        leaf->parent = nullptr;
        return;
    }
    Node* sibling = below;
    while (sibling->isInternal()) {
        sibling = distance(leaf->box, sibling->second->box) <= distance(leaf->box, sibling->first->box)
                      ? sibling->second
                      : sibling->first;
    }
    Node* const parent = sibling->parent;
    Node* const joint = allocate();
    joint->box = merge(leaf->box, sibling->box);
    joint->parent = parent;
    joint->first = sibling;
    joint->second = leaf;
    if (parent == nullptr) {
        m_root = joint;
    } else {
        parent->child(sibling->indexInParent()) = joint;
    }
    sibling->parent = joint;
    leaf->parent = joint;
    // A summary stays true of the leaves below a node only where the newcomer's tag agrees with it.
    joint->tag = sibling->tag == leaf->tag ? leaf->tag : 0;
    for (Node* node = parent; node != nullptr; node = node->parent) {
        if (node->tag != leaf->tag) {
            node->tag = 0;
        }
    }
    // Above the new node each box already holds everything but the new leaf: stop at the first one
    // that holds it too.
    for (Node* node = joint; node->parent != nullptr; node = node->parent) {
        Node* const up = node->parent;
        if (contains(up->box, node->box)) {
            break;
        }
        up->box = merge(up->first->box, up->second->box);
    }
}

AabbTree::Node* AabbTree::removeLeaf(Node* leaf) {
    if (leaf == m_root) {
        m_root = nullptr;
        leaf->parent = nullptr;
        return nullptr;
    }
    Node* const parent = leaf->parent;
    Node* const sibling = parent->child(1 - leaf->indexInParent());
    Node* const grandparent = parent->parent;
    leaf->parent = nullptr;
    if (grandparent == nullptr) {
        m_root = sibling;
        sibling->parent = nullptr;
        release(parent);
        return m_root;
    }
    grandparent->child(parent->indexInParent()) = sibling;
    sibling->parent = grandparent;
    release(parent);
    for (Node* node = grandparent; node != nullptr; node = node->parent) {
        const BoundingBox before = node->box;
        node->box = merge(node->first->box, node->second->box);
        if (node->box == before) {
            return node;
        }
    }
    return m_root;
}

AabbTree::Node* AabbTree::insert(const BoundingBox& box, void* user) {
    Node* const leaf = allocate();
    leaf->box = box;
    leaf->user = user;
    insertLeaf(m_root, leaf);
    ++m_leaf_count;
    return leaf;
}

void AabbTree::move(Node* leaf, const BoundingBox& box) {
    Node* below = removeLeaf(leaf);
    if (below != nullptr) {
        if (m_lookahead < 0) {
            below = m_root;
        } else {
            for (std::int32_t i = 0; i < m_lookahead && below->parent != nullptr; ++i) {
                below = below->parent;
            }
        }
    }
    leaf->box = box;
    insertLeaf(below, leaf);
}

void AabbTree::update(Node* leaf, const BoundingBox& box) {
    if (contains(leaf->box, box)) {
        return;
    }
    move(leaf, box);
}

void AabbTree::remove(Node* leaf) {
    removeLeaf(leaf);
    release(leaf);
    --m_leaf_count;
}

// ---------------------------------------------------------------------------------------------
// Whole-tree walks

template <class OnLeaf>
void AabbTree::drain(OnLeaf&& onLeaf) {
    Node* node = m_root;
    m_root = nullptr;
    if (node == nullptr) {
        return;
    }
    while (node->isInternal()) {
        node = node->first;
    }
    // `node` is finished: a leaf, or an internal node whose children are done. Its links are read
    // before it is handed on, and a node is handed on only after both of its children.
    for (;;) {
        Node* const parent = node->parent;
        const bool wasFirst = parent != nullptr && parent->first == node;
        if (node->isLeaf()) {
            onLeaf(node);
        } else {
            release(node);
        }
        if (parent == nullptr) {
            return;
        }
        if (wasFirst) {
            node = parent->second;
            while (node->isInternal()) {
                node = node->first;
            }
        } else {
            node = parent;
        }
    }
}

void AabbTree::clear() {
    drain([this](Node* leaf) { release(leaf); });
    if (m_spare != nullptr) {
        m_pool.free(m_spare);
        m_spare = nullptr;
    }
    m_leaf_count = 0;
    m_lookahead = -1;
}

std::int32_t AabbTree::countNodes(const Node* top) const {
    std::int32_t count = 0;
    visitPreOrder(top, [&count](const Node& /*node*/, std::int32_t /*depth*/, bool /*leaf*/) { ++count; });
    return count;
}

// ---------------------------------------------------------------------------------------------
// Optimisation

AabbTree::Node* AabbTree::sortWithParent(Node* node) {
    Node* const parent = node->parent;
    if (parent == nullptr || !std::greater<const Node*>()(parent, node)) {
        return node;
    }
    const int i = node->indexInParent();
    const int j = 1 - i;
    Node* const sibling = parent->child(j);
    Node* const above = parent->parent;
    if (above == nullptr) {
        m_root = node;
    } else {
        above->child(parent->indexInParent()) = node;
    }
    sibling->parent = node;
    parent->parent = node;
    node->parent = above;
    parent->first = node->first;
    parent->second = node->second;
    node->first->parent = parent;
    node->second->parent = parent;
    node->child(i) = parent;
    node->child(j) = sibling;
    std::swap(parent->box, node->box);
    std::swap(parent->tag, node->tag);
    return parent;
}

void AabbTree::optimizeIncremental(int passes) {
    if (passes < 0) {
        passes = m_leaf_count;
    }
    if (m_root == nullptr) {
        return;
    }
    constexpr std::uint32_t kPathBits = 32;
    for (int pass = 0; pass < passes; ++pass) {
        Node* node = m_root;
        std::uint32_t bit = 0;
        while (node->isInternal()) {
            node = sortWithParent(node)->child(static_cast<int>((m_path_bits >> bit) & 1U));
            bit = (bit + 1) % kPathBits;
        }
        move(node, node->box);
        ++m_path_bits;
    }
}

void AabbTree::optimizeTopDown(int threshold) {
    if (m_root == nullptr) {
        return;
    }
    std::vector<Node*> leaves;
    leaves.reserve(static_cast<std::size_t>(m_leaf_count));
    drain([&leaves](Node* leaf) { leaves.push_back(leaf); });
    m_root = buildTopDown(leaves, threshold);
    m_root->parent = nullptr;
}

AabbTree::Node* AabbTree::buildTopDown(std::vector<Node*>& leaves, int threshold) {
    if (leaves.empty()) {
        return nullptr;
    }
    if (leaves.size() == 1) {
        return leaves.front();
    }
    if (leaves.size() <= static_cast<std::size_t>(threshold)) {
        return pairBottomUp(leaves);
    }
    BoundingBox all = leaves.front()->box;
    for (const Node* const leaf : leaves) {
        all = merge(all, leaf->box);
    }
    const Vector3<float> origin = centreOf(all);
    std::size_t positive[3] = {0, 0, 0};
    for (const Node* const leaf : leaves) {
        const Vector3<float> offset = centreOf(leaf->box) - origin;
        for (int axis = 0; axis < 3; ++axis) {
            if (offset[axis] > 0.0F) {
                ++positive[axis];
            }
        }
    }
    int split = -1;
    std::size_t best = leaves.size();
    for (int axis = 0; axis < 3; ++axis) {
        const std::size_t above = positive[axis];
        const std::size_t rest = leaves.size() - above;
        if (above > 0 && rest > 0) {
            const std::size_t difference = above > rest ? above - rest : rest - above;
            if (difference < best) {
                best = difference;
                split = axis;
            }
        }
    }
    std::vector<Node*> sets[2];
    if (split >= 0) {
        sets[0].reserve(leaves.size() - positive[split]);
        sets[1].reserve(positive[split]);
        // The same test as the count, so that both sets hold what the count promised: a leaf whose
        // centre lies exactly at the origin goes with the ones below it.
        for (Node* const leaf : leaves) {
            sets[(centreOf(leaf->box) - origin)[split] > 0.0F ? 1 : 0].push_back(leaf);
        }
    } else {
        sets[0].reserve(leaves.size() / 2 + 1);
        sets[1].reserve(leaves.size() / 2);
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            sets[i % 2].push_back(leaves[i]);
        }
    }
    Node* const node = allocate();
    node->box = all;
    for (int k = 0; k < 2; ++k) {
        Node* const child = buildTopDown(sets[k], threshold);
        child->parent = node;
        node->child(k) = child;
    }
    return node;
}

AabbTree::Node* AabbTree::pairBottomUp(std::vector<Node*>& nodes) {
    while (nodes.size() > 1) {
        float bestCost = 0.0F;
        std::size_t bestI = 0;
        std::size_t bestJ = 1;
        bool found = false;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            for (std::size_t j = i + 1; j < nodes.size(); ++j) {
                const float cost = pairingCost(merge(nodes[i]->box, nodes[j]->box));
                if (!found || cost < bestCost) {
                    bestCost = cost;
                    bestI = i;
                    bestJ = j;
                    found = true;
                }
            }
        }
        Node* const a = nodes[bestI];
        Node* const b = nodes[bestJ];
        Node* const joint = allocate();
        joint->box = merge(a->box, b->box);
        joint->first = a;
        joint->second = b;
        a->parent = joint;
        b->parent = joint;
        nodes[bestI] = joint;
        nodes[bestJ] = nodes.back();
        nodes.pop_back();
    }
    return nodes.front();
}

// ---------------------------------------------------------------------------------------------
// Queries

void AabbTree::querySegment(const Vector3<float>& start, const Vector3<float>& end,
                            std::vector<Node*>& results) {
    if (m_root == nullptr) {
        return;
    }
    const Vector3<float> delta = end - start;
    const Vector3<float> direction = delta.normalized();
    Vector3<float> inverse;
    int sign[3];
    for (int i = 0; i < 3; ++i) {
        inverse[i] = direction[i] == 0.0F ? kParallelInverse : 1.0F / direction[i];
        sign[i] = inverse[i] < 0.0F ? 1 : 0;
    }
    const float length = Vector3<float>::dot(delta, direction);

    const auto passes = [&](const BoundingBox& box) {
        const Vector3<float>* const bounds[2] = {&box.min, &box.max};
        float near = ((*bounds[sign[0]]).x - start.x) * inverse.x;
        float far = ((*bounds[1 - sign[0]]).x - start.x) * inverse.x;
        const float nearY = ((*bounds[sign[1]]).y - start.y) * inverse.y;
        const float farY = ((*bounds[1 - sign[1]]).y - start.y) * inverse.y;
        if (near > farY || nearY > far) {
            return false;
        }
        if (nearY > near) {
            near = nearY;
        }
        if (farY < far) {
            far = farY;
        }
        const float nearZ = ((*bounds[sign[2]]).z - start.z) * inverse.z;
        const float farZ = ((*bounds[1 - sign[2]]).z - start.z) * inverse.z;
        if (near > farZ || nearZ > far) {
            return false;
        }
        if (nearZ > near) {
            near = nearZ;
        }
        if (farZ < far) {
            far = farZ;
        }
        return near < length && far > 0.0F;
    };

    m_stack.resize(kQueryStack);
    std::size_t depth = 1;
    m_stack[0] = m_root;
    do {
        Node* const node = m_stack[--depth];
        if (!passes(node->box)) {
            continue;
        }
        if (node->isLeaf()) {
            results.push_back(node);
            continue;
        }
        if (depth > m_stack.size() - 2) {
            m_stack.resize(m_stack.size() * 2);
        }
        m_stack[depth++] = node->first;
        m_stack[depth++] = node->second;
    } while (depth > 0);
}

}  // namespace engine::hydra
