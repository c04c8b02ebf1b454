/*
 * Plays the part of a payment queue and product shop on one worker thread. The constructor loads
 * the catalogue and the ledger before starting that thread; payments, restores and product
 * requests then become queued work that run takes in order. Transactions pass through deliver,
 * which keeps the settled ones until finishTransaction and tells the observers. One mutex guards
 * the queue and the stop flag, another the outcome settings, while the ledger, the observers and
 * the unfinished transactions have no lock and belong to the store thread.
 */
#include "os/store/LocalStore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

namespace os::store {

namespace {

// Catalogues and ledgers are small; anything larger is no file of ours.
constexpr std::streamsize kMaxFileBytes = 1 << 20;

// Asks for one byte more than the limit, so that an oversized file can be told from one that just
// fits: 1048576 bytes pass, 1048577 do not.
bool readText(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(static_cast<std::size_t>(kMaxFileBytes) + 1, '\0');
    in.read(out.data(), kMaxFileBytes + 1);
    out.resize(static_cast<std::size_t>(in.gcount()));
    return out.size() <= static_cast<std::size_t>(kMaxFileBytes);
}

bool parseJson(const std::string& text, Json::Value& root, std::string& error) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // Deeper nesting makes the reader throw instead of returning false, hence the try block below;
    // both ways end in false with a text in error.
    builder["stackLimit"] = 64;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        return reader->parse(text.data(), text.data() + text.size(), &root, &error);
    } catch (const Json::Exception& e) {
        error = e.what();
        return false;
    }
}

}  // namespace

// Collects the products in a local map and moves it to out at the end, so a failure at the tenth
// entry leaves out as it was. Missing optional fields keep the defaults of StoreProduct, such as
// price 0 and consumable true, but a field of the wrong type rejects the whole catalogue.
bool parseCatalogue(const std::string& text, std::map<std::string, StoreProduct>& out, std::string& error) {
    Json::Value root;
    if (!parseJson(text, root, error)) {
        error = "the catalogue is no JSON: " + error;
        return false;
    }
    // The object test comes first, since looking up a key in an array or a number throws.
    if (!root.isObject() || !root["products"].isArray()) {
        error = "the catalogue has no \"products\" array";
        return false;
    }
    std::map<std::string, StoreProduct> products;
    for (const Json::Value& entry : root["products"]) {
        if (!entry.isObject() || !entry["identifier"].isString() || entry["identifier"].asString().empty()) {
            error = "a product has no identifier";
            return false;
        }
        StoreProduct p;
        p.identifier = entry["identifier"].asString();
        if (entry.isMember("price")) {
            if (!entry["price"].isNumeric() || !std::isfinite(entry["price"].asDouble()) ||
                entry["price"].asDouble() < 0) {
                error = "the price of \"" + p.identifier + "\" is no price";
                return false;
            }
            p.price = entry["price"].asDouble();
        }
        for (auto [key, field] : {std::pair{"currency", &p.currency}, std::pair{"title", &p.title},
                                  std::pair{"description", &p.description}}) {
            if (entry.isMember(key)) {
                if (!entry[key].isString()) {
                    error = std::string("the ") + key + " of \"" + p.identifier + "\" is no text";
                    return false;
                }
                *field = entry[key].asString();
            }
        }
        if (entry.isMember("consumable")) {
            if (!entry["consumable"].isBool()) {
                error = "\"consumable\" of \"" + p.identifier + "\" is no truth value";
                return false;
            }
            p.consumable = entry["consumable"].asBool();
        }
        if (!products.emplace(p.identifier, p).second) {
            error = "the product \"" + p.identifier + "\" is listed twice";
            return false;
        }
    }
    out = std::move(products);
    return true;
}

LocalStore::LocalStore(const std::string& cataloguePath, const std::string& ledgerPath)
    : m_ledger_path(ledgerPath) {
    std::string text;
    if (!readText(cataloguePath, text)) {
        m_catalogue_error = "the catalogue \"" + cataloguePath + "\" cannot be read";
    } else if (!parseCatalogue(text, m_catalogue, m_catalogue_error)) {
        m_catalogue.clear();
    }
    if (!m_ledger_path.empty() && readText(m_ledger_path, text)) {
        Json::Value root;
        std::string error;
        // A damaged ledger restores nothing.
        if (parseJson(text, root, error) && root.isObject() && root["purchased"].isArray()) {
            for (const Json::Value& id : root["purchased"]) {
                if (id.isString()) {
                    m_ledger.push_back(id.asString());
                }
            }
        }
    }
    // Started last, because the new thread uses the catalogue and the ledger without a lock.
    m_thread = std::thread([this] { run(); });
}

LocalStore::~LocalStore() {
    {
        const std::lock_guard lock(m_queue_mutex);
        // Set under the queue's mutex, so that the worker cannot miss it between testing the
        // condition and going to sleep.
        m_stopping = true;
    }
    m_queue_ready.notify_all();
    m_thread.join();
}

void LocalStore::run() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_queue_mutex);
            m_queue_ready.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Waking with an empty queue means stopping. With two items left at shutdown, both run
            // and the third pass returns.
            if (m_queue.empty()) {
                return;
            }
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Called with the mutex released, as the work may itself enqueue more and would otherwise
        // lock the mutex twice.
        work();
    }
}

void LocalStore::post(std::function<void()> work) {
    if (!work) {
        return;
    }
    // Work posted from the store thread runs ahead of what is queued; enqueue is the way to wait
    // for a turn.
    if (onStoreThread()) {
        work();
        return;
    }
    enqueue(std::move(work));
}

void LocalStore::enqueue(std::function<void()> work) {
    {
        const std::lock_guard lock(m_queue_mutex);
        m_queue.push_back(std::move(work));
    }
    m_queue_ready.notify_one();
}

std::size_t LocalStore::queuedWork() {
    const std::lock_guard lock(m_queue_mutex);
    return m_queue.size();
}

void LocalStore::runAndWait(const std::function<void()>& work) {
    // Waiting here on the store thread would block the one thread that could do the work.
    if (onStoreThread()) {
        work();
        return;
    }
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    post([&] {
        work();
        // Notifies while holding the mutex, so the waiter cannot return and destroy these locals
        // before notify_one is done.
        const std::lock_guard lock(mutex);
        finished = true;
        done.notify_one();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished; });
}

void LocalStore::addObserver(TransactionObserver* observer) {
    if (observer == nullptr ||
        std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end()) {
        return;
    }
    m_observers.push_back(observer);
    if (!m_unfinished.empty()) {
        // A copy, because the observer may call finishTransaction while it is told and so erase
        // from the map.
        std::vector<Transaction> pending;
        for (const auto& [id, transaction] : m_unfinished) {
            pending.push_back(transaction);
        }
        observer->updatedTransactions(pending);
    }
}

void LocalStore::removeObserver(TransactionObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

bool LocalStore::canMakePayments() const {
    const std::lock_guard lock(m_settings_mutex);
    return m_payments_allowed;
}

// Records settled transactions before telling anyone, so that an observer can finish one from
// inside its callback. Purchasing ones are not kept, as the same id comes again with its result.
void LocalStore::deliver(const std::vector<Transaction>& transactions) {
    for (const Transaction& t : transactions) {
        if (t.state != TransactionState::Purchasing) {
            m_unfinished[t.id] = t;
        }
    }
    // An observer may leave while it is told.
    const std::vector<TransactionObserver*> observers = m_observers;
    for (TransactionObserver* observer : observers) {
        // Skips an observer that an earlier callback removed. One that joins meanwhile is not in
        // the copy, but addObserver hands it the unfinished transactions.
        if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end()) {
            observer->updatedTransactions(transactions);
        }
    }
}

Outcome LocalStore::outcomeFor(const std::string& product) const {
    const std::lock_guard lock(m_settings_mutex);
    const auto found = m_outcomes.find(product);
    return found == m_outcomes.end() ? m_default_outcome : found->second;
}

// Uses one id for both steps: the first payment is delivered as 1 Purchasing before this returns,
// then as 1 Purchased or 1 Failed from the queue. The outcome is read when the queued part runs,
// so a setting changed in between still counts.
void LocalStore::addPayment(const std::string& product) {
    Transaction t;
    t.id = m_next_transaction++;
    t.product = product;
    deliver({t});
    // The payment dialog's answer comes as a later event, as the platform's does.
    enqueue([this, t]() mutable {
        const auto known = m_catalogue.find(t.product);
        const Outcome outcome = known == m_catalogue.end() ? Outcome::Fail : outcomeFor(t.product);
        if (outcome == Outcome::Succeed) {
            t.state = TransactionState::Purchased;
            // The iterator is valid here, since an unlisted product got Fail above. Buying an
            // owned product again succeeds but adds no second ledger entry.
            if (!known->second.consumable &&
                std::find(m_ledger.begin(), m_ledger.end(), t.product) == m_ledger.end()) {
                m_ledger.push_back(t.product);
                saveLedger();
            }
        } else {
            t.state = TransactionState::Failed;
            t.error = outcome == Outcome::Cancel ? kPaymentCancelled : kPaymentFailed;
        }
        deliver({t});
    });
}

// With two ledger entries and the next id at 5, the observers get transactions 5 and 6 in one call
// and then restoreFinished. An empty ledger goes straight to restoreFinished.
void LocalStore::restoreCompletedTransactions() {
    enqueue([this] {
        Outcome outcome;
        {
            const std::lock_guard lock(m_settings_mutex);
            outcome = m_restore_outcome;
        }
        if (outcome != Outcome::Succeed) {
            const std::vector<TransactionObserver*> observers = m_observers;
            for (TransactionObserver* observer : observers) {
                observer->restoreFailed(outcome == Outcome::Cancel ? kPaymentCancelled : kPaymentFailed);
            }
            return;
        }
        std::vector<Transaction> restored;
        for (const std::string& product : m_ledger) {
            Transaction t;
            t.id = m_next_transaction++;
            t.state = TransactionState::Restored;
            t.product = product;
            t.original_product = product;
            restored.push_back(t);
        }
        if (!restored.empty()) {
            deliver(restored);
        }
        const std::vector<TransactionObserver*> observers = m_observers;
        for (TransactionObserver* observer : observers) {
            observer->restoreFinished();
        }
    });
}

// An id that is not held is ignored, so finishing twice has no further effect.
void LocalStore::finishTransaction(std::uint64_t id) {
    m_unfinished.erase(id);
}

// Keeps copies, as the work runs after this returns. Identifiers the catalogue lacks are left out
// without counting as a failure: asking for three with one unknown gives two products and failed
// false.
void LocalStore::requestProducts(const std::set<std::string>& identifiers, ProductsHandler handler) {
    enqueue([this, identifiers, handler = std::move(handler)] {
        bool fails;
        {
            const std::lock_guard lock(m_settings_mutex);
            fails = m_refresh_fails;
        }
        std::vector<StoreProduct> found;
        if (!fails && m_catalogue_error.empty()) {
            for (const std::string& id : identifiers) {
                const auto product = m_catalogue.find(id);
                if (product != m_catalogue.end()) {
                    found.push_back(product->second);
                }
            }
        }
        if (handler) {
            handler(found, fails || !m_catalogue_error.empty());
        }
    });
}

void LocalStore::setPaymentsAllowed(bool allowed) {
    const std::lock_guard lock(m_settings_mutex);
    m_payments_allowed = allowed;
}

void LocalStore::setDefaultOutcome(Outcome outcome) {
    const std::lock_guard lock(m_settings_mutex);
    m_default_outcome = outcome;
}

// Replaces an earlier outcome for the product, and wins over the default one.
void LocalStore::setOutcome(const std::string& product, Outcome outcome) {
    const std::lock_guard lock(m_settings_mutex);
    m_outcomes[product] = outcome;
}

void LocalStore::setRestoreOutcome(Outcome outcome) {
    const std::lock_guard lock(m_settings_mutex);
    m_restore_outcome = outcome;
}

void LocalStore::setRefreshFails(bool fails) {
    const std::lock_guard lock(m_settings_mutex);
    m_refresh_fails = fails;
}

void LocalStore::saveLedger() const {
    if (m_ledger_path.empty()) {
        return;
    }
    Json::Value root(Json::objectValue);
    Json::Value& purchased = root["purchased"] = Json::Value(Json::arrayValue);
    for (const std::string& id : m_ledger) {
        purchased.append(id);
    }
    // Written beside and moved over, so that a crash never leaves half a ledger.
    const std::string temporary = m_ledger_path + ".tmp";
    {
        // The stream has its own scope so that it is closed before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << Json::writeString(Json::StreamWriterBuilder(), root);
        // Giving up here leaves the previous ledger in place.
        if (!out) {
            return;
        }
    }
    (void)std::rename(temporary.c_str(), m_ledger_path.c_str());
}

}  // namespace os::store
