#pragma once
// The service "iap": in-app purchases. Products are known by their configured names; purchases,
// restores and product refreshes are requests whose results come later (future or callback form);
// the questions are answered at once. Purchased units wait in the outstanding list until the game
// consumes them.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "platform/iap/Product.h"
#include "platform/services/core/AsyncService.h"

namespace platform::iap {

// One (product, count) pair, or counts by product.
using Payload = std::variant<std::pair<std::string, unsigned>, std::map<std::string, unsigned>>;

// The codes of the service's results.
enum ResponseCode : int {
    ResponseCode_Success = 0,
    ResponseCode_ProductNotFound = 2,
    ResponseCode_NoProducts = 3,
    ResponseCode_PurchaseFailed = 4,
    ResponseCode_PurchaseTimedOut = 5,
    ResponseCode_PurchaseRequestInFlight = 6,
    ResponseCode_UserCancelled = 7,
    ResponseCode_RestoreFailed = 8,
    ResponseCode_RefreshFailed = 9,
    ResponseCode_OutstandingProductsNeedConsuming = 10,
    ResponseCode_ConsumeFailed = 11,
};

// Names the script class of the service's results.
struct IAPResponse {};

class InAppPurchaseService : public services::AsyncService<Payload> {
public:
    static constexpr const char* kServiceName = "iap";

    // Whether the device may buy (and the service knows its products).
    [[nodiscard]] virtual bool canPurchase() = 0;
    // 1 when the service holds product information, else 0.
    [[nodiscard]] virtual int hasProductInformation() = 0;
    virtual void clearPurchaseHistory() = 0;
    [[nodiscard]] virtual unsigned numberPurchasedForProduct(const std::string& product) = 0;
    [[nodiscard]] virtual unsigned getTotalPurchaseCount() = 0;
    // Null for a product the service does not know.
    [[nodiscard]] virtual std::shared_ptr<Product> getProduct(const std::string& product) = 0;
    [[nodiscard]] virtual std::string getRestoreKey() = 0;

    // Completes with the purchase's code and an empty pair; ResponseCode_ProductNotFound for a
    // product that is not configured.
    [[nodiscard]] virtual Future requestPurchaseProduct(const std::string& product) = 0;
    unsigned requestPurchaseProduct(const std::string& product, const Callback& callback) {
        return getCallbackDispatch().addCallback(requestPurchaseProduct(product), callback);
    }
    [[nodiscard]] virtual bool hasOutstandingProductsToConsume() = 0;
    // The whole outstanding list, which is then empty.
    [[nodiscard]] virtual std::map<std::string, unsigned> consumeOutstandingProducts() = 0;
    // The product's outstanding count (0 when none), which is then gone.
    [[nodiscard]] virtual unsigned consumeProduct(const std::string& product) = 0;
    // Completes with the restored counts by product, or ResponseCode_RestoreFailed.
    [[nodiscard]] virtual Future requestRestorePurchases() = 0;
    unsigned requestRestorePurchases(const Callback& callback) {
        return getCallbackDispatch().addCallback(requestRestorePurchases(), callback);
    }
    // Completes with ResponseCode_Success or ResponseCode_RefreshFailed and an empty pair.
    [[nodiscard]] virtual Future requestRefreshProducts() = 0;
    unsigned requestRefreshProducts(const Callback& callback) {
        return getCallbackDispatch().addCallback(requestRefreshProducts(), callback);
    }
};

}  // namespace platform::iap
