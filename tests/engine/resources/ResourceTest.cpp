/*
 * Checks the base resource: its consecutive ids, its starting state and its list of dependencies.
 * The list keeps up to three dependencies inline and moves to a vector with the fourth, and
 * removal differs between the two: inline it clears each matching slot, in the vector only the
 * first match. The tests read the list back through the public count and index, so both storage
 * forms are seen the same way.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/resources/Resource.h"

namespace {

using engine::Resource;

std::vector<std::shared_ptr<Resource>> make(std::size_t count) {
    std::vector<std::shared_ptr<Resource>> made;
    for (std::size_t i = 0; i < count; ++i) {
        made.push_back(std::make_shared<Resource>());
    }
    return made;
}

std::vector<std::shared_ptr<Resource>> dependencies(const Resource& resource) {
    std::vector<std::shared_ptr<Resource>> found;
    for (std::size_t i = 0; i < resource.getDependencyCount(); ++i) {
        found.push_back(resource.getDependency(i));
    }
    return found;
}

TEST(Resource, StartsWithTheNextIdAndNothingElse) {
    const auto first = std::make_shared<Resource>();
    const auto second = std::make_shared<Resource>(nullptr, engine::URI("assets://a.png"));
    // Holds only while no other resource is made between the two lines above.
    EXPECT_EQ(second->getId(), first->getId() + 1);
    EXPECT_EQ(first->getURI(), engine::URI());
    EXPECT_EQ(second->getURI(), engine::URI("assets://a.png"));
    EXPECT_FALSE(first->isSuspended());
    EXPECT_EQ(first->getLoader(), nullptr);
    EXPECT_EQ(first->getMemoryUsage(), static_cast<std::int32_t>(sizeof(Resource)));
    EXPECT_EQ(first->getDependencyCount(), 0U);
    // An index past the end gives null instead of failing.
    EXPECT_EQ(first->getDependency(0), nullptr);
    EXPECT_EQ(first->shared_from_this(), first);
}

TEST(Resource, AFourthDependencyMovesTheInlineOnesIntoTheVectorInOrder) {
    const auto owner = std::make_shared<Resource>();
    const auto d = make(5);
    // A null dependency is ignored: the count after the three real ones is 3.
    owner->addDependency(nullptr);
    for (std::size_t i = 0; i < 3; ++i) {
        owner->addDependency(d[i]);
    }
    EXPECT_EQ(owner->getDependencyCount(), 3U);
    owner->addDependency(d[3]);
    EXPECT_EQ(dependencies(*owner), (std::vector<std::shared_ptr<Resource>>{d[0], d[1], d[2], d[3]}));

    // In the vector: the first occurrence goes, and the vector stays when emptied.
    owner->addDependency(d[1]);
    owner->removeDependency(d[1]);
    // The list was d0 d1 d2 d3 d1. Removing d1 takes the first of the two and closes the gap,
    // giving d0 d2 d3 d1.
    EXPECT_EQ(dependencies(*owner), (std::vector<std::shared_ptr<Resource>>{d[0], d[2], d[3], d[1]}));
    // Removing null or a resource that is not listed changes nothing.
    owner->removeDependency(nullptr);
    owner->removeDependency(d[4]);
    EXPECT_EQ(owner->getDependencyCount(), 4U);
    for (const auto& each : {d[0], d[2], d[3], d[1]}) {
        owner->removeDependency(each);
    }
    EXPECT_EQ(owner->getDependencyCount(), 0U);
    owner->addDependency(d[4]);
    EXPECT_EQ(dependencies(*owner), (std::vector<std::shared_ptr<Resource>>{d[4]}));
}

TEST(Resource, InlineRemovalClearsEverySlotOfTheResource) {
    const auto owner = std::make_shared<Resource>();
    const auto d = make(3);
    for (const auto& each : d) {
        owner->addDependency(each);
    }
    owner->removeDependency(d[0]);
    // The first slot is now empty, but count and index skip it, so callers see no gap.
    EXPECT_EQ(dependencies(*owner), (std::vector<std::shared_ptr<Resource>>{d[1], d[2]}));
    EXPECT_FALSE(owner->hasDependency(d[0]));
    EXPECT_TRUE(owner->hasDependency(d[2]));
    EXPECT_FALSE(owner->hasDependency(nullptr));

    // Added twice without a check: listed twice, and one removal clears both slots.
    owner->addDependency(d[1]);
    // The added d1 fills the first free slot, the one d0 left, so it is listed ahead of d2 and not
    // at the end.
    EXPECT_EQ(dependencies(*owner), (std::vector<std::shared_ptr<Resource>>{d[1], d[1], d[2]}));
    owner->removeDependency(d[1]);
    EXPECT_EQ(dependencies(*owner), (std::vector<std::shared_ptr<Resource>>{d[2]}));

    // Dependencies are strong references.
    std::weak_ptr<Resource> watch = d[2];
    // Drops the test's own reference, so the one held by owner is what keeps the object alive.
    const_cast<std::shared_ptr<Resource>&>(d[2]).reset();
    EXPECT_FALSE(watch.expired());
}

}  // namespace
