/*
 * Checks who receives a message, in what order, and when a dispatch ends. Listener components
 * append an entry such as "P:ping" to a shared log, and a test compares the whole log with the
 * expected sequence. Attaching and detaching write to the same log, so tests clear it after
 * building their objects. Messages enter through an object's sendMessage, through the dispatcher
 * directly or through a broadcast of the world, and the two that return a result say whether a
 * receiver was found.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/MessageDispatcher.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {
namespace {

using engine::hydra::GameObject;
using engine::hydra::GameObjectHandle;

class MessageDispatcherTest : public HydraTest {};

TEST_F(MessageDispatcherTest, RoutingModesReachTheTreeInTheirOrders) {
    GameObject* parent = make();
    GameObject* a = parent->spawn().get();
    GameObject* b = parent->spawn().get();
    // The grandchild makes the two tree orders differ: depth-first reaches A1 before B,
    // breadth-first after it.
    GameObject* a1 = a->spawn().get();
    add(parent, "P");
    add(a, "A");
    add(a1, "A1");
    add(b, "B");
    hydraLog().clear();

    struct Case {
        std::int32_t mode;
        Log expected;
    };
    // The last case passes a number outside the three named modes; it must act like kThisObject
    // and not walk the tree.
    const Case cases[] = {
        {GameObject::kThisObject, {"P:ping"}},
        {GameObject::kDepthFirst, {"P:ping", "A:ping", "A1:ping", "B:ping"}},
        {GameObject::kBreadthFirst, {"P:ping", "A:ping", "B:ping", "A1:ping"}},
        {3, {"P:ping"}},
    };
    for (const Case& c : cases) {
        hydraLog().clear();
        Ping ping;
        EXPECT_TRUE(parent->sendMessage(&ping, c.mode));
        EXPECT_EQ(hydraLog(), c.expected) << "mode " << c.mode;
    }
}

TEST_F(MessageDispatcherTest, HandlersOfABaseMessageTakeDerivedOnesUnlessTheClassHandlesThemItself) {
    GameObject* object = make();
    add(object, "base");
    add<LoudListener>(object, "loud");
    add<Heir>(object, "heir");
    add<Overrider>(object, "over");
    hydraLog().clear();

    struct Case {
        const char* what;
        engine::hydra::Message* message;
        Log expected;
    };
    Ping ping;
    LoudPing loud;
    LouderPing louder;
    Other other;
    // LouderPing has no handler of its own and goes to the nearest base that a class handles:
    // LoudPing for the loud listener, Ping for the rest. The closest match replaces the more
    // general one, so "loud" notes one entry and not two.
    const Case cases[] = {
        {"Ping", &ping, {"base:ping", "loud:ping", "heir:ping", "over:overridden"}},
        {"LoudPing", &loud, {"base:ping", "loud:loud", "heir:ping", "over:overridden"}},
        {"LouderPing", &louder, {"base:ping", "loud:loud", "heir:ping", "over:overridden"}},
        {"Other", &other, {"base:other", "loud:other", "heir:other", "over:other"}},
    };
    for (const Case& c : cases) {
        hydraLog().clear();
        EXPECT_TRUE(object->sendMessage(c.message));
        EXPECT_EQ(hydraLog(), c.expected) << c.what;
    }
}

TEST_F(MessageDispatcherTest, NoReceiverNoDispatch) {
    GameObject* object = make();
    // The object exists and has a component, but that component handles no ping, which counts as
    // no receiver.
    add<Mute>(object);
    Ping ping;
    EXPECT_FALSE(object->sendMessage(&ping));
    engine::hydra::MessageDispatcher& dispatcher = world.getDispatcher();
    EXPECT_FALSE(dispatcher.dispatch(GameObjectHandle(), &ping, 0));
    // Taken while the object is alive. After destroy the handle must resolve to nothing, even
    // before a step has deleted the object.
    const GameObjectHandle stale(object);
    object->destroy();
    EXPECT_FALSE(dispatcher.dispatch(stale, &ping, 0));
}

TEST_F(MessageDispatcherTest, AHandlerAskingToStopEndsTheDispatch) {
    GameObject* object = make();
    GameObject* child = object->spawn().get();
    Stopper* stopper = add<Stopper>(object, "s");
    add(object, "after");
    add(child, "child");
    hydraLog().clear();

    Ping ping;
    EXPECT_TRUE(object->sendMessage(&ping, GameObject::kDepthFirst));
    // The stopper has two handlers for a ping, and both run as long as neither asks to stop.
    EXPECT_EQ(hydraLog(), (Log{"s:first", "s:second", "after:ping", "child:ping"}));

    stopper->stop = true;
    hydraLog().clear();
    EXPECT_TRUE(object->sendMessage(&ping, GameObject::kDepthFirst)) << "a receiver was reached";
    // The stop takes effect at once: it skips the second handler of the same component, the next
    // component and the child object.
    EXPECT_EQ(hydraLog(), Log{"s:first"});
}

TEST_F(MessageDispatcherTest, ComponentsRemovedOrAddedDuringADispatch) {
    GameObject* object = make();
    Listener* first = add(object, "first");
    add(object, "second");
    add(object, "third");
    hydraLog().clear();
    // The first receiver removes the second and adds a fourth.
    first->onPingHook = [](Listener& self, Ping& /*ping*/) {
        GameObject* const owner = self.getGameObjectPointer();
        std::vector<engine::hydra::Component*> all;
        owner->getAllComponents(all, Listener::staticClassInfo());
        // Components are listed in the order they were added, so index 1 is "second".
        owner->removeComponent(all[1]);
        // The name is set after the component has been attached, so its attach entry is a bare
        // "attached".
        owner->addComponent<Listener>()->name = "fourth";
        self.onPingHook = nullptr;
    };
    Ping ping;
    EXPECT_TRUE(object->sendMessage(&ping));
    // A component removed during the dispatch no longer receives the message, and one added during
    // it has to wait for the next message.
    EXPECT_EQ(hydraLog(), (Log{"first:ping", "second:detached", "attached", "third:ping"}));

    hydraLog().clear();
    EXPECT_TRUE(object->sendMessage(&ping));
    EXPECT_EQ(hydraLog(), (Log{"first:ping", "third:ping", "fourth:ping"}));
}

TEST_F(MessageDispatcherTest, SeventeenReceiversTakeATemporaryArray) {
    GameObject* object = make();
    Log expected;
    // One receiver more than the 16 that fit in a scratch buffer; none may be lost and the order
    // must hold.
    for (int i = 0; i < 17; ++i) {
        add(object, std::to_string(i));
        expected.push_back(std::to_string(i) + ":ping");
    }
    hydraLog().clear();
    Ping ping;
    EXPECT_TRUE(object->sendMessage(&ping));
    EXPECT_EQ(hydraLog(), expected);
}

TEST_F(MessageDispatcherTest, NestedDispatchesPastTheBuiltInBuffers) {
    // Each object's handler sends the message on to the next object, six deep, with a full scratch
    // buffer of 16 receivers at every level: the fifth and sixth levels find no free buffer.
    std::vector<GameObject*> chain;
    for (int level = 0; level < 6; ++level) {
        // The label is the level number, which lets a handler find the next object by name.
        chain.push_back(make(std::to_string(level)));
        for (int i = 0; i < 16; ++i) {
            Listener* listener = add(chain.back(), std::to_string(level) + "." + std::to_string(i));
            if (i == 0) {
                // Only the first receiver of a level passes the ping on, so every level starts
                // exactly one nested dispatch.
                listener->onPingHook = [](Listener& self, Ping& ping) {
                    ++ping.hops;
                    GameObject* const owner = self.getGameObjectPointer();
                    // From the object labelled "2" this looks up "3". At level 5 the search for
                    // "6" finds nothing, and that ends the chain.
                    const engine::hydra::GameObjectHandle next = owner->getWorld()->findGameObjectByLabel(
                        std::to_string(std::stoi(owner->getLabel()) + 1));
                    if (GameObject* const target = next.get()) {
                        // The same ping travels down by reference, so hops counts the dispatches
                        // now open: 1 at level 0 and 5 at level 4.
                        EXPECT_EQ(owner->getWorld()->getDispatcher().depth(), ping.hops);
                        target->sendMessage(&ping);
                    }
                };
            }
        }
    }
    hydraLog().clear();
    Ping ping;
    EXPECT_TRUE(chain[0]->sendMessage(&ping));
    EXPECT_EQ(ping.hops, 6);
    ASSERT_EQ(hydraLog().size(), 6U * 16U);
    // Depth-first: each level's first receiver runs the whole deeper chain before its siblings.
    for (int level = 0; level < 6; ++level) {
        EXPECT_EQ(hydraLog()[static_cast<std::size_t>(level)], std::to_string(level) + ".0:ping");
    }
    // Entries 0 to 5 are the first receivers on the way down. The deepest dispatch then finishes
    // its remaining receivers before any outer one resumes, so "5.1" is next and "0.15" is last.
    EXPECT_EQ(hydraLog()[6], "5.1:ping");
    EXPECT_EQ(hydraLog().back(), "0.15:ping");
    // Every nested dispatch must give back its level, or the count would creep up from message to
    // message.
    EXPECT_EQ(world.getDispatcher().depth(), 0);
}

TEST_F(MessageDispatcherTest, BroadcastReachesEveryLiveRoot) {
    GameObject* first = make();
    GameObject* child = first->spawn().get();
    GameObject* gone = make();
    GameObject* last = make();
    add(first, "first");
    add(child, "child");
    add(gone, "gone");
    add(last, "last");
    gone->destroy();
    // Drops the attach entries and the detach entry of the destroyed root.
    hydraLog().clear();
    Ping ping;
    world.broadcastMessageToAllGameObjects(&ping, GameObject::kThisObject);
    // The child is missing because a broadcast starts at the roots and this mode stays on them;
    // depth-first below takes it in right after its parent.
    EXPECT_EQ(hydraLog(), (Log{"first:ping", "last:ping"}));
    hydraLog().clear();
    world.broadcastMessageToAllGameObjects(&ping, GameObject::kDepthFirst);
    EXPECT_EQ(hydraLog(), (Log{"first:ping", "child:ping", "last:ping"}));
}

}  // namespace
}  // namespace kr::test
