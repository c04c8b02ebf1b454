#pragma once
// A small ad network of our own in place of an ad-mediation SDK: it loads, shows and hides banners and
// interstitials (LocalBanner.h, LocalInterstitial.h) on a clock of its own, keeps the currency
// balances that shown ads award, and tells the game what is on screen, so that the game draws a quad
// where an ad would be. No network: loads succeed, fail or never answer after a delay that the
// settings give.
//
// The clock moves only by advance(seconds), which runs every event that falls due, in time order, and
// notifies on the calling thread: the ads service advances it once a frame on the main thread, tests
// step it by hand. Nothing here takes a lock.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace os::ads {

enum class LoadOutcome { Succeed, Fail, Never };

// What a view of the network covers, in points of the game's view (origin top left).
struct Rect {
    float x = 0.0F;
    float y = 0.0F;
    float width = 0.0F;
    float height = 0.0F;
};

// One ad on screen.
struct Overlay {
    enum Kind : int { Banner = 0, Interstitial = 1 };
    Kind kind = Banner;
    std::string placement;
    Rect frame;
    // The alpha goes from `alpha_from` to `alpha_to` over `fade_seconds` from `fade_start`.
    float alpha_from = 1.0F;
    float alpha_to = 1.0F;
    double fade_start = 0.0;
    double fade_seconds = 0.0;
    // The alpha at time `now`.
    [[nodiscard]] float alphaAt(double now) const;
};

class LocalAdNetwork {
public:
    using Event = std::function<void()>;

    LocalAdNetwork() = default;
    LocalAdNetwork(const LocalAdNetwork&) = delete;
    LocalAdNetwork& operator=(const LocalAdNetwork&) = delete;

    // Settings. A placement's own outcome wins over the default one.
    void setLoadDelay(double seconds) { m_load_delay = seconds; }
    [[nodiscard]] double getLoadDelay() const { return m_load_delay; }
    void setLoadOutcome(LoadOutcome outcome) { m_load_outcome = outcome; }
    void setPlacementOutcome(const std::string& placement, LoadOutcome outcome) {
        m_placement_outcomes[placement] = outcome;
    }
    [[nodiscard]] LoadOutcome outcomeFor(const std::string& placement) const;
    // How long an interstitial stays on screen before it closes by itself (as a person would close it).
    void setDisplayDuration(double seconds) { m_display_duration = seconds; }
    [[nodiscard]] double getDisplayDuration() const { return m_display_duration; }
    // What a closed interstitial awards (none when the amount is 0).
    void setInterstitialAward(const std::string& currency, int amount) {
        m_award_currency = currency;
        m_award_amount = amount;
    }
    void setViewSize(float width, float height) {
        m_view_width = width;
        m_view_height = height;
    }
    [[nodiscard]] float getViewWidth() const { return m_view_width; }
    [[nodiscard]] float getViewHeight() const { return m_view_height; }

    // The clock.
    [[nodiscard]] double now() const { return m_now; }
    void advance(double seconds);
    // Runs `event` once the clock has moved `delay` seconds on; 0 is never an id.
    unsigned schedule(double delay, Event event);
    void cancel(unsigned id);
    [[nodiscard]] bool isScheduled(unsigned id) const;

    // The currency manager.
    void setPublisherIdentifier(const std::string& id) { m_publisher = id; }
    [[nodiscard]] const std::string& getPublisherIdentifier() const { return m_publisher; }
    // Called by checkForUpdates when a balance has changed since the last check.
    void setCurrencyDelegate(std::function<void(LocalAdNetwork&)> delegate) {
        m_delegate = std::move(delegate);
    }
    void checkForUpdates();
    [[nodiscard]] int getBalance(const std::string& currency) const;
    void decreaseBalance(const std::string& currency, int amount);
    void award(const std::string& currency, int amount);
    [[nodiscard]] unsigned getUpdateChecks() const { return m_update_checks; }

    // The screen: what the views have put there, in the order they went up.
    void putOnScreen(const void* owner, const Overlay& overlay);
    void removeFromScreen(const void* owner);
    [[nodiscard]] bool isOnScreen(const void* owner) const;
    [[nodiscard]] Overlay* overlayOf(const void* owner);
    [[nodiscard]] std::vector<Overlay> getOverlays() const;

    // The award of a closed interstitial.
    void interstitialClosed();

private:
    struct Scheduled {
        double due = 0.0;
        std::uint64_t order = 0;
        Event event;
    };

    double m_load_delay = 0.5;
    LoadOutcome m_load_outcome = LoadOutcome::Succeed;
    std::map<std::string, LoadOutcome> m_placement_outcomes;
    double m_display_duration = 2.0;
    std::string m_award_currency;
    int m_award_amount = 0;
    float m_view_width = 320.0F;
    float m_view_height = 480.0F;

    double m_now = 0.0;
    unsigned m_next_id = 0;
    std::uint64_t m_next_order = 0;
    std::map<unsigned, Scheduled> m_events;

    std::string m_publisher;
    std::function<void(LocalAdNetwork&)> m_delegate;
    std::map<std::string, int> m_balances;
    bool m_balances_changed = false;
    unsigned m_update_checks = 0;

    std::vector<std::pair<const void*, Overlay>> m_screen;
};

// "succeed", "fail" or "never"; false for other text.
[[nodiscard]] bool parseLoadOutcome(const std::string& text, LoadOutcome& out);

}  // namespace os::ads
