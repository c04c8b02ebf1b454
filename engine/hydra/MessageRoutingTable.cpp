/*
 * Flattens the handler lists of the component classes into one invoker array and a hash map of
 * ranges. The constructor collects each class's own handlers, passes them down to derived classes,
 * sorts every list by message class, and then writes the runs and their keys. The steps depend on
 * this order: inheritance must be complete before sorting, and sorting before runs can be cut.
 * Afterwards the table is only read.
 */
#include "engine/hydra/MessageRoutingTable.h"

#include <algorithm>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/Component.h"
#include "engine/hydra/Message.h"

namespace engine::hydra {

namespace {

// Keys hold the message class index in 16 bits and the component class index + 1 above it.
constexpr std::int32_t kMaxClasses = 0xFFFF;

// Entries match by member bytes alone, not by message or receiver class, so a handler that arrives
// by two routes is listed once.
bool hasMember(const std::vector<MessageHandlerEntry>& list, const MessageHandlerEntry& entry) {
    return std::any_of(list.begin(), list.end(),
                       [&entry](const MessageHandlerEntry& own) { return own.sameMember(entry); });
}

}  // namespace

const MessageRoutingTable& MessageRoutingTable::instance() {
    // The static local is built on the first call, so component classes must have their metadata
    // in place by then.
    static const MessageRoutingTable table;
    return table;
}

MessageRoutingTable::MessageRoutingTable() {
    // dense_hash_map needs its empty key before the first insertion.
    m_ranges.set_empty_key(0);
    // Low load factors spend memory on short probes, as dispatch makes a lookup for each live
    // component.
    m_ranges.min_load_factor(0.2F);
    m_ranges.max_load_factor(0.5F);

    const casting::class_registry& registry = casting::class_registry::instance();
    const casting::class_info& component = Component::staticClassInfo();
    const casting::class_info& message = Message::staticClassInfo();
    m_first_component_id = component.m_id;
    m_first_message_id = message.m_id;
    const std::int32_t componentCount = component.m_last_id - component.m_id + 1;
    const std::int32_t messageCount = message.m_last_id - message.m_id + 1;
    // The component index plus one and the message index must each fit in 16 bits. On this early
    // return the map stays empty, so find gives null for every pair and both class counts stay 0.
    if (componentCount >= kMaxClasses || messageCount > kMaxClasses) {
        dbg::print(
            "MessageRoutingTable::MessageRoutingTable - WARNING - %d component and %d message classes are "
            "more than messages can be routed for",
            componentCount, messageCount);
        return;
    }
    m_component_class_count = componentCount;
    m_message_class_count = messageCount;

    const auto isMessageClass = [&message](std::int32_t id) {
        return message.m_id <= id && id <= message.m_last_id;
    };
    std::vector<std::vector<MessageHandlerEntry>> lists(static_cast<std::size_t>(componentCount));
    for (std::int32_t j = 0; j < componentCount; ++j) {
        const casting::class_info* const cls = registry.getById(m_first_component_id + j);
        const ClassMetadata* const metadata = cls == nullptr ? nullptr : ClassMetadata::of(*cls);
        if (metadata == nullptr || metadata->registerMessageHandlers == nullptr) {
            continue;
        }
        std::vector<MessageHandlerEntry>& list = lists[static_cast<std::size_t>(j)];
        metadata->registerMessageHandlers(list);
        // Drops entries without an invoker or with an id outside Message's range, whose message
        // index would be negative or too large for a key.
        const auto misfit = std::remove_if(list.begin(), list.end(), [&](const MessageHandlerEntry& entry) {
            return entry.invoker == nullptr || !isMessageClass(entry.messageClassId);
        });
        if (misfit != list.end()) {
            dbg::print(
                "MessageRoutingTable::MessageRoutingTable - WARNING - %s registers handlers for classes that "
                "are no messages; they are ignored",
                cls->m_name);
            list.erase(misfit, list.end());
        }
    }

    // Class ids are depth-first numbers: a class's descendants follow it, and every base is handled
    // before its descendants, which thus collect the handlers of all their ancestors.
    for (std::int32_t j = 0; j < componentCount; ++j) {
        const casting::class_info* const cls = registry.getById(m_first_component_id + j);
        const std::vector<MessageHandlerEntry>& inherited = lists[static_cast<std::size_t>(j)];
        if (cls == nullptr || inherited.empty()) {
            continue;
        }
        // Say A registers f, its child B registers g and B's child C registers h. A gives f to B
        // and C, then B offers g and f to C, which skips the f it has. C ends with h, f, g: its
        // own first, then its bases' from the top down.
        for (std::int32_t d = cls->m_id + 1; d <= cls->m_last_id; ++d) {
            std::vector<MessageHandlerEntry>& list =
                lists[static_cast<std::size_t>(d - m_first_component_id)];
            for (const MessageHandlerEntry& entry : inherited) {
                if (!hasMember(list, entry)) {
                    list.push_back(entry);
                }
            }
        }
    }

    std::size_t total = 0;
    for (std::vector<MessageHandlerEntry>& list : lists) {
        // The sort must be stable to keep that calling order among handlers of the same message.
        std::stable_sort(list.begin(), list.end(),
                         [](const MessageHandlerEntry& a, const MessageHandlerEntry& b) {
                             return a.messageClassId < b.messageClassId;
                         });
        total += list.size();
    }
    m_invokers.reserve(total);

    for (std::int32_t j = 0; j < componentCount; ++j) {
        const std::vector<MessageHandlerEntry>& list = lists[static_cast<std::size_t>(j)];
        std::size_t i = 0;
        while (i < list.size()) {
            const std::int32_t messageId = list[i].messageClassId;
            // With 7 invokers already stored, a list for message ids 20, 20, 23 yields the ranges
            // 7 to 8 and 9 to 9.
            const Range run{static_cast<std::int32_t>(m_invokers.size()), 0};
            for (; i < list.size() && list[i].messageClassId == messageId; ++i) {
                m_invokers.push_back(list[i].invoker);
            }
            const Range range{run.first, static_cast<std::int32_t>(m_invokers.size()) - 1};
            // Later runs belong to message classes with higher ids, so a subclass with handlers of its
            // own overrides the range it inherited from its base here.
            const casting::class_info* const handled = registry.getById(messageId);
            // If Message has id 20, a handled class with ids 21 to 24 fills message indices 1 to
            // 4. A later run for its subclass 23, ending at 24, replaces indices 3 and 4, so the
            // base's handlers no longer run for those messages unless the subclass run holds them
            // too.
            for (std::int32_t m = messageId; m <= handled->m_last_id; ++m) {
                m_ranges[key(j, m - m_first_message_id)] = range;
            }
        }
    }
}

}  // namespace engine::hydra
