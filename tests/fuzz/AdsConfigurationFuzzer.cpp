// The ads service's parameters as its configuration brings them, and the targeting cache file: the
// bytes are read as the cache, and as JSON text turned into the banner and interstitial lists.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ads/AdsConfiguration.h"
#include "platform/serialization/JsonObject.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::vector<platform::ads::TargetingApplication> games;
    if (platform::ads::decodeTargetingCache(bytes, games)) {
        (void)platform::ads::encodeTargetingCache(games);
    }

    unsigned id = 0;
    platform::serialization::loadJsonDocument(std::string(reinterpret_cast<const char*>(data), size), {}, id);
    if (id == 0) {
        return 0;
    }
    for (const bool disabled : {false, true}) {
        std::vector<platform::ads::BannerAdConfiguration> banners;
        std::vector<platform::ads::InterstitialAdConfiguration> interstitials;
        std::vector<std::string> kept;
        std::string targeting;
        platform::ads::parseAdsConfiguration(banners, interstitials, kept, targeting, "=", ",",
                                             platform::serialization::getJsonDocument(id), disabled, 0);
        for (const auto& banner : banners) {
            (void)banner.show_conditions.allPass();
        }
        for (const auto& interstitial : interstitials) {
            (void)interstitial.show_conditions.allPass();
            (void)interstitial.background_show_conditions.allPass();
        }
    }
    platform::serialization::releaseJsonDocument(id);
    return 0;
}
