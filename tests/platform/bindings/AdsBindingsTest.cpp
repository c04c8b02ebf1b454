/*
 * Runs Lua scripts against the ads bindings and compares what they print. Each script runs in a
 * child process with a service configured from ads.json, and two extra Lua functions let it move
 * time on and read the screen. Callbacks reach a script only inside step(), so a script must call
 * it before looking for a result. In the expected texts each out() call is one part between bars,
 * with its values separated by spaces.
 */
#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "krlb/Krlb.h"
#include "platform/ads/LocalAdsService.h"
#include "platform/bindings/AdsBindings.h"
#include "platform/bindings/PlatformBindings.h"
#include "tests/krlb/hostile/HostileValues.h"
#include "tests/platform/bindings/PlatformScriptRun.h"
#include "tests/support/TempDir.h"

namespace kr::test {
namespace {

// The scripts' steps match these times: 0.5 seconds for a load and 1 second for an interstitial on
// screen.
const char* const kConfiguration =
    R"({"services": [{"id": "ads", "active": true, "dependencies": [], "params": {
    "appid": "kr.app",
    "network": {"load_delay": 0.5, "display_duration": 1.0},
    "banners": [{"tag": "menu", "id": "b1", "location": "top"}],
    "interstitials": [{"tag": "level", "id": "i1"}]}}]})";

// Moves the local network's clock on by `seconds` (first argument) in frames of a tenth, and
// delivers the results as the result pump would.
int step(lua_State* L) {
    auto* const service = dynamic_cast<platform::ads::LocalAdsService*>(platform::bindings::getAdsService());
    const double seconds = luaL_checknumber(L, 1);
    if (service != nullptr) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 10.0)); ++i) {
            service->step(0.1F);
        }
        // Results are delivered once, after the last frame, so a script never sees a callback
        // between two frames of one step. A step too short for a frame still delivers what is
        // waiting.
        service->getCallbackCollection().dispatchAll();
    }
    return 0;
}

// What is on the local network's screen: "kind:x,y,w,h" for each ad, joined by spaces.
int screen(lua_State* L) {
    auto* const service = dynamic_cast<platform::ads::LocalAdsService*>(platform::bindings::getAdsService());
    std::string text;
    if (service != nullptr) {
        for (const os::ads::Overlay& o : service->getNetwork().getOverlays()) {
            std::ostringstream one;
            one << (o.kind == os::ads::Overlay::Banner ? "banner" : "interstitial") << ":" << o.frame.x << ","
                << o.frame.y << "," << o.frame.width << "," << o.frame.height;
            text += (text.empty() ? "" : " ") + one.str();
        }
    }
    // Lua copies the text, so the local string may go. Without a service, or with nothing on
    // screen, the script gets an empty string.
    lua_pushstring(L, text.c_str());
    return 1;
}

// Run in a process of its own by the tests below (PlatformScriptRun.h), with step() and screen().
TEST(AdsScriptRun, DISABLED_Run) {
    // Each entry pairs a type with Lua source that produces a value of it. The one for AdResponse
    // returns the global `response`, which a script must have set from a callback before it calls
    // hostile().
    const PlatformChildHooks hooks{
        nullptr,
        {{"AdsService", "function() return AdsService.get() end", ""},
         {"AdsHandle", "function() return AdsService.get():showInterstitial('x', 0, function() end) end", ""},
         {"AdResponse", "function() return response end", ""}},
        0,
        {{"step", &step}, {"screen", &screen}}};
    runPlatformScriptChild(hooks);
}

class AdsBindingsTest : public ::testing::Test {
protected:
    void SetUp() override { (void)dir.write("bundle/serviceconfigs/ads.json", kConfiguration); }
    std::string run(const std::string& script) {
        return runPlatformScript(dir.path(), "AdsScriptRun.DISABLED_Run", script, true);
    }
    TempDir dir;
};

// Shared start of the scripts: every answer is kept as "code:state", so "0:1" is a success and
// "1:2" a failed ad.
const char* const kRecord = R"(
results = {}
function record(handle, code, response)
    results[#results + 1] = code .. ':' .. response:getCallbackState()
end
)";

TEST_F(AdsBindingsTest, AScriptShowsAnInterstitialAndABanner) {
    const std::string script = std::string(kRecord) + R"(
local ads = AdsService.get()
step(0.5)
local h = ads:showInterstitial('level', 3, record)
out(h:getHandle() > 0, #results, screen())
step(1.0)
out(table.concat(results, ' '))
local none = ads:showInterstitial('nothing', nil, record)
out(#results)
step(0.3)
out(results[2])
out(ads:showBanners('menu'))
step(0.5)
out(screen())
out(ads:hideAllBanners() == ads)
step(0.5)
out(screen(), AdCallbackState.AdCallbackState_None, AdCallbackState.AdCallbackState_Success,
    AdCallbackState.AdCallbackState_Failure)
)";
    // An unknown tag also answers through the callback: the count is still 1 right after the call,
    // and "1:2" arrives with the next step. The empty part belongs to showBanners(), which returns
    // nothing.
    EXPECT_EQ(run(script), "true 0 interstitial:0,0,320,480|0:1|1|1:2||banner:0,0,320,50|true| 0 1 2");
}

TEST_F(AdsBindingsTest, ACancelledShowStillShowsAndCallsNothing) {
    const std::string script = std::string(kRecord) + R"(
local ads = AdsService.get()
step(0.5)
local h = ads:showInterstitial('level', 3, record)
h:cancel()
out(screen())
step(1.0)
out(#results, h:getHandle(), screen())
ads:disableAds()
local d = ads:showInterstitial('level', 3, record)
step(0.3)
out(results[1])
)";
    // Cancelling drops the callback and sets the handle to 0, but the ad runs its full second.
    // Once ads are disabled, a show is answered as a failure, and that is the first result
    // recorded.
    EXPECT_EQ(run(script), "interstitial:0,0,320,480|0 0 |1:2");
}

TEST_F(AdsBindingsTest, EveryMemberRefusesHostileValues) {
    // The failed show is there to fill `response`; the step delivers it before hostile() needs it.
    const std::string script = std::string(kRecord) + R"(
local h = AdsService.get():showInterstitial('x', 0, function(_, _, r) response = r end)
step(0.3)
out(hostile())
)";
    EXPECT_EQ(run(script), "none");
}

// This runs in the test's own process, where no service was started. The script joins its checks
// into one boolean, which is left on top of the stack.
TEST(AdsBindingsWithoutService, GetIsNilAndTheStateTableIsThere) {
    lua_State* const L = luaL_newstate();
    luaL_openlibs(L);
    platform::bindings::registerBindings(L);
    ASSERT_EQ(
        luaL_dostring(L,
                      "return AdsService.get() == nil and AdCallbackState.AdCallbackState_None == 0 and "
                      "AdCallbackState.AdCallbackState_Failure == 2"),
        0);
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_close(L);
}

}  // namespace
}  // namespace kr::test
