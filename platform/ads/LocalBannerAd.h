#pragma once
// A configured banner on the local ad network (os/ads/LocalBanner.h). Its view is made on the first
// show and goes on the network's screen, at the top, at the bottom or at a fixed place of the game's
// view; it fades in when an ad is loaded and out when it is hidden.

#include <memory>
#include <optional>
#include <string>

#include "os/ads/LocalBanner.h"
#include "platform/ads/Ad.h"
#include "platform/ads/AdsConfiguration.h"

namespace platform::ads {

class LocalBannerAd final : public Ad {
public:
    // The anchor codes the network's views take.
    static constexpr int kAnchorFixed = 6;
    static constexpr int kAnchorBottom = 13;
    static constexpr int kAnchorTop = 14;
    static constexpr double kFadeSeconds = 0.4;
    static constexpr double kRefreshSeconds = 30.0;

    struct Placement {
        float x = 0.0F;
        float y = 0.0F;
    };

    // The centre and size only for fixed banners.
    LocalBannerAd(AdShowConditionCollection conditions, std::shared_ptr<os::ads::LocalAdNetwork> network,
                  std::string appId, std::string placementId, std::string targeting,
                  std::optional<Placement> fixedCenter, std::optional<Placement> fixedSize,
                  BannerLocation location);
    ~LocalBannerAd() override;

    void hide() override;
    void hideAnimated() override;
    void pause() override;
    void resume() override;
    void cache() override;
    // Ignores its arguments and never calls the callback.
    void show(const ShowCallback& callback, const Parameters* parameters, float timeout) override;

    // Null before the first show.
    [[nodiscard]] os::ads::LocalBanner* getView() const { return m_view.get(); }
    [[nodiscard]] bool isAdCached() const { return m_ad_cached; }
    [[nodiscard]] bool isPausedByRequest() const { return m_paused_by_request; }

private:
    void createBannerView();
    void present();
    void onProxyState(os::ads::LocalBanner::Notification state);
    void pauseView();

    std::shared_ptr<os::ads::LocalAdNetwork> m_network;
    std::unique_ptr<os::ads::LocalBanner> m_view;
    std::optional<Placement> m_fixed_center;
    std::optional<Placement> m_fixed_size;
    std::string m_targeting;
    std::string m_app_id;
    std::string m_placement_id;
    BannerLocation m_location;
    bool m_ad_cached = false;
    bool m_paused_by_request = false;
};

}  // namespace platform::ads
