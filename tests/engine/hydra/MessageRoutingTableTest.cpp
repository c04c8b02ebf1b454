/*
 * Checks the table that maps a component class and a message class to a run of handlers. The
 * helper route turns two class descriptions into table indices and length turns the range it finds
 * into a count, so the cases can be read as plain numbers. The table is shared by the whole
 * process and reflects the classes registered in it, which here come from the fixture.
 */
#include <gtest/gtest.h>

#include "engine/hydra/Component.h"
#include "engine/hydra/Message.h"
#include "engine/hydra/MessageRoutingTable.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {
namespace {

using engine::hydra::MessageRoutingTable;

const MessageRoutingTable::Range* route(const engine::casting::class_info& component,
                                        const engine::casting::class_info& message) {
    // Class ids are global, while the table counts from its base classes, so the id of Component
    // or Message is subtracted; the base class itself has index 0.
    const MessageRoutingTable& table = MessageRoutingTable::instance();
    return table.find(component.m_id - engine::hydra::Component::staticClassInfo().m_id,
                      message.m_id - engine::hydra::Message::staticClassInfo().m_id);
}

std::int32_t length(const MessageRoutingTable::Range* range) {
    // Both ends belong to the range: first 4 and last 5 make two handlers. No range at all counts
    // as 0.
    return range == nullptr ? 0 : range->last - range->first + 1;
}

TEST(MessageRoutingTableTest, RangesPerComponentAndMessageClass) {
    const MessageRoutingTable& table = MessageRoutingTable::instance();
    // The ids of a class and its subclasses are consecutive, so last minus first plus one counts
    // them, the base included.
    EXPECT_EQ(table.componentClassCount(), engine::hydra::Component::staticClassInfo().m_last_id -
                                               engine::hydra::Component::staticClassInfo().m_id + 1);
    EXPECT_EQ(table.firstMessageClassId(), engine::hydra::Message::staticClassInfo().m_id);

    struct Case {
        const engine::casting::class_info& component;
        const engine::casting::class_info& message;
        std::int32_t handlers;
    };
    // Lookup goes from a message class up to its bases and not down, so a listener for pings has
    // nothing for the bare Message. Two handlers of one class for one message form a run of 2.
    const Case cases[] = {
        {Listener::staticClassInfo(), Ping::staticClassInfo(), 1},
        {Listener::staticClassInfo(), LouderPing::staticClassInfo(), 1},
        {Listener::staticClassInfo(), engine::hydra::Message::staticClassInfo(), 0},
        {Overrider::staticClassInfo(), Ping::staticClassInfo(), 1},  // registered again: still one
        {Heir::staticClassInfo(), Other::staticClassInfo(), 1},
        {Stopper::staticClassInfo(), LoudPing::staticClassInfo(), 2},
        {Stopper::staticClassInfo(), Other::staticClassInfo(), 0},
        {Mute::staticClassInfo(), Ping::staticClassInfo(), 0},
        {engine::hydra::Component::staticClassInfo(), Ping::staticClassInfo(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(length(route(c.component, c.message)), c.handlers)
            << c.component.m_name << " " << c.message.m_name;
    }

    // A message class with handlers of its own overrides the base's run; its subclasses follow it.
    const auto* loudOwn = route(LoudListener::staticClassInfo(), LoudPing::staticClassInfo());
    const auto* loudInherited = route(LoudListener::staticClassInfo(), Ping::staticClassInfo());
    ASSERT_NE(loudOwn, nullptr);
    ASSERT_NE(loudInherited, nullptr);
    // Different starts show that the two messages use separate runs, not one run that was
    // extended.
    EXPECT_NE(loudOwn->first, loudInherited->first);
    const auto* louder = route(LoudListener::staticClassInfo(), LouderPing::staticClassInfo());
    ASSERT_NE(louder, nullptr);
    EXPECT_EQ(louder->first, loudOwn->first);
    EXPECT_EQ(louder->last, loudOwn->last);
}

}  // namespace
}  // namespace kr::test
