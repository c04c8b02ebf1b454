/*
 * Connects the purchase service to a local store and turns the store's callbacks into blocking
 * calls. Each perform method, run on a worker, hands the bridge a callback that fulfils a promise,
 * then waits on its future; purchased units bypass this and go from the bridge straight to
 * productConsumed. The factory at the top builds the service from its parameters and sets the
 * store's simulated outcomes. Teardown has a fixed order: jobs, then bridge, then store.
 */
#include "platform/iap/LocalStoreIAPService.h"

#include <future>
#include <utility>

#include "engine/core/dbg/Print.h"
#include "platform/filesystem/FileSystemiOS.h"
#include "platform/serialization/JsonObject.h"
#include "platform/services/ServiceManager.h"
#include "platform/services/core/ServiceRegistry.h"

namespace platform::iap {

namespace {

// A missing parameter means success, but an unknown word means failure with a warning: "cancelled"
// is not "cancel" and ends as Fail, so a misspelt setting shows up instead of passing as success.
os::store::Outcome outcomeOf(const serialization::JsonObject* params, const char* key) {
    std::string text;
    if (params == nullptr || !params->getString(key, text) || text == "succeed") {
        return os::store::Outcome::Succeed;
    }
    if (text == "cancel") {
        return os::store::Outcome::Cancel;
    }
    if (text != "fail") {
        dbg::print(
            "LocalStoreIAPService - WARNING - \"%s\" is no outcome (succeed, cancel or fail); it fails",
            text.c_str());
    }
    return os::store::Outcome::Fail;
}

// Constructing the service starts no request, so the outcomes set below are in force before
// initialise asks for the first refresh.
std::unique_ptr<services::Service> createService(const services::ServiceMap& /*services*/,
                                                 services::FacetMap& /*facets*/,
                                                 const serialization::JsonObject* params) {
    const filesystem::FileSystemiOS fs;
    std::string catalogue = "store/catalogue.json";
    if (params != nullptr) {
        (void)params->getString("catalogue", catalogue);
    }
    auto service = std::make_unique<LocalStoreIAPService>(
        readProductConfiguration(params), services::ServiceManager::instance().getJobExecutor(),
        fs.getDocumentsPath(), filesystem::joinPath(fs, fs.getResourcePath(), catalogue));
    os::store::LocalStore& store = service->getStore();
    store.setDefaultOutcome(outcomeOf(params, "outcome"));
    store.setRestoreOutcome(outcomeOf(params, "restore_outcome"));
    bool flag = false;
    // The setter is called only when the parameter is present; otherwise the store keeps its own
    // default. The same holds for payments_allowed.
    if (params != nullptr && params->getBool("refresh_fails", flag)) {
        store.setRefreshFails(flag);
    }
    if (params != nullptr && params->getBool("payments_allowed", flag)) {
        store.setPaymentsAllowed(flag);
    }
    return service;
}

// Registers the factory during static initialisation, under the service name, with no call from
// elsewhere in this code.
const services::ServiceFactoryRegistration kRegistration(InAppPurchaseService::kServiceName, &createService);

}  // namespace

// Maps the bridge's status to the service's response code. Anything unlisted,
// PurchaseStatus_Failed included, becomes ResponseCode_PurchaseFailed.
int responseCodeOf(int purchaseStatus) {
    switch (purchaseStatus) {
        case PurchaseStatus_Purchased:
            return ResponseCode_Success;
        case PurchaseStatus_Cancelled:
            return ResponseCode_UserCancelled;
        case PurchaseStatus_InFlight:
            return ResponseCode_PurchaseRequestInFlight;
        default:
            return ResponseCode_PurchaseFailed;
    }
}

// The order matters: the base loads the records first, then the store is made, and the bridge
// comes last, because it needs the store and its callback writes to the records.
LocalStoreIAPService::LocalStoreIAPService(std::vector<ProductConfiguration> products,
                                           thread::JobExecutor& executor, const std::string& recordFolder,
                                           const std::string& cataloguePath)
    : InAppPurchaseServiceBase(std::move(products), executor, recordFolder),
      m_store(std::make_unique<os::store::LocalStore>(
          cataloguePath, recordFolder.empty() ? std::string() : recordFolder + "/" + kLedgerFileName)) {
    // A bad catalogue does not stop construction. The service still runs and can report its
    // purchase records.
    if (!m_store->getCatalogueError().empty()) {
        dbg::print("LocalStoreIAPService - WARNING - %s: the store answers no products",
                   m_store->getCatalogueError().c_str());
    }
    m_bridge = std::make_unique<LocalStoreBridge>(
        *m_store, [this](const std::string& storeIdentifier) { productConsumed(storeIdentifier); });
}

LocalStoreIAPService::~LocalStoreIAPService() {
    // Jobs wait on the store: they finish first, while the store still answers.
    stopJobs();
    // The bridge goes before the store because its destructor still calls the store to remove
    // itself. A purchase reported up to that moment reaches the base class, which is still whole.
    m_bridge.reset();
    m_store.reset();
}

// False until a refresh has brought a configured product, and then the store is not asked.
// Otherwise the call blocks until the store thread has answered.
bool LocalStoreIAPService::canPurchase() {
    return hasProductInformation() == 1 && m_bridge->canPurchase();
}

int LocalStoreIAPService::performPurchase(const std::string& storeIdentifier) {
    // Shared with the callback, because get can return while set_value is still finishing on the
    // store thread; a promise on this stack could be destroyed too early.
    auto done = std::make_shared<std::promise<int>>();
    std::future<int> code = done->get_future();
    m_bridge->purchaseProduct(storeIdentifier,
                              [done](int status) { done->set_value(responseCodeOf(status)); });
    // Holds the worker until the bridge answers. If another purchase is in flight, that answer
    // comes straight away as ResponseCode_PurchaseRequestInFlight.
    return code.get();
}

bool LocalStoreIAPService::performRefresh(StoreProducts& products) {
    // The bridge has one refresh handler slot. Without this lock a second refresh could replace
    // the first one's handler and leave the first waiting for good.
    const std::lock_guard serial(m_refresh_mutex);
    std::promise<bool> done;
    std::future<bool> answered = done.get_future();
    // The handler refers to locals of this call, so it must be gone before the method returns; it
    // is set before the request so that the answer cannot miss it.
    m_bridge->setRefreshHandler([&products, &done](const std::list<ProductImpl>& list) {
        for (const ProductImpl& p : list) {
            // Copied, since the bridge's list ends with the callback. The key is the store
            // identifier, which the base class later turns into the configured name.
            products[p.getProductId()] = std::make_shared<ProductImpl>(p);
        }
        done.set_value(!list.empty());
    });
    m_bridge->refreshProducts(storeIdentifiers());
    const bool result = answered.get();
    // More than tidying: the setter waits for the bridge's handler lock, so the handler, and
    // set_value inside it, has fully returned before the promise is destroyed.
    m_bridge->setRefreshHandler(nullptr);
    return result;
}

bool LocalStoreIAPService::performRestore(std::map<std::string, unsigned>& counts) {
    // Kept for the whole restore, because the handler slot and the bridge's list of restored units
    // serve one restore at a time.
    const std::lock_guard serial(m_restore_mutex);
    std::promise<bool> done;
    std::future<bool> answered = done.get_future();
    m_bridge->setRestoreHandler([&counts, &done](const std::vector<std::string>& restored, bool failed) {
        if (!failed) {
            for (const std::string& id : restored) {
                // One unit per occurrence: "a", "a", "b" gives 2 for "a" and 1 for "b". After a
                // failure the partial list is ignored and counts stays untouched.
                ++counts[id];
            }
        }
        done.set_value(!failed);
    });
    m_bridge->restoreProducts();
    const bool result = answered.get();
    // As in performRefresh, this waits out a handler still running, which uses counts and done by
    // reference.
    m_bridge->setRestoreHandler(nullptr);
    return result;
}

}  // namespace platform::iap
