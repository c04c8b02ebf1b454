/*
 * Checks an array that keeps values packed together, each beside the component that it belongs to.
 * Adding returns the index of the new element. Removing fills the hole with the last element and
 * returns the component that moved, or null when none did, and the caller must then store the new
 * index for it. The random test plays that caller and compares the whole array with its own maps
 * after every operation, while the second test pins the exact order on three elements.
 */
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/Component.h"
#include "engine/hydra/ComponentArray.h"

namespace kr::test {
namespace {

using engine::hydra::Component;
using engine::hydra::ComponentArray;

// A system's use: every component knows its element's index and is told when its element moves.
// Random additions and removals against a map of what each component's element must hold.
TEST(ComponentArrayTest, EveryComponentFindsItsOwnValueThroughAdditionsAndRemovals) {
    // The seeds are fixed, so a failing run repeats exactly. The percentages cover a growing
    // array, a balanced one, and one where removals outweigh additions and keep it near empty.
    struct Case {
        unsigned seed;
        int operations;
        int removePercent;
    };
    for (const Case& c : {Case{1, 200, 10}, Case{2, 500, 50}, Case{3, 500, 70}}) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        std::mt19937 random(c.seed);
        std::vector<std::unique_ptr<Component>> components;
        std::map<const Component*, std::uint32_t> indexOf;
        std::map<const Component*, int> expected;
        ComponentArray<int> array;
        for (int op = 0; op < c.operations; ++op) {
            // With nothing to remove, the step always adds. Otherwise a draw from 0 to 99 below
            // removePercent removes, so 10 means the ten values 0 to 9.
            const bool remove =
                !indexOf.empty() && std::uniform_int_distribution<int>(0, 99)(random) < c.removePercent;
            if (remove) {
                auto victim = indexOf.begin();
                std::advance(victim,
                             std::uniform_int_distribution<std::size_t>(0, indexOf.size() - 1)(random));
                // The index is copied out because erasing the map entry invalidates the iterator
                // that holds it.
                const std::uint32_t index = victim->second;
                expected.erase(victim->first);
                indexOf.erase(victim);
                // The victim has already left indexOf, so if the array wrongly reported the
                // removed component as the moved one, the contains check below would fail.
                if (Component* const moved = array.remove(index)) {
                    ASSERT_TRUE(indexOf.contains(moved)) << "only a component with an element moves";
                    indexOf[moved] = index;
                }
            } else {
                // Removed components stay in this vector until the case ends. Their addresses
                // therefore cannot be reused, and the pointers stay unique as map keys.
                components.push_back(std::make_unique<Component>());
                Component* const added = components.back().get();
                indexOf[added] = array.add(added, op);
                expected[added] = op;
            }
            ASSERT_EQ(array.size(), expected.size());
            // Everything is checked after each operation, so a stale index shows at the step that
            // caused it and not at a later removal.
            for (const auto& [component, index] : indexOf) {
                ASSERT_EQ(array.componentAt(index), component);
                ASSERT_EQ(array[index], expected[component]);
            }
        }
        // The values, swept in one go, are exactly the live components' ones.
        std::vector<int> swept(array.begin(), array.end());
        std::vector<int> wanted;
        for (const auto& [component, value] : expected) {
            wanted.push_back(value);
        }
        // Removals shuffle the array and the map is ordered by address, so the two lists are
        // comparable only once sorted.
        std::sort(swept.begin(), swept.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(swept, wanted);
    }
}

TEST(ComponentArrayTest, ElementsKeepTheOrderOfAdditionUntilTheFirstRemovalAndTheLastGoesQuietly) {
    Component a;
    Component b;
    Component c;
    ComponentArray<char> array;
    EXPECT_EQ(array.add(&a, 'a'), 0U);
    EXPECT_EQ(array.add(&b, 'b'), 1U);
    EXPECT_EQ(array.add(&c, 'c'), 2U);
    EXPECT_EQ(std::string(array.begin(), array.end()), "abc");
    EXPECT_EQ(array.remove(2), nullptr) << "the last element moves nothing";
    // With c gone the array holds a and b, so removing index 0 moves b from 1 to 0. Its owner must
    // now use 0, as the last removal does.
    EXPECT_EQ(array.remove(0), &b) << "the last element fills the hole";
    EXPECT_EQ(std::string(array.begin(), array.end()), "b");
    EXPECT_EQ(array.remove(0), nullptr);
    EXPECT_TRUE(array.empty());
}

}  // namespace
}  // namespace kr::test
