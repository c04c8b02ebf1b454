#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/ads/LocalAdNetwork.h"
#include "os/ads/LocalBanner.h"
#include "os/ads/LocalInterstitial.h"

namespace os::ads {
namespace {

TEST(LocalAdNetwork, TheClockRunsDueEventsInTimeOrderWithinOneStep) {
    LocalAdNetwork network;
    std::vector<std::string> log;
    (void)network.schedule(0.3, [&] { log.push_back("b@" + std::to_string(network.now()).substr(0, 3)); });
    (void)network.schedule(0.1, [&] {
        log.push_back("a@" + std::to_string(network.now()).substr(0, 3));
        // Scheduled by an event and due within the same step: runs in it.
        (void)network.schedule(0.1,
                               [&] { log.push_back("c@" + std::to_string(network.now()).substr(0, 3)); });
    });
    const unsigned cancelled = network.schedule(0.2, [&] { log.push_back("never"); });
    (void)network.schedule(0.3, [&] { log.push_back("d"); });
    network.cancel(cancelled);
    EXPECT_FALSE(network.isScheduled(cancelled));
    network.advance(0.25);
    EXPECT_EQ(log, (std::vector<std::string>{"a@0.1", "c@0.2"}));
    network.advance(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"a@0.1", "c@0.2", "b@0.3", "d"}))
        << "equal times in scheduling order";
    EXPECT_DOUBLE_EQ(network.now(), 1.25);
}

TEST(LocalAdNetwork, LoadsAnswerAsTheSettingsSayAndARequestTimeoutEndsThem) {
    struct Case {
        LoadOutcome outcome;
        double delay;
        double request_timeout;
        const char* notifications;  // after 2 seconds
    };
    const Case cases[] = {
        {LoadOutcome::Succeed, 0.5, 0.0, "cached@0.5"},
        {LoadOutcome::Fail, 0.5, 0.0, "failed@0.5"},
        {LoadOutcome::Never, 0.5, 0.0, ""},
        {LoadOutcome::Never, 0.5, 1.0, "failed@1.0"},
        {LoadOutcome::Succeed, 1.5, 1.0, "failed@1.0"},
        {LoadOutcome::Succeed, 0.5, 1.0, "cached@0.5"},
    };
    for (const Case& c : cases) {
        LocalAdNetwork network;
        network.setLoadDelay(c.delay);
        network.setPlacementOutcome("p", c.outcome);
        std::string got;
        LocalInterstitial ad(network, "app", "p", [&](LocalInterstitial::Notification n, const std::string&) {
            got += std::string(got.empty() ? "" : " ") +
                   (n == LocalInterstitial::Notification::Cached ? "cached@" : "failed@") +
                   std::to_string(network.now()).substr(0, 3);
        });
        ad.setRequestTimeout(c.request_timeout);
        ad.cacheAd();
        network.advance(2.0);
        EXPECT_EQ(got, c.notifications)
            << static_cast<int>(c.outcome) << " " << c.delay << " " << c.request_timeout;
    }
}

TEST(LocalAdNetwork, AShownInterstitialCoversTheViewAndClosesWithItsAward) {
    LocalAdNetwork network;
    network.setViewSize(320.0F, 480.0F);
    network.setDisplayDuration(1.0);
    network.setInterstitialAward("coins", 30);
    std::vector<int> got;
    int balanceAtDismiss = -1;
    LocalInterstitial ad(network, "app", "p", [&](LocalInterstitial::Notification n, const std::string&) {
        got.push_back(static_cast<int>(n));
        if (n == LocalInterstitial::Notification::WillDismiss) {
            balanceAtDismiss = network.getBalance("coins");
        }
    });
    ad.showAd();
    EXPECT_EQ(got, (std::vector<int>{6})) << "nothing loaded";
    ad.cacheAd();
    network.advance(0.5);
    ad.showAd();
    ASSERT_EQ(network.getOverlays().size(), 1U);
    EXPECT_FLOAT_EQ(network.getOverlays()[0].frame.height, 480.0F);
    network.advance(1.0);
    EXPECT_EQ(got, (std::vector<int>{6, 4, 0, 3, 1, 2}));
    EXPECT_EQ(balanceAtDismiss, 30);
    EXPECT_TRUE(network.getOverlays().empty());

    int updates = 0;
    network.setCurrencyDelegate([&](LocalAdNetwork&) { ++updates; });
    network.checkForUpdates();
    network.checkForUpdates();
    EXPECT_EQ(updates, 1) << "only a changed balance is news";
}

TEST(LocalAdNetwork, ABannerFadesAndAnInterruptedFadeKeepsItsView) {
    LocalAdNetwork network;
    LocalBanner banner(network, "app", "b", 14, nullptr);
    banner.addToScreen();
    banner.setAlpha(0.0F);
    bool finished = false;
    banner.animateAlpha(1.0F, 0.4, [&](bool done) { finished = done; });
    network.advance(0.1);
    EXPECT_NEAR(banner.getAlpha(), 0.25F, 1e-5F);
    EXPECT_NEAR(network.getOverlays().at(0).alphaAt(network.now()), 0.25F, 1e-5F);
    network.advance(0.3);
    EXPECT_TRUE(finished);
    EXPECT_FLOAT_EQ(banner.getAlpha(), 1.0F);

    bool interrupted = true;
    banner.animateAlpha(0.0F, 0.4, [&](bool done) { interrupted = !done; });
    network.advance(0.2);
    banner.animateAlpha(1.0F, 0.4);
    EXPECT_TRUE(interrupted);
    EXPECT_TRUE(banner.hasSuperview());
}

}  // namespace
}  // namespace os::ads
