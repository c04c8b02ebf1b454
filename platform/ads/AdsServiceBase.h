#pragma once
// The network-neutral half of the service "ads": the configured ads by tag, the decisions of
// showInterstitial and its result codes, the banner operations by tag, disabling, the background
// interstitial shown when the application returns to the foreground, and the award callbacks.
//
// Everything runs on the main thread; the mutex guards only the open request's id. An interstitial
// request stays open until its ad reports; the service has no time limit of its own.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ads/Ad.h"
#include "platform/ads/AdsService.h"
#include "platform/application/ApplicationLifecycleListener.h"

namespace platform::ads {

class AdsServiceBase : public AdsService, public application::ApplicationLifecycleListener {
public:
    using AdsByTag = std::map<std::string, std::vector<std::shared_ptr<Ad>>>;

    // Registers the service as a lifecycle listener of the process's service manager.
    AdsServiceBase(AdsByTag ads, std::vector<std::string> tagsThatIgnoreDisable,
                   AdShowConditionCollection backgroundShowConditions, std::string backgroundInterstitialTag);
    AdsServiceBase(const AdsServiceBase&) = delete;
    AdsServiceBase& operator=(const AdsServiceBase&) = delete;
    ~AdsServiceBase() override;

    // Starts the refresh of the targeting cache for the next start.
    void initialise() override;

    [[nodiscard]] unsigned addAwardCallback(const AwardCallback& callback) override;
    void removeAwardCallback(unsigned id) override;
    [[nodiscard]] Future showInterstitial(const std::string& tag, const Parameters* parameters,
                                          float timeout) override;
    unsigned showInterstitial(const std::string& tag, const Parameters* parameters, float timeout,
                              const Callback& callback) override;
    void showInterstitialWithCompletion(const std::string& tag, const Parameters* parameters, float timeout,
                                        const Callback& completion) override;
    void showBanners(const std::string& tag) override;
    void hideBanners(const std::string& tag) override;
    void hideAllBanners() override;
    void pauseBannerAdUpdate(const std::string& tag) override;
    void resumeBannerAdUpdate(const std::string& tag) override;
    void refreshBanners(const std::string& tag) override;
    void disableAds() override;
    void showBackgroundInterstitial() override;

    void applicationWillEnterForeground() override;
    void applicationDidEnterBackground() override {}
    void applicationDidBecomeActive() override {}
    void applicationWillResignActive() override {}
    [[nodiscard]] bool applicationOpenURL(const std::string& /*url*/) override { return false; }

    // The open interstitial's report.
    void onInterstitialState(AdCallbackState state);
    // The network's award of `amount` of a currency, passed to every award callback in id order.
    void onCurrencyAward(const std::string& currencyType, unsigned amount);

    [[nodiscard]] const AdsByTag& getAds() const { return m_ads; }
    [[nodiscard]] const std::string& getBackgroundInterstitialTag() const { return m_background_tag; }
    [[nodiscard]] const std::vector<std::string>& getTagsThatIgnoreDisable() const {
        return m_ignore_disable;
    }
    [[nodiscard]] bool isTagEnabled(const std::string& tag) const;

private:
    void complete(unsigned id, int code, AdCallbackState state);
    [[nodiscard]] bool isShowing();

    AdsByTag m_ads;
    AdShowConditionCollection m_background_conditions;
    std::string m_background_tag;
    std::map<std::string, bool> m_enabled;
    std::vector<std::string> m_ignore_disable;
    unsigned m_showing_request = 0;
    Callback m_pending_completion;
    Future m_pending_future;
    std::mutex m_mutex;
    unsigned m_award_counter = 0;
    std::map<unsigned, AwardCallback> m_award_callbacks;
};

}  // namespace platform::ads
