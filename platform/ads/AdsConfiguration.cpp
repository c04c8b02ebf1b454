/*
 * Turns the ads service's JSON parameters into banner and interstitial records, and builds the
 * targeting string from device facts, purchases and the targeting cache. parseAdsConfiguration
 * drives this: it reads the tags that survive disabling first, because both record loops filter by
 * them, and has buildTargetingString read the cache file from disk. An entry lacking a required
 * member is skipped without failing the rest. Cache reading and writing share one path and one
 * byte layout, so the encoder and decoder must change together.
 */
#include "platform/ads/AdsConfiguration.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "engine/core/dbg/Print.h"
#include "platform/filesystem/FileSystemiOS.h"
#include "platform/iap/InAppPurchaseService.h"
#include "platform/information/InformationService.h"
#include "platform/serialization/JsonObject.h"
#include "platform/serialization/binary/BinaryDecoder.h"
#include "platform/serialization/binary/BinaryEncoder.h"
#include "platform/services/ServiceManager.h"
#include "platform/thread/JobExecutor.h"

namespace platform::ads {

namespace {

using serialization::JsonObject;

// Reading and writing both build their path from these two names; changing either leaves existing
// cache files unread.
constexpr const char* kCacheFolder = "kr_ads";
constexpr const char* kCacheFile = "cache";
// The backend client that knows the maker's games.
constexpr const char* kBackendService = "sorvane";

// With ads enabled every tag is kept; with ads disabled only an exact, case-sensitive match in the
// list survives.
bool isTagKept(const std::string& tag, bool adsDisabled, const std::vector<std::string>& kept) {
    if (!adsDisabled) {
        return true;
    }
    for (const std::string& k : kept) {
        if (k == tag) {
            return true;
        }
    }
    return false;
}

// "x" and "y" of a member, both written as reals.
bool readPoint(const JsonObject& item, const char* member, double& x, double& y) {
    const JsonObject* const point = item.getChild(member);
    if (point == nullptr || !point->isObject()) {
        return false;
    }
    const JsonObject* const px = point->getChild("x");
    const JsonObject* const py = point->getChild("y");
    // Both coordinates must be present and convertible. On failure x may already have been
    // written, so the caller has to drop the record, as parseAdsConfiguration does.
    return px != nullptr && py != nullptr && px->asDouble(x) && py->asDouble(y);
}

// Lets a configuration without parameters be handled like one whose member is missing.
const JsonObject* member(const JsonObject* params, const char* key) {
    return params == nullptr ? nullptr : params->getChild(key);
}

// The number that a signed 8-bit byte counts as.
int signedByte(char c) {
    // Going through unsigned char and int8_t gives the same number whether plain char is signed or
    // not: the byte 0xE9 counts as -23 on either kind of platform.
    return static_cast<int>(static_cast<std::int8_t>(static_cast<unsigned char>(c)));
}

// Null when the service is not registered, and also when the object under its name is of another
// type, since dynamic_cast then yields null. Both purchase queries treat null as nothing bought.
iap::InAppPurchaseService* purchases(const services::ServiceMap& services) {
    const auto found = services.find(iap::InAppPurchaseService::kServiceName);
    return found == services.end() ? nullptr : dynamic_cast<iap::InAppPurchaseService*>(found->second);
}

}  // namespace

std::vector<std::string> readTagsThatIgnoreDisable(const JsonObject* params) {
    std::vector<std::string> tags;
    const JsonObject* const list = member(params, "tags_that_ignore_disable");
    if (list == nullptr || !list->isArray()) {
        return tags;
    }
    for (unsigned i = 0; i < list->getArraySize(); ++i) {
        std::string tag;
        const JsonObject* const item = list->getItem(i);
        // Items that are not plain values convertible to text are left out; the remaining tags
        // keep their order.
        if (item->isValue() && item->asString(tag)) {
            tags.push_back(tag);
        }
    }
    return tags;
}

BannerLocation parseBannerLocation(const std::string& text) {
    if (text == "fixed") {
        return Fixed;
    }
    if (text == "top") {
        return Top;
    }
    // Any other text, including a different letter case such as "Top", ends up here.
    return Bottom;
}

// The two record lists are appended to, not cleared, so a caller wanting a fresh result passes
// empty ones; the tags and the targeting string are replaced. Null parameters add no records but
// still produce the targeting string.
void parseAdsConfiguration(std::vector<BannerAdConfiguration>& banners,
                           std::vector<InterstitialAdConfiguration>& interstitials,
                           std::vector<std::string>& tagsThatIgnoreDisable, std::string& targeting,
                           const std::string& separator, const std::string& terminator,
                           const JsonObject* params, bool adsDisabled, int purchaseFlag) {
    // Must come before the loops: isTagKept reads this list, and with ads disabled an empty one
    // would drop every record.
    tagsThatIgnoreDisable = readTagsThatIgnoreDisable(params);
    targeting = buildTargetingString(purchaseFlag, separator, terminator);

    const JsonObject* const bannerList = member(params, "banners");
    if (bannerList != nullptr && bannerList->isArray()) {
        for (unsigned i = 0; i < bannerList->getArraySize(); ++i) {
            const JsonObject& item = *bannerList->getItem(i);
            BannerAdConfiguration banner;
            std::string location;
            // The object test guards the member reads after it, and the tag has to be read before
            // it can be tested against the kept list. A missing "location" drops the banner,
            // whereas an unknown one merely becomes Bottom.
            if (!item.isObject() || !item.getString("tag", banner.tag) ||
                !isTagKept(banner.tag, adsDisabled, tagsThatIgnoreDisable) ||
                !item.getString("id", banner.id) || !item.getString("location", location)) {
                continue;
            }
            banner.location = parseBannerLocation(location);
            // Only a fixed banner needs its geometry; for top and bottom ones the points are not
            // even read, so a malformed "anchor" there does no harm.
            if (banner.location == Fixed && (!readPoint(item, "anchor", banner.anchor_x, banner.anchor_y) ||
                                             !readPoint(item, "size", banner.size_x, banner.size_y))) {
                continue;
            }
            // Without this member the collection is empty, and an empty collection passes, so the
            // banner is unrestricted.
            banner.show_conditions = createShowConditions(item.getChildOrNull("show_conditions"));
            banners.push_back(std::move(banner));
        }
    }

    const JsonObject* const interstitialList = member(params, "interstitials");
    if (interstitialList == nullptr || !interstitialList->isArray()) {
        // Leaving early loses nothing, because the interstitials are the last thing parsed.
        return;
    }
    for (unsigned i = 0; i < interstitialList->getArraySize(); ++i) {
        const JsonObject& item = *interstitialList->getItem(i);
        InterstitialAdConfiguration interstitial;
        if (!item.isObject() || !item.getString("tag", interstitial.tag) ||
            !isTagKept(interstitial.tag, adsDisabled, tagsThatIgnoreDisable) ||
            !item.getString("id", interstitial.id)) {
            continue;
        }
        interstitial.show_conditions = createShowConditions(item.getChildOrNull("show_conditions"));
        bool background = false;
        // The flag is set only when the member can be read and is true; a missing member means an
        // ordinary interstitial.
        interstitial.is_background_interstitial =
            item.getBool("is_background_interstitial", background) && background;
        // The background conditions are held apart from the ordinary ones, which such an
        // interstitial keeps as well. For other interstitials the member is ignored and the
        // collection stays empty.
        if (interstitial.is_background_interstitial) {
            interstitial.background_show_conditions =
                createShowConditions(item.getChildOrNull("background_show_conditions"));
        }
        interstitials.push_back(std::move(interstitial));
    }
}

// Joins the components as text and then reads the result as one number, so versions compare as
// integers: "1.2.3" gives "1", "002", "003" and so 1002003, which is below 1010000 for "1.10.0".
// The order holds only while later components have at most three digits and both versions have
// equally many components: "2.0" gives 2000, below 1002003.
std::int32_t versionNumber(const std::string& version) {
    std::string digits;
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const std::size_t dot = version.find('.', start);
        std::string part = version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        for (const char c : part) {
            if (c < '0' || c > '9') {
                return 0;
            }
        }
        // The first component is not padded, as leading zeros would not change the number. Longer
        // components are kept whole: "1.2345" becomes 12345.
        if (!first && part.size() < 3) {
            part.insert(0, 3 - part.size(), '0');
        }
        digits += part;
        first = false;
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    std::int64_t number = 0;
    for (const char c : digits) {
        number = number * 10 + (c - '0');
        // Tested after each digit, so the 64-bit number never grows beyond ten times the 32-bit
        // limit plus nine and cannot overflow itself, however long the text is.
        if (number > std::numeric_limits<std::int32_t>::max()) {
            return 0;
        }
    }
    return static_cast<std::int32_t>(number);
}

unsigned computeUserSegment() {
    const information::InformationService* const info =
        services::ServiceManager::instance().getInformationService();
    if (info == nullptr) {
        return 0;
    }
    const std::optional<std::string> uuid = info->getValue<std::string>("hw.uuid");
    if (!uuid) {
        return 0;
    }
    // Unsigned, so that adding a negative byte wraps in a defined way. The wrap affects the
    // result: a lone 0xFF byte gives 4294967295 and segment 5.
    std::uint32_t sum = 0;
    for (const char c : *uuid) {
        sum += static_cast<std::uint32_t>(signedByte(c));
    }
    // For "A1" the sum is 65 + 49 = 114, which gives segment 4. The same identifier gives the same
    // segment at each call, so nothing needs to be stored.
    return sum % 10U;
}

// Appends the pairs in a fixed order and leaves out those whose information key is missing. With
// "=" and ";" as separator and terminator, five launches give "m_sessions=5;". The terminator also
// follows the last pair. Keys and values are inserted unescaped, so neither mark should occur in
// them.
std::string buildTargetingString(int purchaseFlag, const std::string& separator,
                                 const std::string& terminator) {
    const information::InformationService* const info =
        services::ServiceManager::instance().getInformationService();
    if (info == nullptr) {
        return {};
    }
    std::string out;
    const auto pair = [&](const std::string& key, const std::string& value) {
        out += key;
        out += separator;
        out += value;
        out += terminator;
    };
    // Whole numbers of a double or float, truncated toward zero and kept within 32 bits.
    const auto whole = [](double value) -> std::int32_t {
        // Written as a negated comparison so that NaN, which fails every ordering test, enters
        // this branch and becomes 0. The bound lies one below the smallest integer because
        // -2147483648.5 still truncates into range. Converting a value outside the range would be
        // undefined behaviour.
        if (!(value > -2147483649.0)) {
            return value != value ? 0 : std::numeric_limits<std::int32_t>::min();
        }
        if (value >= 2147483648.0) {
            return std::numeric_limits<std::int32_t>::max();
        }
        return static_cast<std::int32_t>(value);
    };
    if (const auto launches = info->getValue<int>("application.launch_count")) {
        pair("m_sessions", std::to_string(*launches));
    }
    if (const auto since = info->getValue<double>("application.time_elapsed_since_last_launch")) {
        // The division turns seconds into days, and whole drops the fraction: 200000 seconds is
        // about 2.3 days and is written as 2.
        pair("m_timesincelastplay", std::to_string(whole(*since / 86400.0)));
    }
    if (const auto library = info->getValue<std::string>("library.version")) {
        pair("m_platformlibversion", *library);
    }
    if (const auto version = info->getValue<std::string>("application.version")) {
        pair("m_app_version", std::to_string(versionNumber(*version)));
    }
    if (const auto width = info->getValue<float>("hw.display.width")) {
        pair("m_screenwidth", std::to_string(whole(*width)));
    }
    if (const auto height = info->getValue<float>("hw.display.height")) {
        pair("m_screenheight", std::to_string(whole(*height)));
    }
    if (purchaseFlag >= 0) {
        pair("m_totalpurchases", std::to_string(purchaseFlag));
    }
    // The file is read anew for each string, so a rewritten cache shows up in the next string
    // built. A missing or damaged file simply contributes no pairs.
    for (const TargetingApplication& game : readTargetingCache()) {
        pair(game.code, game.installed ? "1" : "0");
    }
    if (const auto storefront = info->getValue<std::string>("application.storefront")) {
        pair("m_storefront", *storefront);
    }
    // Written whenever there is an information service; a missing identifier shows as segment 0,
    // which cannot be told apart from a real 0.
    pair("m_usersegment", std::to_string(computeUserSegment()));
    return out;
}

bool isAdBuyoutPurchased(const services::ServiceMap& services, const std::string& product) {
    iap::InAppPurchaseService* const service = purchases(services);
    return service != nullptr && service->numberPurchasedForProduct(product) > 0;
}

bool hasAnyPurchase(const services::ServiceMap& services) {
    iap::InAppPurchaseService* const service = purchases(services);
    return service != nullptr && service->getTotalPurchaseCount() != 0;
}

std::string targetingCachePath() {
    const filesystem::FileSystemiOS fs;
    return filesystem::joinPath(fs, filesystem::joinPath(fs, fs.getDocumentsPath(), kCacheFolder),
                                kCacheFile);
}

// The result is all or nothing for damaged bytes, but an entry of another version is not damage:
// the entries before it are returned with true. Bytes left over after the last entry are not
// checked.
bool decodeTargetingCache(const std::vector<std::uint8_t>& bytes,
                          std::vector<TargetingApplication>& entries) {
    // Cleared first, so that each false return below leaves the caller an empty list.
    entries.clear();
    serialization::BinaryDecoder decoder(bytes);
    const std::uint32_t count = decoder.decodeUInt32();
    if (decoder.failed()) {
        return false;
    }
    // Each entry takes at least nine bytes: a count past what the bytes can hold is damage.
    if (count > decoder.remaining() / 9U) {
        return false;
    }
    // Entries gather here and reach the caller only at the end; a failure at the third one must
    // not leave the first two behind.
    std::vector<TargetingApplication> read;
    // The check above bounds this allocation by the input size: 45 bytes after the count allow at
    // most five entries, whatever the count claims.
    read.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t version = decoder.decodeUInt32();
        if (decoder.failed()) {
            return false;
        }
        if (version != TargetingApplication::kVersion) {
            break;
        }
        TargetingApplication game;
        game.code = decoder.decodeString();
        // Any nonzero byte counts as installed, though the encoder writes only 0 or 1.
        game.installed = decoder.decodeUInt8() != 0;
        if (decoder.failed()) {
            return false;
        }
        read.push_back(std::move(game));
    }
    entries = std::move(read);
    return true;
}

// Mirrors decodeTargetingCache field by field. One game with the code "abc" takes 4 bytes for the
// count and 4 + 4 + 3 + 1 for the entry, 16 in all. A change of the entry layout needs a new
// kVersion, which older readers then stop at.
std::vector<std::uint8_t> encodeTargetingCache(const std::vector<TargetingApplication>& entries) {
    serialization::BinaryEncoder encoder;
    (void)encoder.encodeUInt32(static_cast<std::uint32_t>(entries.size()));
    for (const TargetingApplication& game : entries) {
        (void)encoder.encodeUInt32(TargetingApplication::kVersion);
        (void)encoder.encodeString(game.code);
        (void)encoder.encodeUInt8(game.installed ? 1 : 0);
    }
    return encoder.getBuffer();
}

std::vector<TargetingApplication> readTargetingCache() {
    std::vector<TargetingApplication> entries;
    const filesystem::FileSystemiOS fs;
    const std::string path = targetingCachePath();
    // A missing file is an ordinary state and gets no message, unlike one that exists but cannot
    // be read or decoded.
    if (path.empty() || !fs.exists(path)) {
        return entries;
    }
    std::vector<std::uint8_t> bytes;
    if (fs.readFile(path, bytes) != 0) {
        dbg::print("AdsConfiguration - WARNING - the targeting cache \"%s\" cannot be read; it is ignored",
                   path.c_str());
        return entries;
    }
    if (!decodeTargetingCache(bytes, entries)) {
        dbg::print(
            "AdsConfiguration - WARNING - the targeting cache \"%s\" is truncated or damaged; it is "
            "ignored",
            path.c_str());
    }
    // Also reached after a failed decode, which has left the list empty.
    return entries;
}

bool writeTargetingCache(const std::vector<TargetingApplication>& entries) {
    const filesystem::FileSystemiOS fs;
    const std::string path = targetingCachePath();
    if (path.empty()) {
        return false;
    }
    const std::string folder = filesystem::joinPath(fs, fs.getDocumentsPath(), kCacheFolder);
    // The folder is made only when neither it nor the file exists, since an existing file implies
    // its folder. The file system calls answer 0 for success.
    if (!fs.exists(path) && !fs.exists(folder) && fs.createDirectory(folder, true) != 0) {
        return false;
    }
    const std::vector<std::uint8_t> bytes = encodeTargetingCache(entries);
    return fs.writeFile(path, bytes.data(), static_cast<unsigned>(bytes.size())) == 0;
}

void refreshTargetingCache() {
    (void)services::ServiceManager::instance().getJobExecutor().post(&updateTargetingCache, 1);
}

void updateTargetingCache() {
    // The backend client is the only source of the maker's games; without it the file stays, and the
    // next start reads what the last refresh wrote.
    if (services::ServiceManager::instance().getService(kBackendService) == nullptr) {
        // Returns without a message, leaving the stored file in use.
        return;
    }
    dbg::print(
        "AdsConfiguration - WARNING - the service \"%s\" answers no list of applications here; the "
        "targeting cache stays as it is",
        kBackendService);
}

}  // namespace platform::ads
