#pragma once
// The store back end of the service "iap" on the local store (os/store/LocalStore.h).
//
// Service parameters, beside "products" (ProductConfiguration.h):
//   "catalogue": the store's catalogue file, a path in the bundle ("store/catalogue.json");
//   "outcome": what payments do, "succeed" (the default), "cancel" or "fail";
//   "restore_outcome": the same for restores; "refresh_fails": true makes every product request fail;
//   "payments_allowed": false refuses payments.
// The records go to the Documents folder, the store's ledger beside them ("kr_local_store.json").

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/store/LocalStore.h"
#include "platform/iap/InAppPurchaseServiceBase.h"
#include "platform/iap/LocalStoreBridge.h"

namespace platform::iap {

class LocalStoreIAPService final : public InAppPurchaseServiceBase {
public:
    static constexpr const char* kLedgerFileName = "kr_local_store.json";

    LocalStoreIAPService(std::vector<ProductConfiguration> products, thread::JobExecutor& executor,
                         const std::string& recordFolder, const std::string& cataloguePath);
    ~LocalStoreIAPService() override;

    [[nodiscard]] bool canPurchase() override;

    [[nodiscard]] os::store::LocalStore& getStore() { return *m_store; }

protected:
    [[nodiscard]] int performPurchase(const std::string& storeIdentifier) override;
    [[nodiscard]] bool performRefresh(StoreProducts& products) override;
    [[nodiscard]] bool performRestore(std::map<std::string, unsigned>& counts) override;

private:
    std::unique_ptr<os::store::LocalStore> m_store;
    std::unique_ptr<LocalStoreBridge> m_bridge;
    // One refresh and one restore at a time: the bridge holds one handler of each.
    std::mutex m_refresh_mutex;
    std::mutex m_restore_mutex;
};

// The purchase status's result code.
[[nodiscard]] int responseCodeOf(int purchaseStatus);

}  // namespace platform::iap
