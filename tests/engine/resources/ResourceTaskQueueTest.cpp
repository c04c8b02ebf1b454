/*
 * Checks the order in which a task queue runs what is posted to it, above all when a running task
 * posts more tasks or flushes the queue itself. Each task appends a number to ran, so the vector
 * is the record of the order.
 */
#include <vector>

#include <gtest/gtest.h>

#include "engine/resources/ResourceTaskQueue.h"

namespace {

TEST(ResourceTaskQueue, TasksPostedDuringAFlushRunInThatFlushAfterTheOthers) {
    engine::ResourceTaskQueue queue;
    std::vector<int> ran;
    queue.runOrQueue([&] {
        ran.push_back(1);
        // Enough posts to move the queue's storage while this task runs.
        for (int i = 0; i < 64; ++i) {
            // Only the last of the 64 posts records itself. Its 4 comes after 2 and 3, as new
            // tasks go behind those already queued.
            queue.runOrQueue([&ran, i] {
                if (i == 63) {
                    ran.push_back(4);
                }
            });
        }
    });
    queue.runOrQueue([&] {
        ran.push_back(2);
        queue.runOrQueue([&] { ran.push_back(5); });
    });
    queue.runOrQueue([&] { ran.push_back(3); });
    queue.runOrQueue(nullptr);
    // The null task was not queued, so three remain.
    EXPECT_EQ(queue.pendingTasks(), 3U);
    queue.flush();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(queue.pendingTasks(), 0U);
}

TEST(ResourceTaskQueue, AFlushInsideATaskRunsTheRestOnce) {
    engine::ResourceTaskQueue queue;
    std::vector<int> ran;
    queue.runOrQueue([&] {
        ran.push_back(1);
        // Task 2 runs inside this inner flush, and the outer flush must not run it again.
        queue.flush();
    });
    queue.runOrQueue([&] { ran.push_back(2); });
    queue.flush();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(queue.pendingTasks(), 0U);
}

TEST(ResourceTaskQueue, RunsAtOnceWhenToldAndDiscardsWithoutRunning) {
    engine::ResourceTaskQueue queue;
    std::vector<int> ran;
    queue.runOrQueue([&] { ran.push_back(1); });
    // Switching the mode does not run what is already queued: task 1 waits until discard drops it.
    queue.setRunImmediately(true);
    queue.runOrQueue([&] { ran.push_back(2); });
    EXPECT_EQ(ran, (std::vector<int>{2}));
    queue.discard();
    queue.flush();
    EXPECT_EQ(ran, (std::vector<int>{2}));
}

}  // namespace
