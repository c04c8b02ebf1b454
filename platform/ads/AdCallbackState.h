#pragma once
// What an ad reports when its show ends, and the payload of every result of the ads service.

namespace platform::ads {

enum AdCallbackState : int {
    AdCallbackState_None = 0,
    AdCallbackState_Success = 1,
    AdCallbackState_Failure = 2,
};

enum AdType : int { Banner = 0, Interstitial = 1 };

}  // namespace platform::ads
