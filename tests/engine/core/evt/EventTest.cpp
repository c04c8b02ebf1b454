/*
 * Exercises evt::Event through a shared log: subscribers append text to calls(), and the tests
 * compare the log with the calls they expect, in order. The events are function-local statics, so
 * a subscription outlasts the test that made it; tests on testEvent() therefore unsubscribe what
 * they added, while SetUp clears only the log. The rest covers a subscription made during static
 * initialisation and the equality of evt::Callback values.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/core/evt/Event.h"

namespace {

std::vector<std::string>& calls() {
    static std::vector<std::string> log;
    return log;
}

// userData must be null or point at a terminated string: with "a" and the argument 7 the log gets
// "a:7", with null "-:7".
void record(void* userData, int* argument) {
    calls().push_back(std::string(userData != nullptr ? static_cast<const char*>(userData) : "-") + ":" +
                      std::to_string(*argument));
}

void other(void* /*userData*/, int* argument) {
    calls().push_back("other:" + std::to_string(*argument));
}

evt::Event<int*>& testEvent() {
    static evt::Event<int*> event("EventTest_event", "An event for tests");
    return event;
}

// Subscribed during static initialisation, before the event object exists.
int g_static_calls = 0;
void countStatic(void* /*userData*/, int* /*argument*/) {
    ++g_static_calls;
}
evt::Event<int*>& staticEvent() {
    static evt::Event<int*> event("EventTest_static", "Fired by the static subscription test");
    return event;
}
// This takes the accessor's address, not an event reference, so building the subscription needs no
// constructed event.
const evt::StaticSubscription<int*> g_subscription(&staticEvent, &countStatic);

class EventTest : public ::testing::Test {
protected:
    void SetUp() override { calls().clear(); }
};

TEST_F(EventTest, FiringWithoutSubscribersDoesNothing) {
    int value = 1;
    testEvent().fire(&value);
    EXPECT_TRUE(calls().empty());
}

TEST_F(EventTest, SubscribersRunInOrderAndDuplicatesCollapse) {
    static char a[] = "a";
    static char b[] = "b";
    auto& event = testEvent();
    event.subscribe(&record, a);
    event.subscribe(&record, a);  // equal: ignored
    event.subscribe(&record, b);  // same function, other data: a second subscriber
    event.subscribe(&other);
    int value = 7;
    event.fire(&value);
    EXPECT_EQ(calls(), (std::vector<std::string>{"a:7", "b:7", "other:7"}));

    event.unsubscribe(&record, a);
    event.unsubscribe(&record, a);  // not subscribed any more: nothing happens
    calls().clear();
    event.fire(&value);
    EXPECT_EQ(calls(), (std::vector<std::string>{"b:7", "other:7"}));
    event.unsubscribe(&record, b);
    event.unsubscribe(&other);
}

TEST_F(EventTest, SubscriberAddedWhileFiringRunsFromTheNextFiring) {
    auto& event = testEvent();
    static bool added = false;
    // The flag is static because a lambda with captures could not become a function pointer;
    // resetting it lets the test run again in the same process.
    added = false;
    auto adder = +[](void* /*userData*/, int* argument) {
        calls().push_back("adder:" + std::to_string(*argument));
        if (!added) {
            added = true;
            testEvent().subscribe(&other);
        }
    };
    event.subscribe(adder);
    int value = 1;
    event.fire(&value);
    EXPECT_EQ(calls(), (std::vector<std::string>{"adder:1"}));
    value = 2;
    event.fire(&value);
    // The log was not cleared between the firings, so the first "adder:1" is still in front.
    EXPECT_EQ(calls(), (std::vector<std::string>{"adder:1", "adder:2", "other:2"}));
    event.unsubscribe(adder);
    event.unsubscribe(&other);
}

TEST_F(EventTest, SubscriberRemovingItselfWhileFiringIsSafe) {
    auto& event = testEvent();
    auto quitter = +[](void* /*userData*/, int* /*argument*/) {
        calls().push_back("quitter");
        testEvent().unsubscribe(+[](void*, int*) {});  // not subscribed: no effect
    };
    // A lambda without captures cannot name itself, so its address travels as its own userData.
    // Removal needs both function and data to match, hence self is passed twice.
    auto selfRemover = +[](void* self, int* /*argument*/) {
        calls().push_back("self");
        testEvent().unsubscribe(reinterpret_cast<void (*)(void*, int*)>(self), self);
    };
    event.subscribe(quitter);
    event.subscribe(selfRemover, reinterpret_cast<void*>(selfRemover));
    event.subscribe(&other);
    int value = 3;
    // In the first firing "other" still runs after its predecessor has removed itself; in the
    // second only "self" is absent.
    event.fire(&value);
    event.fire(&value);
    EXPECT_EQ(calls(), (std::vector<std::string>{"quitter", "self", "other:3", "quitter", "other:3"}));
    event.unsubscribe(quitter);
    event.unsubscribe(&other);
}

TEST_F(EventTest, SecondObjectOfANameWarnsOnceAndSharesSubscribers) {
    dbg::PrintCapture capture;
    // The first object has to exist before the second is built, since the expected warning comes
    // from the second construction.
    auto& first = testEvent();
    evt::Event<int*> second("EventTest_event", "the same name again");
    EXPECT_EQ(
        capture.messages(),
        (std::vector<std::string>{"WARNING: Multiple event objects have been created for the same event!"}));
    first.subscribe(&other);
    int value = 5;
    // Subscribed through one object and fired through the other: "other:5" can only arrive if both
    // share one list.
    second.fire(&value);
    EXPECT_EQ(calls(), (std::vector<std::string>{"other:5"}));
    first.unsubscribe(&other);
}

TEST_F(EventTest, StaticSubscriptionIsInPlaceBeforeMain) {
    int value = 0;
    staticEvent().fire(&value);
    staticEvent().fire(&value);
    EXPECT_EQ(g_static_calls, 2);
}

// Equality needs the same function and the same data; two empty callbacks are equal, and an empty
// one differs from a filled one.
TEST(CallbackTest, CopiesCloneTheirInfoAndCompareByPayload) {
    static char data[] = "x";
    const evt::Callback a = evt::Callback::fromFunction<int*>(&record, data);
    const evt::Callback copy = a;
    EXPECT_TRUE(copy == a);
    EXPECT_FALSE(evt::Callback::fromFunction<int*>(&record, nullptr) == a);
    EXPECT_FALSE(evt::Callback::fromFunction<int*>(&other, data) == a);
    EXPECT_TRUE(evt::Callback() == evt::Callback());
    EXPECT_FALSE(evt::Callback() == a);
}

}  // namespace
