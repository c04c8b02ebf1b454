#pragma once
// The service "ads": interstitials shown by tag with a result code, banners shown, hidden, paused and
// refreshed by tag, disabling, and award notifications of the ad network.

#include <functional>
#include <map>
#include <string>
#include <variant>

#include "platform/ads/AdCallbackState.h"
#include "platform/services/core/AsyncService.h"

namespace platform::ads {

using Payload = std::variant<AdCallbackState>;

// The result codes of showInterstitial (3 is never produced).
enum ShowInterstitialResult : int {
    Success = 0,
    TagDisabled = 1,
    AlreadyShowing = 2,
    NotSingleInterstitial = 4,
    AdFailed = 5,
};

// Names the script class of the service's results.
struct AdResponse {};

class AdsService : public services::AsyncService<Payload> {
public:
    static constexpr const char* kServiceName = "ads";

    using AwardCallback = std::function<void(const std::string& currencyType, unsigned amount)>;
    using Parameters = std::map<std::string, std::string>;

    [[nodiscard]] virtual unsigned addAwardCallback(const AwardCallback& callback) = 0;
    virtual void removeAwardCallback(unsigned id) = 0;
    // `parameters` may be null.
    [[nodiscard]] virtual Future showInterstitial(const std::string& tag, const Parameters* parameters,
                                                  float timeout) = 0;
    // The callback runs later from the result pump with the returned id; never from inside this call.
    virtual unsigned showInterstitial(const std::string& tag, const Parameters* parameters, float timeout,
                                      const Callback& callback) = 0;
    // Called once: at once when the result is ready now, else when the ad reports.
    virtual void showInterstitialWithCompletion(const std::string& tag, const Parameters* parameters,
                                                float timeout, const Callback& completion) = 0;
    virtual void showBanners(const std::string& tag) = 0;
    virtual void hideBanners(const std::string& tag) = 0;
    virtual void hideAllBanners() = 0;
    virtual void pauseBannerAdUpdate(const std::string& tag) = 0;
    virtual void resumeBannerAdUpdate(const std::string& tag) = 0;
    virtual void refreshBanners(const std::string& tag) = 0;
    virtual void disableAds() = 0;
    virtual void showBackgroundInterstitial() = 0;
};

}  // namespace platform::ads
