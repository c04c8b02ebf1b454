/*
 * Runs purchases, refreshes and restores on the store's own thread and passes the outcomes back
 * through callbacks. Operations are posted there, and the store answers through the observer
 * methods or refreshAnswered. Because the purchase state and the restored list are touched on that
 * one thread, they need no lock; the two handlers, set from elsewhere, are guarded by
 * m_handlers_mutex. One purchase can be in flight at a time, and updatedTransactions clears it
 * when a transaction for the requested product succeeds or fails.
 */
#include "platform/iap/LocalStoreBridge.h"

#include <cstdio>
#include <set>
#include <utility>

namespace platform::iap {

using os::store::Transaction;

namespace {

str::EncodedString utf8(const std::string& text) {
    return {text.data(), static_cast<unsigned int>(text.size()), str::encodingUtf8};
}

}  // namespace

using os::store::TransactionState;

LocalStoreBridge::LocalStoreBridge(os::store::LocalStore& store, ProductConsumedCallback productConsumed)
    : m_store(store), m_product_consumed(std::move(productConsumed)) {
    // Waits for the registration, so the observer is in place before the constructor returns and a
    // first payment can follow.
    m_store.runAndWait([this] { m_store.addObserver(this); });
}

LocalStoreBridge::~LocalStoreBridge() {
    // Waits as well: the members are destroyed after this, so the store must have dropped the
    // observer by then.
    m_store.runAndWait([this] { m_store.removeObserver(this); });
}

void LocalStoreBridge::purchaseProduct(const std::string& storeIdentifier, PurchaseCallback callback) {
    // The lambda is mutable so that the callback can be moved out of it. Testing and setting the
    // request inside one store-thread task keeps two callers from both seeing it free.
    m_store.post([this, storeIdentifier, callback = std::move(callback)]() mutable {
        if (m_purchase_requested) {
            if (callback) {
                callback(PurchaseStatus_InFlight);
            }
            return;
        }
        // Request and callback are stored before the payment is added, so an update about it finds
        // them ready.
        m_purchase_requested = storeIdentifier;
        m_purchase_callback = std::move(callback);
        m_store.addPayment(storeIdentifier);
    });
}

bool LocalStoreBridge::canPurchase() {
    bool allowed = false;
    // Capturing the local by reference is sound because runAndWait returns only after the task has
    // run.
    m_store.runAndWait([this, &allowed] { allowed = m_store.canMakePayments(); });
    return allowed;
}

// Handles a batch in which transactions of other products may be mixed in. With "a" requested, a
// purchased "b" and a cancelled "a" count one unit of "b" and answer the request with
// PurchaseStatus_Cancelled.
void LocalStoreBridge::updatedTransactions(const std::vector<Transaction>& transactions) {
    bool done = false;
    int status = PurchaseStatus_Purchased;
    for (const Transaction& t : transactions) {
        // Still in progress: it must not reach finishTransaction below, and its final state comes
        // with a later update.
        if (t.state == TransactionState::Purchasing) {
            continue;
        }
        const std::string& product = t.state == TransactionState::Restored ? t.original_product : t.product;
        const bool requested = m_purchase_requested && *m_purchase_requested == product;
        switch (t.state) {
            case TransactionState::Purchased:
                if (requested) {
                    done = true;
                    status = PurchaseStatus_Purchased;
                }
                // Independent of the request: a purchase nobody here is waiting for is counted
                // too.
                if (m_product_consumed) {
                    m_product_consumed(product);
                }
                break;
            case TransactionState::Failed:
                if (requested) {
                    status = t.error == os::store::kPaymentCancelled ? PurchaseStatus_Cancelled
                                                                     : PurchaseStatus_Failed;
                    done = true;
                }
                break;
            case TransactionState::Restored:
                if (!product.empty()) {
                    // Collected until restoreFinished or restoreFailed hands the list on. Repeats
                    // are kept, since each one stands for a unit.
                    m_restored.push_back(product);
                }
                break;
            case TransactionState::Purchasing:
                break;
        }
        // Finished after the switch, so a purchased unit has been passed to the service before the
        // store closes its transaction.
        m_store.finishTransaction(t.id);
    }
    if (done) {
        // State is cleared and the callback swapped out before the call, so the bridge is already
        // free for the next purchase when the callback runs. Units of the batch were reported
        // earlier, so the caller finds them counted.
        m_purchase_requested.reset();
        PurchaseCallback callback;
        callback.swap(m_purchase_callback);
        if (callback) {
            callback(status);
        }
    }
}

void LocalStoreBridge::refreshProducts(const std::list<std::string>& storeIdentifiers) {
    // The set drops repeated identifiers, and the task owns its copy, since the caller's list may
    // be gone when it runs.
    const std::set<std::string> identifiers(storeIdentifiers.begin(), storeIdentifiers.end());
    m_store.post([this, identifiers] {
        m_store.requestProducts(identifiers, [this](const std::vector<os::store::StoreProduct>& products,
                                                    bool failed) { refreshAnswered(products, failed); });
    });
}

// A failed request and an answer without products both give an empty list, so the handler cannot
// tell them apart.
void LocalStoreBridge::refreshAnswered(const std::vector<os::store::StoreProduct>& products, bool failed) {
    std::list<ProductImpl> list;
    if (!failed) {
        for (const os::store::StoreProduct& p : products) {
            // The product name stays blank here; the service fills in the configured one by
            // identifier.
            list.emplace_back(std::string(), p.identifier, static_cast<float>(p.price), utf8(priceText(p)),
                              utf8(p.title), utf8(p.description));
        }
    }
    // Held during the handler call, so clearing the handler from another thread waits until a
    // running call has ended. The handler itself must not set a handler, as the mutex is not
    // recursive.
    const std::lock_guard lock(m_handlers_mutex);
    if (m_refresh_handler) {
        m_refresh_handler(list);
    }
}

void LocalStoreBridge::restoreProducts() {
    m_store.post([this] {
        // Emptied on the store thread right before the restore starts, so units of an earlier one
        // are not counted again.
        m_restored.clear();
        m_store.restoreCompletedTransactions();
    });
}

void LocalStoreBridge::restoreFinished() {
    const std::lock_guard lock(m_handlers_mutex);
    if (m_restore_handler) {
        m_restore_handler(m_restored, false);
    }
}

void LocalStoreBridge::restoreFailed(int /*error*/) {
    const std::lock_guard lock(m_handlers_mutex);
    if (m_restore_handler) {
        // Passes whatever arrived before the failure; the flag tells the handler that the list may
        // be incomplete.
        m_restore_handler(m_restored, true);
    }
}

void LocalStoreBridge::setRefreshHandler(RefreshHandler handler) {
    const std::lock_guard lock(m_handlers_mutex);
    m_refresh_handler = std::move(handler);
}

void LocalStoreBridge::setRestoreHandler(RestoreHandler handler) {
    const std::lock_guard lock(m_handlers_mutex);
    m_restore_handler = std::move(handler);
}

// A price of 4.5 with the currency "$" gives "$4.50". The buffer size bounds the digits, so an
// extreme price is cut short rather than written past the end.
std::string LocalStoreBridge::priceText(const os::store::StoreProduct& product) {
    char digits[64];
    std::snprintf(digits, sizeof(digits), "%.2f", product.price);
    return product.currency + digits;
}

}  // namespace platform::iap
