/*
 * Works in two phases: it collects the components that have handlers for the message, then calls
 * those handlers from a private copy of the list. A nested dispatch overwrites the member lists,
 * so they are not read again once handlers start. A nonzero handler result ends the whole
 * dispatch, not just the current component's run.
 */
#include "engine/hydra/MessageDispatcher.h"

#include <algorithm>
#include <memory>

#include "engine/hydra/Component.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/GameObjectManager.h"
#include "engine/hydra/Message.h"

namespace engine::hydra {

MessageDispatcher::MessageDispatcher() : m_table(MessageRoutingTable::instance()) {
    // Pushes 3, 2, 1, 0, so that back() hands out buffer 0 first.
    m_free_scratch.reserve(kScratchBuffers);
    for (std::uint32_t i = kScratchBuffers; i > 0; --i) {
        m_free_scratch.push_back(i - 1);
    }
}

bool MessageDispatcher::dispatch(const GameObjectHandle& target, Message* message, std::int32_t mode) {
    return dispatch(target.get(), message, mode);
}

bool MessageDispatcher::dispatch(GameObject* object, Message* message, std::int32_t mode) {
    m_targets.clear();
    m_receivers.clear();
    if (object == nullptr || message == nullptr) {
        return false;
    }
    m_targets.push_back(object);
    // Without a manager, modes 1 and 2 reach only the target itself.
    if ((mode == GameObject::kDepthFirst || mode == GameObject::kBreadthFirst) && m_manager != nullptr) {
        m_manager->collectDescendants(object, m_targets, mode);
    }

    const std::int32_t messageIndex = message->classIndex();
    const std::int32_t firstComponentId = m_table.firstComponentClassId();
    for (GameObject* const receiver : m_targets) {
        for (Component* c = receiver->firstComponent(); c != nullptr; c = receiver->nextComponent(c)) {
            if (c->isDestroyed()) {
                continue;
            }
            // The range pointer can be kept, because the table does not change after it is built.
            if (const MessageRoutingTable::Range* range =
                    m_table.find(c->classInfo().m_id - firstComponentId, messageIndex)) {
                m_receivers.push_back({c, range});
            }
        }
    }
    if (m_receivers.empty()) {
        return false;
    }

    // One receiver, the common case, needs no buffer: it is kept on this frame.
    const std::size_t count = m_receivers.size();
    Receiver single = m_receivers.front();
    Receiver* receivers = &single;
    std::unique_ptr<Receiver[]> heap;
    std::uint32_t scratch = 0;
    bool scratched = false;
    if (count > 1) {
        // A dispatch to 17 receivers goes to the heap, and so does a fifth nested one while four
        // outer ones hold the buffers.
        scratched = count <= kScratchReceivers && !m_free_scratch.empty();
        if (scratched) {
            scratch = m_free_scratch.back();
            m_free_scratch.pop_back();
            receivers = m_scratch[scratch].data();
        } else {
            heap = std::make_unique_for_overwrite<Receiver[]>(count);
            receivers = heap.get();
        }
        std::copy(m_receivers.begin(), m_receivers.end(), receivers);
    }

    ++m_depth;
    bool keep = true;
    for (std::size_t r = 0; r < count && keep; ++r) {
        Component* const component = receivers[r].component;
        // An earlier handler may have removed it.
        if (component->isDestroyed()) {
            continue;
        }
        // The range is inclusive: first 4 and last 6 call invokers 4, 5 and 6.
        for (std::int32_t i = receivers[r].range->first; i <= receivers[r].range->last && keep; ++i) {
            keep = m_table.invoker(i)(component, message) == 0;
        }
    }
    --m_depth;

    // Returned only after the last handler, since nested dispatches take their buffers from the
    // same list.
    if (scratched) {
        m_free_scratch.push_back(scratch);
    }
    return true;
}

}  // namespace engine::hydra
