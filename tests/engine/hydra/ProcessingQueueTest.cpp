#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/ProcessingQueue.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {
namespace {

using engine::hydra::Component;
using engine::hydra::ProcessingQueue;

class ProcessingQueueTest : public HydraTest {
protected:
    // Components with ids, named by their position.
    void SetUp() override {
        HydraTest::SetUp();
        for (int i = 0; i < 5; ++i) {
            components.push_back(add(make(), std::to_string(i)));
        }
    }

    std::string take(std::uint32_t frame) {
        std::vector<Component*> due;
        queue.takeDue(frame, due);
        std::string names;
        for (Component* c : due) {
            names += static_cast<Listener*>(c)->name;
        }
        return names;
    }

    ProcessingQueue queue;
    std::vector<Listener*> components;
};

TEST_F(ProcessingQueueTest, DueRequestsComeOutByFrameThenInTheOrderTheyWereMade) {
    queue.request(components[3], 7);
    queue.request(components[1], 5);
    queue.request(components[4], 5);
    queue.request(components[0], 9);
    queue.request(components[2], 5);
    EXPECT_EQ(queue.size(), 5U);
    EXPECT_EQ(take(4), "");
    EXPECT_EQ(take(7), "1423") << "frames 5 and 7, each in the order of the requests";
    EXPECT_EQ(queue.size(), 1U);
    EXPECT_EQ(queue.dueFrameOf(components[0]), 9U);
    EXPECT_EQ(queue.dueFrameOf(components[1]), std::nullopt);
    EXPECT_EQ(take(100), "0");
}

TEST_F(ProcessingQueueTest, AComponentHasOneRequestAndAReplacedOneCountsAsNew) {
    queue.request(components[0], 5);
    queue.request(components[1], 5);
    queue.request(components[2], 5);
    queue.request(components[3], 5);
    queue.request(components[0], 5);  // the same frame again: keeps its place
    queue.request(components[1], 6);
    queue.request(components[1], 5);  // moved there and back: made anew, after the others
    EXPECT_EQ(queue.size(), 4U);
    queue.cancel(components[2]);
    queue.cancel(components[2]);
    queue.cancel(components[4]);  // never queued
    EXPECT_EQ(take(5), "031");
    EXPECT_EQ(queue.size(), 0U);

    // Taken nodes come back for later requests.
    for (int round = 0; round < 3; ++round) {
        for (Listener* c : components) {
            queue.request(c, 10 + static_cast<std::uint32_t>(round));
        }
        EXPECT_EQ(take(10 + static_cast<std::uint32_t>(round)), "01234");
    }
    queue.request(components[0], 1);
    queue.clear();
    EXPECT_EQ(queue.size(), 0U);
    EXPECT_EQ(take(1000), "");
}

}  // namespace
}  // namespace kr::test
