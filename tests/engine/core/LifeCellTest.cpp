#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/LifeCell.h"

namespace kr::test {
namespace {

using engine::LifeCell;

std::vector<LifeCell*> makeCells(std::size_t count) {
    std::vector<LifeCell*> cells(count);
    std::generate(cells.begin(), cells.end(), &LifeCell::create);
    return cells;
}

// Holders index arrays by the numbers: no two live cells share one, none is 0, a cell keeps its
// own, and the numbers of cells that went are the next ones handed out.
TEST(LifeCellTest, IndicesAreUniqueAmongLiveCellsAndComeBackWhenCellsGo) {
    std::vector<LifeCell*> cells = makeCells(64);
    std::set<std::uint32_t> taken;
    for (LifeCell* cell : cells) {
        const std::uint32_t index = cell->index();
        EXPECT_NE(index, 0U);
        EXPECT_EQ(cell->index(), index) << "asked again";
        EXPECT_TRUE(taken.insert(index).second) << index << " handed out twice";
    }
    std::set<std::uint32_t> freed;
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        freed.insert(cells[i]->index());
        cells[i]->release();
        cells[i] = nullptr;
    }
    std::vector<LifeCell*> fresh = makeCells(freed.size());
    std::set<std::uint32_t> reused;
    for (LifeCell* cell : fresh) {
        reused.insert(cell->index());
    }
    EXPECT_EQ(reused, freed) << "the numbers stay as few as the cells that have one";
    for (LifeCell* cell : cells) {
        if (cell != nullptr) {
            EXPECT_EQ(reused.count(cell->index()), 0U);
            cell->release();
        }
    }
    for (LifeCell* cell : fresh) {
        cell->release();
    }
}

// A cell lives as long as its last holder and tells each one the same.
TEST(LifeCellTest, TheLastReferenceFreesTheCellAndEveryHolderSeesTheEnd) {
    LifeCell* cell = LifeCell::create();
    cell->retain();
    EXPECT_TRUE(cell->alive());
    cell->end();
    cell->release();
    EXPECT_FALSE(cell->alive()) << "the remaining holder still reads it";
    cell->release();
}

}  // namespace
}  // namespace kr::test
