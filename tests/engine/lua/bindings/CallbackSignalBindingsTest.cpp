#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/scene/TypedCallbackSignal.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"
#include "tests/krlb/hostile/HostileValues.h"

namespace kr::test {
namespace {

class CallbackSignalBindingsTest : public BindingsTest {
protected:
    // The signal as a by-reference property gives it: borrowed, under the global `signal`.
    void SetUp() override {
        BindingsTest::SetUp();
        krlb::push(L, &m_signal);
        lua_setglobal(L, "signal");
    }
    void TearDown() override {
        ASSERT_EQ(run("signal = nil"), "");
        collect();
        BindingsTest::TearDown();
    }

    engine::TypedCallbackSignal<void()> m_signal;
};

TEST_F(CallbackSignalBindingsTest, AConnectedFunctionIsCalledOncePerFiringAndReplacedByTheNext) {
    EXPECT_EQ(eval("return tostring(signal)"), "TypedCallbackSignal");
    m_signal();  // empty: nothing to call
    ASSERT_EQ(run("signal:connect(function() note('first') end)"), "");
    m_signal();
    ASSERT_EQ(run("signal:connect(function() note('second') end)"), "");
    m_signal();
    m_signal();
    EXPECT_EQ(notes(), (std::vector<std::string>{"first", "second", "second"}));
    // The signal holds the function: dropping the script's every other reference keeps it.
    collect();
    m_signal();
    EXPECT_EQ(notes().size(), 4U);
}

TEST_F(CallbackSignalBindingsTest, AFailingOrUncallableCallbackIsReportedAtEachFiringAndStaysConnected) {
    ASSERT_EQ(run("calls = 0 signal:connect(function() calls = calls + 1 error('boom') end)"), "");
    for (int i = 0; i < 2; ++i) {
        const dbg::PrintCapture capture;
        m_signal();
        ASSERT_EQ(capture.messages().size(), 1U);
        EXPECT_NE(capture.messages()[0].find("boom"), std::string::npos) << capture.messages()[0];
    }
    EXPECT_EQ(eval("return calls"), "2");
    // A value that cannot be called is stored all the same; each firing reports it.
    for (const char* value : {"nil", "5", "{}"}) {
        ASSERT_EQ(run(std::string("signal:connect(") + value + ")"), "") << value;
        const dbg::PrintCapture capture;
        m_signal();
        EXPECT_EQ(capture.messages().size(), 1U) << value;
    }
}

TEST_F(CallbackSignalBindingsTest, EveryMemberRefusesHostileValuesAndNoneCrashes) {
    const HostileReport report =
        runHostileTable(L, {{"CallbackSignal", "function() return signal end", ""},
                            {"TypedCallbackSignal<void ()>", "function() return signal end", ""}});
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    EXPECT_GE(report.members, 2);
    EXPECT_GT(report.mustRaise, 0);
}

}  // namespace
}  // namespace kr::test
