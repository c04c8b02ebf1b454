#pragma once
// The ads service's configuration (the "params" of its service entry) as lists of banner and
// interstitial records, the tags that stay enabled when ads are disabled, and the targeting string
// handed to every ad: key and value pairs describing the player, among them which of the maker's
// other games are installed, as the targeting cache "kr_ads/cache" of the Documents folder holds them.
//
// The cache file: a uint32 count N, then N entries of a uint32 version (1), the game's code as a uint32
// length and its bytes, and one installed byte; all integers little-endian. A file that ends early or
// promises more than it holds is ignored whole (with a message): its bytes are never read past.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ads/AdShowConditionCollection.h"
#include "platform/services/core/ServiceRegistry.h"

namespace platform::serialization {
class JsonObject;
}

namespace platform::ads {

enum BannerLocation : int { Top = 0, Bottom = 1, Fixed = 2 };

struct BannerAdConfiguration {
    std::string tag;
    std::string id;
    BannerLocation location = Bottom;
    AdShowConditionCollection show_conditions;
    // Only a fixed banner's size and anchor mean anything.
    double size_x = 0.0;
    double size_y = 0.0;
    double anchor_x = 0.0;
    double anchor_y = 0.0;
};

struct InterstitialAdConfiguration {
    std::string tag;
    std::string id;
    bool is_background_interstitial = false;
    AdShowConditionCollection background_show_conditions;
    AdShowConditionCollection show_conditions;
};

// One of the maker's games as the targeting cache keeps it.
struct TargetingApplication {
    static constexpr std::uint32_t kVersion = 1;
    std::string code;
    bool installed = false;
};

void parseAdsConfiguration(std::vector<BannerAdConfiguration>& banners,
                           std::vector<InterstitialAdConfiguration>& interstitials,
                           std::vector<std::string>& tagsThatIgnoreDisable, std::string& targeting,
                           const std::string& separator, const std::string& terminator,
                           const serialization::JsonObject* params, bool adsDisabled, int purchaseFlag);

[[nodiscard]] std::vector<std::string> readTagsThatIgnoreDisable(const serialization::JsonObject* params);
// Empty without an information service; a negative purchase flag leaves its pair out.
[[nodiscard]] std::string buildTargetingString(int purchaseFlag, const std::string& separator,
                                               const std::string& terminator);
[[nodiscard]] BannerLocation parseBannerLocation(const std::string& text);
// 0 to 9 from the device's "hw.uuid"; 0 without it.
[[nodiscard]] unsigned computeUserSegment();
// "1.2" as 1002: later components padded to three digits; 0 for a component that is not all digits
// and for a number past the range of a 32-bit integer.
[[nodiscard]] std::int32_t versionNumber(const std::string& version);

[[nodiscard]] bool isAdBuyoutPurchased(const services::ServiceMap& services, const std::string& product);
[[nodiscard]] bool hasAnyPurchase(const services::ServiceMap& services);

// The cache file's path ("<Documents>/kr_ads/cache").
[[nodiscard]] std::string targetingCachePath();
// False, with `entries` empty, when the bytes are no complete cache (never reading past them). An
// entry of another version ends the reading: what follows it cannot be located.
[[nodiscard]] bool decodeTargetingCache(const std::vector<std::uint8_t>& bytes,
                                        std::vector<TargetingApplication>& entries);
[[nodiscard]] std::vector<std::uint8_t> encodeTargetingCache(
    const std::vector<TargetingApplication>& entries);
// The cached games; none when the file is missing or damaged (a damaged one is named in a message).
[[nodiscard]] std::vector<TargetingApplication> readTargetingCache();

// Writes the cache file, making its folder when the file and the folder are missing; false when
// either cannot be written.
[[nodiscard]] bool writeTargetingCache(const std::vector<TargetingApplication>& entries);

// Posts updateTargetingCache to the service manager's job executor (priority 1).
void refreshTargetingCache();
// Asks the backend client (the service "sorvane") for the maker's games and writes the cache for the
// next start. Without that service, or when it fails, the file stays as it is.
void updateTargetingCache();

}  // namespace platform::ads
