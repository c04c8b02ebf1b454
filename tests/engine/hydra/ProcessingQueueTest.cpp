#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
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
    EXPECT_EQ(queue.dueFrameOf(components[0]), std::nullopt) << "taken";
    queue.request(components[0], 5);  // the frame just taken, asked for again: a request anew
    EXPECT_EQ(queue.dueFrameOf(components[0]), 5U);
    EXPECT_EQ(take(5), "0");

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

// What the queue must give, kept the plainest way: one entry per component with the order in which
// its request was made; a take sorts what is due by frame, then by that order.
class ReferenceQueue {
public:
    void request(Component* c, std::uint32_t due) {
        const auto found = find(c);
        if (found != m_entries.end()) {
            if (found->due == due) {
                return;
            }
            m_entries.erase(found);
        }
        m_entries.push_back({c, due, m_made++});
    }
    void cancel(const Component* c) {
        const auto found = find(c);
        if (found != m_entries.end()) {
            m_entries.erase(found);
        }
    }
    std::vector<Component*> take(std::uint32_t frame) {
        std::vector<Entry> due;
        std::vector<Entry> rest;
        for (const Entry& e : m_entries) {
            (e.due <= frame ? due : rest).push_back(e);
        }
        std::sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.made < b.made;
        });
        m_entries = rest;
        std::vector<Component*> out;
        for (const Entry& e : due) {
            out.push_back(e.component);
        }
        return out;
    }
    [[nodiscard]] std::optional<std::uint32_t> dueFrameOf(const Component* c) const {
        const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                        [c](const Entry& e) { return e.component->id() == c->id(); });
        return found == m_entries.end() ? std::nullopt : std::optional<std::uint32_t>(found->due);
    }
    [[nodiscard]] std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        Component* component;
        std::uint32_t due;
        std::uint64_t made;
    };
    std::vector<Entry>::iterator find(const Component* c) {
        return std::find_if(m_entries.begin(), m_entries.end(),
                            [c](const Entry& e) { return e.component->id() == c->id(); });
    }
    std::vector<Entry> m_entries;
    std::uint64_t m_made = 0;
};

// Random schedules against the reference: requests near and far ahead (beyond the queue's buckets),
// behind the last frame taken and for the last frame there is, moves, repeats and cancels, and takes
// that step, stay, jump far ahead and go back.
TEST_F(ProcessingQueueTest, RandomSchedulesComeOutInTheReferenceOrder) {
    struct Schedule {
        unsigned seed;
        int components;
        int rounds;
        std::uint32_t reach;  // how far ahead a request may lie
        int farPercent;       // requests beyond the buckets
        int behindPercent;    // requests for frames already taken
        int cancelPercent;
        int jumpPercent;  // takes that skip far ahead
    };
    constexpr std::uint32_t kBeyond = ProcessingQueue::kBuckets * 3;
    const std::vector<Schedule> schedules = {
        {1, 5, 400, 4, 0, 0, 5, 0},      // a few components, all within the next frames
        {2, 40, 600, 40, 10, 5, 10, 2},  // the world's pattern, with some of everything
        {3, 40, 600, kBeyond, 50, 10, 20, 5},
        {4, 300, 300, 30, 30, 5, 30, 1},  // many moves and cancels ahead: dead entries swept
        {5, 300, 300, kBeyond, 80, 0, 40, 10},
        {6, 20, 800, 2, 5, 30, 5, 20},  // mostly behind and jumping
        {7, 400, 80, 3, 0, 0, 40, 0},   // crowded frames: buckets of several chunks, swept
    };
    for (const Schedule& s : schedules) {
        SCOPED_TRACE(testing::Message() << "seed " << s.seed);
        std::mt19937 random(s.seed);
        const auto percent = [&random](int p) {
            return std::uniform_int_distribution<int>(0, 99)(random) < p;
        };
        const auto below = [&random](std::uint32_t n) {
            return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
        };
        std::vector<Component*> pool(components.begin(), components.end());
        while (static_cast<int>(pool.size()) < s.components) {
            pool.push_back(add(make()));
        }
        ProcessingQueue tested;
        ReferenceQueue reference;
        std::uint32_t frame = 0;
        for (int round = 0; round < s.rounds; ++round) {
            const int operations = static_cast<int>(below(static_cast<std::uint32_t>(s.components)));
            for (int i = 0; i < operations; ++i) {
                Component* const c = pool[below(static_cast<std::uint32_t>(pool.size()))];
                if (percent(s.cancelPercent)) {
                    tested.cancel(c);
                    reference.cancel(c);
                    continue;
                }
                std::uint32_t due = frame + below(s.reach + 1);
                if (percent(s.farPercent)) {
                    due = frame + ProcessingQueue::kBuckets - 2 + below(kBeyond);
                } else if (percent(s.behindPercent)) {
                    due = frame - std::min(frame, below(8));
                } else if (percent(1)) {
                    due = std::numeric_limits<std::uint32_t>::max();
                }
                tested.request(c, due);
                reference.request(c, due);
            }
            if (percent(s.jumpPercent)) {
                frame += ProcessingQueue::kBuckets + below(kBeyond);
            } else if (percent(3)) {
                frame -= std::min(frame, below(4));  // an earlier frame than the last one taken
            } else {
                frame += below(3);
            }
            std::vector<Component*> taken;
            tested.takeDue(frame, taken);
            ASSERT_EQ(taken, reference.take(frame)) << "round " << round << ", frame " << frame;
            ASSERT_EQ(tested.size(), reference.size());
            for (Component* const c : pool) {
                ASSERT_EQ(tested.dueFrameOf(c), reference.dueFrameOf(c));
            }
        }
        std::vector<Component*> rest;
        tested.takeDue(std::numeric_limits<std::uint32_t>::max(), rest);
        EXPECT_EQ(rest, reference.take(std::numeric_limits<std::uint32_t>::max()));
        EXPECT_EQ(tested.size(), 0U);
    }
}

}  // namespace
}  // namespace kr::test
