/*
 * Runs Lua tables as components through LuaBehavior and checks what their scripts hear. A test
 * builds a table from Lua source, hands it to addComponent as initial data, and the table's
 * callbacks append notes to the log that hydraLog returns, while failures in scripts gather in
 * s_scriptErrors. The expected text is the joined log, so it pins the order of callbacks as well
 * as their arguments. Objects that are destroyed run their detached callbacks at once, but stay
 * readable until a later step deletes them, and several checks here lean on that gap.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/DynamicMessage.h"
#include "engine/hydra/GameObjectManager.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/hydra/LuaTableInitialData.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {

// A game behaviour that registers no handlers of its own, and one that overrides the dynamic
// handler and registers it again.
class PlainGameBehavior : public engine::hydra::LuaBehavior {
    KR_CLASS(PlainGameBehavior, engine::hydra::LuaBehavior)
};
class OverridingBehavior : public engine::hydra::LuaBehavior {
    KR_CLASS(OverridingBehavior, engine::hydra::LuaBehavior)

    static void registerMessageHandlers(std::vector<engine::hydra::MessageHandlerEntry>& out) {
        // Registering the same message again replaces the inherited entry instead of adding one:
        // the first test below expects a single "native" for the one message sent.
        out.push_back(engine::hydra::MessageHandlerEntry::make<OverridingBehavior,
                                                               &OverridingBehavior::onDynamicMessage>());
    }
    void onDynamicMessage(engine::hydra::DynamicMessage* message) override {
        // Noted before the base call, so "native" stands ahead of the script's own note in the
        // log.
        hydraLog().emplace_back("native");
        // The base handler is what passes the message to the table; without this call the override
        // would silence the script.
        LuaBehavior::onDynamicMessage(message);
    }
};

}  // namespace kr::test

KR_CLASS_IMPL(kr::test::PlainGameBehavior, engine::hydra::LuaBehavior, "test::PlainGameBehavior")
KR_CLASS_METADATA(kr::test::PlainGameBehavior,
                  engine::hydra::ClassMetadata::forComponent<kr::test::PlainGameBehavior>(false))
KR_CLASS_IMPL(kr::test::OverridingBehavior, engine::hydra::LuaBehavior, "test::OverridingBehavior")
KR_CLASS_METADATA(kr::test::OverridingBehavior,
                  engine::hydra::ClassMetadata::forComponent<kr::test::OverridingBehavior>(
                      false, &kr::test::OverridingBehavior::registerMessageHandlers))

namespace kr::test {
namespace {

using engine::hydra::DynamicMessage;
using engine::hydra::GameObject;
using engine::hydra::LuaBehavior;
using engine::hydra::LuaTableInitialData;

class LuaBehaviorTest : public ScriptedWorldTest {
protected:
    // Adds a behaviour of class T driven by the table that the Lua source describes. T defaults to
    // the plain LuaBehavior, and the caller gets a pointer to a component that the object owns.
    template <class T = LuaBehavior>
    T* addWith(GameObject* object, const std::string& code) {
        // The initial data lives only until this function returns, yet later messages still reach
        // the table, so the component must not depend on this local after addComponent.
        const LuaTableInitialData data(table(code));
        return object->addComponent<T>(&data);
    }

    // Sends the table as a dynamic message to the object. The result tells whether a receiver was
    // reached, not whether a script did anything with the message.
    bool send(GameObject* object, const std::string& code) {
        DynamicMessage message(table(code));
        return object->sendMessage(&message);
    }
};

// "name" notes every call with what it got.
constexpr const char* kNoting = R"({
    name = '%s',
    attached = function(self, b) note(self.name .. ':attached:' .. tostring(self == t) .. ':' .. b:id()) end,
    detached = function(self, b) note(self.name .. ':detached:' .. tostring(b:isDestroyed())) end,
    onDynamicMessage = function(self, m) note(self.name .. ':message:' .. m.text) end,
})";

// Fills in the name by hand because the template is Lua source, not a format call. It holds
// exactly one "%s", two characters long, so noting("a") yields name = 'a'. A template without the
// marker would make replace throw, as find would return npos.
std::string noting(const std::string& name) {
    std::string code = kNoting;
    code.replace(code.find("%s"), 2, name);
    return code;
}

TEST_F(LuaBehaviorTest, TheTableHearsAttachDetachAndDynamicMessages) {
    GameObject* object = make();
    // Both game classes are made known to the component system before the first of them is added
    // to an object.
    world->getComponentSystem<engine::hydra::DefaultComponentSystem>()->addComponentType<PlainGameBehavior>();
    world->getComponentSystem<engine::hydra::DefaultComponentSystem>()
        ->addComponentType<OverridingBehavior>();
    // The pointer is kept because the expected text needs this component's id; the later ones are
    // written out as 3 and 4, as ids follow the order of adding and the quiet table takes the one
    // between.
    auto* a = addWith(object, noting("a"));
    // No "onDynamicMessage": the message is delivered, nothing is called, dispatch goes on.
    addWith(object, "{ attached = function(self, b) note('quiet:attached') end }");
    addWith<PlainGameBehavior>(object, noting("plain"));
    addWith<OverridingBehavior>(object, noting("over"));
    EXPECT_TRUE(send(object, "{ text = 'hi' }"));
    // Detached callbacks run inside this call, with no step needed, and isDestroyed is already
    // true when they ask. The component itself is not freed yet, which is why its id can still be
    // read for the expected text.
    object->destroy();
    EXPECT_EQ(joined(hydraLog()),
              "a:attached:true:" + std::to_string(a->id()) +
                  " quiet:attached plain:attached:true:3 over:attached:true:4 a:message:hi "
                  "plain:message:hi native over:message:hi a:detached:true plain:detached:true "
                  "over:detached:true");
    EXPECT_TRUE(s_scriptErrors.empty());
}

TEST_F(LuaBehaviorTest, WithoutTableInitialDataNothingIsCalled) {
    GameObject* object = make();
    // A message object stands in for initial data of the wrong class. The behaviour has to tell it
    // from table data and end up with an empty Lua value, just as when no data is given.
    const Ping notATable;
    auto* bare = object->addComponent<LuaBehavior>();
    auto* other = object->addComponent<LuaBehavior>(&notATable);
    EXPECT_TRUE(bare->getLua().empty());
    EXPECT_TRUE(other->getLua().empty());
    EXPECT_TRUE(send(object, "{ text = 'ignored' }")) << "delivered, if to no table";
    object->destroy();
    // Detaching happens in destroy and deletion in a later step, so one step is run to show that
    // neither phase calls a script.
    steps(1);
    EXPECT_EQ(joined(hydraLog()), "");
    EXPECT_TRUE(s_scriptErrors.empty());
}

TEST_F(LuaBehaviorTest, ScriptErrorsAreReportedAndTheDispatchGoesOn) {
    GameObject* object = make();
    // Each of the three callbacks raises an error, so every route from the engine into the script
    // is tried once.
    addWith(object, R"({
        attached = function() error('attach failed') end,
        onDynamicMessage = function() error('message failed') end,
        detached = function() error('detach failed') end,
    })");
    addWith(object, noting("b"));
    // The failing table comes first in the order of receivers; "b:message:on" in the log shows
    // that its error did not keep the message from the next one.
    EXPECT_TRUE(send(object, "{ text = 'on' }"));
    object->destroy();
    EXPECT_EQ(joined(hydraLog()), "b:attached:true:2 b:message:on b:detached:true");
    // One error for each failing callback, in the order they ran. The third also shows that a
    // behaviour whose attached failed stays on its object and is still detached.
    ASSERT_EQ(s_scriptErrors.size(), 3U);
    EXPECT_NE(s_scriptErrors[0].find("attach failed"), std::string::npos);
    EXPECT_NE(s_scriptErrors[1].find("message failed"), std::string::npos);
    EXPECT_NE(s_scriptErrors[2].find("detach failed"), std::string::npos);
}

// A detached script may destroy and create objects: the destruction already under way goes on,
// and what it made lives on.
TEST_F(LuaBehaviorTest, DetachedScriptsMayDestroyAndCreateObjects) {
    GameObject* parent = make("parent");
    // The child is the one destroyed below, and its script then destroys the parent, so
    // destruction travels upwards while the child is still in the middle of its own.
    GameObject* child = parent->spawn().get();
    child->setLabel("child");
    make("bystander");
    addWith(child, R"({
        detached = function(self, b)
            note('child detached')
            b:destroyOwner()
            b:destroyLabelled('bystander')
            note('spawned:' .. tostring(b:spawnBehavior('newborn', { detached = function() note('newborn detached') end })))
        end,
    })");
    // The parent's script asks to destroy an object that is already being destroyed. That must do
    // nothing more: "parent detached" appears once in the log.
    addWith(parent, "{ detached = function(self, b) note('parent detached'); b:destroyObject() end }");
    child->destroy();
    // The parent's note falls between two notes of the child's script because destroyOwner runs
    // the parent's detached callback before it returns.
    EXPECT_EQ(joined(hydraLog()), "child detached parent detached spawned:true");
    steps(1);
    EXPECT_FALSE(world->findGameObjectByLabel("parent"));
    EXPECT_FALSE(world->findGameObjectByLabel("bystander"));
    ASSERT_TRUE(world->findGameObjectByLabel("newborn"));
    // After the step the parent, the child and the bystander are deleted. The newborn is the one
    // object left, which shows that creating during a destruction does not tie the new object to
    // it.
    EXPECT_EQ(world->getGameObjectManager()->getLiveCount(), 1);
    EXPECT_EQ(world->getGameObjectManager()->getAwaitingDeletionCount(), 0U);

    // While the world is destroyed, detached scripts cannot make objects; they are told so.
    hydraLog().clear();
    // The handle was checked by the ASSERT above, so the pointer is not null here. Destroying the
    // newborn first leaves "last" as the object whose script runs while the world goes down.
    world->findGameObjectByLabel("newborn").get()->destroy();
    addWith(make("last"), R"({
        detached = function(self, b) note('made:' .. tostring(b:spawnBehavior('too late', {}))) end,
    })");
    world->destroy();
    EXPECT_EQ(joined(hydraLog()), "newborn detached made:false");
    EXPECT_TRUE(s_scriptErrors.empty());
}

TEST_F(LuaBehaviorTest, ABehaviourThatDestroysItsObjectOnAttachIsDetachedAtOnce) {
    GameObject* object = make();
    // The script destroys its own object from within attached. The detached callback runs nested
    // inside that call, and attached then carries on to its last note, hence the order "attached
    // detached still attaching".
    auto* behavior = addWith(object, R"({
        attached = function(self, b) note('attached'); b:destroyObject(); note('still attaching') end,
        detached = function(self, b) note('detached') end,
    })");
    // addComponent still returns the component although it was destroyed while being attached, so
    // a caller must ask isDestroyed before using it. The pointer is good until the next step.
    ASSERT_NE(behavior, nullptr);
    EXPECT_TRUE(behavior->isDestroyed());
    EXPECT_TRUE(object->isDestroyed());
    EXPECT_EQ(joined(hydraLog()), "attached detached still attaching");
    steps(1);
    EXPECT_EQ(world->getGameObjectManager()->getLiveCount(), 0);
    EXPECT_TRUE(s_scriptErrors.empty());
}

}  // namespace
}  // namespace kr::test
