#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/LifeTracked.h"
#include "krlb/Krlb.h"
#include "tests/krlb/ScriptFixture.h"
#include "tests/krlb/hostile/HostileValues.h"

namespace {

// A tracked class whose objects a script can end (drop()), bound soundly.
struct Lamp : engine::LifeTracked {
    int level = 1;
    bool gone = false;
    [[nodiscard]] int brightness() const { return level; }
    void pairWith(Lamp& other) { level = other.level; }
    void setLevel(int l) { level = l; }
};

// Lamps live in a list that scripts can empty.
std::vector<std::unique_ptr<Lamp>> g_lamps;
Lamp* newLamp() {
    g_lamps.push_back(std::make_unique<Lamp>());
    return g_lamps.back().get();
}
void dropLamps() {
    g_lamps.clear();
}

// Wrong: reads its argument as a Lamp without the class test, as it declares it takes one.
int careless(lua_State* L) {
    auto* const lamp = static_cast<Lamp*>(lua_touserdata(L, 2));
    lua_pushboolean(L, lamp != nullptr ? 1 : 0);
    return 1;
}
// Wrong: a self that is no object is taken as none.
int carelessSelf(lua_State* /*L*/) {
    return 0;
}

class HostileValuesTest : public kr::test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        const krlb::Scope root(krlb::globals(L));
        krlb::defineClass<Lamp>(root, "Lamp")
            .method<&Lamp::brightness>("brightness")
            .method<&Lamp::pairWith>("pairWith")
            .property<&Lamp::brightness, &Lamp::setLevel>("level");
        root.defStatic("newLamp", krlb::wrap<&newLamp>);
        root.defStatic("dropLamps", krlb::wrap<&dropLamps>);
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        g_lamps.clear();
    }

    const std::vector<kr::test::HostileClass> lamps = {
        {"Lamp", "function() return newLamp() end", "function() dropLamps() end"}};
};

TEST_F(HostileValuesTest, ASoundBindingPassesAndEveryMemberIsCalled) {
    const kr::test::HostileReport report = kr::test::runHostileTable(L, lamps);
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    // brightness, pairWith, the getter and setter of level, and the entries every class has.
    EXPECT_GE(report.members, 4 + 5);
    EXPECT_GT(report.mustRaise, 100);
    EXPECT_GT(report.calls, report.mustRaise);
}

// A member that reads an argument its signature says is a Lamp without testing it, and one that
// takes any self: the table names both.
TEST_F(HostileValuesTest, AMemberThatTakesWhatItMustRefuseIsNamed) {
    static const bool declared = krlb::declareSignature<Lamp&, Lamp&>(krlb::guard<&careless>);
    (void)declared;
    lua_getglobal(L, "Lamp");
    lua_getmetatable(L, -1);
    lua_pop(L, 2);
    ASSERT_TRUE(luaL_newmetatable(L, "Lamp") == 0);  // the class metatable
    krlb::pushFunction(L, krlb::guard<&careless>, "Lamp::careless");
    lua_setfield(L, -2, "careless");
    lua_pushcfunction(L, &carelessSelf);
    lua_setfield(L, -2, "carelessSelf");
    lua_pop(L, 1);
    const kr::test::HostileReport report = kr::test::runHostileTable(L, lamps);
    bool carelessNamed = false;
    bool selfNamed = false;
    for (const std::string& failure : report.failures) {
        carelessNamed = carelessNamed || failure.rfind("Lamp:careless(Lamp, ", 0) == 0;
        selfNamed = selfNamed || failure.rfind("Lamp:carelessSelf(", 0) == 0;
        EXPECT_TRUE(failure.find("careless") != std::string::npos) << failure;
    }
    EXPECT_TRUE(carelessNamed);
    EXPECT_TRUE(selfNamed);
    EXPECT_EQ(report.unsigned_members.size(), 6U) << "carelessSelf and the five entries every class has";
}

TEST_F(HostileValuesTest, AMakerThatFailsIsReported) {
    const kr::test::HostileReport report =
        kr::test::runHostileTable(L, {{"Lamp", "function() error('no lamp') end", ""}});
    ASSERT_FALSE(report.failures.empty());
    EXPECT_EQ(report.failures[0], "Lamp: the maker makes nothing");
}

}  // namespace
