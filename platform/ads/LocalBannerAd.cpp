/*
 * Keeps one network view per banner and decides when it is visible. show() creates the view, puts
 * it on screen and asks for an ad; present() fades it in once the view is on screen and an ad is
 * cached, called by whichever of show() and the Cached notification completes the pair. Hiding
 * pauses the view, and the next show() resumes it with a fresh load.
 */
#include "platform/ads/LocalBannerAd.h"

#include <cmath>
#include <utility>

namespace platform::ads {

using os::ads::LocalBanner;

LocalBannerAd::LocalBannerAd(AdShowConditionCollection conditions,
                             std::shared_ptr<os::ads::LocalAdNetwork> network, std::string appId,
                             std::string placementId, std::string targeting,
                             std::optional<Placement> fixedCenter, std::optional<Placement> fixedSize,
                             BannerLocation location)
    : Ad(std::move(conditions), Banner),
      m_network(std::move(network)),
      m_fixed_center(fixedCenter),
      m_fixed_size(fixedSize),
      m_targeting(std::move(targeting)),
      m_app_id(std::move(appId)),
      m_placement_id(std::move(placementId)),
      m_location(location) {}

LocalBannerAd::~LocalBannerAd() = default;

void LocalBannerAd::createBannerView() {
    if (m_view) {
        return;
    }
    const int anchor = m_location == Fixed ? kAnchorFixed : m_location == Top ? kAnchorTop : kAnchorBottom;
    // The view is stored before cacheAd() is called, so a notification during the load finds
    // m_view set. Targeting has to be set before that load as well.
    m_view = std::make_unique<LocalBanner>(*m_network, m_app_id, m_placement_id, anchor,
                                           [this](LocalBanner::Notification state) { onProxyState(state); });
    // An empty view shows nothing until its first ad fades it in.
    m_view->setAlpha(0.0F);
    m_view->setRefreshInterval(kRefreshSeconds);
    m_view->setTargeting(m_targeting);
    m_view->cacheAd();
}

void LocalBannerAd::show(const ShowCallback& /*callback*/, const Parameters* /*parameters*/,
                         float /*timeout*/) {
    if (!m_view) {
        createBannerView();
    }
    if (!m_view->hasSuperview()) {
        m_view->addToScreen();
    }
    // hide() and hideAnimated() pause the view without setting this flag, so their pause ends
    // here, while one asked for through pause() stays.
    if (!m_paused_by_request) {
        resume();
    }
    if (m_ad_cached) {
        present();
    }
}

void LocalBannerAd::present() {
    m_view->animateAlpha(1.0F, kFadeSeconds);
    m_view->showAd();
    if (m_fixed_size) {
        // Stretches the ad to the configured size: a 320 x 50 ad in a 640 x 100 place is scaled by
        // 2 both ways. The centre is set after the frame, which would otherwise move it.
        m_view->setScale(m_fixed_size->x / m_view->adWidth(), m_fixed_size->y / m_view->adHeight());
        const os::ads::Rect frame = m_view->getFrame();
        m_view->setFrame(os::ads::Rect{frame.x, frame.y, m_fixed_size->x, m_fixed_size->y});
        if (m_fixed_center) {
            m_view->setCenter(m_fixed_center->x, m_fixed_center->y);
        }
    }
    if (m_view->hasSuperview() && m_location != Fixed) {
        const float width = m_network->getViewWidth();
        const float height = m_network->getViewHeight();
        // Centres the ad and rounds down to whole units: in a view of 1024 x 768 a 320 x 50 ad
        // gets x = 512 - 160 = 352, and y = 718 at the bottom or 0 at the top.
        const float x = std::floor(width * 0.5F - m_view->adWidth() * 0.5F);
        float y = 0.0F;
        if (m_location == Bottom) {
            y = std::floor(height - m_view->adHeight());
            m_view->setAutoresizingMask(13);
        } else {
            m_view->setAutoresizingMask(37);
        }
        m_view->setFrame(os::ads::Rect{x, y, m_view->adWidth(), m_view->adHeight()});
    }
}

// Needs an existing view; the callers check for it.
void LocalBannerAd::pauseView() {
    if (!m_view->isPaused()) {
        m_view->setPaused(true);
    }
}

void LocalBannerAd::pause() {
    m_paused_by_request = true;
    if (m_view) {
        pauseView();
    }
}

void LocalBannerAd::resume() {
    m_paused_by_request = false;
    if (m_view && m_view->isPaused()) {
        // Cleared before the new load, so show() does not present the ad from before the pause and
        // a Cached report during cache() is not lost.
        m_ad_cached = false;
        cache();
        m_view->setPaused(false);
    }
}

void LocalBannerAd::cache() {
    if (m_view) {
        m_view->cacheAd();
    }
}

void LocalBannerAd::hide() {
    if (!m_view) {
        return;
    }
    pauseView();
    if (m_view->hasSuperview()) {
        m_view->removeFromScreen();
    }
}

void LocalBannerAd::hideAnimated() {
    if (!m_view) {
        return;
    }
    pauseView();
    if (m_view->hasSuperview()) {
        LocalBanner* const view = m_view.get();
        view->animateAlpha(0.0F, kFadeSeconds, [view](bool finished) {
            // Only a fade that ran to its end takes the view off the screen.
            if (finished) {
                view->removeFromScreen();
            }
        });
    }
}

void LocalBannerAd::onProxyState(LocalBanner::Notification state) {
    switch (state) {
        case LocalBanner::Notification::WillTakeOver:
            break;
        case LocalBanner::Notification::WillDismiss:
            m_network->checkForUpdates();
            break;
        case LocalBanner::Notification::Cached:
            m_ad_cached = true;
            // Off the screen only the flag is set, for show() to look at.
            if (m_view && m_view->hasSuperview()) {
                present();
            }
            break;
        case LocalBanner::Notification::Shown:
            onShown();
            break;
    }
}

}  // namespace platform::ads
