/*
 * Keeps typed values by key and group in the Storage message of a FileBackendData, which is loaded
 * on construction. Getters search through findGroup, findPair and valueToGet and add nothing to
 * the message, while setters go through valueToSet, which creates the group and pair they need.
 * Changes stay in memory, marked by m_dirty, until flush writes the whole store. Null keys and
 * group names are treated as empty strings throughout.
 */
#include "engine/storage/FileStorageBackend.h"

#include <utility>

#include "engine/storage/FileBackendData.h"

namespace engine::storage {

namespace {

[[nodiscard]] const char* orEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// Null and "" both select the default group, which is held apart from the list of named groups.
[[nodiscard]] bool isUnnamed(const char* group) {
    return group == nullptr || group[0] == '\0';
}

}  // namespace

FileStorageBackend::FileStorageBackend(const std::string& name, bool absolutePath)
    : FileStorageBackend(std::make_unique<FileBackendData>(name, absolutePath)) {}

// The data must not be null, as it is used at once. load is virtual, so a derived class can supply
// its own way of reading.
FileStorageBackend::FileStorageBackend(std::unique_ptr<FileBackendData> data) : m_data(std::move(data)) {
    m_data->load();
}

// Does not call flush, so changes made since the last successful flush are lost unless the owner
// flushes first.
FileStorageBackend::~FileStorageBackend() = default;

const std::string& FileStorageBackend::path() const {
    return m_data->path();
}

const FileStorageBackend::Group* FileStorageBackend::findGroup(const char* group) const {
    const auto& storage = m_data->storage();
    if (isUnnamed(group)) {
        return storage.has_default_group() ? &storage.default_group() : nullptr;
    }
    // A linear search in stored order. If a file holds two groups of the same name, the first is
    // used here and in findOrAddGroup, so reads and writes agree on it. The check above also
    // ensures that group is not null when compared.
    for (const Group& candidate : storage.groups()) {
        if (candidate.name() == group) {
            return &candidate;
        }
    }
    return nullptr;
}

// Adds the group when it is missing, so a caller that must not create one has to ask findGroup
// first, as remove does.
FileStorageBackend::Group& FileStorageBackend::findOrAddGroup(const char* group) {
    auto& storage = m_data->storage();
    if (isUnnamed(group)) {
        return *storage.mutable_default_group();
    }
    for (Group& candidate : *storage.mutable_groups()) {
        if (candidate.name() == group) {
            return candidate;
        }
    }
    Group& added = *storage.add_groups();
    added.set_name(group);
    return added;
}

const FileStorageBackend::Pair* FileStorageBackend::findPair(const char* key, const char* group) const {
    const Group* found = findGroup(group);
    if (found == nullptr) {
        return nullptr;
    }
    const char* wanted = orEmpty(key);
    for (const Pair& pair : found->pairs()) {
        // The first match wins, as in valueToSet, so a duplicate key later in the group stays
        // hidden.
        if (pair.key() == wanted) {
            return &pair;
        }
    }
    return nullptr;
}

// Gives the value of an existing pair or of a new one appended to the group. The store is marked
// dirty before the search, so setting a value equal to the stored one still leads to a write. A
// caller must then fill in the value, or the key is left with an empty one.
FileStorageBackend::Variant& FileStorageBackend::valueToSet(const char* key, const char* group) {
    m_dirty = true;
    Group& found = findOrAddGroup(group);
    const char* wanted = orEmpty(key);
    for (Pair& pair : *found.mutable_pairs()) {
        if (pair.key() == wanted) {
            return *pair.mutable_value();
        }
    }
    Pair& added = *found.add_pairs();
    added.set_key(wanted);
    return *added.mutable_value();
}

const FileStorageBackend::Variant* FileStorageBackend::valueToGet(const char* key, const char* group) const {
    const Pair* pair = findPair(key, group);
    // A pair without a value reads as an empty value: the default instance.
    return pair != nullptr ? &pair->value() : nullptr;
}

// The setters differ only in the field they fill; getters look at the field of their own type
// alone.
void FileStorageBackend::setBool(bool value, const char* key, const char* group) {
    valueToSet(key, group).set_bool_value(value);
}

void FileStorageBackend::setInt(std::int32_t value, const char* key, const char* group) {
    valueToSet(key, group).set_int32_value(value);
}

void FileStorageBackend::setUInt(std::uint32_t value, const char* key, const char* group) {
    valueToSet(key, group).set_uint32_value(value);
}

void FileStorageBackend::setInt64(std::int64_t value, const char* key, const char* group) {
    valueToSet(key, group).set_int64_value(value);
}

void FileStorageBackend::setUInt64(std::uint64_t value, const char* key, const char* group) {
    valueToSet(key, group).set_uint64_value(value);
}

void FileStorageBackend::setDouble(double value, const char* key, const char* group) {
    valueToSet(key, group).set_double_value(value);
}

void FileStorageBackend::setString(const char* value, const char* key, const char* group) {
    // A null value is stored as an empty string, so getString later returns "" and not its
    // default.
    valueToSet(key, group).set_string_value(orEmpty(value));
}

void FileStorageBackend::setData(const std::vector<unsigned char>& value, const char* key,
                                 const char* group) {
    // The length is passed along, so zero bytes inside the data are kept, whereas setString stops
    // at the first one.
    valueToSet(key, group).set_bytes_value(value.data(), value.size());
}

// Falls back to the default when the group, the key or a value of this exact type is missing. The
// getters do not convert between types: after setInt(5, "n", group) on a new key, getInt gives 5
// but getInt64 gives its default.
bool FileStorageBackend::getBool(bool defaultValue, const char* key, const char* group) const {
    const Variant* value = valueToGet(key, group);
    return value != nullptr && value->has_bool_value() ? value->bool_value() : defaultValue;
}

std::int32_t FileStorageBackend::getInt(std::int32_t defaultValue, const char* key, const char* group) const {
    const Variant* value = valueToGet(key, group);
    return value != nullptr && value->has_int32_value() ? value->int32_value() : defaultValue;
}

std::uint32_t FileStorageBackend::getUInt(std::uint32_t defaultValue, const char* key,
                                          const char* group) const {
    const Variant* value = valueToGet(key, group);
    return value != nullptr && value->has_uint32_value() ? value->uint32_value() : defaultValue;
}

std::int64_t FileStorageBackend::getInt64(std::int64_t defaultValue, const char* key,
                                          const char* group) const {
    const Variant* value = valueToGet(key, group);
    return value != nullptr && value->has_int64_value() ? value->int64_value() : defaultValue;
}

std::uint64_t FileStorageBackend::getUInt64(std::uint64_t defaultValue, const char* key,
                                            const char* group) const {
    const Variant* value = valueToGet(key, group);
    return value != nullptr && value->has_uint64_value() ? value->uint64_value() : defaultValue;
}

double FileStorageBackend::getDouble(double defaultValue, const char* key, const char* group) const {
    const Variant* value = valueToGet(key, group);
    return value != nullptr && value->has_double_value() ? value->double_value() : defaultValue;
}

std::string FileStorageBackend::getString(const char* defaultValue, const char* key,
                                          const char* group) const {
    const Variant* value = valueToGet(key, group);
    // orEmpty guards the default, since building a std::string from a null pointer is undefined.
    return value != nullptr && value->has_string_value() ? value->string_value() : orEmpty(defaultValue);
}

// The output is emptied first, so a missing key or a value of another type gives no bytes, just as
// stored empty data does; hasKey tells whether the key exists.
void FileStorageBackend::getData(std::vector<unsigned char>& out, const char* key, const char* group) const {
    out.clear();
    const Variant* value = valueToGet(key, group);
    if (value != nullptr && value->has_bytes_value()) {
        out.assign(value->bytes_value().begin(), value->bytes_value().end());
    }
}

void FileStorageBackend::remove(const char* key, const char* group) {
    // Even removing nothing counts as a change, so the next flush writes.
    m_dirty = true;
    // Checked first because findOrAddGroup would otherwise create the group just to remove nothing
    // from it.
    if (findGroup(group) == nullptr) {
        return;
    }
    auto& pairs = *findOrAddGroup(group).mutable_pairs();
    const char* wanted = orEmpty(key);
    for (int at = 0; at < pairs.size(); ++at) {
        if (pairs.Get(at).key() == wanted) {
            // Swapping with the last pair avoids shifting the rest but changes their order:
            // removing b from a, b, c, d leaves a, d, c. Only the first match goes, so a duplicate
            // key would become visible. The group itself remains even when its last pair is
            // removed, and hasGroup still reports it.
            pairs.SwapElements(at, pairs.size() - 1);
            pairs.RemoveLast();
            return;
        }
    }
}

bool FileStorageBackend::hasGroup(const char* group) const {
    return findGroup(group) != nullptr;
}

bool FileStorageBackend::hasKey(const char* key, const char* group) const {
    return findPair(key, group) != nullptr;
}

// Lists key and group name pairs in stored order, with "" for the default group; a missing group
// gives an empty list.
std::vector<std::pair<std::string, std::string>> FileStorageBackend::getKeys(const char* group) const {
    std::vector<std::pair<std::string, std::string>> keys;
    const Group* found = findGroup(group);
    if (found == nullptr) {
        return keys;
    }
    keys.reserve(static_cast<std::size_t>(found->pairs_size()));
    for (const Pair& pair : found->pairs()) {
        keys.emplace_back(pair.key(), orEmpty(group));
    }
    return keys;
}

bool FileStorageBackend::flush() {
    if (!m_dirty) {
        return true;
    }
    // On failure m_dirty stays set, so the next flush tries again; without changes, flush succeeds
    // and touches no file.
    if (!m_data->flush()) {
        return false;
    }
    m_dirty = false;
    return true;
}

}  // namespace engine::storage
