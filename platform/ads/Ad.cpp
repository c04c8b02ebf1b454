/*
 * Gates an ad's display on its show conditions and, once it is on screen, restarts them along with
 * the interstitials' shared show time.
 */
#include "platform/ads/Ad.h"

namespace platform::ads {

void Ad::showIfConditionsPass(const ShowCallback& callback, const Parameters* parameters, float timeout) {
    if (m_conditions.allPass()) {
        show(ShowCallback(callback), parameters, timeout);
    } else if (callback) {
        callback(AdCallbackState_Failure);
    }
}

void Ad::onShown() {
    m_conditions.resetAll();
    if (m_type == Interstitial) {
        recordGlobalShowTime();
    }
}

}  // namespace platform::ads
