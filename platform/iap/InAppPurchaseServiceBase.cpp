/*
 * Keeps a persistent count of bought units and runs a store's blocking operations as background
 * jobs that answer through futures. A request creates a future and posts a job; the job calls the
 * derived class's perform operation, merges any answer under m_mutex and sets the result.
 * Purchased units come by a separate path, productConsumed, which raises the bought and
 * outstanding counts and saves, and the consume methods later empty the outstanding part. Job
 * bookkeeping has its own lock, m_jobs_mutex. A derived destructor must call stopJobs while its
 * overrides still exist.
 */
#include "platform/iap/InAppPurchaseServiceBase.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "engine/core/dbg/Print.h"
#include "platform/crypto/Hmac.h"
#include "platform/serialization/secure_binary/SecureBinaryDecoder.h"
#include "platform/serialization/secure_binary/SecureBinaryEncoder.h"
#include "platform/serialization/secure_binary/SecureKeys.h"
#include "platform/thread/JobExecutor.h"

namespace platform::iap {

namespace {

// First field of the signed payload. Decoding accepts exactly this number, so a change of the
// field layout needs a new one, and files with the old number are then refused.
constexpr std::uint32_t kRecordVersion = 1;
// Record files are tiny; a larger file is no record file.
constexpr std::uintmax_t kMaxRecordBytes = 1 << 20;
// More entries than any catalogue has: a count past it is damage, not data.
constexpr std::uint32_t kMaxEntries = 4096;
// Purchase jobs wait for the buyer; they go before nothing else of the executor's.
constexpr int kJobPriority = 0;

// The key handed to SecureKeys as the fallback for the setting. It is built once, on first use,
// and the returned reference stays valid for the rest of the program.
const std::vector<std::uint8_t>& builtinRecordKey() {
    static const std::vector<std::uint8_t> key = [] {
        const char text[] = "kr_iap purchase records v1";
        // The minus one drops the literal's terminating zero, so the key is the visible characters
        // alone. Changing the text or its length changes the key, and files signed with the former
        // one no longer verify.
        return std::vector<std::uint8_t>(text, text + sizeof(text) - 1);
    }();
    return key;
}

std::vector<std::uint8_t> recordKey() {
    return serialization::SecureKeys::get(InAppPurchaseServiceBase::kRecordKeySetting, builtinRecordKey());
}

// Layout: the entry count, then a name and a number for each entry, in the map's sorted order.
// decodeCounts reads the same sequence, so the two must change together.
void encodeCounts(serialization::SecureBinaryEncoder& encoder,
                  const std::map<std::string, unsigned>& counts) {
    encoder.encodeUInt32(static_cast<std::uint32_t>(counts.size()));
    for (const auto& [name, count] : counts) {
        encoder.encodeString(name);
        encoder.encodeUInt32(count);
    }
}

bool decodeCounts(serialization::SecureBinaryDecoder& decoder, std::map<std::string, unsigned>& counts) {
    const std::uint32_t size = decoder.decodeUInt32();
    // The count is checked before the loop, so a damaged value such as 4000000000 is turned down
    // at once instead of driving that many reads.
    if (decoder.failed() || size > kMaxEntries) {
        return false;
    }
    for (std::uint32_t i = 0; i < size; ++i) {
        std::string name = decoder.decodeString();
        const std::uint32_t count = decoder.decodeUInt32();
        // Checked after both reads and before the insert, so a truncated entry never enters the
        // map. Entries read earlier remain in counts, which is why the caller decodes into a
        // scratch object.
        if (decoder.failed()) {
            return false;
        }
        // If a name occurs twice, the later count replaces the earlier one; they are not added.
        counts[std::move(name)] = count;
    }
    return true;
}

// Turns 16 random bytes into 32 lower-case hex digits. Without random bytes it returns an empty
// string, which loadRecords treats as having no key, so the next start tries again.
std::string newRestoreKey() {
    std::uint8_t bytes[16] = {};
    if (!crypto::secureRandomBytes(bytes, sizeof(bytes))) {
        return {};
    }
    static const char digits[] = "0123456789abcdef";
    std::string key;
    for (const std::uint8_t b : bytes) {
        // High half first: the byte 0xAF gives 10 and then 15, hence "af".
        key += digits[b >> 4];
        key += digits[b & 15];
    }
    return key;
}

// Purchase and refresh results carry this blank pair on success and failure alike; what happened
// is told by the response code.
Payload emptyPair() {
    return std::pair<std::string, unsigned>();
}

}  // namespace

bool decodePurchaseRecords(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& key,
                           PurchaseRecords& out) {
    serialization::SecureBinaryDecoder decoder(file);
    // The signature is checked before any field is read, so the parsing below works on bytes
    // signed with this key.
    if (!decoder.verify(key)) {
        return false;
    }
    // Decoded into a local and moved to out at the very end: a failure halfway leaves the caller's
    // records as they were.
    PurchaseRecords records;
    if (decoder.decodeUInt32() != kRecordVersion || decoder.failed()) {
        return false;
    }
    records.restore_key = decoder.decodeString();
    // The short-circuit keeps the read order: purchased, then outstanding. Bytes left over after
    // the last field also refuse the file.
    if (decoder.failed() || !decodeCounts(decoder, records.purchased) ||
        !decodeCounts(decoder, records.outstanding) || decoder.remaining() != 0) {
        return false;
    }
    out = std::move(records);
    return true;
}

std::vector<std::uint8_t> encodePurchaseRecords(const PurchaseRecords& records,
                                                const std::vector<std::uint8_t>& key) {
    serialization::SecureBinaryEncoder encoder;
    encoder.encodeUInt32(kRecordVersion);
    encoder.encodeString(records.restore_key);
    encodeCounts(encoder, records.purchased);
    encodeCounts(encoder, records.outstanding);
    // Signing comes after the last field so that it covers the whole payload. An empty vector
    // reports failure, and saveRecordsLocked tests for it.
    if (!encoder.sign(key)) {
        return {};
    }
    return encoder.getBuffer();
}

InAppPurchaseServiceBase::InAppPurchaseServiceBase(std::vector<ProductConfiguration> products,
                                                   thread::JobExecutor& executor, std::string recordFolder)
    : m_configured(std::move(products)),
      m_executor(executor),
      m_record_path(recordFolder.empty() ? std::string() : recordFolder + "/" + kRecordFileName) {
    // Runs without m_mutex, since no other thread can know the object during construction. It
    // posts no job; the first one comes with initialise.
    loadRecords();
}

InAppPurchaseServiceBase::~InAppPurchaseServiceBase() {
    // A second call after a derived destructor's own finds the queue empty and the count at zero,
    // and returns at once. It cannot replace that earlier call, because by now the perform
    // overrides are gone.
    stopJobs();
}

void InAppPurchaseServiceBase::stopJobs() {
    std::unique_lock lock(m_jobs_mutex);
    // Set under the same lock that postJob takes, so no job can slip in between the cancelling and
    // the wait.
    m_stopped = true;
    // A queued job is counted out here; one a worker took already finds itself gone and returns.
    for (const unsigned id : m_queued_jobs) {
        m_executor.cancel(id);
        --m_running_jobs;
    }
    m_queued_jobs.clear();
    // The wait releases the mutex, which running jobs need in order to count themselves out. It
    // lasts as long as their store operation does, so the store must still be able to answer.
    m_jobs_done.wait(lock, [this] { return m_running_jobs == 0; });
}

void InAppPurchaseServiceBase::waitForJobs() {
    std::unique_lock lock(m_jobs_mutex);
    m_jobs_done.wait(lock, [this] { return m_running_jobs == 0; });
}

// Counts and posts a job under m_jobs_mutex. On false the job will not run, so the caller has to
// answer its future itself, as the three request methods do.
bool InAppPurchaseServiceBase::postJob(std::function<void()> job) {
    const std::lock_guard lock(m_jobs_mutex);
    if (m_stopped) {
        return false;
    }
    // Queued and running jobs are both counted. The id is known only once posted; the job reads it
    // under the lock, which this holds until the id is set.
    auto id = std::make_shared<unsigned>(0);
    // Raised before posting, so that waitForJobs sees the job from the start. With one job running
    // and two queued the count is 3 while m_queued_jobs holds 2 ids.
    ++m_running_jobs;
    const unsigned posted = m_executor.post(
        [this, id, job = std::move(job)] {
            {
                const std::lock_guard jobs(m_jobs_mutex);
                // Erasing the id is the claim to run. If stopJobs has removed it, it has also
                // lowered the count, so this path must not lower it again.
                if (m_queued_jobs.erase(*id) == 0) {
                    return;
                }
            }
            // Runs without the lock: a purchase may block for long, and other threads must still
            // be able to post, wait or stop meanwhile.
            job();
            const std::lock_guard jobs(m_jobs_mutex);
            --m_running_jobs;
            // Notified with the lock held: a waiter in stopJobs cannot return, and let the
            // condition variable be destroyed, before this call is through.
            m_jobs_done.notify_all();
        },
        kJobPriority);
    // An id of 0 is taken as a refusal by the executor, so the count raised above is taken back.
    if (posted == 0) {
        --m_running_jobs;
        return false;
    }
    *id = posted;
    m_queued_jobs.insert(posted);
    return true;
}

void InAppPurchaseServiceBase::initialise() {
    (void)requestRefreshProducts();
}

// The first match wins when names repeat. The pointer leads into m_configured, which is not
// modified after construction, so it stays valid for the service's life and the lookup needs no
// lock.
const ProductConfiguration* InAppPurchaseServiceBase::byName(const std::string& name) const {
    for (const ProductConfiguration& p : m_configured) {
        if (p.name == name) {
            return &p;
        }
    }
    return nullptr;
}

// Takes no lock, which matters because the refresh and restore jobs call it while they hold
// m_mutex; locking that mutex here would deadlock them.
const ProductConfiguration* InAppPurchaseServiceBase::byStoreIdentifier(const std::string& identifier) const {
    for (const ProductConfiguration& p : m_configured) {
        if (p.identifier == identifier) {
            return &p;
        }
    }
    return nullptr;
}

std::list<std::string> InAppPurchaseServiceBase::storeIdentifiers() const {
    std::list<std::string> out;
    for (const ProductConfiguration& p : m_configured) {
        out.push_back(p.identifier);
    }
    return out;
}

// Becomes 1 once a refresh has brought at least one configured product, and stays so, since
// entries are never removed from m_products.
int InAppPurchaseServiceBase::hasProductInformation() {
    const std::lock_guard lock(m_mutex);
    return m_products.empty() ? 0 : 1;
}

// Forgets bought and outstanding units but keeps the restore key, which the save writes back along
// with the two empty maps.
void InAppPurchaseServiceBase::clearPurchaseHistory() {
    const std::lock_guard lock(m_mutex);
    m_records.purchased.clear();
    m_records.outstanding.clear();
    saveRecordsLocked();
}

unsigned InAppPurchaseServiceBase::numberPurchasedForProduct(const std::string& product) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_records.purchased.find(product);
    return found == m_records.purchased.end() ? 0 : found->second;
}

unsigned InAppPurchaseServiceBase::getTotalPurchaseCount() {
    const std::lock_guard lock(m_mutex);
    unsigned total = 0;
    for (const auto& [name, count] : m_records.purchased) {
        total += count;
    }
    return total;
}

std::shared_ptr<Product> InAppPurchaseServiceBase::getProduct(const std::string& product) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_products.find(product);
    // The caller shares ownership, so its product outlives a later refresh that puts a new object
    // under the same name.
    return found == m_products.end() ? nullptr : found->second;
}

std::string InAppPurchaseServiceBase::getRestoreKey() {
    const std::lock_guard lock(m_mutex);
    return m_records.restore_key;
}

bool InAppPurchaseServiceBase::hasOutstandingProductsToConsume() {
    const std::lock_guard lock(m_mutex);
    return !m_records.outstanding.empty();
}

// Hands over the whole outstanding list and leaves an empty one. The bought counts stay, so the
// totals do not drop; with nothing outstanding the file is not rewritten.
std::map<std::string, unsigned> InAppPurchaseServiceBase::consumeOutstandingProducts() {
    const std::lock_guard lock(m_mutex);
    std::map<std::string, unsigned> all;
    all.swap(m_records.outstanding);
    if (!all.empty()) {
        saveRecordsLocked();
    }
    return all;
}

// Takes the product's full outstanding count, not one unit: with 3 outstanding it returns 3, and a
// second call returns 0.
unsigned InAppPurchaseServiceBase::consumeProduct(const std::string& product) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_records.outstanding.find(product);
    if (found == m_records.outstanding.end()) {
        return 0;
    }
    const unsigned count = found->second;
    // The entry is erased rather than set to 0, because hasOutstandingProductsToConsume only asks
    // whether the map is empty.
    m_records.outstanding.erase(found);
    saveRecordsLocked();
    return count;
}

void InAppPurchaseServiceBase::productConsumed(const std::string& storeIdentifier) {
    const ProductConfiguration* const product = byStoreIdentifier(storeIdentifier);
    if (product == nullptr) {
        dbg::print(
            "InAppPurchaseService - WARNING - a purchase of \"%s\", which is no configured product, is "
            "ignored",
            storeIdentifier.c_str());
        return;
    }
    // Called on the store's thread, possibly while a purchase job waits for that thread. The jobs
    // therefore must not hold m_mutex across a perform call, or both sides would block.
    const std::lock_guard lock(m_mutex);
    // A missing name starts at 0, so a first purchase gives 1 in both maps. The key is the
    // configured name, not the store identifier.
    ++m_records.purchased[product->name];
    ++m_records.outstanding[product->name];
    saveRecordsLocked();
}

InAppPurchaseService::Future InAppPurchaseServiceBase::requestPurchaseProduct(const std::string& product) {
    auto [id, future] = getFutureDispatch().createFuture();
    const ProductConfiguration* const configured = byName(product);
    if (configured == nullptr) {
        (void)getFutureDispatch().setResult(id, ResponseCode_ProductNotFound, emptyPair());
        return future;
    }
    const std::string storeIdentifier = configured->identifier;
    // The binding id is copied into a capture of its own, as the job runs after this method has
    // returned. The identifier string travels by value for the same reason.
    if (!postJob([this, id = id, storeIdentifier] {
            const int code = performPurchase(storeIdentifier);
            (void)getFutureDispatch().setResult(id, code, emptyPair());
        })) {
        (void)getFutureDispatch().setResult(id, ResponseCode_PurchaseFailed, emptyPair());
    }
    return future;
}

// Merges the store's answer into m_products. A product absent from this answer keeps its earlier
// entry, and a failed refresh changes nothing.
InAppPurchaseService::Future InAppPurchaseServiceBase::requestRefreshProducts() {
    auto [id, future] = getFutureDispatch().createFuture();
    if (!postJob([this, id = id] {
            StoreProducts answered;
            if (!performRefresh(answered)) {
                (void)getFutureDispatch().setResult(id, ResponseCode_RefreshFailed, emptyPair());
                return;
            }
            {
                const std::lock_guard lock(m_mutex);
                for (const auto& [identifier, product] : answered) {
                    const ProductConfiguration* const configured = byStoreIdentifier(identifier);
                    if (configured != nullptr && product) {
                        // Named before it is published in the map, so getProduct cannot hand out a
                        // product without its configured name.
                        product->setProductName(configured->name);
                        m_products[configured->name] = product;
                    }
                }
            }
            (void)getFutureDispatch().setResult(id, ResponseCode_Success, emptyPair());
        })) {
        (void)getFutureDispatch().setResult(id, ResponseCode_RefreshFailed, emptyPair());
    }
    return future;
}

// Turns counts by store identifier into counts by configured name and raises the bought records to
// them. The outstanding list is left alone, so a restore gives nothing new to consume.
InAppPurchaseService::Future InAppPurchaseServiceBase::requestRestorePurchases() {
    auto [id, future] = getFutureDispatch().createFuture();
    if (!postJob([this, id = id] {
            std::map<std::string, unsigned> counts;
            if (!performRestore(counts)) {
                (void)getFutureDispatch().setResult(id, ResponseCode_RestoreFailed,
                                                    std::map<std::string, unsigned>());
                return;
            }
            std::map<std::string, unsigned> restored;
            {
                const std::lock_guard lock(m_mutex);
                for (const auto& [identifier, count] : counts) {
                    if (const ProductConfiguration* const configured = byStoreIdentifier(identifier)) {
                        // Added rather than assigned, because two configured identifiers may share
                        // one name: 2 and 3 units then make 5.
                        restored[configured->name] += count;
                    }
                }
                // A restore never takes away what the records already hold.
                for (const auto& [name, count] : restored) {
                    unsigned& held = m_records.purchased[name];
                    // The larger count wins: 2 held and 5 restored give 5, 7 held and 5 restored
                    // stay 7. The future still reports the store's own 5.
                    held = std::max(held, count);
                }
                saveRecordsLocked();
            }
            (void)getFutureDispatch().setResult(id, ResponseCode_Success, restored);
        })) {
        (void)getFutureDispatch().setResult(id, ResponseCode_RestoreFailed,
                                            std::map<std::string, unsigned>());
    }
    return future;
}

void InAppPurchaseServiceBase::loadRecords() {
    if (!m_record_path.empty()) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(m_record_path, error);
        // An error here, as for a file that does not exist yet, means starting with blank records;
        // it does not count as a refusal.
        if (!error) {
            std::vector<std::uint8_t> bytes;
            std::ifstream in(m_record_path, std::ios::binary);
            // An oversized or unopenable file leaves bytes empty and goes through the same
            // decoding as damaged content.
            if (size <= kMaxRecordBytes && in) {
                bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            if (!decodePurchaseRecords(bytes, recordKey(), m_records)) {
                m_records_refused = true;
                m_records = PurchaseRecords();
                dbg::print(
                    "InAppPurchaseService - WARNING - the purchase records \"%s\" do not verify and are not "
                    "used: they grant nothing",
                    m_record_path.c_str());
            }
        }
    }
    if (m_records.restore_key.empty()) {
        // Covers a first start, a refused file and a stored blank key. The new key lives in memory
        // until the next save writes it.
        m_records.restore_key = newRestoreKey();
    }
}

// Writes the complete records each time. Failures are printed but not returned, and the counts in
// memory stay as changed, so a later save can still bring them to disk.
void InAppPurchaseServiceBase::saveRecordsLocked() const {
    if (m_record_path.empty()) {
        return;
    }
    const std::vector<std::uint8_t> bytes = encodePurchaseRecords(m_records, recordKey());
    if (bytes.empty()) {
        dbg::print(
            "InAppPurchaseService - WARNING - the purchase records cannot be signed and are not saved");
        return;
    }
    // Written beside and moved over, so that a crash never leaves half a file.
    const std::string temporary = m_record_path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            dbg::print("InAppPurchaseService - WARNING - the purchase records cannot be written to \"%s\"",
                       temporary.c_str());
            return;
        }
    }
    if (std::rename(temporary.c_str(), m_record_path.c_str()) != 0) {
        dbg::print("InAppPurchaseService - WARNING - the purchase records cannot be saved as \"%s\"",
                   m_record_path.c_str());
    }
}

}  // namespace platform::iap
