#pragma once
// A full-screen ad of the local network. A load answers after the network's load delay as the
// placement's outcome says; a request timeout above 0 fails a load that has not answered by then. A
// shown ad covers the whole view for the network's display duration and then closes by itself, which
// awards the network's interstitial award.

#include <functional>
#include <string>

#include "os/ads/LocalAdNetwork.h"

namespace os::ads {

class LocalInterstitial {
public:
    enum class Notification : int {
        WillTakeOver = 0,
        WillDismiss = 1,
        Hidden = 2,
        Shown = 3,
        Cached = 4,
        Clicked = 5,
        Failed = 6,
    };
    using Delegate = std::function<void(Notification, const std::string& message)>;

    LocalInterstitial(LocalAdNetwork& network, std::string appId, std::string placementId, Delegate delegate);
    LocalInterstitial(const LocalInterstitial&) = delete;
    LocalInterstitial& operator=(const LocalInterstitial&) = delete;
    ~LocalInterstitial();

    void setTargeting(const std::string& targeting) { m_targeting = targeting; }
    [[nodiscard]] const std::string& getTargeting() const { return m_targeting; }
    void setRequestTimeout(double seconds) { m_request_timeout = seconds; }
    [[nodiscard]] double getRequestTimeout() const { return m_request_timeout; }

    // Starts a load; one still running is dropped for it.
    void cacheAd();
    // Shows the loaded ad; without one it reports Failed.
    void showAd();

    [[nodiscard]] bool isLoaded() const { return m_loaded; }
    [[nodiscard]] bool isShowing() const { return m_showing; }
    [[nodiscard]] unsigned getLoadCount() const { return m_loads; }
    [[nodiscard]] const std::string& getPlacementId() const { return m_placement; }

private:
    void notify(Notification notification, const std::string& message = std::string());
    void cancelLoad();

    LocalAdNetwork& m_network;
    std::string m_app_id;
    std::string m_placement;
    Delegate m_delegate;
    std::string m_targeting;
    double m_request_timeout = 0.0;
    bool m_loaded = false;
    bool m_showing = false;
    unsigned m_loads = 0;
    unsigned m_load_event = 0;
    unsigned m_timeout_event = 0;
    unsigned m_close_event = 0;
};

}  // namespace os::ads
