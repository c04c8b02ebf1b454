/*
 * Tests LocalStoreIAPService together with its local store, with the catalogue and the records in
 * a temporary directory. initialise starts a refresh that matches the configured products with the
 * catalogue; purchases and restores then come back through shared futures holding a response code
 * and a payload. The service's records hold purchase counts and units still to be consumed, while
 * the store keeps a ledger of its own, and the restore test tells the two apart. A restart is
 * played by destroying one service and creating another over the same directory.
 */
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "os/store/LocalStore.h"
#include "platform/iap/LocalStoreIAPService.h"
#include "platform/thread/JobExecutor.h"
#include "tests/support/TempDir.h"

namespace kr::test {
namespace {

using platform::iap::LocalStoreIAPService;
using platform::iap::ProductConfiguration;
namespace iap = platform::iap;
using Counts = std::map<std::string, unsigned>;

const char* const kCatalogue = R"({"products": [
    {"identifier": "com.kr.coins", "price": 0.99, "currency": "$", "title": "Coins", "description": "A bag of coins"},
    {"identifier": "com.kr.unlock", "price": 2.5, "currency": "\u20ac", "title": "Unlock \u00e9",
     "description": "Everything", "consumable": false},
    {"identifier": "com.kr.other", "price": 1, "title": "Not configured"}]})";

// ghost has no entry in the catalogue, which makes it the configured product that the store does
// not sell.
std::vector<ProductConfiguration> configured() {
    return {{"coins", "com.kr.coins", ""}, {"unlock", "com.kr.unlock", ""}, {"ghost", "com.kr.ghost", ""}};
}

std::string utf8(const platform::str::EncodedString& text) {
    const std::vector<std::uint8_t> bytes = text.getBytes(platform::str::encodingUtf8);
    return {bytes.begin(), bytes.end()};
}

class LocalStoreIAPServiceTest : public ::testing::Test {
protected:
    void SetUp() override { catalogue = dir.write("bundle/store/catalogue.json", kCatalogue); }

    // A service over the records of `dir`, initialised (its refresh done).
    std::unique_ptr<LocalStoreIAPService> start() {
        // Uses the fixture's directory, so a second call in a test reads back what the first
        // service recorded.
        auto service = std::make_unique<LocalStoreIAPService>(configured(), executor, dir.path(), catalogue);
        service->initialise();
        service->waitForJobs();
        return service;
    }

    // get blocks until the result is there and can be called again, as the future is shared.
    static int code(const iap::InAppPurchaseService::Future& future) { return future.get().first; }
    // A payload holds either a pair or counts; the entry <pair> turns the wrong kind into a failed
    // comparison instead of an exception from std::get.
    static Counts counts(const iap::InAppPurchaseService::Future& future) {
        const iap::Payload& payload = future.get().second;
        return std::holds_alternative<Counts>(payload) ? std::get<Counts>(payload) : Counts{{"<pair>", 0}};
    }

    // Declared first and so destroyed last, after the executor and the services that the tests
    // create.
    TempDir dir;
    std::string catalogue;
    platform::thread::JobExecutorImpl executor{4};
};

TEST_F(LocalStoreIAPServiceTest, TheStartingRefreshKeepsTheConfiguredProductsUnderTheirNames) {
    const auto service = start();
    EXPECT_EQ(service->hasProductInformation(), 1);
    EXPECT_TRUE(service->canPurchase());
    const auto coins = service->getProduct("coins");
    ASSERT_NE(coins, nullptr);
    EXPECT_EQ(coins->getProductName(), "coins");
    EXPECT_EQ(coins->getProductId(), "com.kr.coins");
    EXPECT_FLOAT_EQ(coins->getPrice(), 0.99F);
    EXPECT_EQ(utf8(coins->getPriceString()), "$0.99");
    const auto unlock = service->getProduct("unlock");
    ASSERT_NE(unlock, nullptr);
    // The literal is split because a hex escape takes every hex digit that follows, so \xAC and 2
    // would run together. The price 2.5 is shown with two decimals.
    EXPECT_EQ(utf8(unlock->getPriceString()),
              "\xE2\x82\xAC"
              "2.50");
    EXPECT_EQ(utf8(unlock->getTitle()), "Unlock \xC3\xA9");
    EXPECT_EQ(service->getProduct("ghost"), nullptr) << "configured, but the store does not sell it";
    EXPECT_EQ(service->getProduct("com.kr.other"), nullptr) << "sold, but not configured";
    EXPECT_EQ(service->getRestoreKey().size(), 32U);

    service->getStore().setPaymentsAllowed(false);
    EXPECT_FALSE(service->canPurchase());
}

TEST_F(LocalStoreIAPServiceTest, PurchasesEndAsTheStoreSaysAndOnlySuccessesCount) {
    struct Case {
        const char* product;
        os::store::Outcome outcome;
        int code;
        unsigned bought;
    };
    // "nothing" is not configured and ends as not found. ghost is configured, gets past that and
    // then fails, although the outcome is set to succeed, because the catalogue does not hold it.
    const Case cases[] = {
        {"coins", os::store::Outcome::Succeed, iap::ResponseCode_Success, 1},
        {"coins", os::store::Outcome::Cancel, iap::ResponseCode_UserCancelled, 0},
        {"coins", os::store::Outcome::Fail, iap::ResponseCode_PurchaseFailed, 0},
        {"nothing", os::store::Outcome::Succeed, iap::ResponseCode_ProductNotFound, 0},
        {"ghost", os::store::Outcome::Succeed, iap::ResponseCode_PurchaseFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + std::to_string(c.code));
        // Fresh records for each case, as the counts compared below have to start from zero.
        const TempDir records;
        LocalStoreIAPService service(configured(), executor, records.path(), catalogue);
        service.initialise();
        service.getStore().setDefaultOutcome(c.outcome);
        const auto future = service.requestPurchaseProduct(c.product);
        EXPECT_EQ(code(future), c.code);
        EXPECT_EQ(future.get().second.index(), 0U) << "a purchase completes with a pair";
        service.waitForJobs();
        EXPECT_EQ(service.numberPurchasedForProduct(c.product), c.bought);
        EXPECT_EQ(service.getTotalPurchaseCount(), c.bought);
        EXPECT_EQ(service.hasOutstandingProductsToConsume(), c.bought > 0);
        EXPECT_EQ(service.getStore().unfinishedTransactions(), 0U) << "every transaction is finished";
    }
}

TEST_F(LocalStoreIAPServiceTest, OutstandingUnitsAreConsumedOnce) {
    const auto service = start();
    ASSERT_EQ(code(service->requestPurchaseProduct("coins")), iap::ResponseCode_Success);
    ASSERT_EQ(code(service->requestPurchaseProduct("coins")), iap::ResponseCode_Success);
    ASSERT_EQ(code(service->requestPurchaseProduct("unlock")), iap::ResponseCode_Success);
    EXPECT_EQ(service->consumeProduct("unlock"), 1U);
    EXPECT_EQ(service->consumeProduct("unlock"), 0U);
    // unlock was consumed above, so only the two units of coins are left, and one call hands out
    // both.
    EXPECT_EQ(service->consumeOutstandingProducts(), (Counts{{"coins", 2}}));
    EXPECT_EQ(service->consumeOutstandingProducts(), Counts{});
    EXPECT_FALSE(service->hasOutstandingProductsToConsume());
    EXPECT_EQ(service->numberPurchasedForProduct("coins"), 2U) << "consuming keeps the history";
    service->clearPurchaseHistory();
    EXPECT_EQ(service->getTotalPurchaseCount(), 0U);
}

TEST_F(LocalStoreIAPServiceTest, RecordsAndTheStoresLedgerSurviveARestart) {
    // The inner block ends the first service before the second opens the same directory; the key
    // is kept outside to compare across both.
    std::string key;
    {
        const auto service = start();
        ASSERT_EQ(code(service->requestPurchaseProduct("unlock")), iap::ResponseCode_Success);
        ASSERT_EQ(code(service->requestPurchaseProduct("coins")), iap::ResponseCode_Success);
        key = service->getRestoreKey();
    }
    const auto service = start();
    EXPECT_FALSE(service->recordsWereRefused());
    EXPECT_EQ(service->getRestoreKey(), key);
    EXPECT_EQ(service->numberPurchasedForProduct("unlock"), 1U);
    EXPECT_EQ(service->consumeOutstandingProducts(), (Counts{{"coins", 1}, {"unlock", 1}}));
    // Only what is not consumable comes back from the store.
    service->clearPurchaseHistory();
    // The service's history was just cleared, so the one unlock has to come from the store's
    // ledger. coins was bought too but is consumable and stays out.
    const auto restore = service->requestRestorePurchases();
    EXPECT_EQ(code(restore), iap::ResponseCode_Success);
    EXPECT_EQ(counts(restore), (Counts{{"unlock", 1}}));
    service->waitForJobs();
    EXPECT_EQ(service->numberPurchasedForProduct("unlock"), 1U);

    service->getStore().setRestoreOutcome(os::store::Outcome::Fail);
    EXPECT_EQ(code(service->requestRestorePurchases()), iap::ResponseCode_RestoreFailed);
}

TEST_F(LocalStoreIAPServiceTest, ARecordFileChangedByOneByteGrantsNothingAndSaysSo) {
    {
        const auto service = start();
        ASSERT_EQ(code(service->requestPurchaseProduct("coins")), iap::ResponseCode_Success);
    }
    const std::string path = dir.file(LocalStoreIAPService::kRecordFileName);
    std::vector<char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The first byte, one further in and the last, so that a change is noticed at both ends and
    // between.
    for (std::size_t at : {std::size_t{0}, std::size_t{40}, bytes.size() - 1}) {
        SCOPED_TRACE(at);
        std::vector<char> changed = bytes;
        // Flipping the lowest bit makes the byte differ whatever its value. Each round starts from
        // the intact bytes, so there is one change at a time.
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        // The temporary stream closes at the end of this statement, so the changed bytes are in
        // the file before start reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(changed.data(), static_cast<std::streamsize>(changed.size()));
        // Has to exist before start, because the message comes while the service is being brought
        // up.
        const dbg::PrintCapture capture;
        const auto service = start();
        EXPECT_TRUE(service->recordsWereRefused());
        EXPECT_EQ(service->numberPurchasedForProduct("coins"), 0U);
        EXPECT_FALSE(service->hasOutstandingProductsToConsume());
        bool said = false;
        for (const std::string& m : capture.messages()) {
            said = said || m.find("do not verify") != std::string::npos;
        }
        EXPECT_TRUE(said);
    }
}

TEST_F(LocalStoreIAPServiceTest, FailedRefreshesAndASecondPurchaseInFlight) {
    const auto service = start();
    service->getStore().setRefreshFails(true);
    EXPECT_EQ(code(service->requestRefreshProducts()), iap::ResponseCode_RefreshFailed);
    EXPECT_EQ(service->hasProductInformation(), 1) << "a failed refresh keeps what the last one answered";

    // The store thread is held while both purchases reach it: the second finds the first in flight.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Occupies the store's thread until release is set, so that purchases queue up behind it.
    service->getStore().post([released] { released.wait(); });
    const auto first = service->requestPurchaseProduct("coins");
    const auto second = service->requestPurchaseProduct("unlock");
    // Released any sooner, the first purchase could finish before the second arrived, and both
    // would succeed.
    while (service->getStore().queuedWork() < 2) {
        std::this_thread::yield();
    }
    release.set_value();
    // Either purchase may reach the store first, so the two codes are compared without regard to
    // order.
    const std::multiset<int> codes = {code(first), code(second)};
    EXPECT_EQ(codes,
              (std::multiset<int>{iap::ResponseCode_Success, iap::ResponseCode_PurchaseRequestInFlight}));
}

TEST_F(LocalStoreIAPServiceTest, ADamagedCatalogueSellsNothing) {
    // The entry has a price but no identifier. It replaces the file written by SetUp before a
    // service reads it.
    catalogue = dir.write("bundle/store/catalogue.json", "{\"products\": [{\"price\": 1}]}");
    const dbg::PrintCapture capture;
    const auto service = start();
    EXPECT_EQ(service->hasProductInformation(), 0);
    EXPECT_FALSE(service->canPurchase());
    EXPECT_EQ(code(service->requestRefreshProducts()), iap::ResponseCode_RefreshFailed);
}

}  // namespace
}  // namespace kr::test
