#pragma once
// The game objects of one world: a slot table (lowest free slot first, serials from 1), two-stage
// destruction and the searches. Each object takes one block of the world's pool, the object followed
// by its child list; a child list that outgrows its four inline entries moves to a block of its own.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/core/IdGenerator.h"
#include "engine/hydra/GameObjectHandle.h"
#include "engine/memory/MempoolPtr.h"

namespace engine::casting {
struct class_info;
}

namespace engine::hydra {

class GameObject;
class World;
struct ClassMetadata;

namespace detail {
// Lives in the object's pool block, right behind the object.
struct ChildList {
    static constexpr std::uint32_t kInline = 4;
    GameObject* inlineRoom[kInline] = {};
    std::uint32_t capacity = kInline;
    std::uint32_t count = 0;
    GameObject** data = inlineRoom;

    ChildList() = default;
    ChildList(const ChildList&) = delete;
    ChildList& operator=(const ChildList&) = delete;
    ~ChildList() = default;
};
}  // namespace detail

class GameObjectManager {
public:
    static constexpr std::size_t kSlotGrowth = 256;

    // `objectClass` is GameObject's or a subclass's, with a record that can construct in place.
    GameObjectManager(World* world, const casting::class_info& objectClass, const MempoolPtr* pool);
    GameObjectManager(const GameObjectManager&) = delete;
    GameObjectManager& operator=(const GameObjectManager&) = delete;
    virtual ~GameObjectManager();

    // A new root object; empty once the manager has been cleared or when the pool is out of memory.
    GameObjectHandle create();
    // Empties the object's slot and queues it for the flush, then destroys its subtree: each child in
    // child-list order, and the child's own subtree before the next child. The walk keeps a stack of
    // its own, so a chain of any depth goes without deep native recursion.
    void destroy(GameObject* object);
    // Moves `object` to the end of `newOwner`'s children (a null owner makes it a root) and renumbers
    // the depths below it; no messages.
    void link(GameObject* newOwner, GameObject* object);
    // Frees the objects destroyed since the last flush (their components are gone already).
    void flushDestroyed();
    // Destroys every object in place; the manager makes no objects afterwards.
    void clear();

    [[nodiscard]] GameObjectHandle findByLabel(const std::string& label) const;
    // Appends a handle of every labelled object whose whole label matches; nothing for a pattern
    // that does not compile. False, with nothing appended, when the search gave up on a label (the
    // expression says why): the answer is then not known.
    [[nodiscard]] bool findAllByLabelRegex(const std::string& pattern,
                                           std::vector<GameObjectHandle>& out) const;
    [[nodiscard]] GameObjectHandle findById(std::int32_t serial) const;
    void collectRoots(std::vector<GameObject*>& out) const;
    // Appends the live descendants of `object`: depth-first (GameObject::kDepthFirst) or
    // breadth-first (GameObject::kBreadthFirst); any other mode appends nothing.
    void collectDescendants(const GameObject* object, std::vector<GameObject*>& out, std::int32_t mode);

    // The slot's object, or null (also for a slot out of range).
    [[nodiscard]] GameObject* atSlot(std::int32_t slot) const {
        return slot >= 0 && static_cast<std::size_t>(slot) < m_slots.size()
                   ? m_slots[static_cast<std::size_t>(slot)]
                   : nullptr;
    }
    [[nodiscard]] detail::ChildList& childList(const GameObject* object) const;
    // The pool block of one object: the object and its child-list record.
    [[nodiscard]] std::size_t getObjectBytes() const {
        return m_child_record_offset + sizeof(detail::ChildList);
    }

    [[nodiscard]] World* getWorld() const { return m_world; }
    [[nodiscard]] std::size_t getSlotTableSize() const { return m_slots.size(); }
    [[nodiscard]] std::int32_t getLowestFreeSlot() const { return m_lowest_free; }
    [[nodiscard]] std::int32_t getHighestUsedSlot() const { return m_highest_used; }
    [[nodiscard]] std::int32_t getLiveCount() const { return m_live_count; }
    [[nodiscard]] std::int32_t getCreatedCount() const { return m_created_count; }
    [[nodiscard]] std::size_t getAwaitingDeletionCount() const { return m_awaiting_deletion.size(); }
    [[nodiscard]] bool isClearing() const { return m_clearing; }

private:
    // One object of the destroy walk whose children are being destroyed.
    struct DestroyFrame {
        GameObject* object;
        std::uint32_t index;
        // The child count before the child at `index` was destroyed; set while that child's subtree
        // is being walked.
        std::uint32_t count_before;
        bool child_pending;
    };

    // Empties the slot of a live object of this manager and queues it for the flush; false for any
    // other object, and while clearing.
    bool release(GameObject* object);
    void appendChild(GameObject* owner, GameObject* child);
    void removeChild(GameObject* owner, GameObject* child);
    void renumberDepths(GameObject* object);

    const casting::class_info* m_object_class;
    const ClassMetadata* m_object_metadata;
    World* m_world;
    const MempoolPtr* m_pool;
    std::vector<GameObject*> m_slots;
    std::set<GameObject*> m_awaiting_deletion;
    IdGenerator m_serials;
    std::int32_t m_lowest_free = 0;
    std::int32_t m_highest_used = -1;
    std::int32_t m_live_count = 0;
    std::int32_t m_created_count = 0;
    std::size_t m_child_record_offset;
    bool m_clearing = false;
    // Scratch of the tree walks, kept for its capacity.
    std::vector<GameObject*> m_walk;
    // The destroy walk's stack. A component's detached handler may destroy other objects while a
    // walk runs; that walk then runs above the frames of the one it interrupted.
    std::vector<DestroyFrame> m_destroy_walk;
};

}  // namespace engine::hydra
