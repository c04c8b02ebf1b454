/*
 * Builds the service "ads" from its JSON parameters and connects it to a local network object that
 * the service and its ads share. The factory reads the purchases and the ad configuration, sets up
 * the network, then creates the ads by tag and hands everything to LocalAdsService. While running,
 * step() moves the network's clock, which drives loads and timers. Currency balances travel from
 * the network through a delegate and LocalCurrencyProxy to onCurrencyAward(), and from there to
 * the award callbacks.
 */
#include "platform/ads/LocalAdsService.h"

#include <utility>

#include "engine/core/dbg/Print.h"
#include "platform/ads/AdsConfiguration.h"
#include "platform/ads/LocalBannerAd.h"
#include "platform/ads/LocalInterstitialAd.h"
#include "platform/serialization/JsonObject.h"

namespace platform::ads {

namespace {

using serialization::JsonObject;

// Accepts a number stored as a double or as an int, so 2 and 2.0 can both be written in the
// settings. False means that the key is missing or is no number, and the caller then keeps its
// default.
bool readNumber(const JsonObject& node, const char* key, double& out) {
    const JsonObject* const child = node.getChild(key);
    if (child == nullptr) {
        return false;
    }
    int whole = 0;
    if (child->asDouble(out)) {
        return true;
    }
    if (child->asInt(whole)) {
        out = whole;
        return true;
    }
    return false;
}

// The node only serves to name the source in the warning: the settings object for the general
// outcome, the placement's own entry for a single placement.
void readOutcome(const JsonObject& node, const std::string& text, os::ads::LoadOutcome& out) {
    if (!os::ads::parseLoadOutcome(text, out)) {
        dbg::print(
            "LocalAdsService - WARNING - \"%s\" of \"%s\" is no load outcome (succeed, fail or never); "
            "loads succeed",
            text.c_str(), node.getName().c_str());
        out = os::ads::LoadOutcome::Succeed;
    }
}

void configureNetwork(os::ads::LocalAdNetwork& network, const JsonObject* params) {
    const JsonObject* const settings = params == nullptr ? nullptr : params->getChild("network");
    // Without a settings object the network keeps its own defaults. The same holds for each
    // setting below that is missing, of the wrong type or, for the two durations, negative.
    if (settings == nullptr || !settings->isObject()) {
        return;
    }
    double seconds = 0.0;
    if (readNumber(*settings, "load_delay", seconds) && seconds >= 0.0) {
        network.setLoadDelay(seconds);
    }
    if (readNumber(*settings, "display_duration", seconds) && seconds >= 0.0) {
        network.setDisplayDuration(seconds);
    }
    std::string text;
    if (settings->getString("load_outcome", text)) {
        os::ads::LoadOutcome outcome = os::ads::LoadOutcome::Succeed;
        readOutcome(*settings, text, outcome);
        network.setLoadOutcome(outcome);
    }
    if (const JsonObject* const placements = settings->getChild("placement_outcomes");
        placements != nullptr && placements->isObject()) {
        for (const auto& child : placements->getChildren()) {
            if (child->asString(text)) {
                os::ads::LoadOutcome outcome = os::ads::LoadOutcome::Succeed;
                readOutcome(*child, text, outcome);
                network.setPlacementOutcome(child->getName(), outcome);
            }
        }
    }
    if (const JsonObject* const award = settings->getChild("award"); award != nullptr && award->isObject()) {
        int amount = 0;
        // An award needs both parts; a currency without an amount, or the reverse, sets nothing.
        if (award->getString("currency", text) && award->getInt("amount", amount)) {
            network.setInterstitialAward(text, amount);
        }
    }
}

// Constructed during static initialisation, which registers the factory without a call from
// elsewhere. The program has to link this translation unit for that to happen.
const services::ServiceFactoryRegistration kRegistration(AdsService::kServiceName, &createLocalAdsService);

}  // namespace

std::unique_ptr<services::Service> createLocalAdsService(const services::ServiceMap& services,
                                                         services::FacetMap& /*facets*/,
                                                         const JsonObject* params) {
    std::string appId;
    if (params == nullptr || !params->getString("appid", appId)) {
        return nullptr;
    }
    std::string buyout;
    // A missing product name becomes an empty string before it is passed to the purchase check.
    if (!params->getString("ad_buyout_iap_name", buyout)) {
        buyout.clear();
    }
    const bool adsDisabled = isAdBuyoutPurchased(services, buyout);
    const int purchaseFlag = hasAnyPurchase(services) ? 1 : 0;

    std::vector<BannerAdConfiguration> banners;
    std::vector<InterstitialAdConfiguration> interstitials;
    std::vector<std::string> ignoreDisable;
    std::string targeting;
    parseAdsConfiguration(banners, interstitials, ignoreDisable, targeting, "=", ",", params, adsDisabled,
                          purchaseFlag);

    // One network for all ads and the service. It is configured before the ads are made because an
    // interstitial asks for its first ad in its constructor, and that load should already follow
    // the settings.
    auto network = std::make_shared<os::ads::LocalAdNetwork>();
    configureNetwork(*network, params);

    AdsServiceBase::AdsByTag ads;
    for (const BannerAdConfiguration& banner : banners) {
        std::optional<LocalBannerAd::Placement> centre;
        std::optional<LocalBannerAd::Placement> size;
        // Only fixed banners get a centre and a size. For the others both stay empty, and
        // LocalBannerAd::present() places them by the size of the view and of the ad.
        if (banner.location == Fixed) {
            centre = LocalBannerAd::Placement{static_cast<float>(banner.anchor_x),
                                              static_cast<float>(banner.anchor_y)};
            size = LocalBannerAd::Placement{static_cast<float>(banner.size_x),
                                            static_cast<float>(banner.size_y)};
        }
        ads[banner.tag].push_back(std::make_shared<LocalBannerAd>(
            banner.show_conditions, network, appId, banner.id, targeting, centre, size, banner.location));
    }
    std::string backgroundTag;
    AdShowConditionCollection backgroundConditions;
    for (const InterstitialAdConfiguration& interstitial : interstitials) {
        auto& entry = ads[interstitial.tag];
        // The first ad under a tag wins over later interstitials. Banners were added above, so an
        // interstitial that shares its tag with a banner is dropped, as is the second of two with
        // the same tag. This keeps an interstitial alone under its tag, as showInterstitial()
        // demands.
        if (!entry.empty()) {
            continue;
        }
        entry.push_back(std::make_shared<LocalInterstitialAd>(interstitial.show_conditions, network, appId,
                                                              interstitial.id, targeting));
        // The first interstitial marked for the background supplies both the tag and the
        // conditions; later ones are still created but do not replace it. A dropped interstitial
        // never gets here.
        if (interstitial.is_background_interstitial && backgroundTag.empty()) {
            backgroundTag = interstitial.tag;
            backgroundConditions = interstitial.background_show_conditions;
        }
    }
    std::vector<std::string> currencies;
    if (const JsonObject* const list = params->getChild("currency_types");
        list != nullptr && list->isArray()) {
        for (unsigned i = 0; i < list->getArraySize(); ++i) {
            std::string name;
            // Entries that are not plain values or cannot be read as a string are skipped, and the
            // rest of the list still counts.
            if (list->getItem(i)->isValue() && list->getItem(i)->asString(name)) {
                currencies.push_back(name);
            }
        }
    }
    return std::make_unique<LocalAdsService>(std::move(ads), std::move(ignoreDisable),
                                             std::move(backgroundConditions), std::move(backgroundTag), appId,
                                             currencies, std::move(network));
}

LocalCurrencyProxy::LocalCurrencyProxy(Callback callback, std::vector<std::string> currencyTypes)
    : m_callback(std::move(callback)), m_currency_types(std::move(currencyTypes)) {}

// Each currency is awarded as a whole: a balance of 30 gives one callback with 30 and is then
// reduced by 30.
void LocalCurrencyProxy::balancesUpdated(os::ads::LocalAdNetwork& network) const {
    for (const std::string& name : m_currency_types) {
        const int balance = network.getBalance(name);
        // Also keeps a zero or negative balance away from the cast to unsigned, where -1 would
        // become a huge amount.
        if (balance >= 1) {
            if (m_callback) {
                m_callback(name, static_cast<unsigned>(balance));
            }
            network.decreaseBalance(name, balance);
        }
    }
}

LocalAdsService::LocalAdsService(AdsByTag ads, std::vector<std::string> tagsThatIgnoreDisable,
                                 AdShowConditionCollection backgroundShowConditions,
                                 std::string backgroundInterstitialTag, const std::string& appId,
                                 const std::vector<std::string>& currencyTypes,
                                 std::shared_ptr<os::ads::LocalAdNetwork> network)
    : AdsServiceBase(std::move(ads), std::move(tagsThatIgnoreDisable), std::move(backgroundShowConditions),
                     std::move(backgroundInterstitialTag)),
      m_network(std::move(network)) {
    // With no currencies there is no proxy and no delegate, and checkCurrencyUpdate() does
    // nothing.
    if (!currencyTypes.empty()) {
        m_currency_enabled = true;
        m_currency_proxy = std::make_shared<LocalCurrencyProxy>(
            [this](const std::string& type, unsigned amount) { onCurrencyAward(type, amount); },
            currencyTypes);
        m_network->setPublisherIdentifier(appId);
        // The ads share the network, so it can outlive this service. A weak pointer lets the
        // delegate notice that the proxy is gone, and keeps the network from holding the proxy
        // alive.
        const std::weak_ptr<LocalCurrencyProxy> proxy = m_currency_proxy;
        m_network->setCurrencyDelegate([proxy](os::ads::LocalAdNetwork& manager) {
            if (const auto alive = proxy.lock()) {
                alive->balancesUpdated(manager);
            }
        });
    }
}

LocalAdsService::~LocalAdsService() {
    if (m_currency_proxy) {
        // The proxy's callback captures this service. Cutting the link first means that a proxy
        // still held elsewhere can no longer call into the destroyed object.
        m_currency_proxy->clearProxyLink();
        m_currency_proxy.reset();
    }
}

void LocalAdsService::checkCurrencyUpdate() {
    if (m_currency_enabled) {
        m_network->checkForUpdates();
    }
}

void LocalAdsService::step(float seconds) {
    // A fixed step of 0 or less leaves the frame time in charge. The clock moves before tick(), so
    // reports made during this advance are in place when tick() runs.
    m_network->advance(m_fixed_step > 0.0 ? m_fixed_step : static_cast<double>(seconds));
    tick();
}

}  // namespace platform::ads
