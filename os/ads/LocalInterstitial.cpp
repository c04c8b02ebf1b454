/*
 * Takes one full-screen ad through loading, showing and a timed close, with the delayed steps
 * scheduled as events on the network. A load has to succeed before showAd() puts the overlay up,
 * and showing uses that load up, so the next show needs another cacheAd(). The stored event ids
 * let a new load or the destructor cancel what is still pending.
 */
#include "os/ads/LocalInterstitial.h"

#include <utility>

namespace os::ads {

LocalInterstitial::LocalInterstitial(LocalAdNetwork& network, std::string appId, std::string placementId,
                                     Delegate delegate)
    : m_network(network),
      m_app_id(std::move(appId)),
      m_placement(std::move(placementId)),
      m_delegate(std::move(delegate)) {}

// The scheduled callbacks capture `this`, so none of them may stay pending once the object is
// gone.
LocalInterstitial::~LocalInterstitial() {
    cancelLoad();
    m_network.cancel(m_close_event);
    m_network.removeFromScreen(this);
}

void LocalInterstitial::notify(Notification notification, const std::string& message) {
    if (m_delegate) {
        // A copy: the delegate may start what replaces it.
        const Delegate delegate = m_delegate;
        delegate(notification, message);
    }
}

void LocalInterstitial::cancelLoad() {
    m_network.cancel(m_load_event);
    m_network.cancel(m_timeout_event);
    m_load_event = 0;
    m_timeout_event = 0;
}

void LocalInterstitial::cacheAd() {
    cancelLoad();
    m_loaded = false;
    ++m_loads;
    const LoadOutcome outcome = m_network.outcomeFor(m_placement);
    const double delay = m_network.getLoadDelay();
    // Outcome and delay are known up front, so at most one event is scheduled. With a timeout of
    // 5, a delay of 8 fails at 5, while a delay of exactly 5 still answers.
    const bool timesOut =
        m_request_timeout > 0.0 && (outcome == LoadOutcome::Never || delay > m_request_timeout);
    if (timesOut) {
        m_timeout_event = m_network.schedule(m_request_timeout, [this] {
            m_timeout_event = 0;
            cancelLoad();
            notify(Notification::Failed, "the request timed out");
        });
        return;
    }
    if (outcome == LoadOutcome::Never) {
        return;
    }
    m_load_event = m_network.schedule(delay, [this, outcome] {
        m_load_event = 0;
        if (outcome == LoadOutcome::Succeed) {
            m_loaded = true;
            notify(Notification::Cached);
        } else {
            notify(Notification::Failed, "no ad to show");
        }
    });
}

void LocalInterstitial::showAd() {
    // An ad loaded while another is on screen stays loaded after this refusal and can be shown
    // later.
    if (!m_loaded || m_showing) {
        notify(Notification::Failed, m_showing ? "an ad is on screen" : "no ad is loaded");
        return;
    }
    m_loaded = false;
    m_showing = true;
    Overlay overlay;
    overlay.kind = Overlay::Interstitial;
    overlay.placement = m_placement;
    overlay.frame = Rect{0.0F, 0.0F, m_network.getViewWidth(), m_network.getViewHeight()};
    m_network.putOnScreen(this, overlay);
    notify(Notification::WillTakeOver);
    notify(Notification::Shown);
    m_close_event = m_network.schedule(m_network.getDisplayDuration(), [this] {
        m_close_event = 0;
        // The award is there before the dismissal, which is when the game asks for balances.
        m_network.interstitialClosed();
        notify(Notification::WillDismiss);
        m_network.removeFromScreen(this);
        // Cleared between the two reports: during WillDismiss a showAd() is still refused, while
        // from Hidden on a loaded ad can be shown.
        m_showing = false;
        notify(Notification::Hidden);
    });
}

}  // namespace os::ads
