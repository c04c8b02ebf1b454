/*
 * Plays a banner ad on the network's clock: cacheAd loads it after a delay and reloads it at an
 * interval, showAd reports it as shown, and the screen methods place its overlay. The banner keeps
 * its own frame and fade state and copies them to the network's overlay after a change, so both
 * survive while it is off screen. Its events are tracked by id, with 0 meaning none pending.
 */
#include "os/ads/LocalBanner.h"

#include <utility>

namespace os::ads {

LocalBanner::LocalBanner(LocalAdNetwork& network, std::string appId, std::string placementId, int anchorCode,
                         Delegate delegate)
    : m_network(network),
      m_app_id(std::move(appId)),
      m_placement(std::move(placementId)),
      m_anchor_code(anchorCode),
      m_delegate(std::move(delegate)) {
    m_fade.kind = Overlay::Banner;
    m_fade.placement = m_placement;
}

LocalBanner::~LocalBanner() {
    // The queued callbacks capture this, so they must be gone before the banner is.
    m_network.cancel(m_load_event);
    m_network.cancel(m_refresh_event);
    m_network.cancel(m_fade_event);
    m_network.removeFromScreen(this);
}

void LocalBanner::notify(Notification notification) {
    if (m_delegate) {
        const Delegate delegate = m_delegate;
        delegate(notification);
    }
}

void LocalBanner::cacheAd() {
    // A repeated call restarts the delay instead of adding a second load. m_loaded stays as it
    // was, so an ad loaded earlier can still be shown meanwhile.
    m_network.cancel(m_load_event);
    m_network.cancel(m_refresh_event);
    m_refresh_event = 0;
    ++m_loads;
    const LoadOutcome outcome = m_network.outcomeFor(m_placement);
    if (outcome == LoadOutcome::Never) {
        m_load_event = 0;
        return;
    }
    m_load_event = m_network.schedule(m_network.getLoadDelay(), [this, outcome] {
        m_load_event = 0;
        if (outcome == LoadOutcome::Succeed) {
            m_loaded = true;
            // With a 0.5 second delay and a 30 second interval, a load started at 0 finishes at
            // 0.5 and the next starts at 30.5. A failed load queues no refresh, which ends the
            // cycle until cacheAd is called again.
            if (!m_paused && m_refresh_interval > 0.0) {
                m_refresh_event = m_network.schedule(m_refresh_interval, [this] {
                    m_refresh_event = 0;
                    if (!m_paused) {
                        cacheAd();
                    }
                });
            }
            notify(Notification::Cached);
        }
    });
}

void LocalBanner::showAd() {
    if (!m_loaded) {
        return;
    }
    ++m_shows;
    notify(Notification::Shown);
}

void LocalBanner::setPaused(bool paused) {
    m_paused = paused;
    // Pausing leaves a load in progress alone. Resuming queues nothing by itself; refreshes start
    // again with the next successful load.
    if (paused) {
        m_network.cancel(m_refresh_event);
        m_refresh_event = 0;
    }
}

void LocalBanner::syncOverlay() {
    if (Overlay* const overlay = m_network.overlayOf(this)) {
        m_fade.frame = m_frame;
        *overlay = m_fade;
    }
}

void LocalBanner::addToScreen() {
    m_fade.frame = m_frame;
    m_network.putOnScreen(this, m_fade);
}

void LocalBanner::removeFromScreen() {
    interruptFade();
    m_network.removeFromScreen(this);
}

void LocalBanner::setFrame(const Rect& frame) {
    m_frame = frame;
    syncOverlay();
}

void LocalBanner::setCenter(float x, float y) {
    m_frame.x = x - m_frame.width * 0.5F;
    m_frame.y = y - m_frame.height * 0.5F;
    syncOverlay();
}

float LocalBanner::getAlpha() const {
    return m_fade.alphaAt(m_network.now());
}

void LocalBanner::interruptFade() {
    if (m_fade_event != 0) {
        m_network.cancel(m_fade_event);
        m_fade_event = 0;
        // Freezes the fade where it stands: 1 to 0 over 2 seconds, stopped after 0.5, stays at
        // 0.75.
        const float now = getAlpha();
        m_fade.alpha_from = now;
        m_fade.alpha_to = now;
        m_fade.fade_seconds = 0.0;
        syncOverlay();
        // Emptied before the call, so each callback runs at most once.
        if (auto done = std::exchange(m_fade_done, nullptr)) {
            done(false);
        }
    }
}

void LocalBanner::setAlpha(float alpha) {
    interruptFade();
    m_fade.alpha_from = alpha;
    m_fade.alpha_to = alpha;
    m_fade.fade_seconds = 0.0;
    syncOverlay();
}

void LocalBanner::animateAlpha(float alpha, double seconds, std::function<void(bool)> done) {
    // Must come first: it settles the old fade, whose current alpha then becomes the new starting
    // point.
    interruptFade();
    m_fade.alpha_from = getAlpha();
    m_fade.alpha_to = alpha;
    m_fade.fade_start = m_network.now();
    m_fade.fade_seconds = seconds;
    syncOverlay();
    m_fade_done = std::move(done);
    m_fade_event = m_network.schedule(seconds, [this] {
        m_fade_event = 0;
        if (auto finished = std::exchange(m_fade_done, nullptr)) {
            finished(true);
        }
    });
}

}  // namespace os::ads
