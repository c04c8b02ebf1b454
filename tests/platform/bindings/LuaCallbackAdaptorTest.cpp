/*
 * Drives the adaptor between Lua functions and service callbacks with a small service under the
 * test's control. A script's request gets an id at once, but nothing completes until the test sets
 * a result with finish() and dispatches it with deliver(), so each test picks the order of
 * completions. Scripts find the service through a global pointer that is set while a fixture runs,
 * and record their completions in a Lua table that calls() reads back. The adaptor is one shared
 * instance whose live handles the tests count, so handles left behind by one test would disturb
 * the next.
 */
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "krlb/Krlb.h"
#include "platform/bindings/LuaCallbackAdaptor.h"
#include "platform/bindings/PlatformBindings.h"
#include "platform/services/core/AsyncService.h"
#include "tests/krlb/ScriptFixture.h"
#include "tests/krlb/hostile/HostileValues.h"

namespace kr::test {
namespace {

using Payload = std::variant<int, std::string>;

// A service whose requests complete when the test says: each request's result is set by finish().
class EchoService : public platform::services::AsyncService<Payload> {
public:
    // Two ids are involved: the future's id is stored by order of request for finish(), while the
    // script's handle gets the id that addCallback() returns. Positions count from 0 and handle
    // ids from 1, so finish(1, ...) completes handle 2.
    unsigned request(const Callback& callback) {
        auto [id, future] = getFutureDispatch().createFuture();
        m_requests.push_back(id);
        return getCallbackDispatch().addCallback(future, callback);
    }
    // A request the service refuses to register.
    static unsigned refuse(const Callback& /*callback*/) { return 0; }
    // The index is the request's place in order of asking, and at() throws for one never made. The
    // script hears of the result at the next deliver().
    void finish(std::size_t index, int code, const Payload& payload) {
        ASSERT_TRUE(getFutureDispatch().setResult(m_requests.at(index), code, payload));
    }
    void deliver() { getCallbackCollection().dispatchAll(); }

private:
    std::vector<unsigned> m_requests;
};

// An empty tag that, together with the payload type, selects the adaptor's handle and response
// types.
struct EchoResponse {};
using Adaptor = platform::bindings::LuaCallbackAdaptor<EchoResponse, Payload>;
using Handle = Adaptor::CallbackHandle;
using Response = Adaptor::ResponseObject;

// Points to the running fixture's service without owning it, as the bound getter is a plain
// function with no state. It is null outside a test.
EchoService* g_service = nullptr;

EchoService* getEcho() {
    return g_service;
}
// The id returned by the lambda becomes the handle's id. The handle is returned as a unique_ptr so
// that Lua owns it and can end the request by collecting it.
std::unique_ptr<Handle> echo(EchoService& service, const krlb::Function& callback) {
    return Adaptor::request(callback,
                            [&service](const auto& completion) { return service.request(completion); });
}
std::unique_ptr<Handle> refused(EchoService& /*service*/, const krlb::Function& callback) {
    return Adaptor::request(callback, &EchoService::refuse);
}
// Gives an empty text when the payload is a number; std::get would throw there. number() does the
// same with -1.
std::string text(const Response& response) {
    return std::holds_alternative<std::string>(response.value) ? std::get<std::string>(response.value) : "";
}
int number(const Response& response) {
    return std::holds_alternative<int>(response.value) ? std::get<int>(response.value) : -1;
}

class LuaCallbackAdaptorTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        g_service = &service;
        const krlb::Scope globals(krlb::globals(L));
        krlb::defineClass<EchoService>(globals, "EchoService")
            .defStatic<&getEcho>("get")
            .method<&echo>("echo")
            .method<&refused>("refused");
        platform::bindings::bindRequestClasses<EchoResponse, Payload>(L, "EchoHandle", "EchoResponse")
            .method<&text>("getText")
            .method<&number>("getNumber");
        // The id is read when the callback runs, so a handle cancelled inside its callback is
        // recorded as 0. A normal entry reads "2:4:late": handle 2, code 4, text "late".
        ASSERT_EQ(run("calls = {} "
                      "function record(handle, code, response) "
                      "  calls[#calls + 1] = handle:getHandle() .. ':' .. code .. ':' .. response:getText() "
                      "end"),
                  "");
    }
    // The state is closed first, because that collects the handles scripts still hold, and this
    // should happen while the service is still set.
    void TearDown() override {
        closeState();
        g_service = nullptr;
        ScriptFixture::TearDown();
    }
    // The completions so far, joined.
    std::string calls() { return eval("return table.concat(calls, ' ')"); }

    // A new fixture object for each test gives a new service, so ids start at 1 again.
    EchoService service;
};

TEST_F(LuaCallbackAdaptorTest, ACompletionCallsTheFunctionWithTheHandleTheCodeAndAResponse) {
    ASSERT_EQ(run("first = EchoService.get():echo(record) second = EchoService.get():echo(record)"), "");
    EXPECT_EQ(eval("return first:getHandle() .. ' ' .. second:getHandle()"), "1 2");
    // Finishing the second request first shows that completions follow the results and not the
    // order of asking.
    service.finish(1, 4, std::string("late"));
    service.deliver();
    EXPECT_EQ(calls(), "2:4:late") << "only the finished request completes; never inside the request";
    service.finish(0, 0, std::string("done"));
    service.deliver();
    EXPECT_EQ(calls(), "2:4:late 1:0:done");
    // A completed handle keeps its id until cancelled; its completion is not repeated.
    EXPECT_EQ(eval("return first:getHandle()"), "1");
    ASSERT_EQ(run("first:cancel()"), "");
    EXPECT_EQ(eval("return first:getHandle()"), "0");
    // The second handle was never cancelled, so a count of 0 means that completion alone takes a
    // handle off the live ones.
    EXPECT_EQ(Adaptor::instance().liveHandles(), 0U);
    // The response belongs to the script; the handle the callback got is the request's own value.
    ASSERT_EQ(run("third = EchoService.get():echo(function(h, c, r) same = rawequal(h, third) owned = "
                  "r:_isOwned() end)"),
              "");
    // The number payload is enough here, since this callback reads no text. `third` is already
    // assigned when it runs, because completions wait for deliver().
    service.finish(2, 0, 7);
    service.deliver();
    EXPECT_EQ(eval("return tostring(same) .. ' ' .. tostring(owned)"), "true true");
}

TEST_F(LuaCallbackAdaptorTest, CancelledOrCollectedHandlesGetNoCompletion) {
    // The third handle is not stored anywhere, so the collector may take it while its request is
    // still open.
    ASSERT_EQ(run("kept = EchoService.get():echo(record) cancelled = EchoService.get():echo(record) "
                  "cancelled:cancel() cancelled:cancel() EchoService.get():echo(record)"),
              "");
    EXPECT_EQ(eval("return cancelled:getHandle()"), "0");
    // The first cycle runs the finalizer of the dropped handle; the second collects what that
    // finalizer let go.
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(Adaptor::instance().liveHandles(), 1U) << "the dropped handle was collected";
    // Setting a result must succeed for all three requests, because cancelling or collecting a
    // handle stops the callback and not the service's work.
    for (std::size_t i = 0; i < 3; ++i) {
        service.finish(i, 0, std::string("r") + std::to_string(i));
    }
    service.deliver();
    EXPECT_EQ(calls(), "1:0:r0") << "the service ran every request to its end";
}

TEST_F(LuaCallbackAdaptorTest, ErrorsInCallbacksAreReportedAndLaterCompletionsStillRun) {
    // The four cases are a callback that raises an error, a nil callback, one that cancels its own
    // handle before recording, and a plain one. The first two end in the error list. The third
    // records "0:0:x", so its response stays usable after the cancel.
    ASSERT_EQ(run("a = EchoService.get():echo(function() error('callback failed') end) "
                  "b = EchoService.get():echo(nil) "
                  "c = EchoService.get():echo(function(h, code, r) h:cancel() record(h, code, r) end) "
                  "d = EchoService.get():echo(record)"),
              "");
    for (std::size_t i = 0; i < 4; ++i) {
        service.finish(i, 0, std::string("x"));
    }
    service.deliver();
    ASSERT_EQ(s_scriptErrors.size(), 2U);
    EXPECT_NE(s_scriptErrors[0].find("callback failed"), std::string::npos) << s_scriptErrors[0];
    EXPECT_NE(s_scriptErrors[1].find("nil value"), std::string::npos) << s_scriptErrors[1];
    EXPECT_EQ(calls(), "0:0:x 4:0:x");
    EXPECT_EQ(Adaptor::instance().liveHandles(), 0U);
}

TEST_F(LuaCallbackAdaptorTest, ARequestTheServiceDidNotRegisterHasIdZeroAndNeverCompletes) {
    ASSERT_EQ(run("h = EchoService.get():refused(record) h:cancel()"), "");
    EXPECT_EQ(eval("return h:getHandle()"), "0");
    EXPECT_EQ(Adaptor::instance().liveHandles(), 0U);
    // Zero is the id of refused and of cancelled handles alike, so a completion for id 0 must
    // match no handle.
    Adaptor::instance().callback(0, {0, std::string("stray")});
    EXPECT_EQ(calls(), "");
}

TEST_F(LuaCallbackAdaptorTest, EnumTablesAndMissingServices) {
    platform::bindings::bindEnumTable(L, "EchoCode", {{"EchoCode_Success", 0}, {"EchoCode_Failed", 3}});
    ASSERT_EQ(run("EchoCode.extra = 1"), "");
    // Binding the same name again adds to the existing table: the earlier codes 0 and 3, the new 9
    // and the script's own 1 join to "0391".
    platform::bindings::bindEnumTable(L, "EchoCode", {{"EchoCode_Late", 9}});
    EXPECT_EQ(
        eval("return EchoCode.EchoCode_Success .. EchoCode.EchoCode_Failed .. EchoCode.EchoCode_Late .. "
             "EchoCode.extra"),
        "0391");
    // It is static because an array used as a template argument needs static storage. The extra
    // parentheses below keep the macro from splitting at the comma.
    static constexpr char kNoSuchService[] = "no such service";
    EXPECT_EQ((platform::bindings::getService<EchoService, kNoSuchService>()), nullptr);
}

TEST_F(LuaCallbackAdaptorTest, TheRequestClassesRefuseHostileValues) {
    // One request is completed beforehand so that the response entry has an object to return. The
    // handle entry makes further requests that stay unfinished.
    ASSERT_EQ(run("keep = EchoService.get():echo(function(_, _, r) response = r end)"), "");
    service.finish(0, 0, std::string("x"));
    service.deliver();
    const HostileReport report =
        runHostileTable(L, {{"EchoHandle", "function() return EchoService.get():echo(record) end", ""},
                            {"EchoResponse", "function() return response end", ""}});
    EXPECT_EQ(report.failures, std::vector<std::string>{});
}

}  // namespace
}  // namespace kr::test
