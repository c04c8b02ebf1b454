#pragma once
// Finds the receivers of a message sent to a game object (and, on request, to its descendants) and
// runs their handlers. Each world owns one. The receivers are copied out of the reused list before any
// handler runs, so handlers may send further messages through the same dispatcher: four built-in
// buffers of 16 receivers keep dispatches allocation-free up to four levels deep, and anything beyond
// takes a temporary array.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/hydra/MessageRoutingTable.h"

namespace engine::hydra {

class Component;
class GameObject;
class GameObjectHandle;
class GameObjectManager;
class Message;

class MessageDispatcher {
public:
    static constexpr std::size_t kScratchReceivers = 16;
    static constexpr std::size_t kScratchBuffers = 4;

    // Builds the routing table when it does not exist yet.
    MessageDispatcher();
    MessageDispatcher(const MessageDispatcher&) = delete;
    MessageDispatcher& operator=(const MessageDispatcher&) = delete;
    ~MessageDispatcher() = default;

    void setManager(GameObjectManager* manager) { m_manager = manager; }

    // Mode 0: the target only; 1: then its descendants depth-first; 2: breadth-first. True when at
    // least one component had a handler, even when a handler stopped the dispatch; false for a
    // handle that does not resolve.
    bool dispatch(const GameObjectHandle& target, Message* message, std::int32_t mode);
    // The same for an object known to be alive (null gives false).
    bool dispatch(GameObject* target, Message* message, std::int32_t mode);

    // Nesting depth of the dispatch running now (0 outside any).
    [[nodiscard]] std::int32_t depth() const { return m_depth; }

private:
    struct Receiver {
        Component* component;
        const MessageRoutingTable::Range* range;
    };

    const MessageRoutingTable& m_table;
    GameObjectManager* m_manager = nullptr;
    std::vector<GameObject*> m_targets;
    std::vector<Receiver> m_receivers;
    std::array<std::array<Receiver, kScratchReceivers>, kScratchBuffers> m_scratch{};
    std::vector<std::uint32_t> m_free_scratch;
    std::int32_t m_depth = 0;
};

}  // namespace engine::hydra
