// The first casts of a process, asked from many threads at once: each CTest test runs in a process
// of its own, so nothing has numbered the class tree when the threads start.

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/casting/ClassInfo.h"

namespace {

class Shape : public engine::class_base {
    KR_CLASS(Shape, engine::class_base)
};
class Circle : public Shape {
    KR_CLASS(Circle, Shape)
};
class Square : public Shape {
    KR_CLASS(Square, Shape)
};
class Stranger : public engine::class_base {
    KR_CLASS(Stranger, engine::class_base)
};

}  // namespace

KR_CLASS_IMPL(Shape, engine::class_base, "test::threads::Shape")
KR_CLASS_IMPL(Circle, Shape, "test::threads::Circle")
KR_CLASS_IMPL(Square, Shape, "test::threads::Square")
KR_CLASS_IMPL(Stranger, engine::class_base, "test::threads::Stranger")

namespace {

TEST(ClassInfoThreads, FirstCastsFromManyThreadsAllAnswerRightly) {
    ASSERT_FALSE(engine::casting::detail::g_tree_numbered.load()) << "numbered before the test ran";
    constexpr int kThreads = 8;
    const Circle circle;
    const Square square;
    const Stranger stranger;
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
                std::this_thread::yield();
            }
            // Half the threads ask the registry first, the others a cast: either may number the tree.
            const auto& registry = engine::casting::class_registry::instance;
            if (t % 2 == 0 && registry().findByName("test::threads::Circle") != &Circle::staticClassInfo()) {
                wrong.fetch_add(1);
            }
            const std::array<bool, 6> answers = {
                Circle::fast_cast(&square) == nullptr,   Shape::fast_cast(&circle) == &circle,
                Shape::fast_cast(&stranger) == nullptr,  Square::exact_cast(&square) == &square,
                Stranger::fast_cast(&circle) == nullptr, Shape::exact_cast(&circle) == nullptr,
            };
            for (const bool right : answers) {
                if (!right) {
                    wrong.fetch_add(1);
                }
            }
            if (registry().findByName("test::threads::Square") != &Square::staticClassInfo()) {
                wrong.fetch_add(1);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(engine::casting::detail::g_tree_numbered.load());
}

}  // namespace
