/*
 * Runs one interstitial through the states Idle, Loading, Loaded, WaitingToShow and Showing. The
 * constructor starts a load, so an ad is normally ready before it is asked for. show() keeps the
 * caller's callback and either shows a loaded ad or waits for the Cached notification, and
 * finish() answers the callback once, on closing, on timeout or after too many failed loads.
 * Closing an ad starts the next load.
 */
#include "platform/ads/LocalInterstitialAd.h"

#include <utility>

#include "platform/ads/LocalAdsService.h"
#include "platform/services/ServiceManager.h"

namespace platform::ads {

using os::ads::LocalInterstitial;

LocalInterstitialAd::LocalInterstitialAd(AdShowConditionCollection conditions,
                                         std::shared_ptr<os::ads::LocalAdNetwork> network, std::string appId,
                                         std::string placementId, std::string targeting)
    : Ad(std::move(conditions), Interstitial),
      m_network(std::move(network)),
      m_targeting(std::move(targeting)) {
    m_interstitial = std::make_unique<LocalInterstitial>(
        *m_network, std::move(appId), std::move(placementId),
        [this](LocalInterstitial::Notification state, const std::string& message) {
            onProxyState(state, message);
        });
    // Comes after m_interstitial is set, since loadAd() uses it.
    loadAd();
}

LocalInterstitialAd::~LocalInterstitialAd() {
    m_interstitial.reset();
    // The network is shared and can outlive this ad; a timer left in it would call into the
    // destroyed object.
    stopTimeoutTimer();
}

// Joins the pairs in the container's order: level 3 and mode easy give "level=3,mode=easy". No
// parameters give an empty string.
std::string LocalInterstitialAd::formatTargetingParameters(const Parameters& parameters) {
    std::string out;
    for (const auto& [key, value] : parameters) {
        if (!out.empty()) {
            out += ",";
        }
        out += key;
        out += "=";
        out += value;
    }
    return out;
}

void LocalInterstitialAd::loadAd() {
    m_interstitial->setTargeting(m_request_targeting.empty() ? m_targeting
                                                             : m_targeting + "," + m_request_targeting);
    // A waiting show survives a reload: when a failed load is retried, the state stays
    // WaitingToShow and the next Cached still shows the ad.
    if (m_state != InterstitialState::WaitingToShow) {
        m_state = InterstitialState::Loading;
    }
    m_interstitial->cacheAd();
}

void LocalInterstitialAd::finish(AdCallbackState state) {
    // Moved out first, so the callback may start a new show at once.
    if (ShowCallback completion = std::exchange(m_pending_completion, nullptr)) {
        completion(state);
    }
}

void LocalInterstitialAd::show(const ShowCallback& callback, const Parameters* parameters, float timeout) {
    // Only one callback can be kept, so a second show() fails at once and leaves the first one
    // waiting.
    if (m_pending_completion) {
        if (callback) {
            callback(AdCallbackState_Failure);
        }
        return;
    }
    if (m_state == InterstitialState::Idle) {
        loadAd();
    }
    // Short waits are raised to half a second: 0.2 becomes 0.5, and the request timeout below
    // 0.49, just under the ad's own timer.
    if (timeout > 0.0F && timeout < 0.5F) {
        timeout = 0.5F;
    }
    if (timeout > 0.0F) {
        m_interstitial->setRequestTimeout(static_cast<double>(timeout) - 0.01);
    } else if (m_state != InterstitialState::Loaded) {
        // With no time to wait, only an ad that is already loaded will do. A load started above
        // goes on and can serve a later show().
        if (callback) {
            callback(AdCallbackState_Failure);
        }
        return;
    }
    m_pending_completion = callback;
    if (parameters != nullptr) {
        m_request_targeting = formatTargetingParameters(*parameters);
        loadAd();
        // Set after loadAd(), which would have put Loading here. The new targeting needs a new
        // request, so even a loaded ad is asked for again.
        m_state = InterstitialState::WaitingToShow;
        return;
    }
    if (m_state == InterstitialState::Loaded) {
        m_state = InterstitialState::Showing;
        m_interstitial->showAd();
        return;
    }
    // The timer exists only to answer a callback; without one there is nobody to tell.
    if (m_pending_completion) {
        stopTimeoutTimer();
        m_timeout_timer = m_network->schedule(static_cast<double>(timeout), [this] {
            // The timer has fired, so its id is forgotten before onTimeout() could cancel it.
            m_timeout_timer = 0;
            onTimeout();
        });
    }
    m_state = InterstitialState::WaitingToShow;
}

void LocalInterstitialAd::stopTimeoutTimer() {
    if (m_timeout_timer != 0) {
        m_network->cancel(m_timeout_timer);
        m_timeout_timer = 0;
    }
}

void LocalInterstitialAd::onTimeout() {
    stopTimeoutTimer();
    if (m_state == InterstitialState::WaitingToShow) {
        // An ad that arrives after the timeout is then kept as Loaded for the next show() instead
        // of appearing late.
        m_state = InterstitialState::Loading;
    }
    finish(AdCallbackState_Failure);
}

void LocalInterstitialAd::onProxyState(LocalInterstitial::Notification state,
                                       const std::string& /*message*/) {
    switch (state) {
        case LocalInterstitial::Notification::WillTakeOver:
        case LocalInterstitial::Notification::Clicked:
            break;
        case LocalInterstitial::Notification::WillDismiss:
            // The ad has no link to its service and looks it up; if none of this type is found,
            // the currency check is left out.
            if (auto* const service = services::ServiceManager::instance().getService<LocalAdsService>(
                    AdsService::kServiceName)) {
                service->checkCurrencyUpdate();
            }
            break;
        case LocalInterstitial::Notification::Hidden:
            m_request_targeting.clear();
            // The next load starts before the callback runs, so a show() made from the callback
            // finds the ad loading or loaded and not still Showing.
            loadAd();
            finish(AdCallbackState_Success);
            break;
        case LocalInterstitial::Notification::Shown:
            stopTimeoutTimer();
            m_request_targeting.clear();
            // Drops this request's limit so that it does not carry over to the next load.
            m_interstitial->setRequestTimeout(0.0);
            m_failed_loads = 0;
            onShown();
            break;
        case LocalInterstitial::Notification::Cached:
            if (m_state == InterstitialState::WaitingToShow) {
                m_state = InterstitialState::Showing;
                m_interstitial->showAd();
            } else {
                m_state = InterstitialState::Loaded;
            }
            break;
        case LocalInterstitial::Notification::Failed:
            // Counts failures since an ad was last shown or the limit was reached; a successful
            // load alone does not reset it. At the limit loading stops, and the next show() finds
            // Idle and starts again.
            ++m_failed_loads;
            if (m_failed_loads < kMaxFailedLoads) {
                loadAd();
            } else {
                stopTimeoutTimer();
                m_failed_loads = 0;
                finish(AdCallbackState_Failure);
                m_state = InterstitialState::Idle;
            }
            break;
    }
}

}  // namespace platform::ads
