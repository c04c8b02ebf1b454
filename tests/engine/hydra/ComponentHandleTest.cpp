/*
 * A handle refers to a component without keeping it alive and reads as null as soon as the
 * component or its object is destroyed, before the flush frees the memory. It also stays null when
 * a new object takes over the same slot, because the object's serial has to match too.
 */
#include <gtest/gtest.h>

#include "engine/hydra/ComponentHandle.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {
namespace {

using engine::hydra::ComponentHandle;
using engine::hydra::GameObject;

class ComponentHandleTest : public HydraTest {};

TEST_F(ComponentHandleTest, ReadsNullOnceTheComponentOrItsObjectIsGone) {
    EXPECT_FALSE(ComponentHandle(nullptr));
    EXPECT_EQ(ComponentHandle(nullptr).id(), -1);
    EXPECT_EQ(ComponentHandle().id(), -1);

    GameObject* object = make();
    const ComponentHandle handle(add(object));
    EXPECT_EQ(handle.get<Listener>(), object->getComponent<Listener>());
    // The component is there but is no LoudListener, so the typed read gives null.
    EXPECT_EQ(handle.get<LoudListener>(), nullptr);
    const std::int32_t slot = object->getSlot();
    object->destroy();
    EXPECT_FALSE(handle);
    world.flushDestroyed();
    GameObject* successor = make();
    // The reuse of the slot is the point of the test: in an empty slot the handle would be null
    // without any look at the serial.
    ASSERT_EQ(successor->getSlot(), slot);
    add(successor);
    EXPECT_FALSE(handle) << "the slot holds an object of another serial";
}

TEST_F(ComponentHandleTest, ReadsNullRightAfterRemoval) {
    GameObject* object = make();
    Listener* listener = add(object);
    const ComponentHandle handle(listener);
    ASSERT_EQ(handle.get(), listener);
    listener->destroy();
    EXPECT_FALSE(handle);
    // The raw pointer may still be read here, since destroy only marks the component and the flush
    // frees it.
    EXPECT_FALSE(listener->getGameObject().get() == nullptr) << "the memory and links stay until the flush";
    world.flushDestroyed();
    EXPECT_FALSE(handle);
}

}  // namespace
}  // namespace kr::test
