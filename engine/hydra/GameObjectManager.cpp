#include "engine/hydra/GameObjectManager.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "engine/core/dbg/Print.h"
#include "engine/core/regex/CompiledRegex.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/memory/Mempool.h"

namespace engine::hydra {

namespace {

using ChildSlot = GameObject*;
constexpr std::size_t kChildRecordAlignment = alignof(detail::ChildList);

std::size_t childRecordOffset(const casting::class_info& objectClass) {
    const std::size_t size = objectClass.m_size;
    return (size + kChildRecordAlignment - 1) / kChildRecordAlignment * kChildRecordAlignment;
}

}  // namespace

GameObjectManager::GameObjectManager(World* world, const casting::class_info& objectClass,
                                     const MempoolPtr* pool)
    : m_object_class(&objectClass),
      m_object_metadata(ClassMetadata::of(objectClass)),
      m_world(world),
      m_pool(pool),
      m_slots(kSlotGrowth, nullptr),
      m_child_record_offset(childRecordOffset(objectClass)) {
    if (!objectClass.isA(GameObject::staticClassInfo())) {
        dbg::print("GameObjectManager::GameObjectManager - WARNING - %s is no game object class",
                   objectClass.m_name);
        m_object_metadata = nullptr;
    }
}

GameObjectManager::~GameObjectManager() {
    clear();
    m_world = nullptr;
}

detail::ChildList& GameObjectManager::childList(const GameObject* object) const {
    auto* const bytes = reinterpret_cast<unsigned char*>(const_cast<GameObject*>(object));
    return *std::launder(reinterpret_cast<detail::ChildList*>(bytes + m_child_record_offset));
}

GameObjectHandle GameObjectManager::create() {
    if (m_clearing) {
        dbg::print("GameObjectManager::create - WARNING - the world is being destroyed; no object made");
        return {};
    }
    if (m_object_metadata == nullptr || m_object_metadata->constructInPlace == nullptr || m_pool == nullptr ||
        !*m_pool) {
        dbg::print("GameObjectManager::create - WARNING - %s cannot be placed in this world",
                   m_object_class->m_name);
        return {};
    }
    void* const block = mempool_memalign(m_pool->get(), 16, getObjectBytes());
    if (block == nullptr) {
        dbg::print("GameObjectManager::create - WARNING - the world's pool is out of memory");
        return {};
    }
    if (static_cast<std::size_t>(m_lowest_free) == m_slots.size()) {
        m_slots.resize(m_slots.size() + kSlotGrowth, nullptr);
    }
    ++m_live_count;
    ++m_created_count;
    auto* const object = static_cast<GameObject*>(m_object_metadata->constructInPlace(block));
    new (static_cast<unsigned char*>(block) + m_child_record_offset) detail::ChildList();

    object->m_manager = this;
    object->m_serial = m_serials.next();
    object->m_slot = m_lowest_free;
    m_slots[static_cast<std::size_t>(m_lowest_free)] = object;
    m_highest_used = std::max(m_highest_used, m_lowest_free);
    const auto next = std::find(m_slots.begin() + m_lowest_free + 1, m_slots.end(), nullptr);
    m_lowest_free = static_cast<std::int32_t>(next - m_slots.begin());
    return GameObjectHandle(object);
}

bool GameObjectManager::release(GameObject* object) {
    if (m_clearing || object == nullptr || atSlot(object->m_slot) != object) {
        return false;
    }
    m_slots[static_cast<std::size_t>(object->m_slot)] = nullptr;
    m_awaiting_deletion.insert(object);
    --m_live_count;
    while (m_highest_used >= 0 && m_slots[static_cast<std::size_t>(m_highest_used)] == nullptr) {
        --m_highest_used;
    }
    m_lowest_free = std::min(m_lowest_free, object->m_slot);
    return true;
}

void GameObjectManager::destroy(GameObject* object) {
    if (!release(object)) {
        return;
    }
    // A detached handler of one child may move a later sibling away, which shifts the list under the
    // walk; that list starts over then (destroying a destroyed child does nothing). Frames are reached
    // by position only: a handler's own destroy walk may grow the stack meanwhile.
    const std::size_t base = m_destroy_walk.size();
    m_destroy_walk.push_back({object, 0, 0, false});
    while (m_destroy_walk.size() > base) {
        if (m_clearing) {
            // A handler destroyed the world: every object is gone already.
            m_destroy_walk.resize(base);
            return;
        }
        DestroyFrame& frame = m_destroy_walk.back();
        const detail::ChildList& children = childList(frame.object);
        if (frame.child_pending) {
            frame.child_pending = false;
            frame.index = children.count < frame.count_before ? 0 : frame.index + 1;
        }
        if (frame.index >= children.count) {
            m_destroy_walk.pop_back();
            continue;
        }
        frame.count_before = children.count;
        frame.child_pending = true;
        GameObject* const child = children.data[frame.index];
        if (child->markDestroyed() && release(child)) {
            m_destroy_walk.push_back({child, 0, 0, false});
        }
    }
}

void GameObjectManager::appendChild(GameObject* owner, GameObject* child) {
    detail::ChildList& list = childList(owner);
    if (list.count == list.capacity) {
        const std::uint32_t capacity = list.capacity * 2;
        // An array of pointers, not of objects.
        const std::size_t bytes = sizeof(ChildSlot) * capacity;  // NOLINT(bugprone-sizeof-expression)
        GameObject** grown = nullptr;
        if (list.data == list.inlineRoom) {
            grown = static_cast<GameObject**>(mempool_calloc(m_pool->get(), 1, bytes));
            if (grown != nullptr) {
                std::copy(std::begin(list.inlineRoom), std::end(list.inlineRoom), grown);
            }
        } else {
            grown = static_cast<GameObject**>(mempool_realloc(m_pool->get(), list.data, bytes));
            if (grown != nullptr) {
                std::fill(grown + list.capacity, grown + capacity, nullptr);
            }
        }
        if (grown == nullptr) {
            dbg::print("GameObjectManager::link - WARNING - the world's pool is out of memory");
            return;
        }
        list.data = grown;
        list.capacity = capacity;
    }
    list.data[list.count++] = child;
}

void GameObjectManager::removeChild(GameObject* owner, GameObject* child) {
    detail::ChildList& list = childList(owner);
    GameObject** const end = list.data + list.count;
    GameObject** const found = std::find(list.data, end, child);
    if (found != end) {
        std::copy(found + 1, end, found);
        list.data[--list.count] = nullptr;
    }
}

void GameObjectManager::renumberDepths(GameObject* object) {
    m_walk.clear();
    m_walk.push_back(object);
    while (!m_walk.empty()) {
        GameObject* const current = m_walk.back();
        m_walk.pop_back();
        current->m_depth = current->m_owner == nullptr ? 0 : current->m_owner->m_depth + 1;
        const detail::ChildList& list = childList(current);
        m_walk.insert(m_walk.end(), list.data, list.data + list.count);
    }
}

void GameObjectManager::link(GameObject* newOwner, GameObject* object) {
    if (object == nullptr || object->m_owner == newOwner) {
        return;
    }
    if (newOwner != nullptr) {
        appendChild(newOwner, object);
    }
    if (object->m_owner != nullptr) {
        removeChild(object->m_owner, object);
    }
    object->m_owner = newOwner;
    renumberDepths(object);
}

void GameObjectManager::flushDestroyed() {
    if (m_awaiting_deletion.empty()) {
        return;
    }
    // Destructors may not run callbacks that destroy more objects, but take the set anyway so that
    // nothing added meanwhile is lost or freed twice.
    std::set<GameObject*> doomed;
    doomed.swap(m_awaiting_deletion);
    if (!m_clearing) {
        for (GameObject* const object : doomed) {
            detail::ChildList& list = childList(object);
            for (std::uint32_t i = 0; i < list.count; ++i) {
                GameObject* const child = list.data[i];
                child->m_owner = nullptr;
                if (!child->m_destroyed) {
                    renumberDepths(child);
                }
            }
            if (list.data != list.inlineRoom) {
                mempool_free(m_pool->get(), list.data);
                list.data = list.inlineRoom;
            }
            list.count = 0;
            if (object->m_owner != nullptr && !object->m_owner->m_destroyed) {
                removeChild(object->m_owner, object);
            }
            object->m_owner = nullptr;
        }
    }
    for (GameObject* const object : doomed) {
        childList(object).~ChildList();
        m_object_metadata->destroyInPlace(object);
        if (!m_clearing) {
            mempool_free(m_pool->get(), object);
        }
    }
}

void GameObjectManager::clear() {
    m_clearing = true;
    // Every object is marked and its components detached before any object is destructed, so that
    // detached handlers find their neighbours still whole.
    for (std::int32_t slot = 0; slot <= m_highest_used; ++slot) {
        if (GameObject* const object = m_slots[static_cast<std::size_t>(slot)]) {
            object->destroy();
        }
    }
    for (std::int32_t slot = 0; slot <= m_highest_used; ++slot) {
        GameObject* const object = m_slots[static_cast<std::size_t>(slot)];
        if (object == nullptr) {
            continue;
        }
        childList(object).~ChildList();
        m_object_metadata->destroyInPlace(object);
        m_slots[static_cast<std::size_t>(slot)] = nullptr;
    }
    m_lowest_free = 0;
    m_highest_used = -1;
    m_live_count = 0;
    flushDestroyed();
}

GameObjectHandle GameObjectManager::findByLabel(const std::string& label) const {
    if (label.empty()) {
        return {};
    }
    const std::uint32_t hash = GameObject::hashLabel(label);
    for (std::int32_t slot = 0; slot <= m_highest_used; ++slot) {
        const GameObject* const object = m_slots[static_cast<std::size_t>(slot)];
        if (object != nullptr && object->m_label_hash == hash && object->m_label == label) {
            return GameObjectHandle(object);
        }
    }
    return {};
}

bool GameObjectManager::findAllByLabelRegex(const std::string& pattern,
                                            std::vector<GameObjectHandle>& out) const {
    const regex::CompiledRegexPtr expression = regex::compile(pattern.c_str());
    if (!expression) {
        return true;
    }
    const std::size_t before = out.size();
    for (std::int32_t slot = 0; slot <= m_highest_used; ++slot) {
        const GameObject* const object = m_slots[static_cast<std::size_t>(slot)];
        if (object == nullptr || object->m_label.empty()) {
            continue;
        }
        const regex::Result result = regex::match(*expression, object->m_label.c_str());
        if (result.gaveUp()) {
            out.resize(before);
            return false;
        }
        if (result.matched()) {
            out.emplace_back(object);
        }
    }
    return true;
}

GameObjectHandle GameObjectManager::findById(std::int32_t serial) const {
    for (std::int32_t slot = 0; slot <= m_highest_used; ++slot) {
        const GameObject* const object = m_slots[static_cast<std::size_t>(slot)];
        if (object != nullptr && object->m_serial == serial) {
            return GameObjectHandle(object);
        }
    }
    return {};
}

void GameObjectManager::collectRoots(std::vector<GameObject*>& out) const {
    for (std::int32_t slot = 0; slot <= m_highest_used; ++slot) {
        GameObject* const object = m_slots[static_cast<std::size_t>(slot)];
        if (object != nullptr && object->m_owner == nullptr) {
            out.push_back(object);
        }
    }
}

void GameObjectManager::collectDescendants(const GameObject* object, std::vector<GameObject*>& out,
                                           std::int32_t mode) {
    if (mode == GameObject::kDepthFirst) {
        // Children pushed in reverse so that they come off the stack in list order.
        m_walk.clear();
        const auto pushChildren = [this](const GameObject* parent) {
            const detail::ChildList& list = childList(parent);
            for (std::uint32_t i = list.count; i > 0; --i) {
                if (!list.data[i - 1]->m_destroyed) {
                    m_walk.push_back(list.data[i - 1]);
                }
            }
        };
        pushChildren(object);
        while (!m_walk.empty()) {
            GameObject* const current = m_walk.back();
            m_walk.pop_back();
            out.push_back(current);
            pushChildren(current);
        }
    } else if (mode == GameObject::kBreadthFirst) {
        const std::size_t first = out.size();
        const auto appendChildren = [this, &out](const GameObject* parent) {
            const detail::ChildList& list = childList(parent);
            for (std::uint32_t i = 0; i < list.count; ++i) {
                if (!list.data[i]->m_destroyed) {
                    out.push_back(list.data[i]);
                }
            }
        };
        appendChildren(object);
        for (std::size_t i = first; i < out.size(); ++i) {
            appendChildren(out[i]);
        }
    }
}

}  // namespace engine::hydra
