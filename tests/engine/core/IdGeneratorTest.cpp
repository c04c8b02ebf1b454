#include <gtest/gtest.h>

#include "engine/core/IdGenerator.h"

namespace {

TEST(IdGenerator, CountsFromOneAndEachCounterOnItsOwn) {
    engine::IdGenerator actors;
    engine::IdGenerator events;
    EXPECT_EQ(actors.next(), 1);
    EXPECT_EQ(actors.next(), 2);
    EXPECT_EQ(events.next(), 1);
    EXPECT_EQ(actors.next(), 3);
    EXPECT_EQ(events.next(), 2);
}

}  // namespace
