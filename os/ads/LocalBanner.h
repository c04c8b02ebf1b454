#pragma once
// A banner view of the local network. A load answers after the network's load delay (a failed or
// unanswered load reports nothing, and the banner keeps its last ad); a loaded banner reloads every
// refresh interval while it is not paused. The view goes on the network's screen and carries a
// frame, an alpha that fades, and the ad's size of 320 x 50 points.

#include <functional>
#include <string>

#include "os/ads/LocalAdNetwork.h"

namespace os::ads {

class LocalBanner {
public:
    enum class Notification : int { WillTakeOver = 0, WillDismiss = 1, Cached = 2, Shown = 3 };
    using Delegate = std::function<void(Notification)>;

    static constexpr float kAdWidth = 320.0F;
    static constexpr float kAdHeight = 50.0F;

    LocalBanner(LocalAdNetwork& network, std::string appId, std::string placementId, int anchorCode,
                Delegate delegate);
    LocalBanner(const LocalBanner&) = delete;
    LocalBanner& operator=(const LocalBanner&) = delete;
    ~LocalBanner();

    void setRefreshInterval(double seconds) { m_refresh_interval = seconds; }
    void setTargeting(const std::string& targeting) { m_targeting = targeting; }
    [[nodiscard]] const std::string& getTargeting() const { return m_targeting; }
    [[nodiscard]] int getAnchorCode() const { return m_anchor_code; }

    void cacheAd();
    // Puts the loaded ad into the view (a count of the shows) and reports Shown.
    void showAd();
    [[nodiscard]] bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    [[nodiscard]] float adWidth() const { return kAdWidth; }
    [[nodiscard]] float adHeight() const { return kAdHeight; }

    // The view.
    [[nodiscard]] bool hasSuperview() const { return m_network.isOnScreen(this); }
    void addToScreen();
    void removeFromScreen();
    [[nodiscard]] Rect getFrame() const { return m_frame; }
    void setFrame(const Rect& frame);
    void setCenter(float x, float y);
    void setAutoresizingMask(int mask) { m_autoresizing_mask = mask; }
    [[nodiscard]] int getAutoresizingMask() const { return m_autoresizing_mask; }
    void setScale(float x, float y) {
        m_scale_x = x;
        m_scale_y = y;
    }
    [[nodiscard]] float getScaleX() const { return m_scale_x; }
    [[nodiscard]] float getScaleY() const { return m_scale_y; }
    [[nodiscard]] float getAlpha() const;
    void setAlpha(float alpha);
    // Fades to `alpha` over `seconds`; `done` hears true at the end, false when another fade or a
    // removal interrupts it.
    void animateAlpha(float alpha, double seconds, std::function<void(bool finished)> done = nullptr);

    [[nodiscard]] unsigned getLoadCount() const { return m_loads; }
    [[nodiscard]] unsigned getShowCount() const { return m_shows; }

private:
    void notify(Notification notification);
    void syncOverlay();
    void interruptFade();

    LocalAdNetwork& m_network;
    std::string m_app_id;
    std::string m_placement;
    int m_anchor_code;
    Delegate m_delegate;
    std::string m_targeting;
    double m_refresh_interval = 0.0;
    bool m_paused = false;
    bool m_loaded = false;
    unsigned m_loads = 0;
    unsigned m_shows = 0;
    unsigned m_load_event = 0;
    unsigned m_refresh_event = 0;

    Rect m_frame;
    int m_autoresizing_mask = 0;
    float m_scale_x = 1.0F;
    float m_scale_y = 1.0F;
    Overlay m_fade;
    unsigned m_fade_event = 0;
    std::function<void(bool)> m_fade_done;
};

}  // namespace os::ads
