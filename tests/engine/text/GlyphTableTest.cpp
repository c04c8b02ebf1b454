#include <map>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/text/GlyphTable.h"

namespace {

using engine::GlyphInfo;
using engine::GlyphTable;

GlyphInfo record(std::uint32_t codePoint, float width) {
    GlyphInfo info;
    info.code_point = codePoint;
    info.cell_size = {width, 1.0F};
    return info;
}

// Against std::map over random insertions, lookups and replacements.
TEST(GlyphTable, BehavesAsAnOrderedMap) {
    std::mt19937 random(66);
    GlyphTable table;
    std::map<std::uint32_t, GlyphInfo> model;
    for (int i = 0; i < 2000; ++i) {
        const std::uint32_t c = random() % 300;
        switch (random() % 3) {
            case 0:
                EXPECT_EQ(table.emplace(c, record(c, static_cast<float>(i))),
                          model.emplace(c, record(c, static_cast<float>(i))).second);
                break;
            case 1:
                table[c] = record(c, static_cast<float>(-i));
                model[c] = record(c, static_cast<float>(-i));
                break;
            default:
                EXPECT_EQ(table.contains(c), model.contains(c));
                if (model.contains(c)) {
                    EXPECT_EQ(table.at(c).cell_size, model.at(c).cell_size);
                } else {
                    EXPECT_EQ(table.find(c), table.end());
                    EXPECT_THROW((void)table.at(c), std::out_of_range);
                }
        }
    }
    ASSERT_EQ(table.size(), model.size());
    auto expected = model.begin();
    for (const auto& [c, info] : table) {
        EXPECT_EQ(c, expected->first);
        EXPECT_EQ(info.cell_size, expected->second.cell_size);
        ++expected;
    }
    table.clear();
    EXPECT_TRUE(table.empty());
}

}  // namespace
