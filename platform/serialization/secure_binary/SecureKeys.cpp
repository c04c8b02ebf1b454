/*
 * Keeps a process-wide table from setting names to keys, in which a lookup falls back to the
 * caller's default. All three operations take the table's mutex for their whole access.
 */
#include "platform/serialization/secure_binary/SecureKeys.h"

#include <map>
#include <mutex>
#include <utility>

namespace platform::serialization {

namespace {

// Records are written from worker threads as well as the main thread.
struct KeyTable {
    std::mutex mutex;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> keys;
};

// The table is built on first use, so a call during static initialisation finds it ready.
KeyTable& table() {
    static KeyTable instance;
    return instance;
}

}  // namespace

std::vector<std::uint8_t> SecureKeys::get(const std::string& name,
                                          const std::vector<std::uint8_t>& defaultKey) {
    KeyTable& t = table();
    const std::lock_guard lock(t.mutex);
    const auto found = t.keys.find(name);
    // Returned as a copy, since a reference could be changed by set after the lock is gone. An
    // empty key that was set still counts as set.
    return found == t.keys.end() ? defaultKey : found->second;
}

void SecureKeys::set(const std::string& name, std::vector<std::uint8_t> key) {
    KeyTable& t = table();
    const std::lock_guard lock(t.mutex);
    t.keys[name] = std::move(key);
}

void SecureKeys::reset(const std::string& name) {
    KeyTable& t = table();
    const std::lock_guard lock(t.mutex);
    t.keys.erase(name);
}

}  // namespace platform::serialization
