#pragma once
// A store of our own in place of the platform's payment queue and product requests: no money and no
// network. Products come from a catalogue file; purchases, refreshes and restores succeed, are
// cancelled or fail as the store's outcome settings say. Completed purchases of products that are
// not consumable are kept in a ledger file, so that a restore finds them after a restart.
//
// Catalogue (JSON):
//   {"products": [{"identifier": "com.example.coins", "price": 0.99, "currency": "$",
//                  "title": "Coins", "description": "A bag of coins", "consumable": true}, ...]}
// Ledger (JSON, written by the store): {"purchased": ["com.example.unlock", ...]}
//
// Like the platform's queue, the store does its work and calls its observers on one thread of its
// own (the store thread), one callback at a time; `post` runs work there. Transactions stay
// unfinished until finishTransaction, and the unfinished ones are handed again to an observer that
// joins later.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace os::store {

struct StoreProduct {
    std::string identifier;
    double price = 0.0;
    std::string currency;  // the symbol written before the price
    std::string title;
    std::string description;
    bool consumable = true;
};

enum class TransactionState { Purchasing = 0, Purchased = 1, Failed = 2, Restored = 3 };

// The error code of a failed transaction that the user cancelled.
inline constexpr int kPaymentCancelled = 2;
// The error code of any other failure.
inline constexpr int kPaymentFailed = 0;

struct Transaction {
    std::uint64_t id = 0;
    TransactionState state = TransactionState::Purchasing;
    std::string product;           // the payment's product
    std::string original_product;  // a restored transaction's original purchase
    int error = kPaymentFailed;    // of a failed transaction
};

class TransactionObserver {
public:
    virtual ~TransactionObserver() = default;
    virtual void updatedTransactions(const std::vector<Transaction>& transactions) = 0;
    virtual void restoreFinished() = 0;
    virtual void restoreFailed(int error) = 0;
};

enum class Outcome { Succeed, Cancel, Fail };

class LocalStore {
public:
    using ProductsHandler = std::function<void(const std::vector<StoreProduct>& products, bool failed)>;

    // Reads the catalogue (a file that does not read or parse gives an empty catalogue, and every
    // products request then fails) and the ledger (missing: nothing purchased), and starts the
    // store thread. An empty ledger path keeps no ledger.
    LocalStore(const std::string& cataloguePath, const std::string& ledgerPath);
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;
    // Runs the work already posted, then stops the store thread.
    ~LocalStore();

    // The text the catalogue failed with; empty when it loaded.
    [[nodiscard]] const std::string& getCatalogueError() const { return m_catalogue_error; }

    // Runs `work` on the store thread: at once when called there, else queued.
    void post(std::function<void()> work);
    // Runs `work` on the store thread and waits for it (at once when called there).
    void runAndWait(const std::function<void()>& work);
    [[nodiscard]] bool onStoreThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
    // Work queued and not yet started.
    [[nodiscard]] std::size_t queuedWork();

    // Observers and the operations below are used on the store thread only.
    void addObserver(TransactionObserver* observer);
    void removeObserver(TransactionObserver* observer);
    [[nodiscard]] bool canMakePayments() const;
    // Queues a payment: the observers see it purchasing, then purchased or failed by the product's
    // outcome. A product the catalogue lacks fails.
    void addPayment(const std::string& product);
    // The observers see a restored transaction for every ledger entry, then the restore's end.
    void restoreCompletedTransactions();
    void finishTransaction(std::uint64_t id);
    // Answers the catalogue's products among `identifiers`, later, on the store thread.
    void requestProducts(const std::set<std::string>& identifiers, ProductsHandler handler);
    [[nodiscard]] std::size_t unfinishedTransactions() const { return m_unfinished.size(); }

    // Settings (any thread; they apply to the operations that run after them).
    void setPaymentsAllowed(bool allowed);
    void setDefaultOutcome(Outcome outcome);
    void setOutcome(const std::string& product, Outcome outcome);
    void setRestoreOutcome(Outcome outcome);
    void setRefreshFails(bool fails);

private:
    void run();
    // Queues `work` behind what is queued, also from the store thread.
    void enqueue(std::function<void()> work);
    void deliver(const std::vector<Transaction>& transactions);
    [[nodiscard]] Outcome outcomeFor(const std::string& product) const;
    void saveLedger() const;

    std::map<std::string, StoreProduct> m_catalogue;
    std::string m_catalogue_error;
    std::string m_ledger_path;
    std::vector<std::string> m_ledger;
    std::vector<TransactionObserver*> m_observers;
    std::map<std::uint64_t, Transaction> m_unfinished;
    std::uint64_t m_next_transaction = 1;

    mutable std::mutex m_settings_mutex;
    bool m_payments_allowed = true;
    Outcome m_default_outcome = Outcome::Succeed;
    std::map<std::string, Outcome> m_outcomes;
    Outcome m_restore_outcome = Outcome::Succeed;
    bool m_refresh_fails = false;

    std::mutex m_queue_mutex;
    std::condition_variable m_queue_ready;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

// Reads a catalogue's JSON text; false, with the reason in `error`, when it is no catalogue.
[[nodiscard]] bool parseCatalogue(const std::string& text, std::map<std::string, StoreProduct>& out,
                                  std::string& error);

}  // namespace os::store
