#include <gtest/gtest.h>

#include "engine/renderer/RenderBatch.h"

namespace {

using engine::renderer::RenderBatch;

TEST(RenderBatch, DrawsBelongToTheLastPassAndResetKeepsTheCapacity) {
    RenderBatch batch;
    batch.addDraw({});  // before any pass: nowhere to go
    EXPECT_TRUE(batch.empty());
    batch.beginPass({});
    batch.addDraw({});
    batch.beginPass({});
    RenderBatch::Draw draw;
    draw.pass = 99;  // set by the batch
    batch.addDraw(draw);
    ASSERT_EQ(batch.draws().size(), 2U);
    EXPECT_EQ(batch.draws()[0].pass, 0U);
    EXPECT_EQ(batch.draws()[1].pass, 1U);
    const std::size_t capacity = batch.draws().capacity();
    batch.reset();
    EXPECT_TRUE(batch.empty());
    EXPECT_TRUE(batch.passes().empty());
    EXPECT_EQ(batch.draws().capacity(), capacity);
    EXPECT_EQ(batch.resetCount(), 1U);
}

}  // namespace
