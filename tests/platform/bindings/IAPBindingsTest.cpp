/*
 * Runs Lua scripts against the purchase bindings and compares what they print. Each fixture test
 * writes a catalogue and a service configuration into a temporary folder and starts the test
 * program again for the disabled test, where the script runs with pump() put in front of it. The
 * runs of one test share that folder, so purchase records left by one run are found by the next
 * unless the data folder is removed. The last test needs no second process, because it looks at
 * the bindings with no service started.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "platform/bindings/IAPBindings.h"
#include "platform/bindings/PlatformBindings.h"
#include "platform/iap/InAppPurchaseServiceBase.h"
#include "tests/krlb/hostile/HostileValues.h"
#include "tests/platform/bindings/PlatformScriptRun.h"
#include "tests/support/TempDir.h"

namespace kr::test {
namespace {

// Only the second product states whether it is consumable. The restore test relies on the first,
// which leaves the field out, not being given back by the store.
const char* const kCatalogue = R"({"products": [
    {"identifier": "com.kr.coins", "price": 0.99, "currency": "$", "title": "Coins", "description": "A bag"},
    {"identifier": "com.kr.unlock", "price": 2.5, "currency": "$", "title": "Unlock", "description": "All",
     "consumable": false}]})";

// The service configuration of a run: the two products, and what the local store answers.
std::string configuration(const std::string& outcome) {
    // The outcome goes into the JSON text unescaped, so it must hold no quotes or backslashes. The
    // catalogue path is relative to the bundle folder, where SetUp() writes the file. Scripts pass
    // the names; the identifiers tie them to the catalogue's entries.
    return R"({"services": [{"id": "iap", "active": true, "dependencies": [], "params": {
        "catalogue": "store/catalogue.json", "outcome": ")" +
           outcome + R"(",
        "products": [{"name": "coins", "identifier": "com.kr.coins"},
                     {"name": "unlock", "identifier": "com.kr.unlock"}]}}]})";
}

// Lets the purchase service's work end and delivers its results, as the result pump would.
int pump(lua_State* /*L*/) {
    // The cast reaches waitForJobs() and the callback collection. With no service, or one of
    // another type, it gives null and pump() does nothing.
    auto* const service =
        dynamic_cast<platform::iap::InAppPurchaseServiceBase*>(platform::bindings::getInAppPurchaseService());
    if (service != nullptr) {
        // Waiting comes before dispatching: a job still running would miss this dispatch, and the
        // script would print before its callback had run.
        service->waitForJobs();
        service->getCallbackCollection().dispatchAll();
    }
    return 0;
}

// Run in a process of its own by the tests below (PlatformScriptRun.h); the refresh of the start is
// delivered before the script runs.
TEST(IAPScriptRun, DISABLED_Run) {
    // The response entry reads the global `response`, so a script must have stored one before it
    // calls hostile(). The 20 is the least number of members the table must reach for the answer
    // to be "none".
    const PlatformChildHooks hooks{
        &pump,
        {{"InAppPurchaseService", "function() return InAppPurchaseService.get() end", ""},
         {"IAPProduct", "function() return InAppPurchaseService.get():getProduct('coins') end", ""},
         {"IAPHandle",
          "function() return InAppPurchaseService.get():requestRefreshProducts(function() end) end", ""},
         {"IAPResponse", "function() return response end", ""}},
        20};
    runPlatformScriptChild(hooks);
}

class IAPBindingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)dir.write("bundle/store/catalogue.json", kCatalogue);
        // A test may call setOutcome() again later, as the configuration is read by the child that
        // run() starts.
        setOutcome("succeed");
    }
    void setOutcome(const std::string& outcome) const {
        (void)dir.write("bundle/serviceconfigs/iap.json", configuration(outcome));
    }
    // The "OUT:" lines of a run of `script`, joined by "|".
    std::string run(const std::string& script, bool withHostile = false) {
        return runPlatformScript(dir.path(), "IAPScriptRun.DISABLED_Run", "pump() " + script, withHostile);
    }

    TempDir dir;
};

// A callback that records its code and the response's products as "code:product=count,...".
const char* const kRecord = R"(
results = {}
function record(handle, code, response)
    local entries = {}
    for product, count in pairs(response.products) do entries[#entries + 1] = product .. '=' .. count end
    table.sort(entries)
    results[#results + 1] = code .. ':' .. table.concat(entries, ',')
end
)";

TEST_F(IAPBindingsTest, AScriptListsBuysConsumesAndRestoresAfterARestart) {
    // A purchase response holds one entry with an empty name and the count 0, which record() turns
    // into "0:=0" for code 0. The unknown product still gets a callback, with code 2.
    const std::string first = std::string(kRecord) + R"(
local iap = InAppPurchaseService.get()
out(iap:canPurchase(), iap:hasProductInformation())
local unlock = iap:getProduct('unlock')
out(unlock:getProductName(), unlock:getProductId(), unlock:getPrice(), unlock:getPriceString():_isOwned())
out(iap:getProduct('nothing'))
local a = iap:requestPurchaseProduct('unlock', record)
pump()
local b = iap:requestPurchaseProduct('coins', record)
pump()
local c = iap:requestPurchaseProduct('nothing', record)
pump()
out(a:getHandle() ~= b:getHandle(), a:getHandle() > 0)
out(table.concat(results, ' '))
out(iap:numberPurchasedForProduct('unlock'), iap:consumeProduct('unlock'), iap:consumeProduct('unlock'))
local outstanding = iap:consumeOutstandingProducts()
out(outstanding.coins, next(iap:consumeOutstandingProducts()), iap:hasOutstandingProductsToConsume())
)";
    // In "1 1 0" one unlock is on record, the first consume takes it and the second finds none
    // left. In "1 nil false" the outstanding coins are consumed once, so the next call gives an
    // empty table, whose next() is nil.
    EXPECT_EQ(run(first),
              "true true|unlock com.kr.unlock 2.5 true|nil|true true|0:=0 0:=0 2:=0|1 1 0|1 nil false");

    // A new run of the program: the records are there; the store gives back what is not consumable.
    const std::string second = std::string(kRecord) + R"(
local iap = InAppPurchaseService.get()
out(iap:numberPurchasedForProduct('unlock'), iap:numberPurchasedForProduct('coins'))
iap:clearPurchaseHistory()
local h = iap:requestRestorePurchases(record)
pump()
out(results[1], iap:numberPurchasedForProduct('unlock'))
)";
    // The counts are still 1 and 1 although both products were consumed, so consuming does not
    // lower the number purchased. After the history is cleared, the restore brings back unlock
    // alone.
    EXPECT_EQ(run(second), "1 1|0:unlock=1 1");
}

TEST_F(IAPBindingsTest, EachOutcomeReachesTheScriptAsItsCode) {
    const std::string script = std::string(kRecord) + R"(
local iap = InAppPurchaseService.get()
local h = iap:requestPurchaseProduct('coins', record)
local r = iap:requestRefreshProducts(record)
pump()
out(results[1], iap:numberPurchasedForProduct('coins'),
    IAPRequestResponseCode.ResponseCode_UserCancelled, IAPRequestResponseCode.ResponseCode_PurchaseFailed)
)";
    // The first two values are the callback's code with its products and the number of coins
    // purchased; the last two are the constants 7 and 4, the same in each case. Cancelling gives
    // code 7 and leaves the count at 0.
    const std::pair<const char*, const char*> cases[] = {
        {"succeed", "0:=0 1 7 4"}, {"cancel", "7:=0 0 7 4"}, {"fail", "4:=0 0 7 4"}};
    for (const auto& [outcome, expected] : cases) {
        setOutcome(outcome);
        // The purchase of the "succeed" run stays on record in the data folder; without this
        // removal the "cancel" run would count 1 instead of 0.
        std::filesystem::remove_all(dir.file("data"));
        EXPECT_EQ(run(script), expected) << outcome;
    }
}

TEST_F(IAPBindingsTest, ACancelledRequestCallsNothingWhileThePurchaseStillCounts) {
    const std::string script = std::string(kRecord) + R"(
local iap = InAppPurchaseService.get()
local h = iap:requestPurchaseProduct('coins', record)
h:cancel() h:cancel()
pump()
out(#results, h:getHandle(), iap:numberPurchasedForProduct('coins'))
)";
    // No callback ran, the cancelled handle reads 0 even after a second cancel(), and the purchase
    // itself went through and counts 1.
    EXPECT_EQ(run(script), "0 0 1");
}

TEST_F(IAPBindingsTest, EveryMemberRefusesHostileValues) {
    // The purchase is delivered first because the response entry of the hostile table would
    // otherwise get nil.
    const std::string script = std::string(kRecord) + R"(
local h = InAppPurchaseService.get():requestPurchaseProduct('coins', function(_, _, r) response = r end)
pump()
local report = hostile()
out(report)
)";
    // The table runs in the child, which has the service; its failures come back as one line.
    EXPECT_EQ(run(script, true), "none");
}

TEST(IAPBindingsWithoutService, GetIsNilAndTheCodeTableIsThere) {
    lua_State* const L = luaL_newstate();
    luaL_openlibs(L);
    platform::bindings::registerBindings(L);
    // The conditions are joined into one boolean. The last shows that the code table maps names to
    // numbers and not numbers back to names.
    ASSERT_EQ(luaL_dostring(L,
                            "return InAppPurchaseService.get() == nil and "
                            "IAPRequestResponseCode.ResponseCode_ConsumeFailed == 11 and "
                            "IAPRequestResponseCode.ResponseCode_Success == 0 and "
                            "IAPRequestResponseCode[1] == nil"),
              0);
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_close(L);
}

}  // namespace
}  // namespace kr::test
