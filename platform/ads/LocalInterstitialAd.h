#pragma once
// A configured interstitial on the local ad network (os/ads/LocalInterstitial.h). It keeps an ad
// loaded, shows it at once or waits for the running load within the show's time limit, and reports
// the show once: AdCallbackState_Success when the ad was shown and closed, AdCallbackState_Failure
// otherwise. Load failures are retried at once; the sixth since the last shown ad fails the open show.

#include <memory>
#include <string>

#include "os/ads/LocalInterstitial.h"
#include "platform/ads/Ad.h"

namespace platform::ads {

enum class InterstitialState : int { Idle = 0, Loading = 1, Loaded = 2, WaitingToShow = 3, Showing = 4 };

class LocalInterstitialAd final : public Ad {
public:
    static constexpr int kMaxFailedLoads = 6;

    // Starts the first load at once.
    LocalInterstitialAd(AdShowConditionCollection conditions,
                        std::shared_ptr<os::ads::LocalAdNetwork> network, std::string appId,
                        std::string placementId, std::string targeting);
    ~LocalInterstitialAd() override;

    void show(const ShowCallback& callback, const Parameters* parameters, float timeout) override;
    void hide() override {}
    void hideAnimated() override {}
    void pause() override {}
    void resume() override {}
    void cache() override {}

    [[nodiscard]] InterstitialState getState() const { return m_state; }
    [[nodiscard]] int getFailedLoads() const { return m_failed_loads; }
    [[nodiscard]] bool isTimerRunning() const { return m_timeout_timer != 0; }
    [[nodiscard]] os::ads::LocalInterstitial& getInterstitial() { return *m_interstitial; }

    // "k1=v1,k2=v2" in key order.
    [[nodiscard]] static std::string formatTargetingParameters(const Parameters& parameters);

private:
    void loadAd();
    void stopTimeoutTimer();
    void onTimeout();
    void onProxyState(os::ads::LocalInterstitial::Notification state, const std::string& message);
    void finish(AdCallbackState state);

    std::shared_ptr<os::ads::LocalAdNetwork> m_network;
    std::unique_ptr<os::ads::LocalInterstitial> m_interstitial;
    unsigned m_timeout_timer = 0;
    InterstitialState m_state = InterstitialState::Idle;
    ShowCallback m_pending_completion;
    std::string m_targeting;
    std::string m_request_targeting;
    int m_failed_loads = 0;
};

}  // namespace platform::ads
