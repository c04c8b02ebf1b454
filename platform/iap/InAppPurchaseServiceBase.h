#pragma once
// The purchase logic behind the service "iap", over a store back end that derives from it.
//
// It keeps the configured products, the products the store last described (under their configured
// names), and the records: units bought per product, the outstanding list of units not yet consumed,
// and the restore key, in the secure binary file "kr_iap" of the records folder. A record file that
// does not verify (damaged, or edited outside the program) is refused whole: the service starts with
// no records and says so, and the next save replaces it.
//
// Purchases, refreshes and restores run as jobs on the job executor's workers, each calling the back
// end's blocking operation (performPurchase, performRefresh, performRestore); their results reach the
// main thread through the service's callback queue. Initialisation asks for a refresh at once. The
// back end reports every purchased unit with productConsumed, from whatever thread its store uses.

#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/iap/InAppPurchaseService.h"
#include "platform/iap/ProductConfiguration.h"
#include "platform/iap/ProductImpl.h"

namespace platform::thread {
class JobExecutor;
}

namespace platform::iap {

// The records' payload, as the secure record file holds it after its header (the reader is public
// for its fuzz target): false when the bytes are no records.
struct PurchaseRecords {
    std::map<std::string, unsigned> purchased;
    std::map<std::string, unsigned> outstanding;
    std::string restore_key;
};
[[nodiscard]] bool decodePurchaseRecords(const std::vector<std::uint8_t>& file,
                                         const std::vector<std::uint8_t>& key, PurchaseRecords& out);
[[nodiscard]] std::vector<std::uint8_t> encodePurchaseRecords(const PurchaseRecords& records,
                                                              const std::vector<std::uint8_t>& key);

class InAppPurchaseServiceBase : public InAppPurchaseService {
public:
    // The record file's name, and the setting that holds its key.
    static constexpr const char* kRecordFileName = "kr_iap";
    static constexpr const char* kRecordKeySetting = "kr_iap";

    using InAppPurchaseService::requestPurchaseProduct;
    using InAppPurchaseService::requestRefreshProducts;
    using InAppPurchaseService::requestRestorePurchases;

    // Reads the records from `recordFolder` (an empty folder keeps them in memory only).
    InAppPurchaseServiceBase(std::vector<ProductConfiguration> products, thread::JobExecutor& executor,
                             std::string recordFolder);
    // Keeps queued jobs from running and waits for the running ones.
    ~InAppPurchaseServiceBase() override;

    void initialise() override;

    [[nodiscard]] int hasProductInformation() override;
    void clearPurchaseHistory() override;
    [[nodiscard]] unsigned numberPurchasedForProduct(const std::string& product) override;
    [[nodiscard]] unsigned getTotalPurchaseCount() override;
    [[nodiscard]] std::shared_ptr<Product> getProduct(const std::string& product) override;
    [[nodiscard]] std::string getRestoreKey() override;
    [[nodiscard]] Future requestPurchaseProduct(const std::string& product) override;
    [[nodiscard]] bool hasOutstandingProductsToConsume() override;
    [[nodiscard]] std::map<std::string, unsigned> consumeOutstandingProducts() override;
    [[nodiscard]] unsigned consumeProduct(const std::string& product) override;
    [[nodiscard]] Future requestRestorePurchases() override;
    [[nodiscard]] Future requestRefreshProducts() override;

    // One purchased unit of the configured product with this store identifier: counted as bought and
    // outstanding, and saved. Identifiers of no configured product are ignored.
    void productConsumed(const std::string& storeIdentifier);
    // The configured products' store identifiers, in configuration order.
    [[nodiscard]] std::list<std::string> storeIdentifiers() const;

    // Whether the records read at start were refused (the file did not verify).
    [[nodiscard]] bool recordsWereRefused() const { return m_records_refused; }
    // Waits until no job of this service is queued or running (tests and shutdown).
    void waitForJobs();

    using StoreProducts = std::map<std::string, std::shared_ptr<ProductImpl>>;

protected:
    // The store's side, called on worker threads, each blocking until the store has answered.
    // The purchase's code (ResponseCode).
    [[nodiscard]] virtual int performPurchase(const std::string& storeIdentifier) = 0;
    // Adds the store's products by store identifier; false when the store answered none.
    [[nodiscard]] virtual bool performRefresh(StoreProducts& products) = 0;
    // Adds the restored units by store identifier; false when the restore failed.
    [[nodiscard]] virtual bool performRestore(std::map<std::string, unsigned>& counts) = 0;

    // Derived destructors stop their store's work first, then call this before their members go.
    void stopJobs();

private:
    [[nodiscard]] const ProductConfiguration* byName(const std::string& name) const;
    [[nodiscard]] const ProductConfiguration* byStoreIdentifier(const std::string& identifier) const;
    // Runs `job` on a worker; false when the service is stopping.
    bool postJob(std::function<void()> job);
    void loadRecords();
    // Writes the records; called with m_mutex held.
    void saveRecordsLocked() const;

    std::vector<ProductConfiguration> m_configured;
    thread::JobExecutor& m_executor;
    std::string m_record_path;
    bool m_records_refused = false;

    mutable std::mutex m_mutex;  // guards the records and the products
    PurchaseRecords m_records;
    std::map<std::string, std::shared_ptr<ProductImpl>> m_products;

    std::mutex m_jobs_mutex;
    std::condition_variable m_jobs_done;
    std::set<unsigned> m_queued_jobs;
    int m_running_jobs = 0;
    bool m_stopped = false;
};

}  // namespace platform::iap
