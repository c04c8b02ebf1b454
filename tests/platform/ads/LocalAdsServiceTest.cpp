/*
 * Drives the local ads service through simulated time and checks what it shows, loads and answers.
 * Each test builds a service from the JSON in kParams, moves it on with run(), then looks at ad
 * states, overlays and futures. A time in a test is just a number of frames, so nothing waits for
 * a real clock. Most figures follow from two settings in kParams: a load takes 1 second and an
 * interstitial stays up for 2. The steps of a test must keep their order, because each one starts
 * from the state the previous one left.
 */
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/ads/LocalAdNetwork.h"
#include "platform/ads/LocalAdsService.h"
#include "platform/ads/LocalBannerAd.h"
#include "platform/ads/LocalInterstitialAd.h"
#include "platform/iap/InAppPurchaseService.h"
#include "tests/platform/ads/AdsFixture.h"

namespace kr::test {
namespace {

using namespace platform::ads;

// A purchase service that has sold one product `count` times.
class SoldPurchases final : public platform::iap::InAppPurchaseService {
public:
    // The product name matters only to numberPurchasedForProduct(); getTotalPurchaseCount() gives
    // the count whatever was sold. With ("coins", 2) a question about "noads" is answered 0 while
    // the total is 2, so a test can tell the buyout check from the purchase total.
    SoldPurchases(std::string product, unsigned count) : m_product(std::move(product)), m_count(count) {}
    bool canPurchase() override { return false; }
    int hasProductInformation() override { return 0; }
    void clearPurchaseHistory() override {}
    unsigned numberPurchasedForProduct(const std::string& p) override { return p == m_product ? m_count : 0; }
    unsigned getTotalPurchaseCount() override { return m_count; }
    std::shared_ptr<platform::iap::Product> getProduct(const std::string& /*p*/) override { return nullptr; }
    std::string getRestoreKey() override { return {}; }
    Future requestPurchaseProduct(const std::string& /*p*/) override { return {}; }
    bool hasOutstandingProductsToConsume() override { return false; }
    std::map<std::string, unsigned> consumeOutstandingProducts() override { return {}; }
    unsigned consumeProduct(const std::string& /*p*/) override { return 0; }
    Future requestRestorePurchases() override { return {}; }
    Future requestRefreshProducts() override { return {}; }

private:
    std::string m_product;
    unsigned m_count;
};

// Some entries exist to be skipped or overruled: the number 5 among the currency types, and
// "resume2", which is also marked as a background interstitial but comes after "resume". The tests
// share this text, so a changed delay, tag or size shifts expected values in several of them.
const char* const kParams = R"({
    "appid": "kr.app",
    "ad_buyout_iap_name": "noads",
    "currency_types": ["coins", 5, "gems"],
    "tags_that_ignore_disable": ["menu"],
    "network": {"load_delay": 1, "display_duration": 2.0, "placement_outcomes": {"i-broken": "fail", "i-never": "never"},
                "award": {"currency": "coins", "amount": 30}},
    "banners": [
        {"tag": "menu", "id": "b-top", "location": "top"},
        {"tag": "game", "id": "b-bottom", "location": "bottom"},
        {"tag": "game", "id": "b-fixed", "location": "fixed", "anchor": {"x": 160.0, "y": 100.0},
         "size": {"x": 300.0, "y": 50.0}}],
    "interstitials": [
        {"tag": "level", "id": "i-level"},
        {"tag": "level", "id": "i-second"},
        {"tag": "game", "id": "i-on-banner-tag"},
        {"tag": "broken", "id": "i-broken"},
        {"tag": "never", "id": "i-never"},
        {"tag": "resume", "id": "i-resume", "is_background_interstitial": true},
        {"tag": "resume2", "id": "i-resume2", "is_background_interstitial": true}]})";

class LocalAdsServiceTest : public AdsFixture {
protected:
    // The parsed document and the facets are destroyed when this returns, so the tests also depend
    // on the service keeping no reference into them.
    std::unique_ptr<LocalAdsService> make(const std::string& params,
                                          const platform::services::ServiceMap& services = {}) {
        const Json doc(params);
        platform::services::FacetMap facets;
        std::unique_ptr<platform::services::Service> made =
            createLocalAdsService(services, facets, doc.root());
        auto* const ads = dynamic_cast<LocalAdsService*>(made.get());
        // Until the cast has succeeded, `made` still owns the service, so a failed cast destroys
        // it normally. A null from the factory ends here too.
        if (ads == nullptr) {
            return nullptr;
        }
        (void)made.release();
        return std::unique_ptr<LocalAdsService>(ads);
    }
    template <class T>
    static T& adOf(LocalAdsService& service, const std::string& tag, std::size_t index = 0) {
        // An unknown tag or index throws from at(), and an ad of another type throws
        // std::bad_cast, so a wrong assumption fails the test instead of giving a bad reference.
        return dynamic_cast<T&>(*service.getAds().at(tag).at(index));
    }
    static bool ready(const AdsService::Future& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    static std::pair<int, AdCallbackState> result(const AdsService::Future& f) {
        // get() blocks until there is an answer, and nothing steps the service meanwhile. Call
        // this only where the answer must already be there; checks on the moment of an answer use
        // ready() first.
        return {f.get().first, std::get<AdCallbackState>(f.get().second)};
    }
    // Steps the service in frames of a tenth of a second.
    static void run(LocalAdsService& service, double seconds) {
        // The product is rounded, not cut off, because a multiple of a tenth can come out just
        // below a whole number and would then lose a frame.
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 10.0)); ++i) {
            service.step(0.1F);
        }
    }
};

TEST_F(LocalAdsServiceTest, TheFactoryMakesOneAdPerBannerAndOneInterstitialPerTag) {
    EXPECT_EQ(make(R"({"interstitials": [{"tag": "level", "id": "i"}]})"), nullptr) << "no appid";
    const auto service = make(kParams);
    ASSERT_NE(service, nullptr);
    std::vector<std::string> tags;
    for (const auto& [tag, ads] : service->getAds()) {
        tags.push_back(tag + ":" + std::to_string(ads.size()));
    }
    // Ten configured ads become eight: the second "level" interstitial and the one on "game" are
    // left out. Both "game" banners stay, as several banners may share a tag.
    EXPECT_EQ(tags, (std::vector<std::string>{"broken:1", "game:2", "level:1", "menu:1", "never:1",
                                              "resume:1", "resume2:1"}));
    EXPECT_EQ(service->getAds().at("game")[1]->getType(), Banner) << "no interstitial on a banner tag";
    EXPECT_EQ(adOf<LocalInterstitialAd>(*service, "level").getInterstitial().getPlacementId(), "i-level");
    EXPECT_EQ(service->getBackgroundInterstitialTag(), "resume");
    ASSERT_NE(service->getCurrencyProxy(), nullptr);
    EXPECT_EQ(service->getCurrencyProxy()->getCurrencyTypes(), (std::vector<std::string>{"coins", "gems"}));
    EXPECT_EQ(service->getNetwork().getPublisherIdentifier(), "kr.app");
    EXPECT_EQ(adOf<LocalInterstitialAd>(*service, "level").getState(), InterstitialState::Loading)
        << "the first load starts at once";
}

TEST_F(LocalAdsServiceTest, InterstitialsAnsweredCachedFailedAndTimedOutGiveTheirCodes) {
    const auto service = make(kParams);
    ASSERT_NE(service, nullptr);
    // Ten frames cover the 1 second load that began in the factory.
    run(*service, 1.0);
    auto& level = adOf<LocalInterstitialAd>(*service, "level");
    EXPECT_EQ(level.getState(), InterstitialState::Loaded);

    // Cached: shown at once, on screen for its display duration, then closed with success.
    const auto shown = service->showInterstitial("level", nullptr, 0.0F);
    ASSERT_EQ(service->getNetwork().getOverlays().size(), 1U);
    // The overlay is copied, so the checks on it do not depend on the network's list, which is
    // empty once the ad closes.
    const os::ads::Overlay overlay = service->getNetwork().getOverlays()[0];
    EXPECT_EQ(overlay.kind, os::ads::Overlay::Interstitial);
    EXPECT_FLOAT_EQ(overlay.frame.width, 320.0F);
    EXPECT_FLOAT_EQ(overlay.frame.height, 480.0F);
    // One interstitial on screen blocks a show of any other tag. The refusal comes at once,
    // without using the 1 second limit.
    EXPECT_EQ(result(service->showInterstitial("broken", nullptr, 1.0F)).first, AlreadyShowing);
    // After 19 frames the ad is still up; the twentieth completes its 2 seconds and answers the
    // future.
    run(*service, 1.9);
    EXPECT_FALSE(ready(shown));
    run(*service, 0.1);
    ASSERT_TRUE(ready(shown));
    EXPECT_EQ(result(shown), (std::pair<int, AdCallbackState>{Success, AdCallbackState_Success}));
    EXPECT_TRUE(service->getNetwork().getOverlays().empty());
    EXPECT_EQ(level.getState(), InterstitialState::Loading) << "the next load starts at once";

    // Without a time limit and with nothing loaded: failure at once.
    EXPECT_EQ(result(service->showInterstitial("level", nullptr, 0.0F)),
              (std::pair<int, AdCallbackState>{AdFailed, AdCallbackState_Failure}));
    // Waiting for a load within the limit.
    const auto waited = service->showInterstitial("level", nullptr, 5.0F);
    // The load began when the last ad closed and no frame has passed since, so it takes 1 of the 5
    // seconds allowed. The limit covers only the wait for the load, which is why its timer is off
    // while the ad shows for 2 more seconds.
    run(*service, 1.0);
    EXPECT_EQ(level.getState(), InterstitialState::Showing);
    EXPECT_FALSE(level.isTimerRunning());
    run(*service, 2.0);
    EXPECT_EQ(result(waited).first, Success);

    // Failed: every load of the placement fails; the sixth failure fails the show.
    const auto failed = service->showInterstitial("broken", nullptr, 30.0F);
    // Each attempt takes 1 second, so five have failed here and the sixth ends the show at 6
    // seconds, long before the 30 second limit.
    run(*service, 5.0);
    EXPECT_FALSE(ready(failed));
    run(*service, 1.0);
    ASSERT_TRUE(ready(failed));
    EXPECT_EQ(result(failed), (std::pair<int, AdCallbackState>{AdFailed, AdCallbackState_Failure}));
    EXPECT_EQ(adOf<LocalInterstitialAd>(*service, "broken").getState(), InterstitialState::Idle);

    // Timed out: the load never answers; a limit of 0.2 s waits half a second.
    auto& never = adOf<LocalInterstitialAd>(*service, "never");
    const auto timedOut = service->showInterstitial("never", nullptr, 0.2F);
    EXPECT_DOUBLE_EQ(never.getInterstitial().getRequestTimeout(), 0.49);
    EXPECT_TRUE(never.isTimerRunning());
    // Four frames give 0.4 s, still under the timeout of 0.49; the fifth gives 0.5 and passes it.
    run(*service, 0.4);
    EXPECT_FALSE(ready(timedOut));
    run(*service, 0.1);
    ASSERT_TRUE(ready(timedOut));
    EXPECT_EQ(result(timedOut), (std::pair<int, AdCallbackState>{AdFailed, AdCallbackState_Failure}));
    EXPECT_EQ(never.getState(), InterstitialState::Loading) << "the load goes on";
}

TEST_F(LocalAdsServiceTest, ExtraTargetingReloadsWithItsPairsInKeyOrder) {
    answer("hw.uuid", std::string("a"));  // 97: segment 7
    const auto service = make(kParams);
    run(*service, 1.0);
    auto& level = adOf<LocalInterstitialAd>(*service, "level");
    EXPECT_EQ(level.getInterstitial().getTargeting(), "m_totalpurchases=0,m_usersegment=7,");
    const std::map<std::string, std::string> extra{{"b", "2"}, {"a", "1"}};
    const auto shown = service->showInterstitial("level", &extra, 4.0F);
    // The extra pairs follow the usual targeting after a comma of their own. The usual text
    // already ends in one, hence the two in a row.
    EXPECT_EQ(level.getInterstitial().getTargeting(), "m_totalpurchases=0,m_usersegment=7,,a=1,b=2");
    // An ad was already loaded, but it was requested without the extra pairs, so the show waits
    // for a new load.
    EXPECT_EQ(level.getState(), InterstitialState::WaitingToShow);
    EXPECT_FALSE(level.isTimerRunning());
    // 1 second for the new load and 2 on screen. Afterwards the extra pairs are gone again, as
    // they belong to that one show.
    run(*service, 3.0);
    EXPECT_EQ(result(shown).first, Success);
    EXPECT_EQ(level.getInterstitial().getTargeting(), "m_totalpurchases=0,m_usersegment=7,");
}

TEST_F(LocalAdsServiceTest, BannersShowHidePauseAndRefreshByTag) {
    const auto service = make(kParams);
    auto& network = service->getNetwork();
    auto& top = adOf<LocalBannerAd>(*service, "menu");
    auto& bottom = adOf<LocalBannerAd>(*service, "game", 0);
    auto& fixed = adOf<LocalBannerAd>(*service, "game", 1);

    service->showBanners("game");
    // A banner's view is made when its tag is first shown, so "menu" has none yet.
    ASSERT_NE(bottom.getView(), nullptr);
    EXPECT_EQ(top.getView(), nullptr);
    EXPECT_EQ(bottom.getView()->getAnchorCode(), LocalBannerAd::kAnchorBottom);
    EXPECT_EQ(network.getOverlays().size(), 2U);
    EXPECT_FLOAT_EQ(bottom.getView()->getAlpha(), 0.0F) << "visible once an ad is loaded";
    run(*service, 1.0);
    // The load has finished; these four frames are the fade from 0 to 1.
    run(*service, 0.4);
    EXPECT_FLOAT_EQ(bottom.getView()->getAlpha(), 1.0F);
    const os::ads::Rect b = bottom.getView()->getFrame();
    // The 50 high banner sits at the foot of the 480 high screen: 480 - 50 = 430.
    EXPECT_EQ((std::vector<float>{b.x, b.y, b.width, b.height}), (std::vector<float>{0, 430, 320, 50}));
    EXPECT_EQ(bottom.getView()->getAutoresizingMask(), 13);
    const os::ads::Rect f = fixed.getView()->getFrame();
    // The anchor is the centre of a fixed banner: x = 160 - 300 / 2 = 10 and y = 100 - 50 / 2 =
    // 75. Its scale is 300 / 320 = 0.9375.
    EXPECT_EQ((std::vector<float>{f.x, f.y, f.width, f.height}), (std::vector<float>{10, 75, 300, 50}));
    EXPECT_FLOAT_EQ(fixed.getView()->getScaleX(), 0.9375F);
    EXPECT_EQ(bottom.getView()->getShowCount(), 1U);

    // Another tag's banners: this tag's fade out and leave; the menu's top banner comes.
    service->showBanners("menu");
    // Half of the 0.4 second fade, so half the alpha.
    run(*service, 0.2);
    EXPECT_NEAR(bottom.getView()->getAlpha(), 0.5F, 1e-4F);
    run(*service, 0.2);
    // The view is only detached and paused, not destroyed, so it can still be asked about its
    // state.
    EXPECT_FALSE(bottom.getView()->hasSuperview());
    EXPECT_TRUE(bottom.getView()->isPaused());
    run(*service, 1.0);
    const os::ads::Rect t = top.getView()->getFrame();
    EXPECT_EQ((std::vector<float>{t.x, t.y, t.width, t.height}), (std::vector<float>{0, 0, 320, 50}));
    EXPECT_EQ(top.getView()->getAutoresizingMask(), 37);

    // Pausing stops the refreshes; resuming loads a new ad; refreshing loads one at once.
    const unsigned loads = top.getView()->getLoadCount();
    run(*service, 30.0);
    EXPECT_EQ(top.getView()->getLoadCount(), loads + 1) << "refreshed after 30 seconds";
    service->pauseBannerAdUpdate("menu");
    // Two refresh periods of 30 seconds fit into this time, yet the count must stay.
    run(*service, 61.0);
    EXPECT_EQ(top.getView()->getLoadCount(), loads + 1);
    service->resumeBannerAdUpdate("menu");
    EXPECT_EQ(top.getView()->getLoadCount(), loads + 2);
    // The load that resuming began has had no frame to finish in. The refresh below starts another
    // without waiting for it.
    EXPECT_FALSE(top.isAdCached());
    service->refreshBanners("menu");
    EXPECT_EQ(top.getView()->getLoadCount(), loads + 3);
    service->hideBanners("menu");
    // Longer than the 0.4 second fade, after which the view leaves the screen.
    run(*service, 0.5);
    EXPECT_TRUE(network.getOverlays().empty());
}

TEST_F(LocalAdsServiceTest, AClosedInterstitialsAwardReachesTheCallbackOnce) {
    const auto service = make(kParams);
    std::vector<std::pair<std::string, unsigned>> awards;
    (void)service->addAwardCallback([&](const std::string& c, unsigned n) { awards.emplace_back(c, n); });
    platform::services::ServiceMap services;
    run(*service, 1.0);
    // The interstitial finds the service under "ads" for its balance check; here the test asks for
    // it, as the service is not the manager's.
    const auto shown = service->showInterstitial("level", nullptr, 0.0F);
    run(*service, 2.0);
    // Closing the ad puts the 30 coins from kParams into the network's balance; the callback hears
    // of them only at the check.
    EXPECT_TRUE(awards.empty());
    service->checkCurrencyUpdate();
    EXPECT_EQ(awards, (std::vector<std::pair<std::string, unsigned>>{{"coins", 30}}));
    // The check takes the reported amount out of the balance, which is why a second check finds
    // nothing to report.
    EXPECT_EQ(service->getNetwork().getBalance("coins"), 0);
    service->checkCurrencyUpdate();
    EXPECT_EQ(awards.size(), 1U) << "no new award";
    service->getNetwork().award("gold", 5);
    service->getNetwork().award("gems", 0);
    service->checkCurrencyUpdate();
    EXPECT_EQ(awards.size(), 1U) << "gold is not configured, gems has nothing";
}

TEST_F(LocalAdsServiceTest, TheAdBuyoutStopsEveryAdButTheKeptTags) {
    // The service map holds a plain pointer to this object, so it is declared before the service
    // and outlives it.
    SoldPurchases bought("noads", 1);
    const auto service = make(kParams, {{"iap", &bought}});
    std::vector<std::string> tags;
    for (const auto& [tag, ads] : service->getAds()) {
        tags.push_back(tag);
    }
    EXPECT_EQ(tags, (std::vector<std::string>{"menu"}));
    EXPECT_EQ(service->getTagsThatIgnoreDisable(), (std::vector<std::string>{"menu"}));
    // The tag has no ad any more, and the answer names it as disabled instead of as a failed ad.
    EXPECT_EQ(result(service->showInterstitial("level", nullptr, 1.0F)).first, TagDisabled);
    service->showBanners("game");
    // Long enough for a load and a fade, so a banner that was wrongly started would be seen.
    run(*service, 2.0);
    EXPECT_TRUE(service->getNetwork().getOverlays().empty());
    EXPECT_EQ(adOf<LocalBannerAd>(*service, "menu").getShowConditions().size(), 0U);

    SoldPurchases other("coins", 2);
    const auto notBought = make(kParams, {{"iap", &other}});
    EXPECT_EQ(notBought->getAds().size(), 7U);
    // Two sales of another product leave all seven tags in place and give m_totalpurchases=1, so
    // the text does not carry the number of sales.
    EXPECT_EQ(adOf<LocalInterstitialAd>(*notBought, "level").getInterstitial().getTargeting(),
              "m_totalpurchases=1,m_usersegment=0,");
}

}  // namespace
}  // namespace kr::test
