#pragma once
// Which handlers each (component class, message class) pair has, decided once per process from the
// handler lists that component classes register through their class metadata.
//
// Every class's handlers lie in one flat array of invokers, grouped by class and, inside a class, by
// message class. The ranges map the key ((component class index + 1) << 16) | message class index to
// an inclusive run of that array. A component class inherits the handlers of its bases unless it
// registers the same member itself; a message class without handlers of its own in a component class
// uses those of its nearest handled ancestor there. Class indices count from Component's and
// Message's class ids; key 0 never occurs, so it marks the map's empty buckets.

#include <cstdint>
#include <vector>

#include <sparsehash/dense_hash_map>

#include "engine/hydra/MessageHandlerEntry.h"

namespace engine::hydra {

// An inclusive run of the invoker array.
struct MessageHandlerRange {
    std::int32_t first = 0;
    std::int32_t last = -1;
};

class MessageRoutingTable {
public:
    using Range = MessageHandlerRange;

    // Built by the first caller. Classes registered after that are not routed.
    [[nodiscard]] static const MessageRoutingTable& instance();

    // The handlers of a component class for a message class, or null.
    [[nodiscard]] const Range* find(std::int32_t componentClassIndex, std::int32_t messageClassIndex) const {
        const auto found = m_ranges.find(key(componentClassIndex, messageClassIndex));
        return found == m_ranges.end() ? nullptr : &found->second;
    }
    [[nodiscard]] MessageHandlerEntry::Invoker invoker(std::int32_t index) const {
        return m_invokers[static_cast<std::size_t>(index)];
    }

    [[nodiscard]] std::int32_t componentClassCount() const { return m_component_class_count; }
    [[nodiscard]] std::int32_t messageClassCount() const { return m_message_class_count; }
    [[nodiscard]] std::size_t invokerCount() const { return m_invokers.size(); }
    [[nodiscard]] std::size_t rangeCount() const { return m_ranges.size(); }
    // First and last class id of the routed component and message classes.
    [[nodiscard]] std::int32_t firstComponentClassId() const { return m_first_component_id; }
    [[nodiscard]] std::int32_t firstMessageClassId() const { return m_first_message_id; }

    MessageRoutingTable(const MessageRoutingTable&) = delete;
    MessageRoutingTable& operator=(const MessageRoutingTable&) = delete;

private:
    MessageRoutingTable();

    [[nodiscard]] static std::uint32_t key(std::int32_t componentClassIndex, std::int32_t messageClassIndex) {
        return (static_cast<std::uint32_t>(componentClassIndex + 1) << 16) |
               static_cast<std::uint32_t>(messageClassIndex);
    }

    std::int32_t m_component_class_count = 0;
    std::int32_t m_message_class_count = 0;
    std::int32_t m_first_component_id = 0;
    std::int32_t m_first_message_id = 0;
    std::vector<MessageHandlerEntry::Invoker> m_invokers;
    google::dense_hash_map<std::uint32_t, Range> m_ranges;
};

}  // namespace engine::hydra
