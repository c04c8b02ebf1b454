// The tasks that call scripts: LuaTask and LuaAlphaTask.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/hydra/LuaAlphaTask.h"
#include "engine/hydra/LuaTask.h"
#include "engine/hydra/TaskComponent.h"
#include "krlb/ClassBinder.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {
namespace {

using engine::hydra::GameObjectHandle;

// Gives each test an object with a TaskComponent and a global Lua table named calls, in which
// scripts note how they were called.
class LuaTaskTest : public ScriptedWorldTest {
protected:
    void SetUp() override {
        ScriptedWorldTest::SetUp();
        // Scripts receive the object as a handle and ask it for its serial, so the method is bound
        // here. This has to follow the base SetUp, as it needs the Lua state L.
        krlb::defineClass<GameObjectHandle>(krlb::Scope(krlb::globals(L)), "GameObjectHandle")
            .method<&GameObjectHandle::serial>("serial");
        object = make("scripted");
        tasks = object->addComponent<engine::hydra::TaskComponent>();
        ASSERT_NE(tasks, nullptr);
        ASSERT_EQ(run("calls = {}"), "");
    }

    // Compiles Lua source into a callable by assigning it to the global f and taking it from the
    // stack. The result must hold its own reference, since the next call overwrites f while tasks
    // still keep the earlier functions.
    krlb::Function function(const std::string& code) {
        EXPECT_EQ(run("f = " + code), "");
        lua_getglobal(L, "f");
        krlb::Function f = krlb::Function::fromStack(L, -1);
        lua_pop(L, 1);
        return f;
    }

    std::string calls() { return eval("return table.concat(calls, ' ')"); }

    engine::hydra::GameObject* object = nullptr;
    engine::hydra::TaskComponent* tasks = nullptr;
};

// Notes each call as "<argument count>,<object serial>[,<number>]".
constexpr const char* kRecord = R"(function(handle, x)
    local text = tostring(select('#', handle, x) - (x == nil and 1 or 0)) .. ',' .. handle:serial()
    if x ~= nil then text = text .. ',' .. string.format('%.4f', x) end
    calls[#calls + 1] = text
end)";

TEST_F(LuaTaskTest, ALuaTaskCallsItsFunctionWithTheObjectWhenItsTimeIsUp) {
    tasks->add(std::make_unique<engine::hydra::LuaTask>(0.05F, function(kRecord)));
    tasks->add(std::make_unique<engine::hydra::LuaTask>(0.0F, function("function() error('boom') end")));
    tasks->add(std::make_unique<engine::hydra::LuaTask>(0.0F, function(kRecord)));
    // A step is 1/30 second, so after one step 0.033 of the 0.05 seconds have passed and nothing
    // may have been called.
    steps(1);
    EXPECT_EQ(calls(), "");
    // At 0.067 seconds the first task is due, and the two tasks of no duration behind it finish in
    // the same step.
    steps(1);
    const std::string serial = std::to_string(object->getSerial());
    // The leading 1 means that no second argument came: the recorder always counts two and takes
    // one off when x is nil.
    EXPECT_EQ(calls(), "1," + serial + " 1," + serial) << "an error does not stop the sequence";
    ASSERT_EQ(s_scriptErrors.size(), 1U);
    EXPECT_NE(s_scriptErrors[0].find("boom"), std::string::npos);
}

TEST_F(LuaTaskTest, ALuaAlphaTaskReportsItsProgressOnEveryUpdate) {
    tasks->add(std::make_unique<engine::hydra::LuaAlphaTask>(0.1F, function(kRecord), function(kRecord)));
    // An empty start function is skipped without an error, and a task of no duration reports a
    // single progress of 1.
    tasks->add(std::make_unique<engine::hydra::LuaAlphaTask>(0.0F, krlb::Function(), function(kRecord)));
    steps(4);
    const std::string s = std::to_string(object->getSerial());
    // The start function gets the object alone. Then 0.1 seconds at 1/30 a step give 1/3, 2/3 and
    // 1, and the last entry belongs to the second task.
    EXPECT_EQ(calls(),
              "1," + s + " 2," + s + ",0.3333 2," + s + ",0.6667 2," + s + ",1.0000 2," + s + ",1.0000");
    EXPECT_TRUE(s_scriptErrors.empty());
}

}  // namespace
}  // namespace kr::test
