/*
 * Fetches a class's metadata record through its class info and uses the function pointers in it to
 * make, place, destroy and clone objects without naming their type. A pointer is null where a
 * class does not offer the operation, and a class may have no record at all, so callers have to
 * check both. Objects from create and clone come back owned, while constructInPlace builds in
 * memory that the caller keeps.
 */
#include <memory>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/Component.h"
#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/DynamicMessage.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObject_onLayerChanged.h"
#include "engine/hydra/World.h"
#include "krlb/Ref.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {
namespace {

using engine::hydra::ClassMetadata;

TEST(ClassMetadataTest, RecordsOfTheCoreClasses) {
    const ClassMetadata* object = ClassMetadata::of(engine::hydra::GameObject::staticClassInfo());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->abstract, 0U);
    EXPECT_NE(object->create, nullptr);
    // Calling through the pointer also shows that it is set. Given null memory it constructs
    // nothing and hands the null back, so a failed allocation can be passed straight in.
    EXPECT_EQ(object->constructInPlace(nullptr), nullptr);
    EXPECT_EQ(object->clone, nullptr);

    const ClassMetadata* system = ClassMetadata::of(engine::hydra::ComponentSystem::staticClassInfo());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->abstract, 1U);
    EXPECT_EQ(system->create, nullptr);
    EXPECT_EQ(system->constructInPlace, nullptr);

    const ClassMetadata* component = ClassMetadata::of(engine::hydra::Component::staticClassInfo());
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->uniquePerObject, 1U);
    EXPECT_NE(component->registerMessageHandlers, nullptr);

    EXPECT_EQ(ClassMetadata::of(engine::hydra::World::staticClassInfo()), nullptr);
}

TEST(ClassMetadataTest, MadeAndPlacedObjectsAreOfTheClass) {
    const ClassMetadata* record = ClassMetadata::of(Listener::staticClassInfo());
    const std::unique_ptr<engine::class_base> made = record->create();
    EXPECT_EQ(made->classInfo().m_id, Listener::staticClassInfo().m_id);

    // The caller answers for both size and alignment here, since the record's function only
    // receives an address.
    alignas(16) unsigned char memory[sizeof(Listener)];
    engine::class_base* placed = record->constructInPlace(memory);
    EXPECT_EQ(static_cast<void*>(placed), static_cast<void*>(memory));
    EXPECT_EQ(Listener::exact_cast(placed)->id(), -1);
    // The storage is on the stack, so only the destructor may run. Deleting the object would try
    // to free memory that never came from the heap.
    record->destroyInPlace(placed);
}

TEST(ClassMetadataTest, MessageClonesCopyTheirFields) {
    engine::hydra::GameObject_onLayerChanged layers(1, 6);
    // The record is looked up from the object's own class info, so a caller holding only a base
    // Message still gets the clone function of the actual class.
    const std::unique_ptr<engine::hydra::Message> copy = ClassMetadata::of(layers.classInfo())->clone(layers);
    const auto* copied = engine::hydra::GameObject_onLayerChanged::exact_cast(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getOldLayers(), 1U);
    EXPECT_EQ(copied->getNewLayers(), 6U);

    lua_State* L = luaL_newstate();
    {
        // This block ends the table reference, the message and the clone before lua_close frees
        // the state that they refer to.
        krlb::Ref table(L);
        table.set("x", 3.0);
        const engine::hydra::DynamicMessage message(table);
        const std::unique_ptr<engine::hydra::Message> clone =
            ClassMetadata::of(message.classInfo())->clone(message);
        const krlb::Ref& cloned = engine::hydra::DynamicMessage::exact_cast(clone.get())->getTable();
        // The clone is shallow: both messages see one Lua table, so a field changed through one
        // shows in the other. Only the reference is separate, which lets either message go first.
        EXPECT_EQ(cloned, message.getTable()) << "the same table";
        EXPECT_NE(cloned.ref(), message.getTable().ref()) << "through a reference of its own";
    }
    lua_close(L);
}

}  // namespace
}  // namespace kr::test
