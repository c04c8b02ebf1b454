#pragma once
// The service "ads" on the local ad network (os/ads/): its factory makes one banner object per
// configured banner and at most one interstitial per tag, and links the network's currency manager to
// the award callbacks.
//
// Service parameters, beside those of AdsConfiguration.h: "appid" (required; without it there is no
// service), "ad_buyout_iap_name" (the product of the service "iap" whose purchase removes the ads but
// those of "tags_that_ignore_disable"; the entry must name "iap" among its dependencies, since entries
// are made in id order and "ads" comes first), "currency_types" (the currencies whose balances are awarded),
// and "network", the local network's settings: "load_delay" (seconds, 0.5 by default), "load_outcome"
// ("succeed", "fail" or "never"), "placement_outcomes" (an object of placement id to outcome),
// "display_duration" (how long an interstitial stays on screen, 2 seconds by default) and "award"
// ({"currency": name, "amount": n}, what a closed interstitial awards).

#include <memory>
#include <string>
#include <vector>

#include "os/ads/LocalAdNetwork.h"
#include "platform/ads/AdsServiceBase.h"
#include "platform/ads/LocalCurrencyProxy.h"
#include "platform/services/core/ServiceRegistry.h"

namespace platform::ads {

class LocalAdsService final : public AdsServiceBase {
public:
    LocalAdsService(AdsByTag ads, std::vector<std::string> tagsThatIgnoreDisable,
                    AdShowConditionCollection backgroundShowConditions, std::string backgroundInterstitialTag,
                    const std::string& appId, const std::vector<std::string>& currencyTypes,
                    std::shared_ptr<os::ads::LocalAdNetwork> network);
    ~LocalAdsService() override;

    // Asks the network's currency manager for balance updates when currencies are configured.
    void checkCurrencyUpdate();

    // One frame on the main thread: the network's clock moves on by `seconds` (its loads, shows and
    // timers), then the result pump's pass.
    void step(float seconds);
    // With a positive step the network's clock moves on by it every frame instead of by the frame
    // time, so that frame N shows the ads at N x step on any machine.
    void setFixedStep(double seconds) { m_fixed_step = seconds; }

    [[nodiscard]] os::ads::LocalAdNetwork& getNetwork() { return *m_network; }
    [[nodiscard]] bool isCurrencyEnabled() const { return m_currency_enabled; }
    [[nodiscard]] const LocalCurrencyProxy* getCurrencyProxy() const { return m_currency_proxy.get(); }

private:
    std::shared_ptr<os::ads::LocalAdNetwork> m_network;
    double m_fixed_step = 0.0;
    bool m_currency_enabled = false;
    std::shared_ptr<LocalCurrencyProxy> m_currency_proxy;
};

// The factory registered under "ads".
[[nodiscard]] std::unique_ptr<services::Service> createLocalAdsService(
    const services::ServiceMap& services, services::FacetMap& facets,
    const serialization::JsonObject* params);

}  // namespace platform::ads
