/*
 * Routes requests by tag to the configured ads and turns the ads' reports into results for the
 * callers. showInterstitial() makes a future, then either refuses at once with a code or opens the
 * request by storing the future's id in m_showing_request and hands the ad a callback into
 * onInterstitialState(). That report resolves the future through complete(), runs a stored
 * completion and closes the request; until then further interstitials are refused. The banner
 * operations keep no request and give no result.
 */
#include "platform/ads/AdsServiceBase.h"

#include <chrono>
#include <utility>

#include "platform/ads/AdsConfiguration.h"
#include "platform/services/ServiceManager.h"

namespace platform::ads {

AdsServiceBase::AdsServiceBase(AdsByTag ads, std::vector<std::string> tagsThatIgnoreDisable,
                               AdShowConditionCollection backgroundShowConditions,
                               std::string backgroundInterstitialTag)
    : m_ads(std::move(ads)),
      m_background_conditions(std::move(backgroundShowConditions)),
      m_background_tag(std::move(backgroundInterstitialTag)),
      m_ignore_disable(std::move(tagsThatIgnoreDisable)) {
    // Reads m_ads because `ads` has been moved from. Only configured tags get an entry, so
    // isTagEnabled() answers false for an unknown tag.
    for (const auto& entry : m_ads) {
        m_enabled[entry.first] = true;
    }
    // The manager is given a bare pointer, so the destructor has to take it out again.
    services::ServiceManager::instance().addLifecycleListener(this);
}

AdsServiceBase::~AdsServiceBase() {
    services::ServiceManager::instance().removeLifecycleListener(this);
}

void AdsServiceBase::initialise() {
    refreshTargetingCache();
}

unsigned AdsServiceBase::addAwardCallback(const AwardCallback& callback) {
    // Counted up before use, so the first id is 1. Ids are not reused after a removal: adding,
    // removing and adding again gives 1 and then 2.
    ++m_award_counter;
    m_award_callbacks[m_award_counter] = callback;
    return m_award_counter;
}

void AdsServiceBase::removeAwardCallback(unsigned id) {
    m_award_callbacks.erase(id);
}

void AdsServiceBase::onCurrencyAward(const std::string& currencyType, unsigned amount) {
    // A copy: a callback may add or remove callbacks.
    const auto callbacks = m_award_callbacks;
    // The award goes to the callbacks present when it arrived: one removed by an earlier callback
    // is still told, one added meanwhile is not.
    for (const auto& [id, callback] : callbacks) {
        if (callback) {
            callback(currencyType, amount);
        }
    }
}

bool AdsServiceBase::isTagEnabled(const std::string& tag) const {
    const auto found = m_enabled.find(tag);
    return found != m_enabled.end() && found->second;
}

// Takes m_mutex, which is not recursive, so it must not be called with the lock held.
bool AdsServiceBase::isShowing() {
    const std::lock_guard lock(m_mutex);
    return m_showing_request != 0;
}

void AdsServiceBase::complete(unsigned id, int code, AdCallbackState state) {
    (void)getFutureDispatch().setResult(id, code, Payload(state));
}

AdsServiceBase::Future AdsServiceBase::showInterstitial(const std::string& tag, const Parameters* parameters,
                                                        float timeout) {
    auto [id, future] = getFutureDispatch().createFuture();
    // The checks run in this order, so a disabled tag asked for while an ad is open gives
    // AlreadyShowing, not TagDisabled. A refusal resolves its own future and leaves
    // m_showing_request alone, so the open request is not disturbed.
    if (isShowing()) {
        complete(id, AlreadyShowing, AdCallbackState_Failure);
        return future;
    }
    if (!isTagEnabled(tag)) {
        complete(id, TagDisabled, AdCallbackState_Failure);
        return future;
    }
    const auto found = m_ads.find(tag);
    if (found == m_ads.end() || found->second.size() != 1 ||
        found->second.front()->getType() != Interstitial) {
        complete(id, NotSingleInterstitial, AdCallbackState_Failure);
        return future;
    }
    {
        // The id is stored before the ad is asked, because the ad may report from inside the call,
        // for example when it fails at once. The lock ends with this block, since
        // onInterstitialState() takes the same mutex and would deadlock.
        const std::lock_guard lock(m_mutex);
        m_showing_request = id;
    }
    // The ad may outlive nothing here: the service owns it, and it reports on the main thread.
    const std::shared_ptr<Ad> ad = found->second.front();
    ad->showIfConditionsPass([this](AdCallbackState state) { onInterstitialState(state); }, parameters,
                             timeout);
    return future;
}

void AdsServiceBase::onInterstitialState(AdCallbackState state) {
    unsigned id = 0;
    {
        const std::lock_guard lock(m_mutex);
        id = m_showing_request;
    }
    // A report that comes with no request open has no future to resolve.
    if (id == 0) {
        return;
    }
    complete(id, state == AdCallbackState_Success ? Success : AdFailed, state);
    if (m_pending_completion) {
        // Both members are emptied before the completion runs, so it may fill them again.
        // complete() has already set the result, so get() has a value to return.
        const Callback completion = std::move(m_pending_completion);
        const Future future = std::move(m_pending_future);
        m_pending_completion = nullptr;
        m_pending_future = Future();
        const Result result = future.get();
        completion(0, result);
    }
    const std::lock_guard lock(m_mutex);
    // A completion may have opened a new request already; only the one that ended is closed.
    if (m_showing_request == id) {
        m_showing_request = 0;
    }
}

unsigned AdsServiceBase::showInterstitial(const std::string& tag, const Parameters* parameters, float timeout,
                                          const Callback& callback) {
    return getCallbackDispatch().addCallback(showInterstitial(tag, parameters, timeout), callback);
}

void AdsServiceBase::showInterstitialWithCompletion(const std::string& tag, const Parameters* parameters,
                                                    float timeout, const Callback& completion) {
    Future future = showInterstitial(tag, parameters, timeout);
    // Ready at once means a refusal or an ad that reported inside the call. No later report will
    // come for this request, so the completion has to run here.
    if (future.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        if (completion) {
            completion(0, future.get());
        }
        return;
    }
    m_pending_future = std::move(future);
    m_pending_completion = completion;
}

void AdsServiceBase::showBanners(const std::string& tag) {
    if (!isTagEnabled(tag) || m_ads.empty()) {
        return;
    }
    for (const auto& [other, ads] : m_ads) {
        for (const auto& ad : ads) {
            if (other != tag) {
                ad->hideAnimated();
            } else {
                // Lifts a pause asked for by pauseBannerAdUpdate(), which LocalBannerAd::show()
                // would leave in place.
                ad->resume();
                if (ad->getType() == Banner) {
                    ad->showIfConditionsPass(nullptr, nullptr, 0.0F);
                }
            }
        }
    }
}

namespace {

template <class Call>
void forBanners(const AdsServiceBase::AdsByTag& ads, const std::string& tag, const Call& call) {
    const auto found = ads.find(tag);
    if (found == ads.end()) {
        return;
    }
    for (const auto& ad : found->second) {
        if (ad->getType() == Banner) {
            call(*ad);
        }
    }
}

}  // namespace

void AdsServiceBase::hideBanners(const std::string& tag) {
    forBanners(m_ads, tag, [](Ad& ad) { ad.hideAnimated(); });
}

void AdsServiceBase::hideAllBanners() {
    for (const auto& [tag, ads] : m_ads) {
        forBanners(m_ads, tag, [](Ad& ad) { ad.hideAnimated(); });
    }
}

void AdsServiceBase::pauseBannerAdUpdate(const std::string& tag) {
    forBanners(m_ads, tag, [](Ad& ad) { ad.pause(); });
}

void AdsServiceBase::resumeBannerAdUpdate(const std::string& tag) {
    forBanners(m_ads, tag, [](Ad& ad) { ad.resume(); });
}

void AdsServiceBase::refreshBanners(const std::string& tag) {
    forBanners(m_ads, tag, [](Ad& ad) { ad.cache(); });
}

// Only flips the flags that later show calls check; banners already on screen are not hidden here.
void AdsServiceBase::disableAds() {
    for (auto& [tag, enabled] : m_enabled) {
        bool kept = false;
        for (const std::string& k : m_ignore_disable) {
            kept = kept || k == tag;
        }
        if (!kept) {
            enabled = false;
        }
    }
}

void AdsServiceBase::showBackgroundInterstitial() {
    if (m_background_tag.empty() || isShowing() || !m_background_conditions.allPass()) {
        return;
    }
    (void)showInterstitial(m_background_tag, nullptr, 0.0F);
}

void AdsServiceBase::applicationWillEnterForeground() {
    showBackgroundInterstitial();
}

}  // namespace platform::ads
