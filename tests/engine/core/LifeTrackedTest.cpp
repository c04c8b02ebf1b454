#include <memory>

#include <gtest/gtest.h>

#include "engine/core/LifeTracked.h"
#include "engine/core/Watched.h"

namespace kr::test {
namespace {

// An object whose life ends before its memory goes, as a component's ends at its removal.
class Retired : public engine::LifeTracked {
public:
    void retire() { endLife(); }
};

TEST(LifeTrackedTest, HoldersReadTheObjectAsGoneOnceItsLifeEnds) {
    struct Case {
        const char* name;
        bool askedBefore;  // a holder existed before the life ended
        bool endEarly;     // the life ends ahead of the destructor
    };
    for (const Case c :
         {Case{"destroyed, watched before", true, false}, Case{"retired, watched before", true, true},
          Case{"retired, watched after", false, true}}) {
        SCOPED_TRACE(c.name);
        auto object = std::make_unique<Retired>();
        engine::Watched<Retired> before(c.askedBefore ? object.get() : nullptr);
        if (c.endEarly) {
            object->retire();
            object->retire();
            // A holder made now, while the memory is still there, must not read the object as alive.
            const engine::Watched<Retired> after(object.get());
            EXPECT_EQ(after.get(), nullptr);
            EXPECT_EQ(after.address(), object.get());
            EXPECT_FALSE(object->lifeCell().alive());
        }
        if (c.askedBefore) {
            EXPECT_EQ(before.get() == nullptr, c.endEarly);
        }
        object.reset();
        EXPECT_EQ(before.get(), nullptr);
    }
}

// A copy is another object: its life is its own, and assignment leaves each one's life alone.
TEST(LifeTrackedTest, CopiesHaveLivesOfTheirOwn) {
    auto original = std::make_unique<Retired>();
    const engine::Watched<Retired> watched(original.get());
    auto copy = std::make_unique<Retired>(*original);
    const engine::Watched<Retired> watchedCopy(copy.get());
    EXPECT_NE(&copy->lifeCell(), &original->lifeCell());
    *copy = *original;
    original->retire();
    EXPECT_EQ(watched.get(), nullptr);
    EXPECT_EQ(watchedCopy.get(), copy.get());
}

}  // namespace
}  // namespace kr::test
