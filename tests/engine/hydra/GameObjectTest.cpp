/*
 * Tests how a GameObject keeps its components, layers, static flag and owner, and which messages a
 * change sends. Watcher turns the messages that reach its object into entries of the shared
 * hydraLog(); it works because its handlers are registered in its class metadata and the fixture
 * maps the class to a component system. Stray has no such mapping, so adding it is refused.
 * Message tests set up their objects, attach watchers, make a change and compare the log as a
 * whole, so that a missing, extra or misplaced message shows.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/ComponentHandle.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObject_onComponentRemoved.h"
#include "engine/hydra/GameObject_onLayerChanged.h"
#include "engine/hydra/GameObject_onOwnerChanged.h"
#include "engine/hydra/GameObject_onStaticChanged.h"
#include "engine/hydra/GameObject_onWillChangeHierarchy.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {

// Notes the object messages that reach its object: "<name>:<message> <details>".
class Watcher : public engine::hydra::Component {
    KR_CLASS(Watcher, engine::hydra::Component)

    static void registerMessageHandlers(std::vector<engine::hydra::MessageHandlerEntry>& out);

    void onLayers(engine::hydra::GameObject_onLayerChanged& m) {
        note("layers " + std::to_string(m.getOldLayers()) + "->" + std::to_string(m.getNewLayers()));
    }
    void onStatic(engine::hydra::GameObject_onStaticChanged& m) {
        note(m.isStatic() ? "static 1" : "static 0");
    }
    // Notes the class of the removed component, not which instance it was, giving for example
    // "removed test::Listener".
    void onRemoved(engine::hydra::GameObject_onComponentRemoved& m) {
        note(std::string("removed ") + m.getComponentClass()->m_name);
    }
    void onWillChange(engine::hydra::GameObject_onWillChangeHierarchy& m) {
        // Names the moved object and both owners, as in "will C A->B". A watcher further down the
        // subtree notes the same text, since the message names the object that moves and not the
        // one that receives it.
        note("will " + label(m.getObject()) + " " + label(m.getOldOwner()) + "->" + label(m.getNewOwner()));
    }
    void onOwnerChanged(engine::hydra::GameObject_onOwnerChanged& /*m*/) { note("owner"); }

    // Empty until watch() sets it, which happens after the component has been added.
    std::string name;

private:
    // A null owner means a root and is written as "-", so moving C from B to the top reads "will C
    // B->-".
    static std::string label(const engine::hydra::GameObject* o) {
        return o == nullptr ? "-" : o->getLabel();
    }
    void note(const std::string& text) { hydraLog().push_back(name + ":" + text); }
};

// Lives only in this test; no system but a test's own makes it.
class Stray : public engine::hydra::Component {
    KR_CLASS(Stray, engine::hydra::Component)
};

}  // namespace kr::test

// The quoted names are the ones that appear in log entries and warnings, such as "test::Stray" in
// the refusal below. Watcher's metadata also carries its handler registration; Stray has no
// handlers to pass.
KR_CLASS_IMPL(kr::test::Watcher, engine::hydra::Component, "test::Watcher")
KR_CLASS_METADATA(kr::test::Watcher, engine::hydra::ClassMetadata::forComponent<kr::test::Watcher>(
                                         false, &kr::test::Watcher::registerMessageHandlers))
KR_CLASS_IMPL(kr::test::Stray, engine::hydra::Component, "test::Stray")
KR_CLASS_METADATA(kr::test::Stray, engine::hydra::ClassMetadata::forComponent<kr::test::Stray>(false))

namespace kr::test {

using engine::hydra::MessageHandlerEntry;

// Connects the handlers above to the class. A new handler needs an entry here as well, or its
// message would leave no note.
void Watcher::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<Watcher, &Watcher::onLayers>());
    out.push_back(MessageHandlerEntry::make<Watcher, &Watcher::onStatic>());
    out.push_back(MessageHandlerEntry::make<Watcher, &Watcher::onRemoved>());
    out.push_back(MessageHandlerEntry::make<Watcher, &Watcher::onWillChange>());
    out.push_back(MessageHandlerEntry::make<Watcher, &Watcher::onOwnerChanged>());
}

namespace {

using engine::hydra::Component;
using engine::hydra::ComponentHandle;
using engine::hydra::GameObject;
using engine::hydra::GameObjectHandle;

class GameObjectTest : public HydraTest {
protected:
    void SetUp() override {
        HydraTest::SetUp();
        // Without this mapping no system of the world would make a Watcher, and addComponent()
        // would return null as it does for Stray.
        world.addComponentSystemTypeMapping(system, Watcher::staticClassInfo());
    }
    // Clears the whole log after adding, so entries from setting up are dropped. Call it before
    // the change under test; calling it afterwards would erase the messages to be checked.
    Watcher* watch(GameObject* object, const std::string& name) {
        Watcher* const watcher = object->addComponent<Watcher>();
        watcher->name = name;
        hydraLog().clear();
        return watcher;
    }
};

TEST_F(GameObjectTest, ComponentsAreListedInOrderOfAddition) {
    GameObject* object = make();
    Listener* first = add(object, "first");
    Mute* mute = add<Mute>(object);
    LoudListener* loud = add<LoudListener>(object, "loud");
    EXPECT_EQ(object->getComponentCount(), 3);
    // Ids count up from 1 within the object, which leaves 2 for the Mute in between.
    EXPECT_EQ(first->id(), 1);
    EXPECT_EQ(loud->id(), 3);
    EXPECT_EQ(first->getWorld(), &world);
    EXPECT_EQ(first->getGameObject().get(), object);

    EXPECT_EQ(object->getComponent<Listener>(), first);
    EXPECT_EQ(object->getComponent<LoudListener>(), loud);
    EXPECT_EQ(object->getComponent<Heir>(), nullptr);
    // Starts with mute in the list to show that getAllComponents() replaces the contents instead
    // of appending to them.
    std::vector<Component*> all{mute};
    object->getAllComponents(all, Listener::staticClassInfo());
    // A LoudListener counts as a Listener, so a search by class also finds derived classes.
    EXPECT_EQ(all, (std::vector<Component*>{first, loud}));
    object->getAllComponents(all, Component::staticClassInfo());
    EXPECT_EQ(all, (std::vector<Component*>{first, mute, loud}));
    EXPECT_EQ(object->findComponentById(2), mute);
    EXPECT_EQ(object->findComponentById(4), nullptr);
}

TEST_F(GameObjectTest, UniqueFamiliesHoldOneComponent) {
    GameObject* object = make();
    // Hull, Body and Wing share a unique family. A request is met by the component already there
    // if that one is of the requested class or derives from it, and is refused with null
    // otherwise. In both cases the count stays at 1.
    Hull* hull = add<Hull>(object);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(object->addComponent<Hull>(), hull) << "the existing one is reused";
    EXPECT_EQ(object->addComponent<Body>(), hull) << "a Hull is-a Body";
    EXPECT_EQ(object->addComponent<Wing>(), nullptr) << "same family, unrelated class";
    EXPECT_EQ(object->getComponentCount(), 1);
    // Non-unique classes may repeat.
    EXPECT_NE(add(object), add(object));
}

TEST_F(GameObjectTest, AddingWhatNoSystemMakesIsRefused) {
    GameObject* object = make();
    dbg::PrintCapture capture;
    EXPECT_EQ(object->addComponent<Stray>(), nullptr);
    EXPECT_TRUE(capture.contains(
        "World::createComponent - WARNING - no component system of this world makes test::Stray"));
    // The Component base class itself and a class that is no component are refused with null as
    // well, and none of the refusals leaves an entry in the object.
    EXPECT_EQ(object->addComponent(Component::staticClassInfo()), nullptr);
    EXPECT_EQ(object->addComponent(GameObject::staticClassInfo()), nullptr);
    EXPECT_EQ(object->getComponentCount(), 0);
}

TEST_F(GameObjectTest, RemovingAComponentDetachesItAndTellsTheObject) {
    GameObject* object = make();
    watch(object, "w");
    Listener* listener = add(object, "l");
    const ComponentHandle handle(listener);
    ASSERT_TRUE(handle);
    hydraLog().clear();

    // The watcher was added first and has id 1, so the listener has id 2, the one expected among
    // the freed ids at the end.
    object->removeComponent(listener);
    EXPECT_FALSE(handle) << "false at once, though the memory lives until the flush";
    EXPECT_TRUE(listener->isDestroyed());
    EXPECT_EQ(object->getComponent<Listener>(), nullptr);
    // The removed component still counts until the flush, although lookups no longer find it.
    EXPECT_EQ(object->getComponentCount(), 2);
    // The component's own detached handler runs before the remaining components hear of the
    // removal.
    EXPECT_EQ(hydraLog(), (Log{"l:detached", "w:removed test::Listener"}));

    // Repeating the removal, through the object or through the component, must send nothing more.
    // The pointer may still be used here because the flush comes later.
    object->removeComponent(listener);
    listener->destroy();
    EXPECT_EQ(hydraLog().size(), 2U) << "a destroyed component is removed once";

    world.flushDestroyed();
    EXPECT_EQ(object->getComponentCount(), 1);
    EXPECT_EQ(system->freedIds, (std::vector<std::int32_t>{2}));
}

TEST_F(GameObjectTest, RemovingByClass) {
    GameObject* object = make();
    add(object, "a");
    add<Mute>(object);
    add<LoudListener>(object, "b");
    add<Hull>(object);
    hydraLog().clear();

    // Removes every component that is of the class or derives from it, so the LoudListener goes
    // along with the plain Listener. Likewise, removing Body below takes the Hull, and the Mute
    // stays.
    object->removeComponent(Listener::staticClassInfo());
    EXPECT_EQ(hydraLog(), (Log{"a:detached", "b:detached"}));
    object->removeComponent(Body::staticClassInfo());
    EXPECT_EQ(object->getComponent<Hull>(), nullptr);
    EXPECT_NE(object->getComponent<Mute>(), nullptr);
}

TEST_F(GameObjectTest, Layers) {
    struct Case {
        const char* operation;
        std::uint32_t before;
        std::uint32_t bits;
        std::uint32_t after;
        bool message;
    };
    // A message goes out exactly when the mask changes. Removing 3 from 1 leaves 0 and is told;
    // removing 3 from 4 clears no set bit, so the mask stays 4 and nothing is sent.
    const Case cases[] = {
        {"add", 1, 3, 3, true},  // a bit of 3 is missing, so both end up set
        {"add", 3, 3, 3, false},    {"add", 0, 4, 4, true},  {"remove", 1, 3, 0, true},
        {"remove", 4, 3, 4, false}, {"set", 5, 5, 5, false}, {"set", 5, 6, 6, true},
    };
    for (const Case& c : cases) {
        GameObject* object = make();
        // Set before the watcher is attached, so this preparation cannot be mistaken for the
        // operation under test.
        object->setLayers(c.before);
        watch(object, "w");
        const std::string op = c.operation;
        if (op == "add") {
            object->addLayer(c.bits);
        } else if (op == "remove") {
            object->removeLayer(c.bits);
        } else {
            object->setLayers(c.bits);
        }
        EXPECT_EQ(object->getLayers(), c.after) << op << " " << c.before << " " << c.bits;
        const Log expected =
            c.message ? Log{"w:layers " + std::to_string(c.before) + "->" + std::to_string(c.after)} : Log{};
        EXPECT_EQ(hydraLog(), expected) << op << " " << c.before << " " << c.bits;
    }
}

TEST_F(GameObjectTest, StaticFlagTellsOnlyChanges) {
    GameObject* object = make();
    watch(object, "w");
    // A new object is not static, so this call and the repeated true change nothing: four calls,
    // two messages.
    object->setStatic(false);
    object->setStatic(true);
    object->setStatic(true);
    object->setStatic(false);
    EXPECT_EQ(hydraLog(), (Log{"w:static 1", "w:static 0"}));
}

TEST_F(GameObjectTest, ReparentingTellsTheSubtreeBeforeAndTheObjectAfter) {
    GameObject* a = make("A");
    GameObject* b = make("B");
    GameObject* child = a->spawn().get();
    child->setLabel("C");
    GameObject* grandchild = child->spawn().get();
    grandchild->setLabel("G");
    // b watches the new owner and must stay silent in all the moves. The grandchild's watcher is
    // added before the child's, yet the child is told first, so the order follows the tree and not
    // the additions.
    watch(b, "b");
    watch(grandchild, "g");
    watch(child, "c");

    EXPECT_EQ(child->getOwner().get(), a);
    EXPECT_FALSE(a->getOwner());
    EXPECT_EQ(grandchild->getDepth(), 2);

    EXPECT_TRUE(child->setOwner(GameObjectHandle(a)));
    EXPECT_TRUE(hydraLog().empty()) << "the current owner: no message";

    EXPECT_TRUE(child->setOwner(GameObjectHandle(b)));
    // The warning goes to the moved object and its subtree beforehand; the owner message goes to
    // the moved object alone once the move is done.
    EXPECT_EQ(hydraLog(), (Log{"c:will C A->B", "g:will C A->B", "c:owner"}));
    EXPECT_EQ(a->getChildCount(), 0U);
    EXPECT_EQ(b->getChild(0), child);
    // A and B are both roots, so the move leaves the depth at 2. Without an owner, C rises to 0
    // and the grandchild to 1.
    EXPECT_EQ(grandchild->getDepth(), 2);

    hydraLog().clear();
    EXPECT_TRUE(child->setOwner({}));
    EXPECT_EQ(hydraLog(), (Log{"c:will C B->-", "g:will C B->-", "c:owner"}));
    EXPECT_EQ(child->getDepth(), 0);
    EXPECT_EQ(grandchild->getDepth(), 1);
}

TEST_F(GameObjectTest, AnObjectCannotBeOwnedByItselfOrItsDescendants) {
    GameObject* root = make("R");
    GameObject* child = root->spawn().get();
    GameObject* grandchild = child->spawn().get();
    watch(root, "r");

    dbg::PrintCapture capture;
    // Either move would close a loop in the ownership tree. Each refusal prints one message and
    // comes before any hierarchy message is sent, so the log stays empty and owners and depths
    // stay as they were.
    EXPECT_FALSE(root->setOwner(GameObjectHandle(root)));
    EXPECT_FALSE(root->setOwner(GameObjectHandle(grandchild)));
    EXPECT_FALSE(child->setOwner(GameObjectHandle(grandchild)));
    EXPECT_EQ(capture.messages().size(), 3U);
    EXPECT_TRUE(hydraLog().empty());
    EXPECT_EQ(root->getOwnerPointer(), nullptr);
    EXPECT_EQ(grandchild->getOwnerPointer(), child);
    EXPECT_EQ(grandchild->getDepth(), 2);
    // Objects of another world are no owners either.
    engine::hydra::World other;
    other.initialize();
    // An empty handle would have been accepted, since setOwner({}) makes an object a root; the
    // refusal thus comes from the owner belonging to a different world.
    EXPECT_FALSE(root->setOwner(other.createGameObject()));
}

TEST_F(GameObjectTest, DestroyedObjectsTakeNoComponentsChildrenOrMessages) {
    GameObject* object = make();
    Listener* listener = add(object, "l");
    object->destroy();
    // The second call does nothing: the log holds a single detached entry.
    object->destroy();
    EXPECT_EQ(hydraLog(), (Log{"attached", "l:detached"}));
    EXPECT_EQ(listener->getGameObjectPointer(), nullptr);
    EXPECT_FALSE(listener->getGameObject());
    EXPECT_EQ(object->addComponent<Listener>(), nullptr);
    EXPECT_FALSE(object->spawn());
    // The proposed owner is alive and in the same world, so the refusal is due to the destroyed
    // object itself.
    EXPECT_FALSE(object->setOwner(world.createGameObject()));
    Ping ping;
    EXPECT_FALSE(object->sendMessage(&ping));
    world.flushDestroyed();
    EXPECT_EQ(system->live, 0);
}

}  // namespace
}  // namespace kr::test
