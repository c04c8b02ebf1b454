#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ads/AdShowConditionCollection.h"
#include "platform/ads/AdsServiceBase.h"
#include "tests/platform/ads/AdsFixture.h"

namespace kr::test {
namespace {

using namespace platform::ads;

// An ad that writes every call into a shared log and answers a show as it is told.
class RecordingAd final : public Ad {
public:
    RecordingAd(std::string name, AdType type, std::vector<std::string>& log,
                AdShowConditionCollection c = {})
        : Ad(std::move(c), type), m_name(std::move(name)), m_log(log) {}

    void hide() override { m_log.push_back(m_name + ".hide"); }
    void hideAnimated() override { m_log.push_back(m_name + ".hideAnimated"); }
    void pause() override { m_log.push_back(m_name + ".pause"); }
    void resume() override { m_log.push_back(m_name + ".resume"); }
    void cache() override { m_log.push_back(m_name + ".cache"); }
    void show(const ShowCallback& callback, const Parameters* /*parameters*/, float timeout) override {
        m_log.push_back(m_name + ".show(" + std::to_string(static_cast<int>(timeout)) + ")");
        if (answer == AdCallbackState_Success) {
            onShown();
        }
        if (answer != AdCallbackState_None && callback) {
            callback(answer);
        } else {
            pending = callback;
        }
    }

    AdCallbackState answer = AdCallbackState_None;  // None: answers later, through `pending`
    ShowCallback pending;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

class AdsServiceBaseTest : public AdsFixture {
protected:
    std::shared_ptr<RecordingAd> ad(const std::string& name, AdType type, AdShowConditionCollection c = {}) {
        return std::make_shared<RecordingAd>(name, type, log, std::move(c));
    }
    static int code(const AdsService::Future& f) { return f.get().first; }
    static AdCallbackState state(const AdsService::Future& f) {
        return std::get<AdCallbackState>(f.get().second);
    }

    std::vector<std::string> log;
};

TEST_F(AdsServiceBaseTest, InterstitialRequestsGiveTheirResultCodes) {
    const auto level = ad("level", Interstitial);
    const auto failing = ad("failing", Interstitial);
    failing->answer = AdCallbackState_Failure;
    const Json gate(R"([{"type": "time_gate", "value": 60}])");
    const auto gated = ad("gated", Interstitial, createShowConditions(gate.root()));
    gated->answer = AdCallbackState_Success;
    AdsServiceBase service({{"banner", {ad("b", Banner)}},
                            {"failing", {failing}},
                            {"gated", {gated}},
                            {"level", {level}},
                            {"two", {ad("t1", Interstitial), ad("t2", Interstitial)}}},
                           {}, {}, "");

    const auto open = service.showInterstitial("level", nullptr, 3.0F);
    EXPECT_EQ(log, (std::vector<std::string>{"level.show(3)"}));
    const auto second = service.showInterstitial("failing", nullptr, 1.0F);
    EXPECT_EQ(code(second), AlreadyShowing);
    EXPECT_EQ(state(second), AdCallbackState_Failure);
    ASSERT_TRUE(level->pending);
    level->pending(AdCallbackState_Success);
    EXPECT_EQ(code(open), Success);
    EXPECT_EQ(state(open), AdCallbackState_Success);
    level->pending(AdCallbackState_Success);  // a late, repeated report changes nothing

    const auto failed = service.showInterstitial("failing", nullptr, 1.0F);
    EXPECT_EQ(code(failed), AdFailed);
    EXPECT_EQ(state(failed), AdCallbackState_Failure);
    EXPECT_EQ(code(service.showInterstitial("banner", nullptr, 1.0F)), NotSingleInterstitial);
    EXPECT_EQ(code(service.showInterstitial("two", nullptr, 1.0F)), NotSingleInterstitial);
    EXPECT_EQ(code(service.showInterstitial("nothing", nullptr, 1.0F)), TagDisabled);

    // Conditions that fail answer 5 before the call returns, and the ad is not asked.
    EXPECT_EQ(code(service.showInterstitial("gated", nullptr, 1.0F)), Success);
    log.clear();
    const auto refused = service.showInterstitial("gated", nullptr, 1.0F);
    EXPECT_EQ(code(refused), AdFailed);
    EXPECT_EQ(state(refused), AdCallbackState_Failure);
    EXPECT_TRUE(log.empty());
}

TEST_F(AdsServiceBaseTest, TheCompletionFormCallsOnceAndTheCallbackFormFromThePump) {
    const auto level = ad("level", Interstitial);
    AdsServiceBase service({{"level", {level}}}, {}, {}, "");
    std::vector<std::pair<unsigned, int>> calls;
    const AdsService::Callback record = [&calls](unsigned id, const AdsService::Result& r) {
        calls.emplace_back(id, r.first);
    };

    service.showInterstitialWithCompletion("nothing", nullptr, 1.0F, record);
    EXPECT_EQ(calls, (std::vector<std::pair<unsigned, int>>{{0, TagDisabled}}));
    service.showInterstitialWithCompletion("level", nullptr, 1.0F, record);
    EXPECT_EQ(calls.size(), 1U) << "waits for the ad";
    service.showInterstitialWithCompletion("level", nullptr, 1.0F, record);
    EXPECT_EQ(calls.back(), (std::pair<unsigned, int>{0, AlreadyShowing}));
    level->pending(AdCallbackState_Success);
    EXPECT_EQ(calls.back(), (std::pair<unsigned, int>{0, Success}));
    EXPECT_EQ(calls.size(), 3U);

    calls.clear();
    const unsigned id = service.showInterstitial("nothing", nullptr, 1.0F, record);
    EXPECT_NE(id, 0U);
    EXPECT_TRUE(calls.empty()) << "never from inside the call";
    service.getCallbackCollection().dispatchAll();
    EXPECT_EQ(calls, (std::vector<std::pair<unsigned, int>>{{id, TagDisabled}}));
}

TEST_F(AdsServiceBaseTest, BannersFollowTheirTagAndDisablingKeepsTheListedTags) {
    AdsServiceBase service({{"a", {ad("a1", Banner), ad("a2", Banner)}},
                            {"b", {ad("b1", Banner), ad("bi", Interstitial)}},
                            {"c", {ad("c1", Interstitial)}}},
                           {"c"}, {}, "");
    service.showBanners("b");
    EXPECT_EQ(log, (std::vector<std::string>{"a1.hideAnimated", "a2.hideAnimated", "b1.resume", "b1.show(0)",
                                             "bi.resume", "c1.hideAnimated"}));
    log.clear();
    service.hideBanners("b");
    service.pauseBannerAdUpdate("a");
    service.resumeBannerAdUpdate("a");
    service.refreshBanners("b");
    service.hideBanners("nothing");
    EXPECT_EQ(log, (std::vector<std::string>{"b1.hideAnimated", "a1.pause", "a2.pause", "a1.resume",
                                             "a2.resume", "b1.cache"}));
    log.clear();
    service.hideAllBanners();
    EXPECT_EQ(log, (std::vector<std::string>{"a1.hideAnimated", "a2.hideAnimated", "b1.hideAnimated"}));

    service.disableAds();
    log.clear();
    service.showBanners("a");
    EXPECT_TRUE(log.empty()) << "disabled";
    service.hideBanners("a");
    EXPECT_EQ(log, (std::vector<std::string>{"a1.hideAnimated", "a2.hideAnimated"}))
        << "hiding ignores the flags";
    EXPECT_EQ(code(service.showInterstitial("b", nullptr, 1.0F)), TagDisabled);
    EXPECT_FALSE(service.isTagEnabled("a"));
    EXPECT_TRUE(service.isTagEnabled("c"));
    const auto kept = service.showInterstitial("c", nullptr, 1.0F);
    EXPECT_EQ(log.back(), "c1.show(1)");
}

TEST_F(AdsServiceBaseTest, TheForegroundShowsTheBackgroundInterstitialUnderItsConditions) {
    const auto resume = ad("resume", Interstitial);
    resume->answer = AdCallbackState_Success;
    answer("application.time_elapsed_during_last_background", 10.0);
    const Json conditions(R"([{"type": "background_time_gate", "value": 30}])");
    AdsServiceBase service({{"resume", {resume}}}, {}, createShowConditions(conditions.root()), "resume");
    platform::services::ServiceManager::instance().onApplicationWillEnterForeground();
    EXPECT_TRUE(log.empty());
    answer("application.time_elapsed_during_last_background", 30.0);
    service.applicationWillEnterForeground();
    EXPECT_EQ(log, (std::vector<std::string>{"resume.show(0)"}));

    AdsServiceBase without({{"resume", {ad("other", Interstitial)}}}, {}, {}, "");
    log.clear();
    without.applicationWillEnterForeground();
    EXPECT_TRUE(log.empty());
}

TEST_F(AdsServiceBaseTest, AwardsReachEveryCallbackInIdOrderUnderIdsNeverReused) {
    AdsServiceBase service({}, {}, {}, "");
    std::vector<std::string> got;
    const unsigned a = service.addAwardCallback(
        [&](const std::string& c, unsigned n) { got.push_back("a:" + c + std::to_string(n)); });
    const unsigned b = service.addAwardCallback(
        [&](const std::string& c, unsigned n) { got.push_back("b:" + c + std::to_string(n)); });
    service.removeAwardCallback(a);
    service.removeAwardCallback(77);
    const unsigned c = service.addAwardCallback(
        [&](const std::string& t, unsigned n) { got.push_back("c:" + t + std::to_string(n)); });
    EXPECT_EQ((std::vector<unsigned>{a, b, c}), (std::vector<unsigned>{1, 2, 3}));
    service.onCurrencyAward("coins", 30);
    EXPECT_EQ(got, (std::vector<std::string>{"b:coins30", "c:coins30"}));
}

}  // namespace
}  // namespace kr::test
