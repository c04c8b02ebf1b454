#pragma once
// One configured ad of the ads service, on whatever network shows it.
//
// `show` ends by calling its callback once: AdCallbackState_Success after the ad was shown and closed,
// AdCallbackState_Failure otherwise (a banner never calls it). An implementation calls onShown when
// the ad is actually put on screen, which resets the ad's show conditions.

#include <functional>
#include <map>
#include <string>

#include "platform/ads/AdCallbackState.h"
#include "platform/ads/AdShowConditionCollection.h"

namespace platform::ads {

class Ad {
public:
    using ShowCallback = std::function<void(AdCallbackState)>;
    using Parameters = std::map<std::string, std::string>;

    Ad(AdShowConditionCollection conditions, AdType type)
        : m_conditions(std::move(conditions)), m_type(type) {}
    Ad(const Ad&) = delete;
    Ad& operator=(const Ad&) = delete;
    virtual ~Ad() = default;

    virtual void hide() = 0;
    virtual void hideAnimated() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void cache() = 0;
    // `parameters` (extra targeting) may be null; `timeout` in seconds.
    virtual void show(const ShowCallback& callback, const Parameters* parameters, float timeout) = 0;

    // Shows when the conditions pass; otherwise fails at once (an empty callback is not called).
    void showIfConditionsPass(const ShowCallback& callback, const Parameters* parameters, float timeout);
    // The ad went on screen: resets its conditions; an interstitial also sets the global show time.
    void onShown();

    [[nodiscard]] AdType getType() const { return m_type; }
    [[nodiscard]] const AdShowConditionCollection& getShowConditions() const { return m_conditions; }

private:
    AdShowConditionCollection m_conditions;
    AdType m_type;
};

}  // namespace platform::ads
