/*
 * Checks a signal that holds a single callback, either a C++ callable or a script function.
 * Connecting replaces the callback held before, while a copy keeps the one it was made with.
 * Failures of script functions do not stop the caller; they collect in s_scriptErrors, which the
 * second test reads in the order they happened.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/scene/TypedCallbackSignal.h"
#include "krlb/Ref.h"
#include "tests/krlb/ScriptFixture.h"

namespace {

using engine::TypedCallbackSignal;

TEST(TypedCallbackSignal, HoldsOneCallbackThatCopiesGoWith) {
    TypedCallbackSignal<int(int)> twice;
    EXPECT_FALSE(twice.connected());
    EXPECT_EQ(twice(4), 0) << "an empty signal gives a default result";
    twice.connect([](int x) { return 2 * x; });
    const TypedCallbackSignal<int(int)> copy = twice;
    twice.connect([](int x) { return 3 * x; });
    EXPECT_EQ(copy(4), 8);
    EXPECT_EQ(twice(4), 12);
    twice.disconnect();
    EXPECT_FALSE(twice.connected());
    EXPECT_STREQ(copy.getTypeName(), "TypedCallbackSignal");
}

class ScriptSignal : public kr::test::ScriptFixture {
protected:
    // Assigns the code's value to the global v and refers to it. The Ref has to be made before the
    // pop, because it is taken from the top of the stack.
    krlb::Ref value(const std::string& code) {
        EXPECT_EQ(run("v = " + code), "");
        lua_getglobal(L, "v");
        krlb::Ref ref = krlb::Ref::fromStack(L, -1);
        lua_pop(L, 1);
        return ref;
    }
};

TEST_F(ScriptSignal, ScriptFunctionsAreCalledAndTheirFailuresReported) {
    ASSERT_EQ(run("calls = 0"), "");
    TypedCallbackSignal<void()> signal;
    signal.connectScriptFunction(value("function() calls = calls + 1 end"));
    const TypedCallbackSignal<void()> copy = signal;
    signal();
    copy();
    EXPECT_EQ(eval("return calls"), "2");

    // Each of the two replacements adds one report: first the error raised by the function, then
    // the number that cannot be called.
    signal.connectScriptFunction(value("function() error('signal failed') end"));
    signal();
    signal.connectScriptFunction(value("42"));
    signal();
    ASSERT_EQ(s_scriptErrors.size(), 2U);
    EXPECT_NE(s_scriptErrors[0].find("signal failed"), std::string::npos);
    EXPECT_NE(s_scriptErrors[1].find("number"), std::string::npos) << s_scriptErrors[1];
    copy();
    EXPECT_EQ(eval("return calls"), "3") << "the copy kept its own function";

    // An empty reference disconnects the signal instead of being kept as a callback that would
    // fail.
    signal.connectScriptFunction(krlb::Ref());
    EXPECT_FALSE(signal.connected());

    // A signature that scripts cannot serve keeps its callback and says why.
    dbg::PrintCapture capture;
    TypedCallbackSignal<void(int)> withArgument([](int) {});
    withArgument.connectScriptFunction(value("function() end"));
    EXPECT_TRUE(withArgument.connected());
    EXPECT_TRUE(
        capture.contains("TypedCallbackSignal::connectScriptFunction - WARNING - scripts cannot be given "
                         "this signal's arguments; the callback stays as it was"));
}

}  // namespace
