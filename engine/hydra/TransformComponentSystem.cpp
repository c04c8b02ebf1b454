#include "engine/hydra/TransformComponentSystem.h"

#include <algorithm>
#include <new>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObject_onWillChangeHierarchy.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/memory/Mempool.h"
#include "engine/memory/MempoolArena.h"

KR_CLASS_IMPL(engine::hydra::TransformComponentSystem, engine::hydra::ComponentSystem,
              "engine::hydra::TransformComponentSystem")
KR_CLASS_METADATA(engine::hydra::TransformComponentSystem,
                  engine::hydra::ClassMetadata::forObject<engine::hydra::TransformComponentSystem>())

namespace engine::hydra {

namespace {
constexpr std::size_t kScratchCapacity = 16;
constexpr std::size_t kBlockAlignment = 16;
static_assert(sizeof(TransformComponentSystem::Prefix) % kBlockAlignment == 0,
              "the component behind the record must stay 16-byte aligned");
// A chunk's place: the record and the transform component behind it.
constexpr std::size_t kSlotBytes = sizeof(TransformComponentSystem::Prefix) + sizeof(TransformComponent);
static_assert(kSlotBytes % kBlockAlignment == 0, "every place of a chunk must stay 16-byte aligned");
// A world of a few transforms takes little of its pool; a large one few chunks.
constexpr std::uint32_t kFirstChunkSlots = 16;
constexpr std::uint32_t kLargestChunkSlots = 256;
constexpr std::size_t kCacheLine = 64;
// A vacated place keeps the link of its chunk's free list in its first bytes.
constexpr std::size_t kFreeLinkBytes = sizeof(void*);
}  // namespace

// The head of a chunk; its places follow from the next cache line on.
struct TransformComponentSystem::Chunk {
    static constexpr std::size_t kHeaderBytes = kCacheLine;

    Chunk* next_open = nullptr;
    Chunk* prev_open = nullptr;
    // Vacated places, linked through their first bytes.
    Prefix* free = nullptr;
    std::uint32_t capacity = 0;
    // Places handed out at least once; the ones after them were never used.
    std::uint32_t used = 0;
    std::uint32_t live = 0;
    bool open = false;

    [[nodiscard]] static std::size_t bytesFor(std::uint32_t slots) {
        return kHeaderBytes + slots * kSlotBytes;
    }
    [[nodiscard]] Prefix* slot(std::uint32_t index) {
        return reinterpret_cast<Prefix*>(reinterpret_cast<unsigned char*>(this) + kHeaderBytes +
                                         index * kSlotBytes);
    }
    [[nodiscard]] static Chunk* of(const Prefix* prefix) {
        auto* const bytes = reinterpret_cast<unsigned char*>(const_cast<Prefix*>(prefix));
        return reinterpret_cast<Chunk*>(bytes - kHeaderBytes - prefix->slot * kSlotBytes);
    }
};

TransformComponentSystem::TransformComponentSystem() : m_next_chunk_slots(kFirstChunkSlots) {
    static_assert(sizeof(Chunk) <= Chunk::kHeaderBytes);
    m_scratch.reserve(kScratchCapacity);
    m_chain.reserve(kScratchCapacity);
}

TransformComponentSystem::~TransformComponentSystem() {
    // A chunk that still holds a component stays in the pool, which frees it with the world, as it
    // would a component's own block.
    for (Chunk* const chunk : m_chunks) {
        if (chunk->live == 0 && m_pool != nullptr && *m_pool) {
            mempool_detail::unpoison(chunk, Chunk::bytesFor(chunk->capacity));
            mempool_free(m_pool->get(), chunk);
        }
    }
}

std::size_t TransformComponentSystem::getChunkBytes() const {
    std::size_t bytes = 0;
    for (const Chunk* const chunk : m_chunks) {
        bytes += Chunk::bytesFor(chunk->capacity);
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Chunks

void TransformComponentSystem::openChunk(Chunk* chunk) {
    chunk->open = true;
    chunk->prev_open = nullptr;
    chunk->next_open = m_open;
    if (m_open != nullptr) {
        m_open->prev_open = chunk;
    }
    m_open = chunk;
}

void TransformComponentSystem::closeChunk(Chunk* chunk) {
    if (chunk->prev_open != nullptr) {
        chunk->prev_open->next_open = chunk->next_open;
    } else {
        m_open = chunk->next_open;
    }
    if (chunk->next_open != nullptr) {
        chunk->next_open->prev_open = chunk->prev_open;
    }
    chunk->next_open = nullptr;
    chunk->prev_open = nullptr;
    chunk->open = false;
}

TransformComponentSystem::Chunk* TransformComponentSystem::makeChunk() {
    // A pool short of room for a whole chunk may still hold a smaller one: the last bytes serve as
    // they did when every component had a block of its own.
    for (std::uint32_t slots = m_next_chunk_slots; slots >= 1; slots /= 2) {
        void* const block = mempool_memalign(m_pool->get(), kCacheLine, Chunk::bytesFor(slots));
        if (block == nullptr) {
            continue;
        }
        auto* const chunk = new (block) Chunk();
        chunk->capacity = slots;
        if (slots == m_next_chunk_slots) {
            m_next_chunk_slots = std::min(kLargestChunkSlots, slots * 2);
        }
        m_chunks.push_back(chunk);
        mempool_detail::poison(chunk->slot(0), slots * kSlotBytes);
        openChunk(chunk);
        return chunk;
    }
    return nullptr;
}

TransformComponentSystem::Prefix* TransformComponentSystem::takeSlot() {
    Chunk* chunk = m_open;
    if (chunk == nullptr) {
        chunk = makeChunk();
        if (chunk == nullptr) {
            return nullptr;
        }
    }
    void* place = nullptr;
    std::uint32_t index = 0;
    if (chunk->free != nullptr) {
        place = chunk->free;
        mempool_detail::unpoison(place, kSlotBytes);
        index = static_cast<std::uint32_t>(
            (static_cast<unsigned char*>(place) - reinterpret_cast<unsigned char*>(chunk->slot(0))) /
            kSlotBytes);
        chunk->free = *static_cast<Prefix**>(place);
    } else {
        index = chunk->used++;
        place = chunk->slot(index);
        mempool_detail::unpoison(place, kSlotBytes);
    }
    ++chunk->live;
    if (chunk->free == nullptr && chunk->used == chunk->capacity) {
        closeChunk(chunk);
    }
    auto* const prefix = new (place) Prefix();
    prefix->slot = index;
    return prefix;
}

void TransformComponentSystem::giveBack(Prefix* prefix) {
    Chunk* const chunk = Chunk::of(prefix);
    --chunk->live;
    if (chunk->live == 0 && m_chunks.size() > 1) {
        releaseChunk(chunk);
        return;
    }
    *reinterpret_cast<Prefix**>(prefix) = chunk->free;
    chunk->free = prefix;
    mempool_detail::poison(reinterpret_cast<unsigned char*>(prefix) + kFreeLinkBytes,
                           kSlotBytes - kFreeLinkBytes);
    if (!chunk->open) {
        openChunk(chunk);
    }
}

void TransformComponentSystem::releaseChunk(Chunk* chunk) {
    if (chunk->open) {
        closeChunk(chunk);
    }
    m_chunks.erase(std::find(m_chunks.begin(), m_chunks.end(), chunk));
    mempool_detail::unpoison(chunk, Chunk::bytesFor(chunk->capacity));
    chunk->~Chunk();
    mempool_free(m_pool->get(), chunk);
}

TransformComponentSystem::Prefix* TransformComponentSystem::prefixOf(const TransformComponent* component) {
    auto* const bytes = reinterpret_cast<unsigned char*>(const_cast<TransformComponent*>(component));
    return reinterpret_cast<Prefix*>(bytes - sizeof(Prefix));
}

TransformComponent* TransformComponentSystem::componentOf(const Prefix* prefix) {
    auto* const bytes = reinterpret_cast<unsigned char*>(const_cast<Prefix*>(prefix));
    return reinterpret_cast<TransformComponent*>(bytes + sizeof(Prefix));
}

TransformComponent* TransformComponentSystem::standIn() {
    static TransformComponent s_stand_in;
    return &s_stand_in;
}

void TransformComponentSystem::getUpdatePhases(std::vector<UpdatePhase>& out) {
    out.push_back({kFrameStampPhase, kPriority});
    out.push_back({kCacheOnPhase, kPriority});
    out.push_back({kCacheOffPhase, kPriority});
}

void TransformComponentSystem::getComponentTypes(std::vector<const casting::class_info*>& out) {
    out.push_back(&TransformComponent::staticClassInfo());
}

void TransformComponentSystem::attach(const MempoolPtr* pool) {
    m_pool = pool;
}

void TransformComponentSystem::advanceCounter() {
    const std::uint32_t counter = ((m_stamp & kCounterMask) + 1U) & kCounterMask;
    m_stamp = (m_stamp & kModeMask) | kStampedBit | counter;
}

void TransformComponentSystem::update(std::uint32_t phase, float /*dt*/) {
    if (phase == kFrameStampPhase) {
        advanceCounter();
    }
}

void TransformComponentSystem::variableUpdate(std::uint32_t phase, float /*dt*/, float /*alpha*/) {
    if (phase == kCacheOnPhase) {
        // Whatever was written since the last window (a frame without a fixed step moves no
        // counter otherwise) must not be served from the old caches.
        if (m_written) {
            advanceCounter();
        }
        m_written = false;
        m_stamp = (m_stamp & ~kModeMask) | kCachingMode;
    } else if (phase == kCacheOffPhase) {
        m_stamp &= ~kModeMask;
    }
}

Component* TransformComponentSystem::createComponent(const casting::class_info& cls) {
    const ClassMetadata* const metadata = ClassMetadata::of(cls);
    if (!cls.isA(TransformComponent::staticClassInfo()) || metadata == nullptr ||
        metadata->constructInPlace == nullptr) {
        dbg::print("TransformComponentSystem::createComponent - WARNING - %s is no transform component class",
                   cls.m_name);
        return nullptr;
    }
    if (m_pool == nullptr || !*m_pool) {
        dbg::print("TransformComponentSystem::createComponent - WARNING - the world has no memory pool");
        return nullptr;
    }
    Prefix* prefix = cls.m_size <= sizeof(TransformComponent) ? takeSlot() : nullptr;
    if (prefix == nullptr) {
        void* const block = mempool_memalign(m_pool->get(), kBlockAlignment, sizeof(Prefix) + cls.m_size);
        if (block == nullptr) {
            dbg::print(
                "TransformComponentSystem::createComponent - WARNING - the world's pool is out of memory");
            return nullptr;
        }
        prefix = new (block) Prefix();
    }
    auto* const component = static_cast<Component*>(
        metadata->constructInPlace(reinterpret_cast<unsigned char*>(prefix) + sizeof(Prefix)));
    ++m_count;
    return component;
}

void TransformComponentSystem::destroyComponent(Component* component) {
    if (component == nullptr) {
        return;
    }
    Prefix* const prefix = prefixOf(static_cast<TransformComponent*>(component));
    ClassMetadata::of(Component::staticClassInfo())->destroyInPlace(component);
    if (prefix->slot == kOwnBlock) {
        prefix->~Prefix();
        mempool_free(m_pool->get(), prefix);
    } else {
        giveBack(prefix);
    }
    --m_count;
}

const Transform& TransformComponentSystem::getWorldTransform(const TransformComponent& component) {
    Prefix* const prefix = prefixOf(&component);
    if (prefix->stamp == m_stamp) {
        return prefix->world;
    }
    const bool caching = (m_stamp & kModeMask) == kCachingMode;
    const auto refresh = [this, caching](Prefix* p) {
        const Transform& local = componentOf(p)->getLocalTransform();
        if (p->parent != nullptr) {
            p->world = p->parent->world;
            p->world.compose(local);
        } else {
            p->world = local;
        }
        if (caching) {
            p->stamp = (m_stamp & kCounterMask) | (p->stamp & kModeMask) | kStampedBit;
        }
    };
    // A pass that goes parents first finds the parent done: no chain to walk.
    if (prefix->parent == nullptr || prefix->parent->stamp == m_stamp) {
        refresh(prefix);
        return prefix->world;
    }
    // Up the links to the nearest one whose world transform the window holds (or past the top), then
    // down again composing: links may run far deeper than the native stack would let a recursion go.
    m_chain.clear();
    for (Prefix* p = prefix; p != nullptr && p->stamp != m_stamp; p = p->parent) {
        m_chain.push_back(p);
    }
    for (auto it = m_chain.rbegin(); it != m_chain.rend(); ++it) {
        refresh(*it);
    }
    m_chain.clear();
    return prefix->world;
}

// ---------------------------------------------------------------------------------------------
// Links

bool TransformComponentSystem::isOurs(const TransformComponent* component) const {
    return component != nullptr && component->getSystem() == this;
}

TransformComponentSystem::Prefix* TransformComponentSystem::nearestLink(const GameObject* object) const {
    // An object's cache holds a live transform while the object lives. Once the object is destroyed
    // its transform is still there until the flush, and links may still lead to it: a move that the
    // hierarchy handlers called off is undone through it.
    for (const GameObject* o = object; o != nullptr; o = o->getOwnerPointer()) {
        if (const TransformComponent* const transform = o->getTransformComponent(); isOurs(transform)) {
            return prefixOf(transform);
        }
    }
    return nullptr;
}

void TransformComponentSystem::relinkDescendants(const GameObject& object, const Prefix* from, Prefix* to) {
    m_scratch.clear();
    object.getDescendants(m_scratch);
    for (const GameObject* const descendant : m_scratch) {
        const TransformComponent* const transform = descendant->getTransformComponent();
        if (isOurs(transform) && prefixOf(transform)->parent == from) {
            prefixOf(transform)->parent = to;
        }
    }
    m_scratch.clear();
}

void TransformComponentSystem::onComponentAttached(TransformComponent& component) {
    const GameObject* const object = component.getGameObjectPointer();
    if (object == nullptr) {
        return;
    }
    Prefix* const prefix = prefixOf(&component);
    prefix->parent = nearestLink(object->getOwnerPointer());
    relinkDescendants(*object, prefix->parent, prefix);
    m_written = true;
}

void TransformComponentSystem::onComponentDetached(TransformComponent& component) {
    const GameObject* const object = component.getGameObjectPointer();
    if (object == nullptr || object->isDestroyed()) {
        return;
    }
    Prefix* const prefix = prefixOf(&component);
    relinkDescendants(*object, prefix, prefix->parent);
    m_written = true;
}

void TransformComponentSystem::onWillChangeHierarchy(TransformComponent& component,
                                                     const GameObject_onWillChangeHierarchy& message) {
    const GameObject* const moved = message.getObject();
    // Below a transformed object that moves, every link stays: they all lead to it.
    if (moved != component.getGameObjectPointer() && moved != nullptr &&
        isOurs(moved->getTransformComponent())) {
        return;
    }
    Prefix* const prefix = prefixOf(&component);
    if (prefix->parent != nearestLink(message.getOldOwner())) {
        return;
    }
    prefix->parent = nearestLink(message.getNewOwner());
    m_written = true;
}

}  // namespace engine::hydra
