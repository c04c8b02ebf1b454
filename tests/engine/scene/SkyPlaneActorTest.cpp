/*
 * Checks that the sky plane actor has its own record in the class registry, based directly on
 * ActorBase, and that its fast_cast accepts a sky plane but gives null for a plain actor.
 */
#include <gtest/gtest.h>

#include "engine/scene/SkyPlaneActor.h"

namespace {

TEST(SkyPlaneActor, IsAnActorClassOfItsOwn) {
    const auto& registry = engine::casting::class_registry::instance();
    const auto* record = registry.findByName("engine::SkyPlaneActor");
    ASSERT_EQ(record, &engine::SkyPlaneActor::staticClassInfo());
    EXPECT_EQ(record->m_base, &engine::ActorBase::staticClassInfo());
    engine::SkyPlaneActor sky;
    engine::ActorBase plain;
    EXPECT_NE(engine::SkyPlaneActor::fast_cast(&sky), nullptr);
    EXPECT_EQ(engine::SkyPlaneActor::fast_cast(&plain), nullptr);
}

}  // namespace
