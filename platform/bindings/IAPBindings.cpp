/*
 * Lets scripts read product details and buy, restore, refresh and consume products. Queries and
 * consumption answer directly, while purchase, restore and refresh go through Adaptor::request and
 * report to the script's callback. Counts by product leave through countsTable, both from
 * consumeOutstanding and from a response's products, so scripts meet one table shape in both
 * places. Product texts pass through utf8 and textOf and become lstring objects.
 */
#include "platform/bindings/IAPBindings.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/localization/lstring.h"
#include "platform/bindings/LuaCallbackAdaptor.h"
#include "platform/bindings/PlatformBindings.h"

namespace platform::bindings {

namespace {

using iap::InAppPurchaseService;
using iap::Product;
using Adaptor = LuaCallbackAdaptor<iap::IAPResponse, iap::Payload>;
using Handle = Adaptor::CallbackHandle;
using Response = Adaptor::ResponseObject;
using Counts = std::map<std::string, unsigned>;

// Has static storage, as getService needs for a key passed as a template argument.
constexpr char kServiceKey[] = "iap";

// Builds the string from the iterator range, not from a C string, so a zero byte inside the text
// would not cut it short.
std::string utf8(const str::EncodedString& text) {
    const std::vector<std::uint8_t> bytes = text.getBytes(str::encodingUtf8);
    return {bytes.begin(), bytes.end()};
}

// Product texts reach scripts as new localized strings of the text.
std::unique_ptr<engine::localization::lstring> textOf(const str::EncodedString& text) {
    // Each call makes a separate lstring and gives it up through the unique_ptr, so the result
    // does not depend on the Product staying alive.
    return std::make_unique<engine::localization::lstring>(
        engine::localization::lstring::fromUtf8(utf8(text)));
}
std::unique_ptr<engine::localization::lstring> priceString(const Product& p) {
    return textOf(p.getPriceString());
}
std::unique_ptr<engine::localization::lstring> title(const Product& p) {
    return textOf(p.getTitle());
}
std::unique_ptr<engine::localization::lstring> description(const Product& p) {
    return textOf(p.getDescription());
}

// A new table of product to count, in the products' order.
krlb::Ref countsTable(lua_State* L, const Counts& counts) {
    // A fresh table for each call: a script may change it without touching the counts it came
    // from. Empty counts give an empty table.
    krlb::Ref table(L);
    // The map yields products in ascending key order, but Lua's pairs does not promise to visit
    // the finished table in that order.
    for (const auto& [product, count] : counts) {
        // The count passes through float, which is exact up to 16777216; 16777217 would reach the
        // script as 16777216. The same holds for the counts returned by numberPurchased.
        table.set(product.c_str(), static_cast<lua_Number>(static_cast<float>(count)));
    }
    return table;
}

bool hasProductInformation(InAppPurchaseService& service) {
    // Only the value 1 counts as true. Any other result, nonzero ones included, reads as false in
    // the script.
    return service.hasProductInformation() == 1;
}
float numberPurchased(InAppPurchaseService& service, const std::string& product) {
    return static_cast<float>(service.numberPurchasedForProduct(product));
}
float consumeProduct(InAppPurchaseService& service, const std::string& product) {
    return static_cast<float>(service.consumeProduct(product));
}
krlb::Ref consumeOutstanding(lua_State* L, InAppPurchaseService& service) {
    // Consumes as it reads: the table reports what this call returned, so a script has to keep it
    // if it still needs to grant the products.
    return countsTable(L, service.consumeOutstandingProducts());
}

std::unique_ptr<Handle> requestPurchase(InAppPurchaseService& service, const std::string& product,
                                        const krlb::Function& callback) {
    // Capturing product by reference is sound because the lambda runs inside Adaptor::request,
    // before this function returns. Storing the lambda for later would leave the reference
    // dangling.
    return Adaptor::request(callback, [&](const Adaptor::ServiceCallback& completion) {
        return service.requestPurchaseProduct(product, completion);
    });
}
std::unique_ptr<Handle> requestRestore(InAppPurchaseService& service, const krlb::Function& callback) {
    return Adaptor::request(callback, [&](const Adaptor::ServiceCallback& completion) {
        return service.requestRestorePurchases(completion);
    });
}
std::unique_ptr<Handle> requestRefresh(InAppPurchaseService& service, const krlb::Function& callback) {
    return Adaptor::request(callback, [&](const Adaptor::ServiceCallback& completion) {
        // Only the completion is passed; product details are read afterwards through the service's
        // getProduct, not from this call's return value.
        return service.requestRefreshProducts(completion);
    });
}

// One entry for a pair, every entry of a map.
krlb::Ref products(lua_State* L, const Response& response) {
    // A result about one product carries a pair: ("gems", 5) becomes the table {gems = 5}, the
    // same shape a map with that single entry would give.
    if (const auto* pair = std::get_if<std::pair<std::string, unsigned>>(&response.value)) {
        return countsTable(L, Counts{{pair->first, pair->second}});
    }
    // Relies on the payload being a Counts once the pair is ruled out; std::get throws
    // std::bad_variant_access for another alternative. A new alternative in iap::Payload needs its
    // own branch above.
    return countsTable(L, std::get<Counts>(response.value));
}

}  // namespace

iap::InAppPurchaseService* getInAppPurchaseService() {
    // Null when the manager has no such service, so a script has to test the result of get before
    // calling methods on it.
    return getService<InAppPurchaseService, kServiceKey>();
}

void registerIAPBindings(lua_State* L) {
    // These names are the script's view of the codes its callback receives; a code added to the
    // enum stays a bare number to scripts until it is listed here.
    bindEnumTable(L, "IAPRequestResponseCode",
                  {{"ResponseCode_Success", iap::ResponseCode_Success},
                   {"ResponseCode_ProductNotFound", iap::ResponseCode_ProductNotFound},
                   {"ResponseCode_NoProducts", iap::ResponseCode_NoProducts},
                   {"ResponseCode_PurchaseFailed", iap::ResponseCode_PurchaseFailed},
                   {"ResponseCode_PurchaseTimedOut", iap::ResponseCode_PurchaseTimedOut},
                   {"ResponseCode_PurchaseRequestInFlight", iap::ResponseCode_PurchaseRequestInFlight},
                   {"ResponseCode_UserCancelled", iap::ResponseCode_UserCancelled},
                   {"ResponseCode_RestoreFailed", iap::ResponseCode_RestoreFailed},
                   {"ResponseCode_RefreshFailed", iap::ResponseCode_RefreshFailed},
                   {"ResponseCode_OutstandingProductsNeedConsuming",
                    iap::ResponseCode_OutstandingProductsNeedConsuming},
                   {"ResponseCode_ConsumeFailed", iap::ResponseCode_ConsumeFailed}});

    const krlb::Scope globals(krlb::globals(L));
    // Name, id and price are bound straight to the members. The three texts go through the
    // wrappers above because scripts work with lstring and not with str::EncodedString.
    krlb::defineClass<Product>(globals, "IAPProduct")
        .method<&Product::getProductName>("getProductName")
        .method<&Product::getProductId>("getProductId")
        .method<&Product::getPrice>("getPrice")
        .method<&priceString>("getPriceString")
        .method<&title>("getTitle")
        .method<&description>("getDescription");

    // Members whose signature suits scripts are bound directly. The wrappers take the service as
    // their first parameter, which lets them be bound as methods too.
    krlb::defineClass<InAppPurchaseService>(globals, "InAppPurchaseService")
        .defStatic<&getInAppPurchaseService>("get")
        .method<&InAppPurchaseService::canPurchase>("canPurchase")
        .method<&hasProductInformation>("hasProductInformation")
        .method<&InAppPurchaseService::clearPurchaseHistory>("clearPurchaseHistory")
        .method<&numberPurchased>("numberPurchasedForProduct")
        .method<&InAppPurchaseService::getProduct>("getProduct")
        .method<&InAppPurchaseService::getRestoreKey>("getRestoreKey")
        .method<&requestPurchase>("requestPurchaseProduct")
        .method<&consumeOutstanding>("consumeOutstandingProducts")
        .method<&InAppPurchaseService::hasOutstandingProductsToConsume>("hasOutstandingProductsToConsume")
        .method<&consumeProduct>("consumeProduct")
        .method<&requestRestore>("requestRestorePurchases")
        .method<&requestRefresh>("requestRefreshProducts");

    // products is bound as a read-only value, and each read runs the function again and builds a
    // new table. A script that reads it in a loop should keep it in a local.
    bindRequestClasses<iap::IAPResponse, iap::Payload>(L, "IAPHandle", "IAPResponse")
        .readOnly<&products>("products");
}

}  // namespace platform::bindings
