#pragma once
// The system of a world's transform components. It places each component behind a hidden record in
// the same 16-byte-aligned block: the link to the record of the nearest ancestor's transform, the
// cached world transform and the stamp that says whether the cache may be served. It keeps the links
// right as transforms come and go and as the object tree changes.
//
// Storage. The blocks (record and component, one after the other) lie side by side in chunks that
// the system takes from the world's pool, in the order they were made, so a pass over the transforms
// in creation order (the renderers', the tweens') reads memory front to back instead of gathering
// blocks scattered among the objects' others. A chunk's vacated places are reused before fresh ones;
// a chunk that empties goes back to the pool unless it is the system's last. A larger class derived
// from the transform, and a component made when the pool has no room for a chunk, gets a pool block
// of its own as before.
//
// Caching window. The system's stamp word holds a frame counter (bits 0-23), bit 24 (always set) and
// a mode nibble (bits 28-31): 1 from variable phase 239 until phase 255 (the rendering phases), 0
// otherwise. A component's stamp equals the system's word only when its world transform was computed
// inside the window at the current counter, so outside the window every read recomputes the chain up
// to the root, and inside it each world transform is computed at most once per counter value. The
// counter moves in fixed phase 1 and, when any local transform or link changed since the last window
// opened, again as the next window opens: frames without a fixed step (a 60 Hz display over 30 steps
// a second) therefore still see what the variable phases, the script's "variable_tick" and input
// wrote in between.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/Transform.h"

namespace engine::hydra {

class GameObject;
class GameObject_onWillChangeHierarchy;
class TransformComponent;

class TransformComponentSystem : public ComponentSystem {
    KR_CLASS(TransformComponentSystem, ComponentSystem)

    static constexpr std::uint32_t kFrameStampPhase = 1;
    static constexpr std::uint32_t kCacheOnPhase = 239;
    static constexpr std::uint32_t kCacheOffPhase = 255;
    static constexpr std::uint32_t kPriority = 100;

    static constexpr std::uint32_t kCounterMask = 0x00FFFFFFU;
    static constexpr std::uint32_t kStampedBit = 0x01000000U;
    static constexpr std::uint32_t kModeMask = 0xF0000000U;
    static constexpr std::uint32_t kCachingMode = 0x10000000U;
    // A component's stamp until its world transform is first computed inside the window: bit 24
    // clear, so it never matches.
    static constexpr std::uint32_t kNeverStamped = kCachingMode;
    static constexpr std::uint32_t kOwnBlock = 0xFFFFFFFFU;

    // The hidden record in front of every component, in the same block.
    struct alignas(16) Prefix {
        Prefix* parent = nullptr;
        std::uint32_t stamp = kNeverStamped;
        // Its place in its chunk; kOwnBlock for a block of its own.
        std::uint32_t slot = kOwnBlock;
        Transform world;
    };

    TransformComponentSystem();
    ~TransformComponentSystem() override;

    // {1, 100}, {239, 100}, {255, 100}.
    void getUpdatePhases(std::vector<UpdatePhase>& out) override;
    void getComponentTypes(std::vector<const casting::class_info*>& out) override;
    void attach(const MempoolPtr* pool) override;
    void update(std::uint32_t phase, float dt) override;
    void variableUpdate(std::uint32_t phase, float dt, float alpha) override;
    // Null, with a diagnostic, for a class that is no transform component and when the pool has no
    // room.
    Component* createComponent(const casting::class_info& cls) override;
    void destroyComponent(Component* component) override;

    // The component's world transform, from its cache when the window allows it.
    [[nodiscard]] const Transform& getWorldTransform(const TransformComponent& component);
    // Links a newly attached component under the nearest transformed ancestor and takes over the
    // descendants that were linked to that ancestor.
    void onComponentAttached(TransformComponent& component);
    // Hands the descendants linked to a component that goes back to its own parent link; nothing
    // when its object is being destroyed (the whole subtree goes).
    void onComponentDetached(TransformComponent& component);
    // Before the object tree changes: re-links the component when its link came from above the
    // object being moved.
    void onWillChangeHierarchy(TransformComponent& component,
                               const GameObject_onWillChangeHierarchy& message);
    // A local transform of this system changed.
    void noteWrite() { m_written = true; }

    [[nodiscard]] std::int32_t getComponentCount() const { return m_count; }
    [[nodiscard]] std::uint32_t getStamp() const { return m_stamp; }
    [[nodiscard]] bool isCaching() const { return (m_stamp & kModeMask) == kCachingMode; }

    [[nodiscard]] static Prefix* prefixOf(const TransformComponent* component);
    [[nodiscard]] static TransformComponent* componentOf(const Prefix* prefix);
    // The component that the transform cache of a destroyed object points at, so that the cache is
    // never null: a process-wide transform of no system, built on first use. What is written to it
    // reaches nothing.
    [[nodiscard]] static TransformComponent* standIn();

    // Pool bytes the system holds in chunks, vacant places included.
    [[nodiscard]] std::size_t getChunkBytes() const;
    [[nodiscard]] std::size_t getChunkCount() const { return m_chunks.size(); }

private:
    struct Chunk;

    // A fresh record in a chunk's free place, a new chunk made when none has one; null when the
    // pool has no room.
    [[nodiscard]] Prefix* takeSlot();
    [[nodiscard]] Chunk* makeChunk();
    void giveBack(Prefix* prefix);
    void openChunk(Chunk* chunk);
    void closeChunk(Chunk* chunk);
    void releaseChunk(Chunk* chunk);

    // The record of the transform of `object` or of its nearest ancestor that has one of this
    // system; null when none has.
    [[nodiscard]] Prefix* nearestLink(const GameObject* object) const;
    [[nodiscard]] bool isOurs(const TransformComponent* component) const;
    // Points every live descendant transform of `object` that is linked to `from` at `to`.
    void relinkDescendants(const GameObject& object, const Prefix* from, Prefix* to);
    void advanceCounter();

    const MempoolPtr* m_pool = nullptr;
    std::int32_t m_count = 0;
    std::uint32_t m_stamp = kStampedBit | 1U;
    bool m_written = false;
    std::vector<GameObject*> m_scratch;
    // The links getWorldTransform computes, nearest first.
    std::vector<Prefix*> m_chain;
    std::vector<Chunk*> m_chunks;
    // The chunks with a free place, linked through their headers; the newest first.
    Chunk* m_open = nullptr;
    std::uint32_t m_next_chunk_slots;
};

}  // namespace engine::hydra
