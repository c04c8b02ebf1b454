#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/KRDelegateSet.h"

namespace {

struct Listener {
    std::string name;
    std::vector<std::string>* log;
    std::function<void()> onCall;
    void call() {
        log->push_back(name);
        if (onCall) {
            onCall();
        }
    }
};

// Changes during a firing take effect when the outermost firing ends: a listener removed by an
// earlier one is not called, one added is called from the next firing on, removing a pending
// addition cancels it, and removeAll keeps what was added meanwhile.
TEST(KRDelegateSet, ChangesWhileFiringApplyAfterTheOutermostFiring) {
    std::vector<std::string> log;
    shell::KRDelegateSet<Listener> set;
    Listener a{"a", &log, {}};
    Listener b{"b", &log, {}};
    Listener c{"c", &log, {}};
    Listener d{"d", &log, {}};
    set.addDelegate(&a);
    set.addDelegate(&a);
    set.addDelegate(&b);
    EXPECT_EQ(set.count(), 2);
    a.onCall = [&] {
        set.removeDelegate(&b);
        set.addDelegate(&c);
        set.addDelegate(&d);
        set.removeDelegate(&d);
        set.fire([](Listener& l) { l.log->push_back("nested:" + l.name); });
    };
    set.fire([](Listener& l) { l.call(); });
    EXPECT_EQ(log, (std::vector<std::string>{"a", "nested:a"}));
    EXPECT_EQ(set.count(), 2);
    EXPECT_TRUE(set.contains(&c));
    EXPECT_FALSE(set.contains(&d));

    log.clear();
    a.onCall = [&] {
        set.removeAllDelegates();
        set.addDelegate(&d);
    };
    set.fire([](Listener& l) { l.call(); });
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
    EXPECT_EQ(set.count(), 1);
    EXPECT_TRUE(set.contains(&d));
    {
        const shell::ScopedDelegate<Listener> scoped(set, &a);
        EXPECT_EQ(set.count(), 2);
    }
    EXPECT_FALSE(set.contains(&a));
}

}  // namespace
