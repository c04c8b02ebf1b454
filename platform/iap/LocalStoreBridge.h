#pragma once
// The purchase service's go-between with the local store: the store's transaction observer, the
// handler of its product answers and the holder of the service's callbacks. Every operation and every
// store callback runs on the store thread (the operations hop there); only the refresh and restore
// handlers are set from workers, under a lock.

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/store/LocalStore.h"
#include "platform/iap/ProductImpl.h"

namespace platform::iap {

// The outcome of the requested purchase, handed to the purchase callback.
enum PurchaseStatus : int {
    PurchaseStatus_Purchased = 0,
    PurchaseStatus_Failed = 1,
    PurchaseStatus_Cancelled = 2,
    PurchaseStatus_InFlight = 4,
};

class LocalStoreBridge final : public os::store::TransactionObserver {
public:
    using ProductConsumedCallback = std::function<void(const std::string& storeIdentifier)>;
    using PurchaseCallback = std::function<void(int status)>;
    using RefreshHandler = std::function<void(const std::list<ProductImpl>& products)>;
    using RestoreHandler = std::function<void(const std::vector<std::string>& restored, bool failed)>;

    // Observes the store from now on; every purchased transaction goes to `productConsumed`.
    LocalStoreBridge(os::store::LocalStore& store, ProductConsumedCallback productConsumed);
    LocalStoreBridge(const LocalStoreBridge&) = delete;
    LocalStoreBridge& operator=(const LocalStoreBridge&) = delete;
    ~LocalStoreBridge() override;

    // Starts one payment, or answers PurchaseStatus_InFlight at once while another is in flight.
    void purchaseProduct(const std::string& storeIdentifier, PurchaseCallback callback);
    // Asks the store about these products; the refresh handler hears the end.
    void refreshProducts(const std::list<std::string>& storeIdentifiers);
    // Restores completed transactions; the restore handler hears the end.
    void restoreProducts();
    // Whether the store allows payments, asked on the store thread from any thread.
    [[nodiscard]] bool canPurchase();

    void setRefreshHandler(RefreshHandler handler);
    void setRestoreHandler(RestoreHandler handler);

    // The store's price text: its currency symbol before the price with two decimals.
    [[nodiscard]] static std::string priceText(const os::store::StoreProduct& product);

    void updatedTransactions(const std::vector<os::store::Transaction>& transactions) override;
    void restoreFinished() override;
    void restoreFailed(int error) override;

private:
    void refreshAnswered(const std::vector<os::store::StoreProduct>& products, bool failed);

    os::store::LocalStore& m_store;
    ProductConsumedCallback m_product_consumed;
    // Store thread only.
    std::optional<std::string> m_purchase_requested;
    PurchaseCallback m_purchase_callback;
    std::vector<std::string> m_restored;

    std::mutex m_handlers_mutex;
    RefreshHandler m_refresh_handler;
    RestoreHandler m_restore_handler;
};

}  // namespace platform::iap
