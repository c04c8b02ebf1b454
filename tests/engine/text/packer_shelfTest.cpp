#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/text/packer_shelf.h"

namespace {

using engine::IntAABB;
using engine::packer_shelf;

struct Placed {
    int x0, y0, x1, y1;
};

Placed placed(const packer_shelf& packer, std::uint32_t key) {
    const IntAABB& rect = packer.get(key)->rect;
    return {rect.bl.x, rect.bl.y, rect.tr.x, rect.tr.y};
}

TEST(packer_shelf, EmptyPackerFails) {
    packer_shelf packer({64, 64});
    EXPECT_FALSE(packer.pack());
}

TEST(packer_shelf, ShelvesFillLeftToRightTallestFirst) {
    struct Case {
        Vector2<int> area;
        bool fits;
        std::vector<Placed> expected;  // keys 1, 2, 3; an unplaced item keeps its centred box
    };
    const std::vector<Case> cases = {
        // Both 10 x 8 items share the first shelf; the 10 x 4 one opens a second at the first's bottom.
        {{20, 12}, true, {{0, 0, 10, 8}, {10, 0, 20, 8}, {0, 8, 10, 12}}},
        {{20, 11}, false, {{0, 0, 10, 8}, {10, 0, 20, 8}, {-5, -2, 5, 2}}},
        // A wider area keeps all three on one shelf.
        {{30, 8}, true, {{0, 0, 10, 8}, {10, 0, 20, 8}, {20, 0, 30, 4}}},
        // Narrower than an item: nothing fits.
        {{9, 100}, false, {{-5, -4, 5, 4}, {-5, -4, 5, 4}, {-5, -2, 5, 2}}},
    };
    for (const Case& c : cases) {
        packer_shelf packer(c.area);
        packer.add(3, {10, 4});
        packer.add(1, {10, 8});
        packer.add(2, {10, 8});
        EXPECT_EQ(packer.pack(), c.fits) << c.area.x << " x " << c.area.y;
        for (std::uint32_t key = 1; key <= 3; ++key) {
            const Placed got = placed(packer, key);
            const Placed& want = c.expected[key - 1];
            EXPECT_EQ(got.x0, want.x0) << "key " << key;
            EXPECT_EQ(got.y0, want.y0) << "key " << key;
            EXPECT_EQ(got.x1, want.x1) << "key " << key;
            EXPECT_EQ(got.y1, want.y1) << "key " << key;
        }
    }
}

TEST(packer_shelf, AddReplacesAndPackStartsAnew) {
    packer_shelf packer({16, 16});
    packer.add(7, {20, 4});
    packer.add(7, {6, 5});
    EXPECT_TRUE(packer.contains(7));
    EXPECT_FALSE(packer.contains(8));
    EXPECT_EQ(packer.get(8), nullptr);
    // An odd size centred on the origin keeps its exact size.
    EXPECT_EQ(packer.get(7)->rect.size, Vector2<int>(6, 5));
    ASSERT_TRUE(packer.pack());
    packer.add(9, {16, 11});
    packer.setSize({16, 15});
    EXPECT_FALSE(packer.pack());
    packer.setSize({16, 16});
    ASSERT_TRUE(packer.pack());
    const Placed tall = placed(packer, 9);
    const Placed small = placed(packer, 7);
    EXPECT_EQ(tall.x0, 0);
    EXPECT_EQ(tall.y0, 0);
    EXPECT_EQ(small.x0, 0);
    EXPECT_EQ(small.y0, 11);
}

// Against a plain model of the rule over random items: every placed rectangle has its item's size,
// lies inside the area, overlaps no other, and sits where the shelves put it.
TEST(packer_shelf, RandomItemsMatchTheShelfRule) {
    std::mt19937 random(66);
    for (int round = 0; round < 50; ++round) {
        const int width = 20 + static_cast<int>(random() % 80);
        const int height = 20 + static_cast<int>(random() % 80);
        packer_shelf packer({width, height});
        std::vector<std::pair<std::uint32_t, Vector2<int>>> items;
        const int count = 1 + static_cast<int>(random() % 30);
        for (int i = 0; i < count; ++i) {
            const Vector2<int> size(1 + static_cast<int>(random() % 15), 1 + static_cast<int>(random() % 15));
            items.emplace_back(static_cast<std::uint32_t>(i * 3 + 1), size);
            packer.add(items.back().first, size);
        }
        // The model: tallest first, equal heights by key.
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return a.second.y > b.second.y; });
        int x = 0;
        int y = 0;
        int bottom = items.front().second.y;
        bool fits = true;
        std::vector<Placed> expected;
        for (const auto& [key, size] : items) {
            if (width - x < size.x) {
                y = bottom;
                x = 0;
                bottom += size.y;
            }
            if (width - x < size.x || height - y < size.y) {
                fits = false;
                break;
            }
            expected.push_back({x, y, x + size.x, y + size.y});
            x += size.x;
        }
        ASSERT_EQ(packer.pack(), fits) << "round " << round;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Placed got = placed(packer, items[i].first);
            EXPECT_EQ(got.x0, expected[i].x0);
            EXPECT_EQ(got.y0, expected[i].y0);
            EXPECT_EQ(got.x1, expected[i].x1);
            EXPECT_EQ(got.y1, expected[i].y1);
            EXPECT_LE(got.x1, width);
            EXPECT_LE(got.y1, height);
            for (std::size_t j = 0; j < i; ++j) {
                const Placed other = placed(packer, items[j].first);
                const bool apart =
                    got.x1 <= other.x0 || other.x1 <= got.x0 || got.y1 <= other.y0 || other.y1 <= got.y0;
                EXPECT_TRUE(apart) << "round " << round;
            }
        }
    }
}

}  // namespace
