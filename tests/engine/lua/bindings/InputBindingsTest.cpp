#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scene/input/FrameEvent.h"
#include "engine/scene/input/InputEventSet.h"
#include "engine/scene/input/TouchEvent.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"
#include "tests/krlb/hostile/HostileValues.h"

namespace kr::test {
namespace {

using engine::input::TouchEvent;

// Three touches and a frame event in one set, `events` (non-const) and `cevents` (the same set,
// const), as the handlers hand them out.
class InputBindingsTest : public BindingsTest {
protected:
    void SetUp() override {
        BindingsTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            auto touch = std::make_unique<TouchEvent>();
            touch->setTaps(i + 1);
            touch->setType(i);
            touch->setLocation({0.25F * static_cast<float>(i), 0.5F});
            touch->setLastLocation({0.125F, 0.375F});
            m_touches.push_back(std::move(touch));
        }
        m_frame = std::make_unique<engine::input::FrameEvent>();
        // Inserted out of id order: the set sorts them.
        for (const int i : {2, 0, 1}) {
            m_set.insert(m_touches[static_cast<std::size_t>(i)].get());
        }
        m_set.insert(m_frame.get());
        krlb::push(L, &m_set);
        lua_setglobal(L, "events");
        krlb::push(L, static_cast<const engine::input::InputEventSet*>(&m_set));
        lua_setglobal(L, "cevents");
    }
    void TearDown() override {
        ASSERT_EQ(run("events = nil cevents = nil"), "");
        BindingsTest::TearDown();
    }

    std::string id(std::size_t touch) const { return std::to_string(m_touches[touch]->getId()); }

    std::vector<std::unique_ptr<TouchEvent>> m_touches;
    std::unique_ptr<engine::input::FrameEvent> m_frame;
    engine::input::InputEventSet m_set;
};

TEST_F(InputBindingsTest, SetsYieldTheirEventsInIdOrderUnderTheirClasses) {
    const std::string walk =
        "local out = {} for e in %s:all() do out[#out + 1] = (TouchEvent.fast_cast(e) and 'T' or 'F') .. "
        "e.id end "
        "return table.concat(out, ' ')";
    const std::string expected =
        "T" + id(0) + " T" + id(1) + " T" + id(2) + " F" + std::to_string(m_frame->getId());
    for (const char* set : {"events", "cevents"}) {
        std::string code = walk;
        code.replace(code.find("%s"), 2, set);
        EXPECT_EQ(eval(code), expected) << set;
    }
    expectResults({
        {"return events:size() .. tostring(events:empty())", "4false"},
        // Erasing the event just yielded leaves the walk intact.
        {"local n = 0 for e in events:all() do n = n + 1 if e.id % 2 == 0 then events:erase(e) end end "
         "return n",
         "4"},
    });
    EXPECT_EQ(eval("return events:size()"), std::to_string(m_set.size()));
    // An event deleted while a walk is under way is skipped, never read.
    ASSERT_EQ(run("walk = events:all() first = walk()"), "");
    m_set.clear();
    m_touches[1].reset();
    m_touches[2].reset();
    m_frame.reset();
    EXPECT_EQ(eval("local n = 0 for e in walk do n = n + 1 end return n"), "0");
    expectResults({{"return events:size() .. tostring(events:empty())", "0true"},
                   {"local n = 0 for e in events:all() do n = n + 1 end return n", "0"}});
    EXPECT_NE(run("events.erase(cevents, first)"), "");  // a const set cannot be changed
}

TEST_F(InputBindingsTest, EventMembersReadAsTheyAreAndRefuseWrites) {
    const std::string touch = "local t for e in events:all() do if e.id == " + id(2) + " then t = e end end ";
    expectResults({
        {touch + "return tostring(t)", "TouchEvent{ id=" + id(2) + ", tapcount=3, type=2 }"},
        {touch + "return t.type .. ' ' .. t.taps .. ' ' .. t.location.x .. ' ' .. t.last_location.y",
         "2 3 0.5 0.375"},
        {touch + "return tostring(InputEvent.fast_cast(t) ~= nil) .. ' ' .. t.duration", "true 0"},
        {touch + "local a = t.location a.x = 9 return t.location.x .. tostring(rawequal(a, t.location))",
         "0.5false"},
        {touch + "t.lua = {n = 4} return t.lua.n", "4"},
        {"return TouchEvent.TouchStart .. TouchEvent.Touching .. TouchEvent.TouchEnd .. "
         "TouchEvent.TouchCancelled "
         ".. TouchEvent.TouchUnknown",
         "01234"},
    });
    EXPECT_EQ(m_touches[2]->getLua().state() != nullptr, true);
    EXPECT_NE(run(touch + "t.type = 1").find("non-writable property"), std::string::npos);
    EXPECT_NE(run(touch + "t.taps = 1").find("non-writable property"), std::string::npos);
    ASSERT_EQ(run("for e in events:all() do e.lua = nil end"), "");
}

TEST_F(InputBindingsTest, EveryMemberRefusesHostileValuesAndNoneCrashes) {
    const auto pick = [](const std::string& test) {
        return "function() for e in events:all() do if " + test + " then return e end end end";
    };
    const HostileReport report =
        runHostileTable(L, {{"InputEvent", pick("true"), ""},
                            {"FrameEvent", pick("FrameEvent.fast_cast(e)"), ""},
                            {"NormalizedScreenLocationEvent", pick("TouchEvent.fast_cast(e)"), ""},
                            {"TouchEvent", pick("TouchEvent.fast_cast(e)"), ""},
                            {"InputEventSet", "function() return events end", ""}});
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    EXPECT_GE(report.members, 15);
    EXPECT_GT(report.mustRaise, 0);
}

}  // namespace
}  // namespace kr::test
